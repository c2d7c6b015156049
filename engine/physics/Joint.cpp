// Joints and the ragdoll: the components' side (the Bullet constraints live in PhysicsWorld).
#include "engine/physics/Joint.h"

#include <algorithm>
#include <limits>

#include "engine/physics/Ragdoll.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace hf {

using namespace detail;

// ---- Joint --------------------------------------------------------------------------------

void Joint::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->AddJoint(this);
}

void Joint::OnDisable() {
    if (!_record) return;
    if (PhysicsWorld* w = PhysicsWorld::Existing()) w->RemoveJoint(this);
    _record = nullptr;
}

bool Joint::isConnected() const { return _record && _record->constraint; }

Vector3 Joint::worldAnchor() const { return transform().TransformPoint(anchor); }

Vector3 Joint::connectedWorldAnchor() const {
    Rigidbody* other = connectedBody.get();
    if (_record && _record->framesSet && _record->connectedAtRest == other) {
        const btVector3& o = _record->frameInObjB.getOrigin();
        if (!other) return FromBt(o);
        const Transform& t = other->transform();
        return t.position() + t.rotation() * FromBt(o);
    }
    if (other && !autoConfigureConnectedAnchor) return other->transform().TransformPoint(connectedAnchor);
    return worldAnchor();  // not connected yet: the rest pose will be this one
}

namespace {
constexpr float kLimpSleepVelocity = 1.6f;         // m/s
constexpr float kLimpSleepAngularVelocity = 2.5f;  // rad/s
constexpr float kLimpAngularDrag = 2.0f;
}  // namespace

// ---- Ragdoll ------------------------------------------------------------------------------

void Ragdoll::Awake() {
    Refresh();
    _found = !_bodies.empty();  // built before its children: look again on first use
    SetKinematic(true);
}

void Ragdoll::Refresh() {
    _bodies.clear();
    for (Rigidbody* rb : GetComponentsInChildren<Rigidbody>(true)) _bodies.emplace_back(rb);
    _found = true;
}

const std::vector<Ref<Rigidbody>>& Ragdoll::bodies() {
    if (!_found) Refresh();
    return _bodies;
}

void Ragdoll::SetKinematic(bool kinematic) {
    for (const Ref<Rigidbody>& r : bodies())
        if (Rigidbody* rb = r.get()) rb->isKinematic = kinematic;
}

void Ragdoll::Activate(const Vector3& force, const Vector3& point) {
    if (_active) return;
    _active = true;
    // Kinematic bodies know how the animation moved them in the last step: keep that motion.
    struct Motion {
        Rigidbody* rb;
        Vector3 v, w;
    };
    std::vector<Motion> motion;
    if (Rigidbody* first = bodies().empty() ? nullptr : bodies().front().get()) {
        _sleepVelocity = first->sleepVelocity;
        _sleepAngularVelocity = first->sleepAngularVelocity;
        _angularDrag = first->angularDrag;
    }
    for (const Ref<Rigidbody>& r : bodies())
        if (Rigidbody* rb = r.get()) motion.push_back({rb, rb->velocity(), rb->angularVelocity()});
    Rigidbody* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (Motion& m : motion) {
        m.rb->isKinematic = false;
        m.rb->_limpGroup = instanceId();
        // A limp body jitters at its joint limits and contacts at up to a couple of radians per
        // second; with the usual thresholds one twitching limb keeps the whole body awake and
        // simulated until it is removed. These are the thresholds of Bullet's own ragdoll demo.
        m.rb->sleepVelocity = std::max(m.rb->sleepVelocity, kLimpSleepVelocity);
        m.rb->sleepAngularVelocity = std::max(m.rb->sleepAngularVelocity, kLimpSleepAngularVelocity);
        // Flesh damps the swing of a limb: undamped, forearms and the head swing at their joints
        // for seconds after the body has landed. Bullet's demo damps its ragdoll's spin alike.
        m.rb->angularDrag = std::max(m.rb->angularDrag, kLimpAngularDrag);
        m.rb->SetVelocity(m.v);  // applies the switch at once, then the velocity
        m.rb->SetAngularVelocity(m.w);
        float d = (m.rb->worldCenterOfMass() - point).sqrMagnitude();
        if (d < best) {
            best = d;
            nearest = m.rb;
        }
    }
    if (nearest && force.sqrMagnitude() > 0) nearest->AddForceAtPosition(force, point, ForceMode::Impulse);
}

void Ragdoll::Deactivate() {
    if (!_active) return;
    _active = false;
    SetKinematic(true);
    for (const Ref<Rigidbody>& r : bodies())
        if (Rigidbody* rb = r.get()) {
            rb->_limpGroup = 0;
            rb->sleepVelocity = _sleepVelocity;
            rb->sleepAngularVelocity = _sleepAngularVelocity;
            rb->angularDrag = _angularDrag;
        }
}

}  // namespace hf
