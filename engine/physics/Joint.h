#pragma once
// Joints hold the Rigidbody on their own object to another body (or to a fixed point in the
// world) and limit how the two may turn against each other.
//
// The joint takes the bodies' poses when it first connects as its rest pose: the anchor
// points coincide there and angle limits are measured from there. So a ragdoll's joints are
// best made while it stands in its bind pose. Angles are in degrees, anchors in the local
// space of the objects (scale applies).
//
// A joint needs a Rigidbody on its object; without one it logs once and does nothing. It
// comes apart when it is disabled or destroyed, or when either body leaves the simulation
// (and connects again, at the poses of that moment, when the body returns).
#include "engine/physics/Physics.h"

namespace hf {

class Rigidbody;
namespace detail {
struct JointRecord;
}

enum class JointType { Hinge, ConeTwist, Fixed };

class Joint : public Component {
public:
    Ref<Rigidbody> connectedBody;  // absent: joined to the world where the anchor is now
    Vector3 anchor;                // local to this object: where the two are joined
    Vector3 axis{1, 0, 0};         // local: the hinge axis, the cone's twist axis
    // With autoConfigureConnectedAnchor the anchor on the connected body is wherever this
    // one's anchor is at rest; otherwise connectedAnchor (local to the connected object).
    bool autoConfigureConnectedAnchor = true;
    Vector3 connectedAnchor;
    bool enableCollision = false;  // whether the two joined bodies collide with each other

    virtual JointType type() const = 0;
    // True while Bullet holds the two together.
    bool isConnected() const;
    // The anchor in world space on this body, and on the connected one (or the world point).
    // They coincide while the joint holds.
    Vector3 worldAnchor() const;
    Vector3 connectedWorldAnchor() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    detail::JointRecord* _record = nullptr;
};

// Turns about `axis` only (an elbow, a knee, a door).
class HingeJoint : public Joint {
public:
    bool useLimits = false;
    float minAngle = 0;  // degrees from the rest pose, about axis (right-handed)
    float maxAngle = 0;
    JointType type() const override { return JointType::Hinge; }
};

// Swings within a cone about `axis` and twists about it by at most twistSpan (a shoulder,
// a hip, a neck).
class ConeTwistJoint : public Joint {
public:
    Vector3 swingAxis{0, 1, 0};  // local, across axis: swingSpan1 is the swing about it
    float swingSpan1 = 45;       // degrees
    float swingSpan2 = 45;       // degrees, about the axis across both
    float twistSpan = 20;        // degrees either way
    JointType type() const override { return JointType::ConeTwist; }
};

// Holds the two bodies rigidly in their rest pose.
class FixedJoint : public Joint {
public:
    JointType type() const override { return JointType::Fixed; }
};

}  // namespace hf
