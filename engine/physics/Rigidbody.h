#pragma once
// A simulated body. The solid colliders on its object and on descendants without a body of
// their own form its shape. A dynamic body moves its object after every physics step; a
// kinematic one follows its object (moved by code or animation) and pushes dynamic bodies.
//
// The fields may be set at any time; the body picks them up at the next physics step, or at
// once when one of its methods is called.
#include "engine/physics/Physics.h"

namespace hf {

class PhysicsWorld;
namespace detail {
struct BodyRecord;
}

class Rigidbody : public Component {
public:
    float mass = 1.0f;          // kg; values below 1e-4 are raised to it
    float drag = 0.0f;          // linear: v *= 1 / (1 + drag · dt) each step
    float angularDrag = 0.05f;  // the same for the spin
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;  // no spin from contacts or forces
    // A dynamic body slower than both of these (m/s, rad/s) for two seconds goes to sleep
    // together with everything jointed or resting on it, until something wakes it.
    float sleepVelocity = 0.8f;
    float sleepAngularVelocity = 1.0f;

    Vector3 velocity() const;
    void SetVelocity(const Vector3& v);
    // Radians per second about each world axis.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(const Vector3& w);

    // Pose of the body (its object's pose as of the last step).
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 worldCenterOfMass() const;

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    // Force in the body's own axes.
    void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    // Force at a world point: pushes and spins.
    void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
    // Push away from `position`, falling off linearly to 0 at `radius` (measured to the closest
    // point of the body's bounds; radius 0 applies the full force at any distance). A positive
    // upwardsModifier moves the apparent centre that far down, so bodies are thrown upwards.
    void AddExplosionForce(float explosionForce, const Vector3& position, float radius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    // Kinematic bodies glide there during the next step; dynamic ones are placed there.
    void MovePosition(const Vector3& position);
    void MoveRotation(const Quaternion& rotation);

    bool IsSleeping() const;
    void WakeUp();
    void Sleep();

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class Ragdoll;
    detail::BodyRecord* _record = nullptr;
    uint64_t _limpGroup = 0;  // limb of this ragdoll (its instance id) gone limp; 0: not limp
    // Held while the body is not in a world (inactive object): applied when it joins.
    Vector3 _pendingVelocity;
    Vector3 _pendingAngularVelocity;
};

}  // namespace hf
