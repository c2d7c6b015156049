#pragma once
// Private to engine/physics: the per-world Bullet simulation behind the public components.
//
// Layout of the Bullet side:
//   - every Rigidbody is one btRigidBody whose shape is a compound of its solid colliders
//     (or an empty shape while it has none); the compound is centred on the colliders'
//     centre of mass, `com` being that offset in the object's frame;
//   - every static solid collider and every trigger is a btCollisionObject of its own
//     (triggers of a body follow their transform as kinematic objects);
//   - each btCollisionObject's user pointer/index name its record (see Kind).
// Pairs are filtered here when Bullet makes them (layer matrix, ignore pairs, which kinds of
// objects interact), so Bullet's group/mask bits are left at "everything"; every change of a
// rule refreshes the pairs of the objects it concerns.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"

namespace hf {

namespace detail {

enum Kind : int { kKindNone = 0, kKindBody = 1, kKindCollider = 2 };
// btCollisionShape user index of shapes built for a collider (user pointer: the record).
constexpr int kColliderShapeTag = 0x48460001;

struct BodyRecord;

// What a collider's shape was built from; a change of any of these rebuilds it.
struct ShapeParams {
    ColliderShape type = ColliderShape::Box;
    Vector3 a;  // box: world half extents; sphere/capsule: (radius, segment length, axis)
    Vector3 scale{1, 1, 1};
    const TriangleMesh* mesh = nullptr;
    bool hull = false;
    bool operator==(const ShapeParams& o) const {
        return type == o.type && a == o.a && scale == o.scale && mesh == o.mesh && hull == o.hull;
    }
};

// A primitive collider's own size fields as code last set them; with an unchanged transform
// version, equal fields mean an unchanged shape and pose.
struct LocalFields {
    Vector3 center;
    Vector3 size;  // box: size; sphere: (radius, 0, 0); capsule: (radius, height, direction)
    bool operator==(const LocalFields& o) const { return center == o.center && size == o.size; }
};

struct ColliderRecord {
    PhysicsWorld* world = nullptr;
    Collider* collider = nullptr;
    Ref<Collider> ref;
    uint64_t id = 0;  // the collider's instance id: pair keys, ignore rules

    // Placement: a solid collider of a body is a compound child; the rest own an object.
    BodyRecord* body = nullptr;  // attached body (also set for a body's triggers)
    int childIndex = -1;
    bool installed = false;
    std::unique_ptr<btCollisionObject> object;

    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> triangles;
    std::shared_ptr<const TriangleMesh> meshKeep;
    std::vector<btVector3> hullPlanes;  // (normal, distance) pairs flattened: n0, d0, n1, d1, ...
    ShapeParams params;
    bool shapeValid = false;
    bool warnedNoMesh = false;

    // Cached state used to notice changes made by game code between steps.
    bool trigger = false;
    int layer = 0;
    uint64_t version = 0;
    LocalFields fields;
    std::vector<const Transform*> chain;  // own transform up to the root
    btTransform localPose;                // pose in its body's frame (compound children)
    bool hasIgnores = false;
};

// Follows the object's pose for kinematic bodies (Bullet reads it at the start of a step).
struct TargetMotionState : public btMotionState {
    btTransform target = btTransform::getIdentity();
    void getWorldTransform(btTransform& t) const override { t = target; }
    void setWorldTransform(const btTransform&) override {}
};

struct BodyRecord {
    PhysicsWorld* world = nullptr;
    Rigidbody* rb = nullptr;
    Ref<Rigidbody> ref;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    TargetMotionState motion;
    std::vector<ColliderRecord*> children;  // solid colliders, in compound order
    std::vector<ColliderRecord*> triggers;
    Vector3 com;  // centre of mass in the object's rotated frame, world units
    bool inWorld = false;
    bool dirty = true;

    // Fields as last applied.
    float mass = 1, drag = 0, angularDrag = 0.05f;
    bool useGravity = true, kinematic = false, freezeRotation = false;
    float sleepVelocity = -1, sleepAngularVelocity = -1;
    uint64_t version = 0;
    int depth = 0;
    uint64_t limpGroup = 0;  // a dynamic limb of this ragdoll gone limp (see SettleRagdolls)
    btVector3 preStepVelocity{0, 0, 0};
    Vector3 objPos;      // the object's pose as last synced
    Quaternion objRot;
    bool moved = false;  // kinematic: its object moved since the last step
};

// A joint and its Bullet constraint. The frames are kept relative to the objects (not the
// bodies, whose centre of mass moves when colliders come and go), taken at the first connect.
struct JointRecord {
    Joint* joint = nullptr;
    Ref<Joint> ref;
    std::unique_ptr<btTypedConstraint> constraint;
    BodyRecord* a = nullptr;  // the joint's own body
    BodyRecord* b = nullptr;  // the connected body; null: the world
    bool framesSet = false;
    btTransform frameInObjA = btTransform::getIdentity();
    btTransform frameInObjB = btTransform::getIdentity();  // world frame when b is null
    Rigidbody* connectedAtRest = nullptr;  // which body the frames were taken for
    bool warned = false;
};

struct PairKey {
    uint64_t a = 0, b = 0;  // a < b
    bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};
inline PairKey MakeKey(uint64_t x, uint64_t y) { return x < y ? PairKey{x, y} : PairKey{y, x}; }

// A raw query hit before it is turned into a RaycastHit.
struct RawHit {
    ColliderRecord* rec = nullptr;
    float distance = 0;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 0, 0};
    int triangle = -1;
};

// Bullet's world with one pass cut: boxes the sync refreshed right before the step.
class DynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override;
    int aabbStamp = 0;  // objects whose user index 2 equals it have a current box
};

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.x(), q.y(), q.z(), q.w()); }

}  // namespace detail

class PhysicsWorld {
public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The current world's physics, created (and hooked into the fixed step) on first use.
    static PhysicsWorld* Current();
    // The current world's physics only if it already exists.
    static PhysicsWorld* Existing();

    // Component registration (OnEnable / OnDisable).
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);
    void ForgetCollider(uint64_t colliderId);  // drops ignore rules of a destroyed collider
    void AddJoint(Joint* j);
    void RemoveJoint(Joint* j);

    // Applies structural changes (colliders or bodies added, removed, re-attached).
    void Flush();
    // Polls transforms and fields of everything for changes made by game code.
    void SyncAll();
    // One fixed step: sync, simulate dt, write poses back, dispatch contacts.
    void Step(float dt);

    // Applies the fields of one body at once (its methods call this first).
    detail::BodyRecord* Prepared(Rigidbody* rb);

    // Queries (the public Physics functions forward here).
    bool Raycast(const Vector3& origin, const Vector3& dir, float maxDistance, int mask, QueryTriggerInteraction q,
                 detail::RawHit& out);
    void RaycastAll(const Vector3& origin, const Vector3& dir, float maxDistance, int mask, QueryTriggerInteraction q,
                    std::vector<detail::RawHit>& out);
    bool SphereCast(const Vector3& origin, float radius, const Vector3& dir, float maxDistance, int mask,
                    QueryTriggerInteraction q, detail::RawHit& out);
    void OverlapSphere(const Vector3& center, float radius, int mask, QueryTriggerInteraction q,
                       std::vector<std::pair<float, Collider*>>& out);

    // Rules.
    void IgnoreLayerCollision(int a, int b, bool ignore);
    bool LayersCollide(int a, int b) const { return (_layerMatrix[a & 31] >> (b & 31)) & 1u; }
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);
    bool IsIgnored(uint64_t a, uint64_t b) const;
    // Whether two colliders may touch at all (layers, ignore pairs, same body).
    bool CollidersMayTouch(const detail::ColliderRecord* a, const detail::ColliderRecord* b) const;
    bool ObjectsMayPair(const btCollisionObject* a, const btCollisionObject* b) const;

    // Settings.
    Vector3 gravity() const { return _gravity; }
    void SetGravity(const Vector3& g);
    bool queriesHitTriggers = true;
    bool queriesHitBackfaces = false;
    bool autoSyncTransforms = false;

    btDiscreteDynamicsWorld& dynamics() { return *_world; }
    size_t colliderCount() const { return _colliders.size(); }
    size_t bodyCount() const { return _bodies.size(); }
    size_t jointCount() const { return _joints.size(); }
    const PhysicsCounters& counters() const { return _counters; }

private:
    friend class Rigidbody;
    using ColliderRecord = detail::ColliderRecord;
    using BodyRecord = detail::BodyRecord;

    void Attach(World& world);
    void PrepareForQuery();

    // Placement of colliders.
    BodyRecord* FindAttachedBody(const Collider* c) const;
    bool BuildShape(ColliderRecord& rec);
    detail::ShapeParams CurrentParams(const ColliderRecord& rec) const;
    void Install(ColliderRecord& rec);
    void Uninstall(ColliderRecord& rec);
    void RebuildBody(BodyRecord& body);
    void AddBodyToWorld(BodyRecord& body);
    void RemoveBodyFromWorld(BodyRecord& body);
    void ApplyBodyFields(BodyRecord& body, float dt, bool force);
    void RefreshProxies(ColliderRecord& rec);
    void RefreshAllProxies();
    // Joints: made after the bodies they join, taken apart before either body changes.
    void ConnectJoint(detail::JointRecord& rec);
    void DisconnectJoint(detail::JointRecord& rec);
    void DisconnectJointsOf(const BodyRecord& body);

    // Poses.
    btTransform ColliderWorldPose(const Collider& c) const;
    btTransform BodyPoseFromObject(const BodyRecord& body) const;
    void SyncBody(BodyRecord& body);
    void SyncCollider(ColliderRecord& rec);
    void RefreshAabb(btCollisionObject* obj);
    void WriteBack();
    const std::vector<BodyRecord*>& WriteOrder();
    void HoldLimpLimbs();
    void SettleRagdolls(float dt);
    float Floor();  // lowest point of the static scenery (+infinity without any)

    // Contacts.
    detail::ColliderRecord* RecordForContact(const btCollisionObject* obj, int index,
                                                     const btVector3& pointOnObj) const;
    static bool SingleCollider(const btCollisionObject* obj);
    void CollectContacts();
    void DispatchContacts();

    // Query helpers.
    bool RayVsCollider(ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose,
                       const btVector3& from, const btVector3& to, float length, float& bestFraction,
                       detail::RawHit& hit);
    bool AcceptForQuery(const ColliderRecord& rec, int mask, bool hitTriggers) const;
    bool ClipToWorld(const btVector3& o, const btVector3& d, float maxDistance, float grow, float& end) const;
    bool PointInside(const ColliderRecord& rec, const btTransform& pose, const btVector3& p) const;
    bool SphereOverlaps(ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose,
                        const btVector3& center, float radius, float* surfaceDistance);
    template <typename F>
    void ForEachCollider(const btCollisionObject* obj, F&& f);

    World* _owner = nullptr;
    int _systemId = 0;

    std::unique_ptr<btDefaultCollisionConfiguration> _config;
    std::unique_ptr<btCollisionDispatcher> _dispatcher;
    std::unique_ptr<btDbvtBroadphase> _broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> _solver;
    std::unique_ptr<detail::DynamicsWorld> _world;
    std::unique_ptr<btOverlapFilterCallback> _filter;
    btEmptyShape _emptyShape;

    std::vector<std::unique_ptr<ColliderRecord>> _colliders;
    std::vector<std::unique_ptr<BodyRecord>> _bodies;
    std::vector<std::unique_ptr<detail::JointRecord>> _joints;
    bool _structureDirty = false;
    bool _attachDirty = false;
    // Shapes replaced or dropped since the last flush: a compound may still point at them.
    std::vector<std::unique_ptr<btCollisionShape>> _graveyard;
    std::vector<std::unique_ptr<btTriangleMesh>> _graveyardMeshes;
    std::vector<BodyRecord*> _writeOrder;  // bodies, parents before children
    bool _writeOrderDirty = true;
    float _stepDt = 0.02f;
    bool _syncForStep = false;  // SyncAll runs right before a step (see RefreshAabb)
    int _aabbStamp = 0;

    uint32_t _layerMatrix[32];
    std::unordered_set<detail::PairKey, detail::PairKeyHash> _ignored;
    Vector3 _gravity{0, -9.81f, 0};

    struct ContactEvent {
        bool trigger = false;
        Ref<Collider> a, b;
        Ref<Rigidbody> bodyA, bodyB;
        detail::PairKey key;
        Vector3 velocityA, velocityB;
        std::vector<ContactPoint> contacts;  // as seen from a
    };
    struct NewContact {
        detail::PairKey key;
        ColliderRecord* r0;
        ColliderRecord* r1;
        btPersistentManifold* manifold;
        int point;
    };
    std::unordered_set<detail::PairKey, detail::PairKeyHash> _touching, _nowTouching;
    std::vector<NewContact> _newPairs;
    std::vector<ContactEvent> _events;
    bool _dispatching = false;
    PhysicsCounters _counters;
    // Ragdolls gone limp, by id (ordered: the same run settles them in the same order).
    struct LimpRagdoll {
        std::vector<BodyRecord*> limbs;  // gathered anew each step
        float age = 0;                   // s limp
        float slowTime = 0;              // s every limb has been slow
        float stillTime = 0;             // s every limb has stayed near its anchor
        std::vector<btVector3> anchor;   // the limbs' centres when that began
    };
    std::map<uint64_t, LimpRagdoll> _ragdolls;
    float _floor = 0;
    bool _floorDirty = true;
};

}  // namespace hf
