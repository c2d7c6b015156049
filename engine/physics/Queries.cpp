// Ray casts, sphere casts and sphere overlaps over the Bullet broadphase.
//
// Bullet's broadphase finds the candidate objects; each candidate collider (a compound child
// counts on its own, so layer masks apply per collider) is then tested with Bullet's
// narrowphase, except boxes, which use Bullet's exact slab test (its GJK cast rounds corners).
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/detail/PhysicsWorld.h"

namespace hf {

using namespace detail;

namespace {

// Parameter interval [t0, t1] of the ray inside the box, false when it misses.
bool ClipRay(const btVector3& o, const btVector3& d, const btVector3& mn, const btVector3& mx, float& t0, float& t1) {
    // The interval starts at the ray's own origin, so a box behind it ends with t0 > t1 and
    // misses, while an origin inside the box keeps t0 at 0.
    t0 = 0;
    t1 = 1e30f;
    for (int i = 0; i < 3; ++i) {
        // With almost no movement along this axis the division below would blow up, so the
        // origin's own coordinate decides: outside the slab is a miss, inside puts no limit on t.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < mn[i] || o[i] > mx[i]) return false;
            continue;
        }
        float a = (mn[i] - o[i]) / d[i], b = (mx[i] - o[i]) / d[i];
        // A negative direction meets the max face first. With o = 5, d = -1 and a slab from -1 to
        // 1, a = 6 and b = 4, and the swap restores entry 4, exit 6.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return false;
    }
    return true;
}

// Distance from p to the segment [a, b].
float SegmentDistance(const btVector3& p, const btVector3& a, const btVector3& b) {
    btVector3 ab = b - a;
    float len2 = ab.length2();
    // Projects p onto the line and clamps to the ends. A zero-length segment would divide by zero,
    // so t stays 0 and the result is the distance to a, which makes a capsule without a straight
    // part behave like a sphere.
    float t = len2 > 0 ? std::clamp(static_cast<float>((p - a).dot(ab) / len2), 0.0f, 1.0f) : 0.0f;
    return (p - (a + ab * t)).length();
}

// Values other than 0 and 2 fall back to the Y axis.
btVector3 AxisVector(int axis) { return axis == 0 ? btVector3(1, 0, 0) : axis == 2 ? btVector3(0, 0, 1) : btVector3(0, 1, 0); }

template <typename Visit>
struct RayCallback final : public btBroadphaseRayCallback {
    // Bullet's base class leaves the inverse direction, signs and reach for the derived class to
    // fill, and the tree walk reads them. The length must be above zero and match the distance
    // between from and to, since it both normalises the direction and limits the walk.
    RayCallback(const btVector3& from, const btVector3& to, float length, Visit v) : visit(std::move(v)) {
        btVector3 dir = (to - from) / length;
        for (int i = 0; i < 3; ++i) {
            // A zero component gets Bullet's large constant instead of a division by zero, which
            // keeps the slab arithmetic finite.
            m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = length;
    }
    bool process(const btBroadphaseProxy* proxy) override {
        visit(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    Visit visit;
};

template <typename Visit>
struct AabbCallback final : public btBroadphaseAabbCallback {
    explicit AabbCallback(Visit v) : visit(std::move(v)) {}
    bool process(const btBroadphaseProxy* proxy) override {
        visit(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    Visit visit;
};

struct NarrowRayResult final : public btCollisionWorld::RayResultCallback {
    // Lowering m_closestHitFraction and returning it tells Bullet to ignore anything farther, so
    // after several triangle hits the fields describe the nearest one.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        m_closestHitFraction = r.m_hitFraction;
        normal = r.m_hitNormalLocal;
        inWorld = normalInWorldSpace;
        // Bullet passes shape info for triangle hits but null for convex shapes, hence the -1.
        triangle = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        hit = true;
        return r.m_hitFraction;
    }
    btVector3 normal{0, 0, 0};
    bool inWorld = true;
    int triangle = -1;
    bool hit = false;
};

struct NarrowSweepResult final : public btCollisionWorld::ConvexResultCallback {
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        m_closestHitFraction = r.m_hitFraction;
        normal = r.m_hitNormalLocal;
        point = r.m_hitPointLocal;  // Bullet hands the world point here
        hit = true;
        return r.m_hitFraction;
    }
    btVector3 normal{0, 0, 0}, point{0, 0, 0};
    bool hit = false;
};

struct OverlapResult final : public btCollisionWorld::ContactResultCallback {
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                             int, int) override {
        // Contact points can be reported with a positive distance, meaning a gap; touching or
        // penetrating counts. The flag is never cleared, so one such point is enough.
        if (cp.getDistance() <= 0) hit = true;
        return 0;
    }
    bool hit = false;
};

}  // namespace

template <typename F>
void PhysicsWorld::ForEachCollider(const btCollisionObject* obj, F&& f) {
    // The user index says which record type the user pointer holds, so the two must be set
    // together or the casts below read the wrong type. Objects of another kind are skipped.
    int kind = obj->getUserIndex();
    if (kind == kKindCollider) {
        auto* rec = static_cast<ColliderRecord*>(obj->getUserPointer());
        f(*rec, obj->getCollisionShape(), obj->getWorldTransform());
    } else if (kind == kKindBody) {
        auto* body = static_cast<BodyRecord*>(obj->getUserPointer());
        const btTransform& bodyPose = obj->getWorldTransform();
        // Child poses are stored relative to the body. All children are visited, even those far
        // from the query, because the broadphase only matched the body as a whole; the narrow test
        // rejects the rest.
        for (ColliderRecord* c : body->children) f(*c, c->shape.get(), bodyPose * c->localPose);
    }
}

void PhysicsWorld::PrepareForQuery() {
    if (autoSyncTransforms) SyncAll();
    else Flush();
}

bool PhysicsWorld::AcceptForQuery(const ColliderRecord& rec, int mask, bool hitTriggers) const {
    if (rec.trigger && !hitTriggers) return false;
    // The object's layer now, not as of the last step: a layer switch takes effect at once.
    int layer = rec.collider->gameObject().layer() & 31;
    // The shift is done unsigned so that a negative mask works: -1 has every bit set and accepts
    // all layers. Mask 5 accepts layers 0 and 2, while layer 3 gives 5 >> 3 = 0 and is refused.
    return (static_cast<uint32_t>(mask) >> layer) & 1u;
}

bool PhysicsWorld::PointInside(const ColliderRecord& rec, const btTransform& pose, const btVector3& p) const {
    // Works in the collider's local space, with strict comparisons throughout: a point exactly on
    // the surface counts as outside.
    btVector3 local = pose.invXform(p);
    const ShapeParams& s = rec.params;
    switch (s.type) {
        case ColliderShape::Box:
            return std::fabs(local.x()) < s.a.x && std::fabs(local.y()) < s.a.y && std::fabs(local.z()) < s.a.z;
        case ColliderShape::Sphere: return local.length() < s.a.x;
        case ColliderShape::Capsule: {
            // a.y is the distance between the cap centres, without the caps. With a.y = 2 and
            // radius a.x = 0.5, the segment runs from -1 to 1 and the capsule is 3 long.
            btVector3 axis = AxisVector(static_cast<int>(s.a.z)) * (s.a.y * 0.5f);
            return SegmentDistance(local, -axis, axis) < s.a.x;
        }
        case ColliderShape::Mesh: {
            if (rec.hullPlanes.empty()) return false;  // a triangle soup has no inside
            // Planes are stored as pairs: a normal, then a vector whose x is the offset. Being on
            // or in front of a single plane puts the point outside. With normal (0, 1, 0) and
            // offset -1, y = 0.5 gives -0.5 and passes, y = 1 gives 0 and fails.
            for (size_t i = 0; i + 1 < rec.hullPlanes.size(); i += 2)
                if (rec.hullPlanes[i].dot(local) + rec.hullPlanes[i + 1].x() >= 0) return false;
            return true;
        }
    }
    return false;
}

bool PhysicsWorld::RayVsCollider(ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose,
                                 const btVector3& from, const btVector3& to, float length, float& fraction,
                                 RawHit& hit) {
    // On entry fraction is the best hit so far, as a share of from..to. It is lowered, and hit is
    // written, only for a strictly closer hit, so callers can pass the same pair through many
    // colliders and keep the nearest.
    if (rec.params.type == ColliderShape::Box) {
        btVector3 lf = pose.invXform(from);
        btVector3 half = ToBt(rec.params.a);
        // A ray that starts inside a box doesn't hit that box, the same rule PointInside enforces
        // for the other shapes below.
        if (std::fabs(lf.x()) < half.x() && std::fabs(lf.y()) < half.y() && std::fabs(lf.z()) < half.z()) return false;
        btVector3 lt = pose.invXform(to);
        // btRayAabb takes param as the farthest fraction allowed and returns the entry fraction in
        // it. The pose doesn't stretch lengths, so a local fraction also holds in world space:
        // 0.25 of a ray of length 10 is a distance of 2.5.
        btScalar param = fraction;
        btVector3 n;
        if (!btRayAabb(lf, lt, -half, half, param, n) || param >= fraction) return false;
        fraction = param;
        hit.rec = &rec;
        hit.distance = param * length;
        hit.point = from + (to - from) * param;
        hit.normal = pose.getBasis() * -n;  // btRayAabb reports the inward face normal
        hit.triangle = -1;
        return true;
    }
    // Open triangle meshes have no inside, so a ray starting within one can still hit it.
    if (PointInside(rec, pose, from)) return false;
    NarrowRayResult cb;
    // Seeding with the best fraction lets Bullet drop farther hits early.
    cb.m_closestHitFraction = fraction;
    cb.m_flags = queriesHitBackfaces ? 0u : static_cast<unsigned>(btTriangleRaycastCallback::kF_FilterBackfaces);
    // A collider either has its own collision object or belongs to a body, so rec.body must be set
    // when rec.object is null. The wrapper still carries the child's shape and pose, which are
    // what gets tested.
    const btCollisionObject* owner = rec.object ? rec.object.get() : static_cast<btCollisionObject*>(rec.body->body.get());
    btCollisionObjectWrapper wrap(nullptr, shape, owner, pose, -1, -1);
    btCollisionWorld::rayTestSingleInternal(btTransform(btQuaternion::getIdentity(), from),
                                            btTransform(btQuaternion::getIdentity(), to), &wrap, cb);
    if (!cb.hit || cb.m_closestHitFraction >= fraction) return false;
    fraction = cb.m_closestHitFraction;
    // Normals reported in shape space need the rotation alone, without the translation. A zero
    // normal is left as it is, since normalising it would divide by zero.
    btVector3 n = cb.inWorld ? cb.normal : pose.getBasis() * cb.normal;
    if (n.length2() > 0) n.normalize();
    hit.rec = &rec;
    hit.distance = fraction * length;
    hit.point = from + (to - from) * fraction;
    hit.normal = n;
    hit.triangle = cb.triangle;
    return true;
}

// Rays may be "infinite": clip them to the world's box so Bullet's fractions keep their
// precision. Short rays (bullet steps, probes) skip the clip.
bool PhysicsWorld::ClipToWorld(const btVector3& o, const btVector3& d, float maxDistance, float grow, float& end) const {
    // Without objects there is no world box to clip against and nothing to hit.
    if (_world->getNumCollisionObjects() == 0) return false;
    constexpr float kShortRay = 2000.0f;
    if (maxDistance <= kShortRay) {
        end = maxDistance;
        return true;
    }
    btVector3 mn, mx, g(grow, grow, grow);
    _broadphase->getBroadphaseAabb(mn, mx);
    float t0, t1;
    // Misses when the line passes the world box or enters it beyond the ray's reach. The box is
    // widened by grow because a cast sphere can touch objects while its centre stays outside.
    if (!ClipRay(o, d, mn - g, mx + g, t0, t1) || t0 > maxDistance) return false;
    // The small margin keeps a surface lying right on the box's far side before the end of the
    // ray. With maxDistance 1e6 and an exit at 300, end is 300.01. The origin doesn't move, so
    // distances need no correction.
    end = std::min(maxDistance, t1 + 0.01f);
    return true;
}

namespace {
bool HitTriggers(QueryTriggerInteraction q, bool global) {
    // Any value other than Collide and UseGlobal leaves triggers out.
    return q == QueryTriggerInteraction::Collide || (q == QueryTriggerInteraction::UseGlobal && global);
}
}  // namespace

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& dir, float maxDistance, int mask,
                           QueryTriggerInteraction q, RawHit& out) {
    PrepareForQuery();
    float len = dir.magnitude();
    // Written as a negated comparison so that a NaN distance is rejected along with zero and
    // negative ones.
    if (len < 1e-12f || !(maxDistance > 0)) return false;
    btVector3 o = ToBt(origin), d = ToBt(dir / len);
    float end = 0;
    if (!ClipToWorld(o, d, maxDistance, 0, end)) return false;
    btVector3 to = o + d * end;
    bool triggers = HitTriggers(q, queriesHitTriggers);
    // Shared by all candidates, which arrive in no useful order: each accepted hit lowers it, and
    // later colliders must beat it.
    float best = 1.0f;
    bool found = false;
    RayCallback cb(o, to, end, [&](const btCollisionObject* obj) {
        ForEachCollider(obj, [&](ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose) {
            if (!AcceptForQuery(rec, mask, triggers)) return;
            if (RayVsCollider(rec, shape, pose, o, to, end, best, out)) found = true;
        });
    });
    _broadphase->rayTest(o, to, cb);
    return found;
}

void PhysicsWorld::RaycastAll(const Vector3& origin, const Vector3& dir, float maxDistance, int mask,
                              QueryTriggerInteraction q, std::vector<RawHit>& out) {
    // Cleared before the early returns, so a rejected or missing ray never leaves old hits in the
    // caller's vector.
    out.clear();
    PrepareForQuery();
    float len = dir.magnitude();
    if (len < 1e-12f || !(maxDistance > 0)) return;
    btVector3 o = ToBt(origin), d = ToBt(dir / len);
    float end = 0;
    if (!ClipToWorld(o, d, maxDistance, 0, end)) return;
    btVector3 to = o + d * end;
    bool triggers = HitTriggers(q, queriesHitTriggers);
    RayCallback cb(o, to, end, [&](const btCollisionObject* obj) {
        ForEachCollider(obj, [&](ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose) {
            if (!AcceptForQuery(rec, mask, triggers)) return;
            // A fresh limit for each collider, unlike Raycast, so a near hit doesn't hide those
            // behind it. Each collider adds at most its own nearest hit.
            float limit = 1.0f;
            RawHit h;
            if (RayVsCollider(rec, shape, pose, o, to, end, limit, h)) out.push_back(h);
        });
    });
    _broadphase->rayTest(o, to, cb);
    // Equal distances are ordered by id, so the result doesn't depend on the order in which the
    // broadphase visits objects.
    std::sort(out.begin(), out.end(), [](const RawHit& a, const RawHit& b) {
        return a.distance != b.distance ? a.distance < b.distance : a.rec->id < b.rec->id;
    });
}

bool PhysicsWorld::SphereOverlaps(ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose,
                                  const btVector3& center, float radius, float* surfaceDistance) {
    // For boxes, spheres and capsules, d becomes the gap between the sphere's centre and the
    // collider's surface, or 0 when the centre is inside.
    btVector3 local = pose.invXform(center);
    const ShapeParams& s = rec.params;
    float d = 0;
    switch (s.type) {
        case ColliderShape::Box: {
            btVector3 half = ToBt(s.a), q = local;
            // Clamping the centre to the box gives the nearest point in it. With half extents of 1
            // and a centre at (3, 0, 0), q is (1, 0, 0) and d is 2.
            q.setMax(-half);
            q.setMin(half);
            d = (q - local).length();
            break;
        }
        case ColliderShape::Sphere: d = std::max(0.0f, static_cast<float>(local.length()) - s.a.x); break;
        case ColliderShape::Capsule: {
            btVector3 axis = AxisVector(static_cast<int>(s.a.z)) * (s.a.y * 0.5f);
            d = std::max(0.0f, SegmentDistance(local, -axis, axis) - s.a.x);
            break;
        }
        case ColliderShape::Mesh: {
            // Hulls and triangle meshes go through Bullet's own contact test.
            btSphereShape probeShape(radius);
            // contactPairTest needs whole collision objects, and a body's child may have none, so
            // temporary ones are built around the shape and pose. They live on the stack just for
            // this call.
            btCollisionObject probe;
            probe.setCollisionShape(&probeShape);
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), center));
            btCollisionObject target;
            target.setCollisionShape(const_cast<btCollisionShape*>(shape));
            target.setWorldTransform(pose);
            OverlapResult r;
            _world->contactPairTest(&probe, &target, r);
            // The inside test also accepts a centre within a hull when no contact was reported. On
            // a miss surfaceDistance stays unwritten.
            if (!r.hit && !PointInside(rec, pose, center)) return false;
            // For meshes this is the distance to the world bounding box, not to the surface. It
            // never exceeds the true gap and may be 0 near a hollow shape, so treat it as a
            // sorting key.
            if (surfaceDistance) {
                btVector3 mn, mx;
                shape->getAabb(pose, mn, mx);
                btVector3 q = center;
                q.setMax(mn);
                q.setMin(mx);
                *surfaceDistance = (q - center).length();
            }
            return true;
        }
    }
    // Written even when the answer is false, so callers should check the return value first.
    if (surfaceDistance) *surfaceDistance = d;
    return d <= radius;
}

bool PhysicsWorld::SphereCast(const Vector3& origin, float radius, const Vector3& dir, float maxDistance, int mask,
                              QueryTriggerInteraction q, RawHit& out) {
    PrepareForQuery();
    float len = dir.magnitude();
    if (len < 1e-12f || !(maxDistance > 0) || !(radius > 0)) return false;
    btVector3 o = ToBt(origin), d = ToBt(dir / len);
    btVector3 grow(radius, radius, radius);
    float end = 0;
    if (!ClipToWorld(o, d, maxDistance, radius, end)) return false;
    btVector3 to = o + d * end;
    bool triggers = HitTriggers(q, queriesHitTriggers);
    btSphereShape cast(radius);
    btTransform fromT(btQuaternion::getIdentity(), o), toT(btQuaternion::getIdentity(), to);
    float best = 1.0f;
    bool found = false;
    RayCallback cb(o, to, end, [&](const btCollisionObject* obj) {
        ForEachCollider(obj, [&](ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose) {
            if (!AcceptForQuery(rec, mask, triggers)) return;
            NarrowSweepResult r;
            // Starting from the best fraction so far lets the sweep discard farther contacts.
            r.m_closestHitFraction = best;
            btCollisionObjectWrapper wrap(nullptr, shape, obj, pose, -1, -1);
            btCollisionWorld::objectQuerySingleInternal(&cast, fromT, toT, &wrap, r, 0);
            if (!r.hit || r.m_closestHitFraction >= best) return;
            // Runs after the cheaper fraction check, so the overlap test is spent only on would-be
            // winners. Returning before best changes matters: a collider touched at the start must
            // not block a valid hit farther on.
            if (SphereOverlaps(rec, shape, pose, o, radius, nullptr)) return;  // touching at the start
            best = r.m_closestHitFraction;
            btVector3 n = r.normal;
            if (n.length2() > 0) n.normalize();
            out.rec = &rec;
            // This is how far the sphere's centre travels before contact, not the distance from
            // the origin to out.point.
            out.distance = best * end;
            out.point = r.point;
            out.normal = n;
            out.triangle = -1;
            found = true;
        });
    });
    // Candidate boxes are widened by the radius; a plain ray would drop objects that the centre
    // line misses but the sphere touches.
    _broadphase->rayTest(o, to, cb, -grow, grow);
    return found;
}

void PhysicsWorld::OverlapSphere(const Vector3& center, float radius, int mask, QueryTriggerInteraction q,
                                 std::vector<std::pair<float, Collider*>>& out) {
    out.clear();
    PrepareForQuery();
    // Zero is allowed and finds colliders that contain or touch the point; negative and NaN radii
    // return an empty list.
    if (!(radius >= 0)) return;
    btVector3 c = ToBt(center), grow(radius, radius, radius);
    bool triggers = HitTriggers(q, queriesHitTriggers);
    // Holds records rather than colliders because the sort below needs their ids to break ties.
    std::vector<std::pair<float, ColliderRecord*>> found;
    AabbCallback cb([&](const btCollisionObject* obj) {
        ForEachCollider(obj, [&](ColliderRecord& rec, const btCollisionShape* shape, const btTransform& pose) {
            if (!AcceptForQuery(rec, mask, triggers)) return;
            float d = 0;
            if (SphereOverlaps(rec, shape, pose, c, radius, &d)) found.emplace_back(d, &rec);
        });
    });
    // The query box also reaches past the sphere at its corners; SphereOverlaps weeds out what
    // lies there.
    _broadphase->aabbTest(c - grow, c + grow, cb);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->id < b.second->id;
    });
    out.reserve(found.size());
    for (auto& [d, rec] : found) out.emplace_back(d, rec->collider);
}

}  // namespace hf
