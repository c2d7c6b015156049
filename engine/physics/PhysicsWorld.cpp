// The per-world simulation: registration of components, keeping Bullet in step with the
// scene, the fixed step itself and the buffered contact events.
//
// Sections: set-up | registration | placement (shapes, bodies) | sync | step | contacts
#include "engine/physics/detail/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/core/Log.h"
#include "engine/physics/Physics.h"

namespace hf {

using namespace detail;

namespace {

// Contacts closer than this start a touch; a touch lasts while Bullet keeps any point.
constexpr float kEnterDistance = 0.005f;
// A kinematic body whose object jumps farther than this in one step is placed, not swept.
constexpr float kTeleportDistance = 10.0f;

// The tag is checked before the cast because the user pointer of a shape not built by BuildShape,
// such as a body's compound, does not hold a ColliderRecord.
ColliderRecord* RecordOfShape(const btCollisionShape* s) {
    if (!s || s->getUserIndex() != kColliderShapeTag) return nullptr;
    return static_cast<ColliderRecord*>(s->getUserPointer());
}

// Child shapes of compounds are filtered one by one (a body's colliders may sit on
// different layers, and ignore rules name single colliders).
bool ChildShapesMayTouch(const btCollisionShape* s0, const btCollisionShape* s1) {
    ColliderRecord* a = RecordOfShape(s0);
    ColliderRecord* b = RecordOfShape(s1);
    // The callback is global to Bullet and so serves every world at once; the world to ask is
    // found through the records. Shapes without a record are let through.
    if (!a || !b || a->world != b->world) return true;
    return a->world->CollidersMayTouch(a, b);
}

// Replaces Bullet's own group and mask test, which is why objects are added below with the default
// group and the full mask. It runs while an object is being added, so an object's user index, user
// pointer and record must be filled in before that.
struct PairFilter final : public btOverlapFilterCallback {
    explicit PairFilter(const PhysicsWorld* w) : world(w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return world->ObjectsMayPair(static_cast<const btCollisionObject*>(p0->m_clientObject),
                                     static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
    const PhysicsWorld* world;
};

// Volume of the bounding box, not of the shape: a sphere of radius 0.5 counts as 1, not 0.52. It
// only weighs colliders against each other for the centre of mass, and the floor of 1e-6 keeps a
// flat shape from weighing nothing.
float ApproxVolume(const btCollisionShape* s) {
    btVector3 mn, mx;
    s->getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 d = mx - mn;
    return std::max(1e-6f, static_cast<float>(d.x() * d.y() * d.z()));
}

// Counts the ancestors, 0 for a root. WriteBack sorts by it to handle parents before children.
int DepthOf(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

// Stores the transform and its ancestors up to the root, so that ChainUnchanged can later tell a
// re-parenting from a mere move.
void ChainOf(const Transform& t, std::vector<const Transform*>& out) {
    out.clear();
    for (const Transform* p = &t; p; p = p->parent()) out.push_back(p);
}

// Compares pointers link by link, and the final length test catches a chain that has become
// shorter, as when an object is moved up to the root.
bool ChainUnchanged(const Transform& t, const std::vector<const Transform*>& chain) {
    size_t i = 0;
    for (const Transform* p = &t; p; p = p->parent(), ++i)
        if (i >= chain.size() || chain[i] != p) return false;
    return i == chain.size();
}

// Snapshot of the collider's own fields, compared on each sync to notice edits that leave the
// transform version alone. Each shape packs its numbers into `size`, a capsule as radius, height
// and direction.
LocalFields FieldsOf(const Collider& c) {
    LocalFields f;
    switch (c.shape()) {
        case ColliderShape::Box: {
            auto& b = static_cast<const BoxCollider&>(c);
            f.center = b.center;
            f.size = b.size;
            break;
        }
        case ColliderShape::Sphere: {
            auto& s = static_cast<const SphereCollider&>(c);
            f.center = s.center;
            f.size = {s.radius, 0, 0};
            break;
        }
        case ColliderShape::Capsule: {
            auto& k = static_cast<const CapsuleCollider&>(c);
            f.center = k.center;
            f.size = {k.radius, k.height, static_cast<float>(k.direction)};
            break;
        }
        case ColliderShape::Mesh: break;  // its mesh is looked at each step (few of them)
    }
    return f;
}

// Tolerates rounding noise: about 1e-5 m of movement, since the length is squared, and roughly
// 0.16 degrees of turn. The inner fabs matters because q and -q are the same rotation and their
// dot product is -1.
bool PosesDiffer(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return true;
    btQuaternion qa = a.getRotation(), qb = b.getRotation();
    return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) > 1e-6f;
}

}  // namespace

// ---- set-up -------------------------------------------------------------------------------

void detail::DynamicsWorld::updateAabbs() {
    // Bullet's own pass (awake objects only), less the boxes the sync just computed.
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
        btCollisionObject* obj = m_collisionObjects[i];
        if (obj->getUserIndex2() == aabbStamp && aabbStamp != 0) continue;
        if (m_forceUpdateAllAabbs || obj->isActive()) updateSingleAabb(obj);
    }
}


PhysicsWorld::PhysicsWorld() {
    // The project's matrix: the layers' rules hold from the first step, whoever joins the world.
    for (int i = 0; i < 32; ++i) _layerMatrix[i] = LayerMask::CollidesWith(i);
    _config = std::make_unique<btDefaultCollisionConfiguration>();
    // The pair filter decides when a pair is made; every rule change refreshes the pairs it
    // touches, so the dispatcher needs no second look each step.
    _dispatcher = std::make_unique<btCollisionDispatcher>(_config.get());
    _broadphase = std::make_unique<btDbvtBroadphase>();
    _solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    _world = std::make_unique<detail::DynamicsWorld>(_dispatcher.get(), _broadphase.get(), _solver.get(), _config.get());
    _filter = std::make_unique<PairFilter>(this);
    _world->getPairCache()->setOverlapFilterCallback(_filter.get());
    _world->setGravity(ToBt(_gravity));
    // Boxes of resting and static objects are refreshed where they are moved (SyncBody,
    // SyncCollider, WriteBack); Bullet need not recompute every one of them every step.
    _world->setForceUpdateAllAabbs(false);
    gCompoundChildShapePairCallback = &ChildShapesMayTouch;
    gCompoundCompoundChildShapePairCallback = &ChildShapesMayTouch;
}

PhysicsWorld::~PhysicsWorld() {
    if (_owner && _systemId) _owner->RemoveSystem(_systemId);
    // Normally empty by now (objects go before services); detach whatever is left.
    for (auto& j : _joints) {
        if (j->constraint) _world->removeConstraint(j->constraint.get());
        if (Joint* joint = j->ref.get()) joint->_record = nullptr;
    }
    _joints.clear();
    for (auto& b : _bodies) {
        if (b->inWorld) _world->removeRigidBody(b->body.get());
        if (Rigidbody* rb = b->ref.get()) rb->_record = nullptr;
    }
    for (auto& c : _colliders) {
        if (c->object) _world->removeCollisionObject(c->object.get());
        if (Collider* col = c->ref.get()) col->_record = nullptr;
    }
    _bodies.clear();
    _colliders.clear();
}

PhysicsWorld* PhysicsWorld::Current() {
    // The world's own: a service lookup is an index, so nothing is cached across worlds.
    World* w = World::current();
    if (!w) return nullptr;
    PhysicsWorld& p = w->Service<PhysicsWorld>();
    if (!p._owner) p.Attach(*w);
    return &p;
}

PhysicsWorld* PhysicsWorld::Existing() {
    World* w = World::current();
    return w ? w->FindService<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::Attach(World& world) {
    _owner = &world;
    _systemId = world.AddSystem(
        SystemPhase::FixedStep, "physics", [this](const FrameTimes& t) { Step(t.deltaTime); }, SystemOrder::Physics);
}

void PhysicsWorld::SetGravity(const Vector3& g) {
    _gravity = g;
    _world->setGravity(ToBt(g));
    // Bullet only updates awake bodies; sleeping ones must not wake to the old gravity.
    for (auto& b : _bodies) {
        // Kinematic bodies are not driven by gravity, and bodies with useGravity off keep their
        // zero gravity.
        if (!b->body || b->kinematic || !b->useGravity) continue;
        b->body->setGravity(ToBt(g));
        b->body->activate(true);
    }
}

// ---- registration -------------------------------------------------------------------------

void PhysicsWorld::AddCollider(Collider* c) {
    // Only makes a record; the shape and its place in the simulation come with the next Flush.
    // That way the order in which an object's colliders and body are added does not matter. Adding
    // twice is harmless.
    if (c->_record) return;
    auto rec = std::make_unique<ColliderRecord>();
    rec->world = this;
    rec->collider = c;
    rec->ref = Ref<Collider>(c);
    rec->id = c->instanceId();
    rec->hasIgnores = false;
    // Ignore rules are stored by instance id and outlive the record, so a collider that is removed
    // and added again must find its rules here. The flag lets CollidersMayTouch skip the set
    // lookup for colliders without rules.
    for (const PairKey& k : _ignored)
        if (k.a == rec->id || k.b == rec->id) rec->hasIgnores = true;
    c->_record = rec.get();
    _colliders.push_back(std::move(rec));
    _structureDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider* c) {
    ColliderRecord* rec = c->_record;
    if (!rec) return;
    // The shape goes to the graveyard instead of being destroyed, because the body's compound
    // keeps a raw pointer to it until RebuildBody replaces that compound in the next Flush.
    Uninstall(*rec);
    if (rec->shape) _graveyard.push_back(std::move(rec->shape));
    if (rec->triangles) _graveyardMeshes.push_back(std::move(rec->triangles));
    // Forgetting its touches means that a collider added again while still in contact raises a new
    // enter event.
    for (auto it = _touching.begin(); it != _touching.end();)
        it = (it->a == rec->id || it->b == rec->id) ? _touching.erase(it) : std::next(it);
    c->_record = nullptr;
    auto it = std::find_if(_colliders.begin(), _colliders.end(),
                           [rec](const std::unique_ptr<ColliderRecord>& r) { return r.get() == rec; });
    if (it != _colliders.end()) _colliders.erase(it);
}

void PhysicsWorld::AddBody(Rigidbody* rb) {
    if (rb->_record) return;
    auto rec = std::make_unique<BodyRecord>();
    rec->world = this;
    rec->rb = rb;
    rec->ref = Ref<Rigidbody>(rb);
    rec->dirty = true;
    rb->_record = rec.get();
    _bodies.push_back(std::move(rec));
    // A new body can take over colliders that were static or belonged to an ancestor's body, so
    // attachments are checked again as well.
    _structureDirty = _attachDirty = _writeOrderDirty = true;
}

void PhysicsWorld::RemoveBody(Rigidbody* rb) {
    BodyRecord* rec = rb->_record;
    if (!rec) return;
    if (rec->body) {
        // Kept on the component so that a body removed and added again carries on at its old
        // speed; RebuildBody picks the values up.
        rb->_pendingVelocity = FromBt(rec->body->getLinearVelocity());
        rb->_pendingAngularVelocity = FromBt(rec->body->getAngularVelocity());
    }
    DisconnectJointsOf(*rec);
    RemoveBodyFromWorld(*rec);
    // Its colliders find a new home (static, or an ancestor's body) at the next flush.
    std::vector<ColliderRecord*> members = rec->children;
    // Copied to a separate list because the record that owns both lists is erased at the end of
    // this method.
    members.insert(members.end(), rec->triggers.begin(), rec->triggers.end());
    for (ColliderRecord* c : members) {
        if (c->object) _world->removeCollisionObject(c->object.get());
        c->object.reset();
        c->body = nullptr;
        c->childIndex = -1;
        // Marks the collider for Install in the next Flush, which looks for its new body.
        c->installed = false;
    }
    rb->_record = nullptr;
    auto it = std::find_if(_bodies.begin(), _bodies.end(),
                           [rec](const std::unique_ptr<BodyRecord>& r) { return r.get() == rec; });
    if (it != _bodies.end()) _bodies.erase(it);
    _structureDirty = _attachDirty = _writeOrderDirty = true;
}

// Drops the pair rules that name this id. RemoveCollider leaves them alone, so rules survive until
// this is called.
void PhysicsWorld::ForgetCollider(uint64_t id) {
    for (auto it = _ignored.begin(); it != _ignored.end();)
        it = (it->a == id || it->b == id) ? _ignored.erase(it) : std::next(it);
}

void PhysicsWorld::AddJoint(Joint* j) {
    if (j->_record) return;
    auto rec = std::make_unique<JointRecord>();
    rec->joint = j;
    rec->ref = Ref<Joint>(j);
    j->_record = rec.get();
    _joints.push_back(std::move(rec));
    // The constraint is made by ConnectJoint at the end of the next Flush, when both bodies can be
    // expected to exist.
    _structureDirty = true;
}

void PhysicsWorld::RemoveJoint(Joint* j) {
    JointRecord* rec = j->_record;
    if (!rec) return;
    DisconnectJoint(*rec);
    j->_record = nullptr;
    auto it = std::find_if(_joints.begin(), _joints.end(),
                           [rec](const std::unique_ptr<JointRecord>& r) { return r.get() == rec; });
    if (it != _joints.end()) _joints.erase(it);
}

// Undoes ConnectJoint but keeps the rest frames in the record, so a joint that is connected again
// to the same body holds the original pose and not the one it has sagged into.
void PhysicsWorld::DisconnectJoint(JointRecord& rec) {
    if (rec.constraint) {
        _world->removeConstraint(rec.constraint.get());
        // What the joint held may have been asleep in its pose: it must feel the change.
        if (rec.a && rec.a->body) rec.a->body->activate(true);
        if (rec.b && rec.b->body) rec.b->body->activate(true);
    }
    rec.constraint.reset();
    rec.a = rec.b = nullptr;
}

// Needed before a body is removed or rebuilt, since a Bullet constraint refers directly to the
// rigid bodies it joins.
void PhysicsWorld::DisconnectJointsOf(const BodyRecord& body) {
    for (auto& j : _joints)
        if (j->a == &body || j->b == &body) DisconnectJoint(*j);
}

namespace {
// A frame whose columns are the given axes (made orthonormal; `first` wins).
btMatrix3x3 Basis(Vector3 first, Vector3 second, int firstColumn) {
    first = first.sqrMagnitude() > 1e-12f ? first.normalized() : Vector3(1, 0, 0);
    // Removes the part of `second` that lies along `first`, which leaves it perpendicular. If the
    // two were parallel almost nothing remains and a helper axis takes its place: for first =
    // (0,1,0) that is (1,0,0).
    second = second - first * Vector3::Dot(second, first);
    if (second.sqrMagnitude() < 1e-8f) {
        Vector3 any = std::fabs(first.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
        second = any - first * Vector3::Dot(any, first);
    }
    second = second.normalized();
    Vector3 third = Vector3::Cross(first, second);
    Vector3 cols[3];
    // Right-handed either way: (first, second, third) or (second, third, first).
    if (firstColumn == 0) {
        cols[0] = first, cols[1] = second, cols[2] = third;
    } else {
        cols[0] = second, cols[1] = third, cols[2] = first;
    }
    // The constructor takes its numbers row by row, so the columns are written out transposed.
    return btMatrix3x3(cols[0].x, cols[1].x, cols[2].x, cols[0].y, cols[1].y, cols[2].y, cols[0].z, cols[1].z,
                       cols[2].z);
}

// Rotation and position without scale, as Bullet transforms carry none; the scale goes into shapes
// and anchors instead.
btTransform ObjectPose(const Transform& t) { return btTransform(ToBt(t.rotation()), ToBt(t.position())); }

// Limits the angle to half a turn either way before converting: 270 degrees becomes 180, which is
// pi.
float Radians(float degrees) { return std::clamp(degrees, -180.0f, 180.0f) * Mathf::Deg2Rad; }
}  // namespace

// Tries to build the Bullet constraint and returns quietly when a body is not ready yet; the joint
// then has no constraint, and a later Flush that has work to do tries again. The rest frames are
// worked out on the first success and reused until connectedBody changes.
void PhysicsWorld::ConnectJoint(JointRecord& rec) {
    Joint& j = *rec.joint;
    Rigidbody* own = j.GetComponent<Rigidbody>();
    if (!own) {
        // The flag keeps the warning to one per record, because this method is called again for as
        // long as the joint is unconnected.
        if (!rec.warned) Log::Warning("Joint on '" + j.name() + "' has no Rigidbody on its object; it holds nothing");
        rec.warned = true;
        return;
    }
    BodyRecord* a = own->_record;
    if (!a || a->world != this || !a->body) return;  // joins once its body is simulated
    Rigidbody* other = j.connectedBody.get();
    // Its body was destroyed: a limb does not stick to the air where it was.
    if (!other && rec.framesSet && rec.connectedAtRest) return;
    BodyRecord* b = nullptr;
    if (other) {
        b = other->_record;
        if (b == a) {
            if (!rec.warned) Log::Warning("Joint on '" + j.name() + "' is connected to its own body; it holds nothing");
            rec.warned = true;
            return;
        }
        if (!b || b->world != this || !b->body) return;  // waits for the connected body
    }

    if (!rec.framesSet || rec.connectedAtRest != other) {
        // The rest pose is the pose of now.
        const Transform& ta = own->transform();
        const Quaternion ra = ta.rotation();
        // TransformPoint applies the scale; subtracting the position and undoing the rotation
        // leaves an offset in the unscaled object frame. With a scale of 2, an anchor of (0,1,0)
        // becomes (0,2,0).
        Vector3 origin = ra.Inverse() * (ta.TransformPoint(j.anchor) - ta.position());
        btMatrix3x3 basis = btMatrix3x3::getIdentity();
        if (j.type() == JointType::Hinge) basis = Basis(j.axis, Vector3(0, 1, 0), 2);  // Bullet hinges turn about z
        else if (j.type() == JointType::ConeTwist)
            basis = Basis(j.axis, static_cast<const ConeTwistJoint&>(j).swingAxis, 0);  // twist about x
        rec.frameInObjA = btTransform(basis, ToBt(origin));
        const btTransform world = ObjectPose(ta) * rec.frameInObjA;
        if (other) {
            const Transform& tb = other->transform();
            const btTransform objB = ObjectPose(tb);
            // Expresses the same world frame relative to the other object, so the joint starts
            // with no error in the present pose.
            rec.frameInObjB = objB.inverse() * world;
            if (!j.autoConfigureConnectedAnchor) {
                Vector3 ob = tb.rotation().Inverse() * (tb.TransformPoint(j.connectedAnchor) - tb.position());
                // Only the origin is replaced; the orientation still comes from the current pose,
                // so the bodies keep their relative angle.
                rec.frameInObjB.setOrigin(ToBt(ob));
            }
        } else {
            // Without a connected body the second frame is in world space, since the fixed body it
            // is tied to below stands at the world origin.
            rec.frameInObjB = world;
        }
        rec.framesSet = true;
        rec.connectedAtRest = other;
    }

    // The frames are stored relative to the object, but Bullet bodies are centred on the centre of
    // mass. With com = (0,1,0) an anchor at (0,2,0) becomes (0,1,0). Doing this at each connection
    // keeps the stored frames valid when colliders change and the centre moves.
    btTransform frameA = btTransform(btMatrix3x3::getIdentity(), -ToBt(a->com)) * rec.frameInObjA;
    btTransform frameB = b ? btTransform(btMatrix3x3::getIdentity(), -ToBt(b->com)) * rec.frameInObjB : rec.frameInObjB;
    btRigidBody& bodyA = *a->body;
    btRigidBody& bodyB = b ? *b->body : btTypedConstraint::getFixedBody();
    switch (j.type()) {
        case JointType::Hinge: {
            auto& h = static_cast<const HingeJoint&>(j);
            auto c = std::make_unique<btHingeConstraint>(bodyA, bodyB, frameA, frameB);
            // The smaller angle is passed as the lower limit whichever way round the fields were
            // filled in, because Bullet treats a lower limit above the upper one as no limit.
            if (h.useLimits) c->setLimit(Radians(std::min(h.minAngle, h.maxAngle)), Radians(std::max(h.minAngle, h.maxAngle)));
            rec.constraint = std::move(c);
            break;
        }
        case JointType::ConeTwist: {
            auto& ct = static_cast<const ConeTwistJoint&>(j);
            auto c = std::make_unique<btConeTwistConstraint>(bodyA, bodyB, frameA, frameB);
            // Bullet's first span is about the frame's z axis, its second about y (swingAxis).
            auto span = [](float d) { return std::clamp(d, 0.0f, 179.0f) * Mathf::Deg2Rad; };
            c->setLimit(span(ct.swingSpan2), span(ct.swingSpan1), span(ct.twistSpan));
            rec.constraint = std::move(c);
            break;
        }
        case JointType::Fixed:
            rec.constraint = std::make_unique<btFixedConstraint>(bodyA, bodyB, frameA, frameB);
            break;
    }
    rec.a = a;
    rec.b = b;
    // The second argument switches off collisions between the two linked bodies, hence the
    // negation.
    _world->addConstraint(rec.constraint.get(), !j.enableCollision);
    bodyA.activate(true);
    if (b) b->body->activate(true);
}

// ---- rules --------------------------------------------------------------------------------

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error("Physics.IgnoreLayerCollision: layers must be 0..31 (got " + std::to_string(a) + ", " +
                   std::to_string(b) + ")");
        return;
    }
    // Both rows are changed to keep the matrix symmetric: for layers 3 and 8, row 3 gets bit 8 and
    // row 8 gets bit 3.
    uint32_t ba = 1u << b, bb = 1u << a;
    bool before = LayersCollide(a, b);
    if (ignore) {
        _layerMatrix[a] &= ~ba;
        _layerMatrix[b] &= ~bb;
    } else {
        _layerMatrix[a] |= ba;
        _layerMatrix[b] |= bb;
    }
    // Pairs are filtered only when they are made, so existing ones must be made afresh after a
    // change. That visits every object, so it is skipped when the rule already stood.
    if (before != LayersCollide(a, b)) RefreshAllProxies();
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    PairKey k = MakeKey(a.instanceId(), b.instanceId());
    // Both calls report whether the set really changed, so repeating a rule costs no refresh.
    bool changed = ignore ? _ignored.insert(k).second : _ignored.erase(k) > 0;
    if (!changed) return;
    for (Collider* c : {&a, &b})
        if (ColliderRecord* r = c->_record) {
            // The flag is only ever raised here. Left set after the last rule is gone, it costs a
            // lookup and does not change the answer.
            if (ignore) r->hasIgnores = true;
            RefreshProxies(*r);
        }
    // With the touch forgotten, colliders that overlap when the rule is lifted raise an enter
    // event.
    if (!ignore) _touching.erase(k);
}

bool PhysicsWorld::IsIgnored(uint64_t a, uint64_t b) const { return _ignored.count(MakeKey(a, b)) > 0; }

// The rule for one pair of colliders, used by both the broadphase filter and the compound child
// filter. Colliders of one body never touch each other. The set lookup comes last, as the dearest
// test.
bool PhysicsWorld::CollidersMayTouch(const ColliderRecord* a, const ColliderRecord* b) const {
    if (a->body && a->body == b->body) return false;
    if (!LayersCollide(a->layer, b->layer)) return false;
    if ((a->hasIgnores || b->hasIgnores) && IsIgnored(a->id, b->id)) return false;
    return true;
}

// Decides whether two Bullet objects are worth a pair. A body's object stands for all its solid
// children, so it passes if any one child may touch the other side; the children are then filtered
// one by one in ChildShapesMayTouch.
bool PhysicsWorld::ObjectsMayPair(const btCollisionObject* a, const btCollisionObject* b) const {
    int ka = a->getUserIndex(), kb = b->getUserIndex();
    // Objects that carry neither kind tag have no record to cast to, so they are let through.
    if ((ka != kKindBody && ka != kKindCollider) || (kb != kKindBody && kb != kKindCollider)) return true;
    const ColliderRecord* ca = ka == kKindCollider ? static_cast<const ColliderRecord*>(a->getUserPointer()) : nullptr;
    const ColliderRecord* cb = kb == kKindCollider ? static_cast<const ColliderRecord*>(b->getUserPointer()) : nullptr;
    const BodyRecord* ba = ca ? ca->body : static_cast<const BodyRecord*>(a->getUserPointer());
    const BodyRecord* bb = cb ? cb->body : static_cast<const BodyRecord*>(b->getUserPointer());
    // Keeps a body's triggers from reacting to the body's own solid colliders.
    if (ba && ba == bb) return false;
    bool dynA = ba && !ba->kinematic, dynB = bb && !bb->kinematic;
    bool trigA = ca && ca->trigger, trigB = cb && cb->trigger;
    // As game engines do: static pairs never meet; kinematic ones meet only through a trigger.
    if (!ba && !bb) return false;
    // A kinematic body meets a static or another kinematic object only if one side is a trigger.
    if (!dynA && !dynB && !trigA && !trigB) return false;
    auto anyPair = [&](const ColliderRecord* single, const BodyRecord* body) {
        for (const ColliderRecord* c : body->children)
            if (CollidersMayTouch(single, c)) return true;
        return false;
    };
    if (ca && cb) return CollidersMayTouch(ca, cb);
    if (ca) return anyPair(ca, bb);
    if (cb) return anyPair(cb, ba);
    for (const ColliderRecord* c : ba->children)
        if (anyPair(c, bb)) return true;
    return false;
}

// Makes Bullet drop and rebuild the pairs of this collider's own object and of its body, so that
// the filter is asked again. Without a broadphase handle the object is not in the world and has no
// pairs.
void PhysicsWorld::RefreshProxies(ColliderRecord& rec) {
    if (rec.object && rec.object->getBroadphaseHandle()) _world->refreshBroadphaseProxy(rec.object.get());
    if (rec.body && rec.body->inWorld && rec.body->body->getBroadphaseHandle())
        _world->refreshBroadphaseProxy(rec.body->body.get());
}

void PhysicsWorld::RefreshAllProxies() {
    btCollisionObjectArray& objs = _world->getCollisionObjectArray();
    for (int i = 0; i < objs.size(); ++i)
        if (objs[i]->getBroadphaseHandle()) _world->refreshBroadphaseProxy(objs[i]);
}

// ---- placement ----------------------------------------------------------------------------

BodyRecord* PhysicsWorld::FindAttachedBody(const Collider* c) const {
    // Starts at the collider's own object and climbs, so the nearest body wins. Rigidbodies
    // without a record in this world are passed over and the search goes on upwards.
    for (const Transform* t = &c->transform(); t; t = t->parent())
        for (auto& comp : t->gameObject().components())
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()))
                if (rb->_record && rb->_record->world == this) return rb->_record;
    return nullptr;
}

btTransform PhysicsWorld::ColliderWorldPose(const Collider& c) const {
    return btTransform(ToBt(c.transform().rotation()), ToBt(c.worldCenter()));
}

btTransform PhysicsWorld::BodyPoseFromObject(const BodyRecord& body) const {
    const Transform& t = body.rb->transform();
    Quaternion r = t.rotation();
    // The Bullet pose has its origin at the centre of mass, not at the object's pivot: an object
    // at (0,5,0) with com (0,1,0) and no rotation gives (0,6,0). WriteBack does the reverse.
    return btTransform(ToBt(r), ToBt(t.position() + r * body.com));
}

// Describes the shape the collider should have now, with scale applied. SyncCollider compares it
// with the stored parameters, and a difference means the shape must be rebuilt.
ShapeParams PhysicsWorld::CurrentParams(const ColliderRecord& rec) const {
    ShapeParams p;
    const Collider& c = *rec.collider;
    p.type = c.shape();
    p.scale = c.transform().lossyScale();
    switch (p.type) {
        case ColliderShape::Box: p.a = static_cast<const BoxCollider&>(c).worldHalfExtents(); break;
        case ColliderShape::Sphere: p.a = {static_cast<const SphereCollider&>(c).worldRadius(), 0, 0}; break;
        case ColliderShape::Capsule: {
            auto& cc = static_cast<const CapsuleCollider&>(c);
            // A direction outside 0 to 2 is pulled into range: 7 counts as 2, the z axis.
            p.a = {cc.worldRadius(), cc.worldSegmentLength(), static_cast<float>(std::clamp(cc.direction, 0, 2))};
            break;
        }
        case ColliderShape::Mesh: {
            auto& mc = static_cast<const MeshCollider&>(c);
            p.mesh = mc.mesh().get();
            // A solid mesh on a non-kinematic body is simulated as its convex hull even when
            // `convex` is off, since Bullet's triangle mesh shape is meant for objects that do not
            // move by simulation. Switching isKinematic changes this flag and so leads to a
            // rebuild.
            bool dynamicSolid = rec.body && !rec.body->rb->isKinematic && !c.isTrigger;
            p.hull = mc.convex || dynamicSolid;
            break;
        }
    }
    return p;
}

bool PhysicsWorld::BuildShape(ColliderRecord& rec) {
    // The old shape may still be in the body's compound, so it is only parked here; Flush frees it
    // after the bodies are rebuilt.
    if (rec.shape) _graveyard.push_back(std::move(rec.shape));
    if (rec.triangles) _graveyardMeshes.push_back(std::move(rec.triangles));
    rec.meshKeep.reset();
    rec.hullPlanes.clear();
    const ShapeParams& p = rec.params;
    switch (p.type) {
        case ColliderShape::Box: rec.shape = std::make_unique<btBoxShape>(ToBt(p.a)); break;
        case ColliderShape::Sphere: rec.shape = std::make_unique<btSphereShape>(p.a.x); break;
        case ColliderShape::Capsule: {
            float r = p.a.x, seg = p.a.y;
            int axis = static_cast<int>(p.a.z);
            // Too short a segment leaves just the two end caps in one place, so a plain sphere
            // does the job.
            if (seg < 1e-5f) rec.shape = std::make_unique<btSphereShape>(r);
            else if (axis == 0) rec.shape = std::make_unique<btCapsuleShapeX>(r, seg);
            else if (axis == 2) rec.shape = std::make_unique<btCapsuleShapeZ>(r, seg);
            else rec.shape = std::make_unique<btCapsuleShape>(r, seg);
            break;
        }
        case ColliderShape::Mesh: {
            auto& mc = static_cast<MeshCollider&>(*rec.collider);
            std::shared_ptr<const TriangleMesh> mesh = mc.mesh();
            std::string problem = mesh ? mesh->Validate() : std::string("no mesh is set");
            if (problem.empty() && mesh->indices.empty()) problem = "the mesh has no triangles";
            if (!problem.empty()) {
                // Warns once per problem: the flag is cleared when a shape is built successfully,
                // so a later failure is reported again.
                if (!rec.warnedNoMesh)
                    Log::Warning("MeshCollider on '" + mc.name() + "' is ignored: " + problem);
                rec.warnedNoMesh = true;
                return false;
            }
            // Keeps the mesh alive for as long as this record uses it, even if the component is
            // given another.
            rec.meshKeep = mesh;
            std::vector<btVector3> verts;
            verts.reserve(mesh->vertices.size());
            // The scale is baked into the vertices, so a change of scale needs a new shape;
            // comparing the parameters catches it.
            for (const Vector3& v : mesh->vertices) verts.push_back(ToBt(Vector3::Scale(v, p.scale)));
            if (p.hull) {
                btConvexHullComputer hull;
                hull.compute(&verts[0].x(), sizeof(btVector3), static_cast<int>(verts.size()), 0, 0);
                // A solid needs at least four corners; fewer mean that the points lie in a plane,
                // on a line or in one spot.
                if (hull.vertices.size() < 4) {
                    if (!rec.warnedNoMesh)
                        Log::Warning("MeshCollider on '" + mc.name() + "' is ignored: its hull is flat");
                    rec.warnedNoMesh = true;
                    return false;
                }
                auto shape = std::make_unique<btConvexHullShape>(&hull.vertices[0].x(), hull.vertices.size(),
                                                                 sizeof(btVector3));
                shape->setMargin(0.01f);
                for (int f = 0; f < hull.faces.size(); ++f) {
                    // Three vertices of the face give its plane (hull faces are convex polygons).
                    const btConvexHullComputer::Edge* e0 = &hull.edges[hull.faces[f]];
                    const btConvexHullComputer::Edge* e1 = e0->getNextEdgeOfFace();
                    btVector3 a = hull.vertices[e0->getSourceVertex()];
                    btVector3 b = hull.vertices[e1->getSourceVertex()];
                    btVector3 c = hull.vertices[e1->getTargetVertex()];
                    // Two edges of the triangle give the normal. A sliver whose cross product is
                    // almost zero has no reliable direction and is left out.
                    btVector3 n = (b - a).cross(c - a);
                    if (n.length2() < 1e-16f) continue;
                    n.normalize();
                    rec.hullPlanes.push_back(n);
                    // Planes are stored in pairs, the normal and then the offset in x, so that n·p
                    // + offset = 0 on the face. A face at y = 1 with normal (0,1,0) is stored as
                    // (0,1,0) and (-1,0,0).
                    rec.hullPlanes.push_back(btVector3(-n.dot(a), 0, 0));
                }
                rec.shape = std::move(shape);
            } else {
                // Bullet's mesh shape refers to this triangle list without copying it, so the
                // record owns both and they go to their graveyards together.
                rec.triangles = std::make_unique<btTriangleMesh>(true, false);
                const auto& idx = mesh->indices;
                for (size_t i = 0; i + 2 < idx.size(); i += 3)
                    rec.triangles->addTriangle(verts[static_cast<size_t>(idx[i])], verts[static_cast<size_t>(idx[i + 1])],
                                               verts[static_cast<size_t>(idx[i + 2])], false);
                rec.shape = std::make_unique<btBvhTriangleMeshShape>(rec.triangles.get(), true, true);
            }
            break;
        }
    }
    rec.warnedNoMesh = false;
    rec.shape->setUserIndex(kColliderShapeTag);
    // Lets RecordOfShape find the collider from a child shape. The record lives on the heap behind
    // a unique_ptr, so its address stays put when the list grows.
    rec.shape->setUserPointer(&rec);
    return true;
}

void PhysicsWorld::Install(ColliderRecord& rec) {
    Collider& c = *rec.collider;
    rec.body = FindAttachedBody(&c);
    rec.trigger = c.isTrigger;
    rec.layer = c.gameObject().layer() & 31;
    rec.version = c.transform().version();
    rec.fields = FieldsOf(c);
    ChainOf(c.transform(), rec.chain);
    rec.params = CurrentParams(rec);
    rec.installed = true;
    rec.shapeValid = BuildShape(rec);
    if (!rec.shapeValid) {
        rec.body = nullptr;
        return;
    }
    if (!rec.trigger && rec.body) {
        rec.body->children.push_back(&rec);
        rec.body->dirty = true;
        _structureDirty = true;
        return;
    }
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(rec.shape.get());
    obj->setWorldTransform(ColliderWorldPose(c));
    int flags = obj->getCollisionFlags();
    if (rec.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= rec.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    obj->setCollisionFlags(flags);
    obj->setUserIndex(kKindCollider);
    obj->setUserPointer(&rec);
    obj->setFriction(0.6f);
    _world->addCollisionObject(obj.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Static solids rest (pairs are driven by the moving side); triggers watch all the time.
    obj->forceActivationState(rec.trigger ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (!rec.body && !rec.trigger) _floorDirty = true;
    rec.object = std::move(obj);
    if (rec.body) rec.body->triggers.push_back(&rec);
}

void PhysicsWorld::Uninstall(ColliderRecord& rec) {
    if (rec.object && !rec.body && !rec.trigger) _floorDirty = true;
    if (rec.object) {
        _world->removeCollisionObject(rec.object.get());
        rec.object.reset();
    }
    if (BodyRecord* b = rec.body) {
        auto& kids = b->children;
        if (auto it = std::find(kids.begin(), kids.end(), &rec); it != kids.end()) {
            kids.erase(it);
            b->dirty = true;
            _structureDirty = true;
        }
        auto& trig = b->triggers;
        trig.erase(std::remove(trig.begin(), trig.end(), &rec), trig.end());
    }
    rec.body = nullptr;
    rec.childIndex = -1;
    rec.installed = false;
}

void PhysicsWorld::RemoveBodyFromWorld(BodyRecord& body) {
    if (body.inWorld) _world->removeRigidBody(body.body.get());
    body.inWorld = false;
}

void PhysicsWorld::AddBodyToWorld(BodyRecord& body) {
    btRigidBody* b = body.body.get();
    _world->addRigidBody(b, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    body.inWorld = true;
    if (body.kinematic) {
        // Awake while its object moves (see SyncBody); Step puts it to sleep when it stops.
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
        body.moved = true;
    } else {
        b->forceActivationState(ACTIVE_TAG);
        b->setDeactivationTime(0);
        b->setGravity(body.useGravity ? ToBt(_gravity) : btVector3(0, 0, 0));
    }
}

void PhysicsWorld::RebuildBody(BodyRecord& body) {
    Rigidbody& rb = *body.rb;
    btVector3 v = ToBt(rb._pendingVelocity), w = ToBt(rb._pendingAngularVelocity);
    if (body.body) {
        v = body.body->getLinearVelocity();
        w = body.body->getAngularVelocity();
    }
    rb._pendingVelocity = rb._pendingAngularVelocity = Vector3::zero();
    DisconnectJointsOf(body);  // their frames are relative to the centre of mass, which moves
    RemoveBodyFromWorld(body);

    // Centre of mass: volume-weighted centre of the solid colliders.
    const Transform& t = rb.transform();
    Vector3 objPos = t.position();
    Quaternion objRot = t.rotation();
    Vector3 centroid;
    float total = 0;
    for (ColliderRecord* c : body.children) {
        float vol = ApproxVolume(c->shape.get());
        centroid += c->collider->worldCenter() * vol;
        total += vol;
    }
    body.com = total > 0 ? objRot.Inverse() * (centroid / total - objPos) : Vector3::zero();
    btTransform pose = BodyPoseFromObject(body);
    btTransform inv = pose.inverse();

    auto compound = std::make_unique<btCompoundShape>(body.children.size() > 4, static_cast<int>(body.children.size()));
    for (size_t i = 0; i < body.children.size(); ++i) {
        ColliderRecord* c = body.children[i];
        c->localPose = inv * ColliderWorldPose(*c->collider);
        c->childIndex = static_cast<int>(i);
        compound->addChildShape(c->localPose, c->shape.get());
    }
    btCollisionShape* shape = body.children.empty() ? static_cast<btCollisionShape*>(&_emptyShape) : compound.get();

    if (!body.body) {
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, &body.motion, shape);
        body.body = std::make_unique<btRigidBody>(info);
    } else {
        body.body->setCollisionShape(shape);
    }
    body.compound = std::move(compound);  // the previous compound goes only after the body let go of it
    btRigidBody* b = body.body.get();
    b->setUserIndex(kKindBody);
    b->setUserPointer(&body);
    b->setFriction(0.6f);
    body.motion.target = pose;
    b->setWorldTransform(pose);
    b->setInterpolationWorldTransform(pose);
    body.version = t.version();
    body.objPos = objPos;
    body.objRot = objRot;
    body.depth = DepthOf(t);

    // Continuous collision for things that move more than about half their size per step.
    btVector3 mn, mx;
    shape->getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 ext = (mx - mn) * 0.5f;
    float minExt = std::max(0.005f, static_cast<float>(std::min(ext.x(), std::min(ext.y(), ext.z()))));
    if (!body.children.empty()) {
        b->setCcdMotionThreshold(minExt);
        b->setCcdSweptSphereRadius(minExt * 0.8f);
    }

    body.kinematic = rb.isKinematic;
    ApplyBodyFields(body, Time::fixedDeltaTime(), true);
    b->setLinearVelocity(body.kinematic ? btVector3(0, 0, 0) : v);
    b->setAngularVelocity(body.kinematic || body.freezeRotation ? btVector3(0, 0, 0) : w);
    AddBodyToWorld(body);
    body.dirty = false;
    _writeOrderDirty = true;
}

void PhysicsWorld::ApplyBodyFields(BodyRecord& body, float dt, bool force) {
    Rigidbody& rb = *body.rb;
    btRigidBody* b = body.body.get();
    if (!b) return;
    float mass = std::max(rb.mass, 1e-4f);
    bool kinematicChanged = rb.isKinematic != body.kinematic;
    if (kinematicChanged) {
        bool wasIn = body.inWorld;
        RemoveBodyFromWorld(body);
        body.kinematic = rb.isKinematic;
        if (!body.kinematic) {
            b->setLinearVelocity(btVector3(0, 0, 0));
            b->setAngularVelocity(btVector3(0, 0, 0));
        }
        body.motion.target = b->getWorldTransform();
        force = true;
        if (wasIn) {
            ApplyBodyFields(body, dt, true);
            AddBodyToWorld(body);
            return;
        }
    }
    if (force || mass != body.mass || rb.freezeRotation != body.freezeRotation) {
        body.mass = mass;
        body.freezeRotation = rb.freezeRotation;
        int flags = b->getCollisionFlags();
        if (body.kinematic) {
            b->setMassProps(0, btVector3(0, 0, 0));
            b->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        } else {
            btVector3 inertia(0, 0, 0);
            if (b->getCollisionShape() == &_emptyShape) inertia = btVector3(1, 1, 1) * (0.1f * mass);
            else b->getCollisionShape()->calculateLocalInertia(mass, inertia);
            b->setCollisionFlags(flags & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
            b->setMassProps(mass, inertia);
        }
        b->setAngularFactor(body.freezeRotation ? btVector3(0, 0, 0) : btVector3(1, 1, 1));
        b->updateInertiaTensor();
        force = true;
    }
    if (force || rb.useGravity != body.useGravity) {
        body.useGravity = rb.useGravity;
        int f = b->getFlags();
        b->setFlags(body.useGravity ? (f & ~BT_DISABLE_WORLD_GRAVITY) : (f | BT_DISABLE_WORLD_GRAVITY));
        if (!body.kinematic) b->setGravity(body.useGravity ? ToBt(_gravity) : btVector3(0, 0, 0));
    }
    if (force || rb.sleepVelocity != body.sleepVelocity || rb.sleepAngularVelocity != body.sleepAngularVelocity) {
        body.sleepVelocity = rb.sleepVelocity;
        body.sleepAngularVelocity = rb.sleepAngularVelocity;
        b->setSleepingThresholds(std::max(0.0f, rb.sleepVelocity), std::max(0.0f, rb.sleepAngularVelocity));
    }
    body.limpGroup = body.kinematic ? 0 : rb._limpGroup;
    // Drag is applied by Step itself: Bullet's damping runs in single precision and rounds
    // large drags (a parked truck's 150) to a dead stop instead of v / (1 + drag·dt).
    body.drag = std::max(0.0f, rb.drag);
    body.angularDrag = std::max(0.0f, rb.angularDrag);
    (void)dt;
}

// Brings the simulation in line with what was registered or uninstalled. The order is fixed:
// attachments, then colliders, whose Install fills the bodies' child lists, then bodies, which
// need those lists, then joints, which need finished bodies and their centres of mass.
void PhysicsWorld::Flush() {
    if (!_structureDirty) return;
    _structureDirty = false;
    if (_attachDirty) {
        _attachDirty = false;
        for (auto& rec : _colliders)
            if (rec->installed && rec->shapeValid && FindAttachedBody(rec->collider) != rec->body) Uninstall(*rec);
    }
    for (auto& rec : _colliders)
        if (!rec->installed) Install(*rec);
    for (auto& b : _bodies)
        if (b->dirty || !b->body) RebuildBody(*b);
    for (auto& j : _joints)
        if (!j->constraint) ConnectJoint(*j);
    // Parked shapes can go only now, when the compounds that pointed to them have been replaced.
    _graveyard.clear();
    _graveyardMeshes.clear();
}

// For callers that need the Bullet body at once, before the next step. Null means that the
// component has no record here or no body could be built.
BodyRecord* PhysicsWorld::Prepared(Rigidbody* rb) {
    BodyRecord* rec = rb->_record;
    if (!rec) return nullptr;
    Flush();
    ApplyBodyFields(*rec, Time::fixedDeltaTime(), false);
    return rec->body ? rec : nullptr;
}

// ---- sync ---------------------------------------------------------------------------------

void PhysicsWorld::SyncBody(BodyRecord& body) {
    ApplyBodyFields(body, _stepDt, false);
    Transform& t = body.rb->transform();
    uint64_t v = t.version();
    if (v == body.version) return;
    body.version = v;
    int depth = DepthOf(t);
    if (depth != body.depth) {
        body.depth = depth;
        _writeOrderDirty = true;
    }
    btRigidBody* b = body.body.get();
    // Animated limbs are posed every frame, often to the very pose they had.
    const Vector3 objPos = t.position();
    const Quaternion objRot = t.rotation();
    if (body.kinematic && objPos == body.objPos && objRot == body.objRot) return;
    body.objPos = objPos;
    body.objRot = objRot;
    btTransform pose(ToBt(objRot), ToBt(objPos + objRot * body.com));
    if (body.kinematic) {
        bool jump = (pose.getOrigin() - b->getWorldTransform().getOrigin()).length() > kTeleportDistance;
        body.motion.target = pose;
        b->setWorldTransform(pose);
        if (jump) b->setInterpolationWorldTransform(pose);
        body.moved = true;
        b->activate(true);
    } else {
        b->setWorldTransform(pose);
        b->setInterpolationWorldTransform(pose);
        // A settled corpse carried by what it lies in (a boat, a truck bed) goes along asleep;
        // anything else placed by code moves from where it was put.
        if (!body.limpGroup || b->isActive()) b->activate(true);
    }
    if (body.inWorld) RefreshAabb(b);
}

void PhysicsWorld::SyncCollider(ColliderRecord& rec) {
    Collider& c = *rec.collider;
    const Transform& t = c.transform();
    uint64_t v = t.version();
    bool moved = v != rec.version;
    if (moved && !ChainUnchanged(t, rec.chain)) {
        // Re-parented: it may now belong to another body (or to none).
        ChainOf(t, rec.chain);
        if (FindAttachedBody(&c) != rec.body) {
            Uninstall(rec);
            _structureDirty = true;
            return;
        }
    }
    // The world shape follows from the transform (its version covers the ancestors' scale too)
    // and the collider's own fields: with neither changed there is nothing to rebuild. A size
    // or centre set by code rebuilds the collider, which places it anew.
    const bool fieldsChanged = !(FieldsOf(c) == rec.fields);
    const bool checkShape = moved || fieldsChanged || rec.params.type == ColliderShape::Mesh;
    if (c.isTrigger != rec.trigger || fieldsChanged || (checkShape && !(CurrentParams(rec) == rec.params))) {
        Uninstall(rec);
        _structureDirty = true;
        return;
    }
    int layer = c.gameObject().layer() & 31;
    if (layer != rec.layer) {
        rec.layer = layer;
        RefreshProxies(rec);
    }
    if (!moved) return;
    rec.version = v;
    if (rec.object) {
        rec.object->setWorldTransform(ColliderWorldPose(c));
        RefreshAabb(rec.object.get());
        if (!rec.body && !rec.trigger) _floorDirty = true;
    } else if (rec.body && rec.childIndex >= 0 && &t != &rec.body->rb->transform() && rec.body->compound) {
        // A collider on a child object moved relative to its body (animation, code).
        btTransform local = BodyPoseFromObject(*rec.body).inverse() * ColliderWorldPose(c);
        if (PosesDiffer(local, rec.localPose)) {
            rec.localPose = local;
            rec.body->compound->updateChildTransform(rec.childIndex, local, true);
            if (rec.body->inWorld) RefreshAabb(rec.body->body.get());
        }
    }
}

void PhysicsWorld::RefreshAabb(btCollisionObject* obj) {
    _world->updateSingleAabb(obj);
    // The step about to run would compute the same box again for a kinematic object (no swept
    // growth for those); kinematic limbs that follow an animation move every frame.
    if (_syncForStep && obj->isStaticOrKinematicObject()) obj->setUserIndex2(_aabbStamp);
}

void PhysicsWorld::SyncAll() {
    // A joint given another connected body joins that one from now on.
    for (auto& j : _joints)
        if (j->constraint && j->joint->connectedBody.get() != (j->b ? j->b->rb : nullptr)) {
            DisconnectJoint(*j);
            _structureDirty = true;
        }
    Flush();
    HoldLimpLimbs();
    for (auto& b : _bodies)
        if (b->body) SyncBody(*b);
    for (auto& c : _colliders)
        if (c->installed && c->shapeValid) SyncCollider(*c);
        else if (c->installed && !(CurrentParams(*c) == c->params)) {
            Uninstall(*c);  // e.g. a mesh was assigned since
            _structureDirty = true;
        }
    Flush();
}

const std::vector<BodyRecord*>& PhysicsWorld::WriteOrder() {
    if (_writeOrderDirty) {
        _writeOrder.clear();
        for (auto& b : _bodies) _writeOrder.push_back(b.get());
        // Parents first: writing a parent moves its children's transforms.
        std::stable_sort(_writeOrder.begin(), _writeOrder.end(),
                         [](const BodyRecord* x, const BodyRecord* y) { return x->depth < y->depth; });
        _writeOrderDirty = false;
    }
    return _writeOrder;
}

// A limp ragdoll's limbs are the simulation's: when their objects are moved (most often by a
// parent, such as the boat or rope that carried the soldier when it was shot) the limbs are
// put back where they lie. Carried along, a corpse was dragged through the ground and the
// vehicle it rode every step, thrown about and never settled.
void PhysicsWorld::HoldLimpLimbs() {
    bool any = false;
    for (BodyRecord* b : WriteOrder()) {
        if (!b->limpGroup || !b->body || !b->inWorld || b->rb->transform().version() == b->version) continue;
        const btTransform& p = b->body->getWorldTransform();
        Quaternion r = FromBt(p.getRotation()).normalized();
        b->rb->transform().SetPositionAndRotation(FromBt(p.getOrigin()) - r * b->com, r);
        any = true;
    }
    if (!any) return;
    for (BodyRecord* b : _writeOrder) {
        if (!b->limpGroup || !b->body || !b->inWorld) continue;
        b->version = b->rb->transform().version();
        for (ColliderRecord* c : b->children) c->version = c->collider->transform().version();
    }
}

void PhysicsWorld::WriteBack() {
    for (BodyRecord* b : WriteOrder()) {
        if (!b->inWorld || b->kinematic || !b->body->isActive()) continue;
        const btTransform& p = b->body->getWorldTransform();
        Quaternion r = FromBt(p.getRotation()).normalized();
        Vector3 pos = FromBt(p.getOrigin()) - r * b->com;
        b->rb->transform().SetPositionAndRotation(pos, r);
    }
    for (BodyRecord* b : _writeOrder) {
        b->version = b->rb->transform().version();
        // Solid colliders moved with their body and are still where the compound has them.
        if (b->kinematic) continue;
        for (ColliderRecord* c : b->children) c->version = c->collider->transform().version();
        // Triggers of the body follow it now, not a step late.
        for (ColliderRecord* c : b->triggers) {
            if (!c->object) continue;
            c->object->setWorldTransform(ColliderWorldPose(*c->collider));
            _world->updateSingleAabb(c->object.get());
            c->version = c->collider->transform().version();
        }
    }
}

// A limp ragdoll settles slowly: once it lies still, its limbs twitch at the joint limits and
// the contacts for a long while, under the limp sleep thresholds but rarely all of them at
// once, so Bullet's island rule (every body quiet for two seconds) kept a corpse simulated
// until it was removed. A ragdoll is judged as a whole instead: it is ready to sleep once
// every limb has stayed slow for a moment, or has stayed within a few centimetres of where
// it was (a limb swinging in place). Bullet wakes a sleeping
// corpse like any sleeping island: a force on a limb (a hit, an explosion) or an awake body
// that touches it. A corpse that has been limp for a while is judged at its full thresholds.
float PhysicsWorld::Floor() {
    if (_floorDirty) {
        _floorDirty = false;
        _floor = std::numeric_limits<float>::infinity();
        for (auto& c : _colliders) {
            if (!c->object || c->body || c->trigger) continue;
            btVector3 mn, mx;
            c->object->getCollisionShape()->getAabb(c->object->getWorldTransform(), mn, mx);
            _floor = std::min(_floor, static_cast<float>(mn.y()));
        }
    }
    return _floor;
}

void PhysicsWorld::SettleRagdolls(float dt) {
    constexpr float kSettledFraction = 0.5f;  // of the limbs' sleep thresholds, at first
    constexpr float kRelaxAfter = 2.0f;       // s limp, after which the full thresholds apply
    constexpr float kQuietTime = 0.5f;        // s every limb must stay slow, or near where it was
    constexpr float kDrift = 0.1f;            // m a limb may wander and count as still
    // A corpse thrown off the world (an explosion's push) falls for good: once it is this far
    // below the lowest scenery it sleeps where it is, out of sight.
    constexpr float kBelowWorld = 20.0f;
    const float lost = Floor() - kBelowWorld;
    for (auto& [id, g] : _ragdolls) g.limbs.clear();
    for (auto& b : _bodies)
        if (b->limpGroup && b->body && b->inWorld) _ragdolls[b->limpGroup].limbs.push_back(b.get());
    for (auto it = _ragdolls.begin(); it != _ragdolls.end();) {
        LimpRagdoll& g = it->second;
        if (g.limbs.empty()) {
            it = _ragdolls.erase(it);
            continue;
        }
        ++it;
        g.age += dt;
        const bool awake = std::any_of(g.limbs.begin(), g.limbs.end(), [](const BodyRecord* b) { return b->body->isActive(); });
        if (!awake) {
            g.slowTime = g.stillTime = 0;
            g.anchor.clear();
            continue;
        }
        const float f = g.age < kRelaxAfter ? kSettledFraction : 1.0f;
        bool slow = true;
        bool still = g.anchor.size() == g.limbs.size();
        for (size_t i = 0; i < g.limbs.size(); ++i) {
            const BodyRecord* b = g.limbs[i];
            const btRigidBody* body = b->body.get();
            const float v = std::max(0.0f, b->sleepVelocity) * f;
            const float w = std::max(0.0f, b->sleepAngularVelocity) * f;
            if (body->getLinearVelocity().length2() > v * v || body->getAngularVelocity().length2() > w * w) slow = false;
            if (still && (body->getCenterOfMassPosition() - g.anchor[i]).length2() > kDrift * kDrift) still = false;
        }
        const bool fallen = std::all_of(g.limbs.begin(), g.limbs.end(),
                                        [lost](const BodyRecord* b) { return b->body->getCenterOfMassPosition().y() < lost; });
        g.slowTime = slow || fallen ? g.slowTime + dt : 0;
        if (still) {
            g.stillTime += dt;
        } else {
            g.stillTime = 0;
            g.anchor.clear();
            for (BodyRecord* b : g.limbs) g.anchor.push_back(b->body->getCenterOfMassPosition());
        }
        if (g.slowTime < kQuietTime && g.stillTime < kQuietTime) continue;
        for (BodyRecord* b : g.limbs) {
            btRigidBody* body = b->body.get();
            body->setLinearVelocity(btVector3(0, 0, 0));
            body->setAngularVelocity(btVector3(0, 0, 0));
            body->forceActivationState(ISLAND_SLEEPING);
        }
        g.slowTime = g.stillTime = 0;
        g.anchor.clear();
        ++_counters.ragdollsSettled;
    }
}

// ---- step ---------------------------------------------------------------------------------

void PhysicsWorld::Step(float dt) {
    if (_dispatching) {
        Log::Error("Physics step asked for from inside a contact handler; skipped");
        return;
    }
    _stepDt = dt;
    _syncForStep = dt > 0;
    if (++_aabbStamp == 0) _aabbStamp = 1;  // 0: never stamped
    _world->aabbStamp = _aabbStamp;
    SyncAll();
    _syncForStep = false;
    if (dt <= 0) return;
    ++_counters.steps;
    for (auto& b : _bodies) {
        btRigidBody* body = b->body.get();
        if (!body) continue;
        if (!b->kinematic && body->isActive()) {
            if (b->inWorld) {
                ++_counters.awakeBodySteps;
                if (b->limpGroup) ++_counters.limpBodySteps;
            }
            if (b->drag > 0) body->setLinearVelocity(body->getLinearVelocity() / (1.0f + b->drag * dt));
            if (b->angularDrag > 0) body->setAngularVelocity(body->getAngularVelocity() / (1.0f + b->angularDrag * dt));
        }
        if (b->kinematic && b->inWorld) {
            // Still since the last step: it pushes nothing, and it must not keep what touches it
            // awake (Bullet wakes everything in contact with an awake kinematic body).
            if (!b->moved && body->isActive()) {
                body->setLinearVelocity(btVector3(0, 0, 0));
                body->setAngularVelocity(btVector3(0, 0, 0));
                body->forceActivationState(ISLAND_SLEEPING);
            }
            b->moved = false;
        }
        b->preStepVelocity = body->getLinearVelocity();
    }
    _world->stepSimulation(dt, 0, dt);
    SettleRagdolls(dt);
    _world->aabbStamp = 0;
    WriteBack();
    CollectContacts();
    DispatchContacts();
}

// ---- contacts -----------------------------------------------------------------------------

ColliderRecord* PhysicsWorld::RecordForContact(const btCollisionObject* obj, int index, const btVector3& point) const {
    int kind = obj->getUserIndex();
    if (kind == kKindCollider) return static_cast<ColliderRecord*>(obj->getUserPointer());
    if (kind != kKindBody) return nullptr;
    auto* body = static_cast<const BodyRecord*>(obj->getUserPointer());
    const auto& kids = body->children;
    if (kids.empty()) return nullptr;
    if (kids.size() == 1) return kids[0];
    bool concaveChild = std::any_of(kids.begin(), kids.end(), [](const ColliderRecord* c) {
        return c->shape->isConcave();
    });
    if (!concaveChild && index >= 0 && static_cast<size_t>(index) < kids.size()) return kids[static_cast<size_t>(index)];
    // A triangle index hides the child: take the child whose box is nearest the point.
    ColliderRecord* best = kids[0];
    float bestD = 1e30f;
    for (ColliderRecord* c : kids) {
        btVector3 mn, mx;
        c->shape->getAabb(obj->getWorldTransform() * c->localPose, mn, mx);
        btVector3 q = point;
        // Clamps the point to the box, so the distance is 0 for a point inside. If several boxes
        // are equally near, the first child is kept.
        q.setMax(mn);
        q.setMin(mx);
        float d = (q - point).length2();
        if (d < bestD) {
            bestD = d;
            best = c;
        }
    }
    return best;
}

// True when every contact of the object must belong to the same collider, which is what allows the
// shortcut in CollectContacts.
bool PhysicsWorld::SingleCollider(const btCollisionObject* obj) {
    int kind = obj->getUserIndex();
    return kind == kKindCollider ||
           (kind == kKindBody && static_cast<const BodyRecord*>(obj->getUserPointer())->children.size() == 1);
}

// Compares this step's contacts with the pairs known from the last one. Known pairs are carried
// over while Bullet keeps a point for them; new ones become events if they are close enough. Pairs
// not seen again drop out and may raise an event the next time they meet.
void PhysicsWorld::CollectContacts() {
    // Pairs already touching only need to be seen again; contact details are gathered for
    // new pairs alone (most contacts are resting ones, step after step).
    _nowTouching.clear();
    _newPairs.clear();
    int n = _dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = _dispatcher->getManifoldByIndexInternal(i);
        int count = m->getNumContacts();
        if (count == 0) continue;
        // Most manifolds join two single colliders: one lookup settles a resting pair.
        if (SingleCollider(m->getBody0()) && SingleCollider(m->getBody1())) {
            const btManifoldPoint& pt = m->getContactPoint(0);
            ColliderRecord* r0 = RecordForContact(m->getBody0(), pt.m_index0, pt.getPositionWorldOnA());
            ColliderRecord* r1 = RecordForContact(m->getBody1(), pt.m_index1, pt.getPositionWorldOnB());
            if (r0 && r1 && r0 != r1 && _touching.count(MakeKey(r0->id, r1->id))) {
                _nowTouching.insert(MakeKey(r0->id, r1->id));
                continue;
            }
        }
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            ColliderRecord* r0 = RecordForContact(m->getBody0(), pt.m_index0, pt.getPositionWorldOnA());
            ColliderRecord* r1 = RecordForContact(m->getBody1(), pt.m_index1, pt.getPositionWorldOnB());
            // Contacts that cannot be traced to two different colliders raise no events.
            if (!r0 || !r1 || r0 == r1) continue;
            PairKey key = MakeKey(r0->id, r1->id);
            if (_touching.count(key)) {
                _nowTouching.insert(key);
                continue;
            }
            // The manifold and point index are stored instead of a copy; they stay valid because
            // no further step runs before the events are built below.
            _newPairs.push_back({key, r0, r1, m, j});
        }
    }
    // Stable order, so events go out the same way every run.
    std::sort(_newPairs.begin(), _newPairs.end(), [](const NewContact& x, const NewContact& y) {
        return x.key.a != y.key.a ? x.key.a < y.key.a : x.key.b < y.key.b;
    });
    _events.clear();
    for (size_t i = 0; i < _newPairs.size();) {
        size_t end = i;
        float minDistance = 1e30f;
        // After sorting, all points of one pair lie next to each other, even when they come from
        // several manifolds, so each pair gives at most one event.
        while (end < _newPairs.size() && _newPairs[end].key == _newPairs[i].key) {
            const NewContact& c = _newPairs[end];
            minDistance = std::min(minDistance, static_cast<float>(c.manifold->getContactPoint(c.point).getDistance()));
            ++end;
        }
        const PairKey key = _newPairs[i].key;
        // The closest point decides: points at 0.012 and 0.004 m start a touch, while a single one
        // at 0.012 does not. Such a pair is not remembered, so it is looked at again in the next
        // step.
        if (minDistance <= kEnterDistance) {
            _nowTouching.insert(key);
            // Side a is the collider whose id is the key's first, whichever way round Bullet
            // listed the two.
            ColliderRecord* a = _newPairs[i].r0->id == key.a ? _newPairs[i].r0 : _newPairs[i].r1;
            ColliderRecord* b = a == _newPairs[i].r0 ? _newPairs[i].r1 : _newPairs[i].r0;
            ContactEvent e;
            e.trigger = a->trigger || b->trigger;
            e.key = key;
            // Held as Refs, because a handler for an earlier event may destroy either collider
            // before this event is delivered.
            e.a = a->ref;
            e.b = b->ref;
            if (a->body) {
                e.bodyA = a->body->ref;
                e.velocityA = FromBt(a->body->preStepVelocity);
            }
            if (b->body) {
                e.bodyB = b->body->ref;
                e.velocityB = FromBt(b->body->preStepVelocity);
            }
            // Trigger events carry no contact points, so the loop ends at once for them.
            for (size_t k = i; k < end && !e.trigger; ++k) {
                const NewContact& c = _newPairs[k];
                const btManifoldPoint& pt = c.manifold->getContactPoint(c.point);
                bool flip = c.r0 != a;  // Bullet's normal points from body 1 towards body 0
                ContactPoint cp;
                cp.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                // Normals are stored as side a sees them, pointing from b towards a;
                // DispatchContacts flips them for side b.
                cp.normal = flip ? -FromBt(pt.m_normalWorldOnB) : FromBt(pt.m_normalWorldOnB);
                cp.separation = pt.getDistance();
                cp.thisCollider = a->collider;
                cp.otherCollider = b->collider;
                e.contacts.push_back(cp);
            }
            _events.push_back(std::move(e));
        }
        i = end;
    }
    // What was seen in this step becomes the known set, and the old set's storage is reused by the
    // next call.
    std::swap(_touching, _nowTouching);
}

namespace {

// The objects that hear about a contact of `self`: its own, and its body's when that differs.
// Game engines deliver these to disabled components too, so a handler may enable itself.
void Receivers(Collider& self, Rigidbody* body, uint32_t hook, std::vector<Ref<Component>>& out) {
    // Collected as Refs before any handler runs, since a handler may add or remove components on
    // the very object being walked.
    out.clear();
    auto add = [&](GameObject& g) {
        for (auto& c : g.components())
            if (c->alive() && (c->hooks() & hook)) out.emplace_back(c.get());
    };
    add(self.gameObject());
    if (body && &body->gameObject() != &self.gameObject()) add(body->gameObject());
}

}  // namespace

// Delivers each event to both sides, a first. As handlers may destroy objects, the Refs are
// resolved again before every call, and receivers or colliders that have gone are skipped.
void PhysicsWorld::DispatchContacts() {
    if (_events.empty()) return;
    // Moved to a local list so that nothing a handler sets off can change the list being walked.
    std::vector<ContactEvent> events = std::move(_events);
    _events.clear();
    _dispatching = true;
    std::vector<Ref<Component>> receivers;
    for (ContactEvent& e : events) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = (side == 0 ? e.a : e.b).get();
            Collider* other = (side == 0 ? e.b : e.a).get();
            // Once one collider is gone the event is dropped for both sides.
            if (!self || !other) break;
            Rigidbody* selfBody = (side == 0 ? e.bodyA : e.bodyB).get();
            if (e.trigger) {
                Receivers(*self, selfBody, Component::kOnTriggerEnter, receivers);
                for (auto& r : receivers) {
                    Component* c = r.get();
                    Collider* o = (side == 0 ? e.b : e.a).get();
                    if (c && o) c->OnTriggerEnter(*o);
                }
                continue;
            }
            Receivers(*self, selfBody, Component::kOnCollisionEnter, receivers);
            for (auto& r : receivers) {
                Component* c = r.get();
                Collider* o = (side == 0 ? e.b : e.a).get();
                Collider* s = (side == 0 ? e.a : e.b).get();
                // Checking both colliders also covers the raw pointers in the contact points,
                // which name these same two.
                if (!c || !o || !s) continue;
                Collision col;
                col.collider = o;
                col.rigidbody = (side == 0 ? e.bodyB : e.bodyA).get();
                col.gameObject = col.rigidbody ? &col.rigidbody->gameObject() : &o->gameObject();
                col.transform = &col.gameObject->transform();
                Vector3 vs = side == 0 ? e.velocityA : e.velocityB;
                Vector3 vo = side == 0 ? e.velocityB : e.velocityA;
                // Seen from the receiver: if it stands still and the other comes at (0,-4,0), this
                // is (0,-4,0); the other side gets (0,4,0).
                col.relativeVelocity = vo - vs;
                // Each receiver gets its own copy, so the flipping below and any changes a handler
                // makes do not reach the next one.
                col.contacts = e.contacts;
                if (side == 1)
                    for (ContactPoint& cp : col.contacts) {
                        cp.normal = -cp.normal;
                        std::swap(cp.thisCollider, cp.otherCollider);
                    }
                c->OnCollisionEnter(col);
            }
        }
    }
    _dispatching = false;
}

}  // namespace hf
