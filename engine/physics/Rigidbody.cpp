/*
 * Turns calls on the component into calls on the Bullet body held by its BodyRecord, which
 * PhysicsWorld creates on enable and drops on disable. Velocity access and everything that pushes,
 * wakes or sleeps the body go through Prepared first, so fields set just before the call take
 * part; the pose getters read the record as it stands. Without a prepared record, set velocities
 * wait in the pending members while forces are dropped.
 */
#include "engine/physics/Rigidbody.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace hf {

using namespace detail;

namespace {
// Null for a missing record and for a kinematic one, so one check in the caller covers both. A
// non-null result also means _record is set, which the mass and freezeRotation reads rely on.
btRigidBody* Dynamic(BodyRecord* rec) { return rec && !rec->kinematic ? rec->body.get() : nullptr; }
}  // namespace

void Rigidbody::OnEnable() {
    if (PhysicsWorld* w = PhysicsWorld::Current()) w->AddBody(this);
}

void Rigidbody::OnDisable() {
    // Goes through the record's own world, as another world may be current by now.
    if (_record) _record->world->RemoveBody(this);
}

Vector3 Rigidbody::velocity() const {
    BodyRecord* rec = _record ? _record->world->Prepared(const_cast<Rigidbody*>(this)) : nullptr;
    return rec ? FromBt(rec->body->getLinearVelocity()) : _pendingVelocity;
}

void Rigidbody::SetVelocity(const Vector3& v) {
    BodyRecord* rec = _record ? _record->world->Prepared(this) : nullptr;
    if (!rec) {
        _pendingVelocity = v;
        return;
    }
    if (rec->kinematic) return;  // a kinematic body's motion comes from its object
    rec->body->setLinearVelocity(ToBt(v));
    // Bullet does not wake a sleeping body when its velocity is set; without this it would stay
    // put.
    rec->body->activate(true);
}

Vector3 Rigidbody::angularVelocity() const {
    BodyRecord* rec = _record ? _record->world->Prepared(const_cast<Rigidbody*>(this)) : nullptr;
    return rec ? FromBt(rec->body->getAngularVelocity()) : _pendingAngularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
    BodyRecord* rec = _record ? _record->world->Prepared(this) : nullptr;
    if (!rec) {
        _pendingAngularVelocity = w;
        return;
    }
    if (rec->kinematic) return;
    rec->body->setAngularVelocity(rec->freezeRotation ? btVector3(0, 0, 0) : ToBt(w));
    rec->body->activate(true);
}

Vector3 Rigidbody::position() const {
    BodyRecord* rec = _record;
    if (!rec || !rec->body || rec->kinematic) return transform().position();
    const btTransform& t = rec->body->getWorldTransform();
    // Bullet's origin is the centre of mass, so the rotated offset is taken off to reach the
    // object's origin. With com (0,1,0), a quarter turn about z and a Bullet origin of (5,3,0),
    // the offset becomes (-1,0,0) and the result (6,3,0).
    return FromBt(t.getOrigin()) - FromBt(t.getRotation()) * rec->com;
}

Quaternion Rigidbody::rotation() const {
    BodyRecord* rec = _record;
    if (!rec || !rec->body || rec->kinematic) return transform().rotation();
    return FromBt(rec->body->getWorldTransform().getRotation()).normalized();
}

Vector3 Rigidbody::worldCenterOfMass() const {
    BodyRecord* rec = _record;
    if (!rec || !rec->body) return transform().position();
    return FromBt(rec->body->getCenterOfMassPosition());
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    btRigidBody* b = Dynamic(_record ? _record->world->Prepared(this) : nullptr);
    if (!b) return;
    btVector3 f = ToBt(force);
    // Force and Acceleration add up until the next step, while the other two change the velocity
    // at once. An acceleration of 3 on a mass of 2 becomes a force of 6. VelocityChange applies
    // the linear factor itself because setLinearVelocity does not.
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(f); break;
        case ForceMode::Acceleration: b->applyCentralForce(f * _record->mass); break;
        case ForceMode::Impulse: b->applyCentralImpulse(f); break;
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + f * b->getLinearFactor()); break;
    }
    b->activate(true);
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) { AddForce(rotation() * force, mode); }

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    btRigidBody* b = Dynamic(_record ? _record->world->Prepared(this) : nullptr);
    if (!b || _record->freezeRotation) return;
    btVector3 t = ToBt(torque);
    switch (mode) {
        case ForceMode::Force: b->applyTorque(t); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(t); break;
        case ForceMode::Acceleration: {
            // Angular acceleration: torque = I · alpha, with I the world inertia tensor.
            btMatrix3x3 inertia = b->getInvInertiaTensorWorld().inverse();
            b->applyTorque(inertia * t);
            break;
        }
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + t); break;
    }
    b->activate(true);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
    btRigidBody* b = Dynamic(_record ? _record->world->Prepared(this) : nullptr);
    if (!b) return;
    btVector3 f = ToBt(force);
    // Bullet expects the offset from the centre of mass, in world axes, not the world point.
    btVector3 rel = ToBt(position) - b->getCenterOfMassPosition();
    switch (mode) {
        case ForceMode::Force: b->applyForce(f, rel); break;
        case ForceMode::Acceleration: b->applyForce(f * _record->mass, rel); break;
        case ForceMode::Impulse: b->applyImpulse(f, rel); break;
        case ForceMode::VelocityChange: b->applyImpulse(f * _record->mass, rel); break;
    }
    b->activate(true);
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vector3& position, float radius, float upwardsModifier,
                                  ForceMode mode) {
    btRigidBody* b = Dynamic(_record ? _record->world->Prepared(this) : nullptr);
    if (!b) return;
    btVector3 mn, mx;
    b->getAabb(mn, mx);
    btVector3 centre = ToBt(position);
    // Clamping the centre to the bounds gives their closest point. With bounds from x = 2 to 4, a
    // centre level with them at x = 0 and radius 5, the distance is 2 and the falloff 0.6. A
    // centre inside the bounds has distance 0 and full force.
    btVector3 nearest = centre;
    nearest.setMax(mn);
    nearest.setMin(mx);
    float distance = static_cast<float>((nearest - centre).length());
    float falloff = 1.0f;
    if (radius > 0) {
        if (distance > radius) return;
        falloff = 1.0f - distance / radius;
    }
    // Only the direction uses the lowered centre; the falloff above keeps the real one.
    btVector3 from = centre - btVector3(0, upwardsModifier, 0);
    btVector3 dir = b->getCenterOfMassPosition() - from;
    // A centre of mass on the apparent centre has no direction to normalise, so the push goes
    // straight up.
    dir = dir.length2() > 1e-12f ? dir.normalized() : btVector3(0, 1, 0);
    AddForce(FromBt(dir * (explosionForce * falloff)), mode);
}

// Only the object is moved here; the body gets the new pose when the world syncs transforms.
void Rigidbody::MovePosition(const Vector3& p) { transform().SetPosition(p); }

void Rigidbody::MoveRotation(const Quaternion& r) { transform().SetRotation(r); }

bool Rigidbody::IsSleeping() const {
    BodyRecord* rec = _record;
    return rec && rec->body && rec->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    if (btRigidBody* b = Dynamic(_record ? _record->world->Prepared(this) : nullptr)) b->activate(true);
}

void Rigidbody::Sleep() {
    btRigidBody* b = Dynamic(_record ? _record->world->Prepared(this) : nullptr);
    if (!b) return;
    // Cleared first, so that the body does not resume its old motion when woken.
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

}  // namespace hf
