#pragma once
// An agent walking on the nav mesh. Each frame (before FixedUpdate and Update) the crowd
// moves every enabled agent along its path, steering around the others, and the agent puts
// its object there and turns it towards where it walks.
//
// Fields may be changed at any time and count from the next frame. Moving the object by
// hand places the agent there (on the mesh) and keeps its destination.
#include "engine/core/Object.h"

namespace hf {

class NavWorld;
namespace detail {
struct AgentRecord;
}

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;          // m/s
    float angularSpeed = 120.0f; // degrees/s
    float acceleration = 8.0f;   // m/s²
    float stoppingDistance = 0;  // m: the agent stops this close to its destination
    float radius = 0.5f;
    float height = 2.0f;
    float baseOffset = 0;        // object height above the mesh
    bool updatePosition = true;
    bool updateRotation = true;
    int obstacleAvoidanceType = 4;  // 0 none, 1 low .. 4 high quality
    bool isStopped = false;         // holds still, keeping the path

    // Plans a path to the mesh point nearest target. False when the agent is not on a mesh
    // or nothing of the mesh is near target.
    bool SetDestination(const Vector3& target);
    Vector3 destination() const;
    void ResetPath();
    // Distance left along the path (straight-line while the path is still being planned;
    // 0 without a destination).
    float remainingDistance() const;
    bool hasPath() const;
    bool pathPending() const;
    bool isOnNavMesh() const;
    // Places the agent on the mesh point nearest position, dropping its path.
    bool Warp(const Vector3& position);

    Vector3 velocity() const;
    Vector3 desiredVelocity() const;
    // The next corner of the path the agent heads for.
    Vector3 steeringTarget() const;
    // Where the simulation has the agent (also when updatePosition is off).
    Vector3 nextPosition() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavWorld;
    detail::AgentRecord* _record = nullptr;
};

}  // namespace hf
