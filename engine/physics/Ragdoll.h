#pragma once
// A body of jointed Rigidbodies (the Rigidbodies on this object's descendants) that follows
// its animation while alive and falls limp on Activate.
//
// While inactive every body is kinematic: it follows its object, which the animator poses.
// Activate makes them dynamic where they are, moving as the animation last moved them, and
// gives the body nearest the hit its impulse; the joints then hold the limbs together. Limp,
// the bodies are the simulation's: moving their objects, or a parent of them (the vehicle a
// soldier rode), does not move them; forces and contacts do. A limp ragdoll is put to sleep
// as a whole once it lies still, and woken like any sleeping body (a force on a limb, or
// something awake touching it). The caller stops whatever animates the objects (the
// animator) before or with Activate.
#include <vector>

#include "engine/physics/Physics.h"

namespace hf {

class Rigidbody;

class Ragdoll : public Component {
public:
    // Goes limp from the current pose. `force` is an impulse (N·s) applied at the world
    // point `point` to the body nearest that point; a zero force only drops the body.
    void Activate(const Vector3& force, const Vector3& point);
    // Back to following the animation (every body kinematic again).
    void Deactivate();
    bool isActive() const { return _active; }

    // The bodies, found in the descendants when first needed (Awake) or on Refresh().
    const std::vector<Ref<Rigidbody>>& bodies();
    void Refresh();

    void Awake() override;

private:
    void SetKinematic(bool kinematic);
    std::vector<Ref<Rigidbody>> _bodies;
    bool _found = false;
    bool _active = false;
    float _sleepVelocity = 0.8f, _sleepAngularVelocity = 1.0f, _angularDrag = 0.05f;  // the bodies' own, for Deactivate
};

}  // namespace hf
