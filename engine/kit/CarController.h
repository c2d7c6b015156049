#pragma once
// A wheeled vehicle on a Rigidbody, its AI driver and the driver's navigator.
//
// CarController drives the body each fixed step from its inputs: fuelInput (throttle, -1..1;
// negative reverses), steerInput (-1..1) and brakeInput (0..1). Without engineRunning the
// throttle does nothing. The model is a bicycle: the front axle turns the body at
// speed / wheelBase * tan(steer angle), the tyres hold the body against sliding sideways
// (sideGrip), and the drive force fades to nothing at maxSpeed. Disabled, it leaves the body
// alone (it rolls out under its own drag).
//
// CarNavigator says where to go next: the points of its route in order, then the target
// (the object with the game's player tag when not set), along the navigation mesh when one is built.
// CarAIDriver steers towards the navigator's next point and sets the throttle, slowing for
// sharp turns and stopping within stopDistance of the target. Disabled, it lets go of the
// controls (throttle and steering 0), so the vehicle coasts to a stop.
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Rigidbody;
class WaypointGroup;

class CarController : public Component {
public:
    float fuelInput = 0;        // throttle, -1..1
    float steerInput = 0;       // -1 (left) .. 1 (right)
    float brakeInput = 0;       // 0..1
    bool engineRunning = false;
    float motorForce = 9000.0f;  // N at standstill, full throttle
    float brakeForce = 15000.0f; // N at full brake
    float maxSpeed = 14.0f;      // m/s forward; reverse is limited to a third of it
    float maxSteerAngle = 32.0f; // degrees
    float wheelBase = 3.2f;      // m between the axles
    float sideGrip = 8.0f;       // 1/s: how fast sideways sliding is removed
    Ref<Rigidbody> body;         // the vehicle's body; taken from this object when not set

    // Forward speed, m/s (negative when reversing).
    float speed() const;

    void Awake() override;
    void FixedUpdate() override;
};

class CarNavigator : public Component {
public:
    Ref<WaypointGroup> route;      // driven first, point by point (optional)
    Ref<GameObject> target;        // then this (the game's player when not set)
    float waypointRadius = 4.0f;   // m: a route point counts as reached this close
    float repathInterval = 1.0f;   // s between nav-mesh path updates towards the target
    bool useNavMesh = true;

    // The point to steer for now.
    Vector3 NextPoint() const { return _next; }
    // Straight-line distance to the target (or to the route's last point without a target).
    float DistanceToTarget() const;
    bool routeDone() const { return _routeIndex >= static_cast<int>(_routePoints.size()); }
    bool hasTarget() const;
    // Starts a new route from its first point.
    void SetRoute(WaypointGroup* group);

    void OnEnable() override;
    void Update() override;

private:
    void Plan();
    std::vector<Vector3> _routePoints;
    int _routeIndex = 0;
    std::vector<Vector3> _path;
    int _pathIndex = 0;
    float _nextRepath = 0;
    Vector3 _next;
};

class CarAIDriver : public Component {
public:
    Ref<CarController> controller;  // on this object when not set
    Ref<CarNavigator> navigator;    // on this object when not set
    float stopDistance = 8.0f;      // m from the target: brake and hold
    float cornerSpeed = 5.0f;       // m/s aimed for in the sharpest turns
    float steerGain = 1.5f;         // steering per radian of heading error

    bool arrived() const { return _arrived; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;

private:
    bool _arrived = false;
};

}  // namespace hf
