#pragma once
// Physics queries, layers and the per-world settings of the simulation (Bullet underneath).
//
// Units: metres, kilograms, seconds; angles in degrees unless a name says radians.
// The simulation steps once per fixed step of the loop (Time::fixedDeltaTime(), which may be
// changed at run time) and so follows the time scale. Contacts found during a step are
// buffered and reach OnCollisionEnter / OnTriggerEnter after it, on both objects (the
// collider's object and, when different, its body's), disabled components included, so a
// handler may switch its component on. Handlers may destroy objects and change rules.
// Collision events need a moving (non-kinematic) body on one side; trigger events need a
// body of either kind on one side.
//
// Queries see the bodies as of the last physics step or Physics::SyncTransforms(); colliders
// added or removed since are taken into account at once. A collider whose volume contains
// the query's start is not reported (a ray starting inside a box does not hit that box).
// Triggers are hit by queries unless SetQueriesHitTriggers(false) or the query says Ignore.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Object.h"
#include "engine/core/Ray.h"

namespace hf {

class Collider;
class Rigidbody;

enum class ForceMode {
    Force,           // continuous, N: scaled by mass and the step time
    Acceleration,    // continuous, m/s²: ignores mass
    Impulse,         // instant, N·s: scaled by mass
    VelocityChange,  // instant, m/s: ignores mass
};

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

// Result of a ray or sphere cast.
struct RaycastHit {
    Vector3 point;       // where the ray (or the swept sphere) touches the surface
    Vector3 normal;      // surface normal there, unit length
    float distance = 0;  // from the origin along the direction
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;  // the collider's attached body, absent for static colliders
    int triangleIndex = -1;    // mesh colliders only

    // The body's transform when the collider belongs to one, else the collider's own.
    Transform* transform() const;
    explicit operator bool() const { return static_cast<bool>(collider); }
};

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // points from the other collider towards this one
    float separation = 0;  // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What OnCollisionEnter receives. Pointers are valid for the duration of the call.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body, or null
    GameObject* gameObject = nullptr;  // the other body's object, else the other collider's
    Transform* transform = nullptr;    // that object's transform
    Vector3 relativeVelocity;          // other's velocity minus this one's, just before impact
    std::vector<ContactPoint> contacts;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

// 32 layers; a mask has bit n set for layer n.
class LayerMask {
public:
    static constexpr int kLayerCount = 32;
    static constexpr int AllLayers = -1;
    // Every layer but "Ignore Raycast" (2): the default mask of queries.
    static constexpr int DefaultRaycastLayers = ~(1 << 2);

    // -1 for an unknown name.
    static int NameToLayer(std::string_view name);
    // "" for an unnamed layer or one out of range.
    static std::string LayerToName(int layer);
    // Mask of the named layers; unknown names are skipped with a warning.
    static int GetMask(std::initializer_list<std::string_view> names);
    static int GetMask(const std::vector<std::string>& names);

    static void SetLayerName(int layer, std::string name);
    // Restores the engine's defaults: 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
    // 4 "Water", 5 "UI", and every pair of layers colliding.
    static void ResetNames();
    // Reads {"layers": {"8": "Ground", ...}} or {"layers": ["Default", ...]} over the defaults,
    // and the collision matrix as the pairs that never touch, by name:
    //   "ignoreCollisions": [["Player", "Debris"], ["Debris", "Debris"]]
    // Returns false (and logs why, naming the file and the field) when the file is missing or
    // malformed or names a layer it does not have; nothing is changed then. *error, when given,
    // gets the same message.
    static bool LoadNames(const std::string& jsonPath, std::string* error = nullptr);
    // The layers a layer collides with in a world made now (the loaded matrix's row).
    static uint32_t CollidesWith(int layer);
};

// Work done by the current world's simulation since it was made: every step counts each
// dynamic body Bullet simulated in it (an awake body-step), limbs of limp ragdolls apart.
struct PhysicsCounters {
    uint64_t steps = 0;
    uint64_t awakeBodySteps = 0;
    uint64_t limpBodySteps = 0;  // of which limbs of ragdolls gone limp
    uint64_t ragdollsSettled = 0;  // times a limp ragdoll was put to sleep as a whole
};

class Physics {
public:
    static constexpr float kInfinity = 1e30f;

    // Closest hit along the ray. maxDistance may be kInfinity (the ray is clipped to the world).
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity, int layerMask = LayerMask::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kInfinity,
                        int layerMask = LayerMask::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The same along a ray (a camera's ScreenPointToRay, for instance).
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        int layerMask = LayerMask::DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask, triggers);
    }
    // Closest hit on the segment from start to end.
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         int layerMask = LayerMask::DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // One hit per collider crossed, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = kInfinity,
                                              int layerMask = LayerMask::DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              int layerMask = LayerMask::DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) {
        return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, triggers);
    }
    // Sweeps a sphere of the given radius; the first collider it would touch. Colliders the
    // sphere already overlaps at the origin are not reported.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = kInfinity, int layerMask = LayerMask::DefaultRaycastLayers,
                           QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Colliders touching or inside the sphere, nearest first (by distance from the centre to
    // each collider's surface), at most `capacity` of them. Returns how many were written.
    static int OverlapSphereNonAlloc(const Vector3& position, float radius, Collider** results, int capacity,
                                     int layerMask = LayerMask::AllLayers,
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapSphere(const Vector3& position, float radius,
                                                int layerMask = LayerMask::AllLayers,
                                                QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool CheckSphere(const Vector3& position, float radius, int layerMask = LayerMask::AllLayers,
                            QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Layer collision matrix (symmetric; every pair collides by default).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Pair rule between two colliders; it lasts until one of them is destroyed.
    static void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider& a, const Collider& b);

    // Settings of the current world's simulation.
    static Vector3 gravity();
    static void SetGravity(const Vector3& g);
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    // Mesh colliders are one-sided for queries unless this is set.
    static bool queriesHitBackfaces();
    static void SetQueriesHitBackfaces(bool hit);
    // When set, every query first applies transform and field changes made since the step.
    static bool autoSyncTransforms();
    static void SetAutoSyncTransforms(bool on);
    // Applies transform and field changes to the simulation now.
    static void SyncTransforms();
    // Runs one physics step of dt seconds outside the loop (tests, tools).
    static void Simulate(float dt);
    // Zeros when there is no world.
    static PhysicsCounters counters();
};

// Registers Rigidbody and the collider types with the data registry.
void RegisterPhysicsComponents();

}  // namespace hf
