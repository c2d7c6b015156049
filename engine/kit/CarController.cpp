/*
 * Moves a vehicle through three stages linked by plain fields. In Update the navigator chooses the
 * next point, first from the route and then along a path to the target. In FixedUpdate the driver
 * turns that point into throttle, steering and brake values, and the controller turns those values
 * into forces on the body. The controller does not know who wrote its inputs, so it works without
 * the other two.
 */
#include "engine/kit/CarController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Rigidbody.h"
#include "engine/kit/KitConfig.h"

namespace hf {

namespace {
constexpr float kRadians = 0.01745329f;
// Distances for reaching points and stopping ignore height, so slopes and raised pivots do not
// matter.
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
}  // namespace

// ---- vehicle --------------------------------------------------------------------------------

void CarController::Awake() {
    if (!body) body = Ref<Rigidbody>(GetComponent<Rigidbody>());
}

float CarController::speed() const {
    Rigidbody* rb = body.get();
    return rb ? Vector3::Dot(rb->velocity(), transform().forward()) : 0;
}

void CarController::FixedUpdate() {
    Rigidbody* rb = body.get();
    if (!rb || rb->isKinematic) return;
    const float dt = Time::fixedDeltaTime();
    const Vector3 fwd = transform().forward(), side = transform().right();
    const Vector3 v = rb->velocity();
    const float vf = Vector3::Dot(v, fwd), vs = Vector3::Dot(v, side);
    // The floor guards the division by mass in the braking step.
    const float mass = std::max(rb->mass, 1e-4f);

    if (engineRunning) {
        float throttle = std::clamp(fuelInput, -1.0f, 1.0f);
        float limit = throttle >= 0 ? maxSpeed : maxSpeed / 3.0f;
        // Drive fades out towards the top speed in the direction of the throttle.
        float along = throttle >= 0 ? vf : -vf;
        // At 7 of 14 m/s the fade is 0.5, so full throttle gives 4500 of 9000 N. Moving against
        // the throttle would give more than 1 and is clamped to full force; above the limit the
        // drive is zero.
        float fade = limit > 0 ? std::clamp(1.0f - along / limit, 0.0f, 1.0f) : 0.0f;
        if (throttle != 0 && fade > 0) rb->AddForce(fwd * (motorForce * throttle * fade), ForceMode::Force);
    }
    float brake = std::clamp(brakeInput, 0.0f, 1.0f);
    // Braking sits outside the engine check, so a vehicle with its engine off can still be held.
    if (brake > 0 && std::fabs(vf) > 1e-3f) {
        // Never more than what stops the vehicle this step, or braking would reverse it.
        float dv = std::min(brakeForce * brake / mass * dt, std::fabs(vf));
        // The mass is already divided out, hence a velocity change and not a force: 15000 N on
        // 1500 kg over 0.02 s is 0.2 m/s.
        rb->AddForce(fwd * (vf > 0 ? -dv : dv), ForceMode::VelocityChange);
    }
    // The tyres hold against sliding sideways.
    float grip = std::min(1.0f, sideGrip * dt);
    if (std::fabs(vs) > 1e-4f) rb->AddForce(side * (-vs * grip), ForceMode::VelocityChange);

    // Bicycle model: the turn rate follows the speed and the front wheels' angle.
    float steer = std::clamp(steerInput, -1.0f, 1.0f) * maxSteerAngle * kRadians;
    // At 7 m/s with 32 degrees of lock this is 7 / 3.2 * 0.625, about 1.37 rad/s. At standstill it
    // is zero, and in reverse the sign flips with the speed.
    float yawRate = wheelBase > 0 ? vf / wheelBase * std::tan(steer) : 0;
    Vector3 w = rb->angularVelocity();
    // Yaw is replaced outright, while pitch and roll stay with the physics.
    rb->SetAngularVelocity({w.x, yawRate, w.z});
}

// ---- navigator ------------------------------------------------------------------------------

void CarNavigator::SetRoute(WaypointGroup* group) {
    route = Ref<WaypointGroup>(group);
    // The points are copied here, so later changes to the group show up only after another call. A
    // null group leaves an empty route, which counts as done.
    _routePoints = group ? group->Points() : std::vector<Vector3>{};
    _routeIndex = 0;
    _path.clear();
    _nextRepath = 0;
}

void CarNavigator::OnEnable() {
    // Loads a route that was assigned as a field. The empty check keeps the progress made when the
    // component is enabled again.
    if (route && _routePoints.empty()) SetRoute(route.get());
    _next = transform().position();
    _nextRepath = 0;
}

bool CarNavigator::hasTarget() const { return static_cast<bool>(target); }

float CarNavigator::DistanceToTarget() const {
    Vector3 pos = transform().position();
    if (target) return Vector3::Distance(Flat(pos), Flat(target->transform().position()));
    if (!_routePoints.empty()) return Vector3::Distance(Flat(pos), Flat(_routePoints.back()));
    return 0;
}

void CarNavigator::Plan() {
    _path.clear();
    _pathIndex = 0;
    if (!target) return;
    Vector3 from = transform().position(), to = target->transform().position();
    NavMeshPath p;
    // Anything but an invalid path is accepted. The first corner is the starting place and is
    // dropped; without a usable path the vehicle heads straight for the target.
    if (useNavMesh && NavMesh::isBuilt() && NavMesh::CalculatePath(from, to, NavMesh::AllAreas, p) &&
        p.status != NavMeshPathStatus::PathInvalid && p.corners.size() >= 2) {
        _path.assign(p.corners.begin() + 1, p.corners.end());
    } else {
        _path.push_back(to);
    }
}

void CarNavigator::Update() {
    if (!target) {
        if (GameObject* player = FindPlayer()) target = Ref<GameObject>(player);
    }
    Vector3 pos = Flat(transform().position());
    // A loop, so that several points lying close together can be passed in one update.
    while (!routeDone() && Vector3::Distance(pos, Flat(_routePoints[static_cast<size_t>(_routeIndex)])) <= waypointRadius)
        ++_routeIndex;
    if (!routeDone()) {
        _next = _routePoints[static_cast<size_t>(_routeIndex)];
        return;
    }
    if (!target) {
        _next = _routePoints.empty() ? transform().position() : _routePoints.back();
        return;
    }
    if (_path.empty() || Time::time() >= _nextRepath) {
        Plan();
        _nextRepath = Time::time() + repathInterval;
    }
    // Path corners use half the waypoint radius, 2 m by default. The last corner is not passed,
    // which keeps the index valid.
    while (_pathIndex + 1 < static_cast<int>(_path.size()) &&
           Vector3::Distance(pos, Flat(_path[static_cast<size_t>(_pathIndex)])) <= waypointRadius * 0.5f)
        ++_pathIndex;
    _next = _path.empty() ? target->transform().position() : _path[static_cast<size_t>(_pathIndex)];
}

// ---- AI driver ------------------------------------------------------------------------------

void CarAIDriver::Awake() {
    if (!controller) controller = Ref<CarController>(GetComponent<CarController>());
    if (!navigator) navigator = Ref<CarNavigator>(GetComponent<CarNavigator>());
}

void CarAIDriver::OnEnable() { _arrived = false; }

// The controller keeps applying its last inputs, so they have to be cleared when the driver goes.
void CarAIDriver::OnDisable() {
    if (CarController* c = controller.get()) {
        c->fuelInput = 0;
        c->steerInput = 0;
        c->brakeInput = 0;
    }
}

void CarAIDriver::FixedUpdate() {
    CarController* c = controller.get();
    if (!c) return;
    CarNavigator* n = navigator.get();
    if (!n || !n->isActiveAndEnabled()) {
        // Nowhere to go: hold still.
        c->fuelInput = 0;
        c->steerInput = 0;
        c->brakeInput = 1;
        return;
    }
    Vector3 to = Flat(n->NextPoint() - transform().position());
    Vector3 local = transform().InverseTransformDirection(to);
    float err = to.sqrMagnitude() > 1e-6f ? std::atan2(local.x, local.z) : 0.0f;
    float dist = n->DistanceToTarget();
    float reach = n->hasTarget() ? stopDistance : n->waypointRadius;
    // The route must be finished first, so passing near the target on the way does not stop the
    // vehicle. The flag is worked out again each step, and driving resumes if the target moves
    // off.
    _arrived = n->routeDone() && dist <= reach;
    if (_arrived) {
        c->fuelInput = 0;
        c->steerInput = 0;
        c->brakeInput = 1;
        return;
    }
    // With a gain of 1.5, full lock is reached at about 0.67 rad, or 38 degrees, of heading error.
    c->steerInput = std::clamp(steerGain * err, -1.0f, 1.0f);
    // Slow for sharp turns and for the last stretch before the stop.
    float turn = std::clamp(std::fabs(err) / 1.5707964f, 0.0f, 1.0f);
    // Blends from top speed to corner speed over 90 degrees: an error of 45 degrees gives 14 - 9 *
    // 0.5 = 9.5 m/s.
    float wanted = c->maxSpeed + (cornerSpeed - c->maxSpeed) * turn;
    // With 13 m to go and a reach of 8 m this allows 4 m/s. The floor of 2 m/s keeps the vehicle
    // from creeping ever slower before it arrives.
    if (n->routeDone()) wanted = std::min(wanted, std::max(2.0f, (dist - reach) * 0.8f));
    float v = c->speed();
    if (v < wanted) {
        // The floor of 0.3 keeps a useful push near the wanted speed; a shortfall of 2 m/s or more
        // gives full throttle.
        c->fuelInput = std::clamp((wanted - v) / 2.0f, 0.3f, 1.0f);
        c->brakeInput = 0;
    } else {
        c->fuelInput = 0;
        c->brakeInput = std::clamp((v - wanted) / 4.0f, 0.0f, 1.0f);
    }
}

}  // namespace hf
