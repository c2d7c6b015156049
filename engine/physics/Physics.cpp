// The static query and settings API, layer names, and the data registration.
#include "engine/physics/Physics.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/data/Registry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Ragdoll.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/PhysicsWorld.h"

namespace hf {

using namespace detail;

// The body is asked first, so a hit on a collider attached to a body yields the object that body
// sits on rather than the collider's own. Both references are resolved at the time of the call,
// and the result is null when neither gives an object, so callers must check it.
Transform* RaycastHit::transform() const {
    if (Rigidbody* rb = rigidbody.get()) return &rb->transform();
    if (Collider* c = collider.get()) return &c->transform();
    return nullptr;
}

// ---- layers -------------------------------------------------------------------------------

namespace {

// One table for the whole process, separate from any physics world. The mutex guards both arrays.
// Reset() does not take it, because ResetNames() calls it with the lock already held and
// std::mutex must not be locked twice by one thread.
struct LayerNames {
    std::mutex mutex;
    std::array<std::string, 32> names;
    std::array<uint32_t, 32> collides;  // the matrix a new world starts with; bit b of row a
    LayerNames() { Reset(); }
    void Reset() {
        names = {};
        names[0] = "Default";
        names[1] = "TransparentFX";
        names[2] = "Ignore Raycast";
        names[4] = "Water";
        names[5] = "UI";
        // All 32 bits set in each row means that every pair collides, a layer with itself
        // included.
        collides.fill(0xFFFFFFFFu);
    }
};

// A function-local static is built on first use, and C++ makes that initialisation thread-safe, so
// the table is ready for whichever caller comes first.
LayerNames& Names() {
    static LayerNames n;
    return n;
}

// Fetches the current world and logs an error naming the calling function when there is none. It
// still returns null then, so each caller has to test the result. The plain getters further down
// go to PhysicsWorld::Current() instead, to answer with a default without logging.
PhysicsWorld* Need(const char* what) {
    PhysicsWorld* w = PhysicsWorld::Current();
    if (!w) Log::Error(std::string("Physics.") + what + ": there is no world");
    return w;
}

// Dereferences raw.rec without a check, so it may only be called on a RawHit that a query has
// filled in. The rigidbody reference stays empty for a collider whose record has no body.
RaycastHit ToHit(const RawHit& raw) {
    RaycastHit h;
    h.point = FromBt(raw.point);
    h.normal = FromBt(raw.normal);
    h.distance = raw.distance;
    h.collider = raw.rec->ref;
    if (raw.rec->body) h.rigidbody = raw.rec->body->ref;
    h.triangleIndex = raw.triangle;
    return h;
}

}  // namespace

// The comparison is exact, case included, and the lowest matching layer wins. Unnamed layers are
// skipped, so asking for an empty name gives -1 instead of the first unnamed slot, which is layer
// 3 with the default names.
int LayerMask::NameToLayer(std::string_view name) {
    LayerNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    for (int i = 0; i < kLayerCount; ++i)
        if (!n.names[static_cast<size_t>(i)].empty() && n.names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

// Returns a copy made under the lock, so the caller's string is unaffected by later renaming.
std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return {};
    LayerNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.names[static_cast<size_t>(layer)];
}

// Builds the mask in unsigned arithmetic so that layer 31 can be shifted into the top bit; the
// returned int is then negative. With the default names, {"Default", "Water"} gives 1 | 16 = 17.
// The lock is taken anew for each name inside NameToLayer, so it must not be held here.
int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    for (std::string_view name : names) {
        int layer = NameToLayer(name);
        if (layer < 0) Log::Warning("LayerMask.GetMask: no layer is named '" + std::string(name) + "'");
        else mask |= 1u << layer;
    }
    return static_cast<int>(mask);
}

int LayerMask::GetMask(const std::vector<std::string>& names) {
    uint32_t mask = 0;
    // Each name goes through the overload above as a list of one, which also gives the warning for
    // unknown names. An empty vector leaves the mask 0, which selects no layer.
    for (const std::string& name : names) mask |= static_cast<uint32_t>(GetMask({std::string_view(name)}));
    return static_cast<int>(mask);
}

// An empty name makes the layer unnamed again. Duplicates are not looked for here as they are in
// LoadNames; when two layers share a name, NameToLayer finds the lower one.
void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) {
        Log::Error("LayerMask.SetLayerName: layer " + std::to_string(layer) + " is not in 0..31");
        return;
    }
    LayerNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.names[static_cast<size_t>(layer)] = std::move(name);
}

uint32_t LayerMask::CollidesWith(int layer) {
    // An out-of-range layer gets an empty row, meaning it collides with nothing.
    if (layer < 0 || layer >= kLayerCount) return 0;
    LayerNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    return n.collides[static_cast<size_t>(layer)];
}

void LayerMask::ResetNames() {
    LayerNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.Reset();
}

// Works in two phases: everything is parsed and checked into locals first, and the shared table is
// written only after the last check, so an early return leaves it as it was. Names are merged over
// those now in the table, while the collision matrix is replaced as a whole.
bool LayerMask::LoadNames(const std::string& jsonPath, std::string* error) {
    // Reports a failure to the log and to *error, and returns false so that each check can end
    // with a single return statement.
    auto bad = [&](const std::string& why) {
        Log::Error("Layer names: '" + jsonPath + "': " + why);
        if (error) *error = "'" + jsonPath + "': " + why;
        return false;
    };
    std::string text;
    if (!Content::ReadText(jsonPath, text, nullptr)) return bad("cannot open the file");
    nlohmann::json doc;
    std::string parseError;
    if (!ParseJsonText(text, doc, parseError)) return bad("not valid JSON: " + parseError);
    if (!doc.is_object() || !doc.contains("layers")) return bad("field 'layers' is missing (a JSON object with \"layers\")");
    const nlohmann::json& layers = doc["layers"];
    std::vector<std::pair<int, std::string>> entries;
    if (layers.is_array()) {
        // In the array form the position is the layer number, so an empty string holds a place:
        // ["Default", "", "Ignore Raycast"] leaves layer 1 unnamed.
        if (layers.size() > kLayerCount) return bad("field 'layers': more than 32 layers");
        for (size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i].is_string()) return bad("field 'layers[" + std::to_string(i) + "]' is not a string");
            entries.emplace_back(static_cast<int>(i), layers[i].get<std::string>());
        }
    } else if (layers.is_object()) {
        for (auto it = layers.begin(); it != layers.end(); ++it) {
            char* end = nullptr;
            // strtol stops at the first character it cannot use, so requiring *end to be the
            // terminator refuses "8a". An empty key would pass that test as 0 and is therefore
            // checked separately. The range is tested while the value is still a long, before it
            // is narrowed to int.
            long i = std::strtol(it.key().c_str(), &end, 10);
            if (it.key().empty() || *end != '\0' || i < 0 || i >= kLayerCount)
                return bad("field 'layers': key '" + it.key() + "' is not a layer number 0..31");
            if (!it.value().is_string()) return bad("field 'layers." + it.key() + "' is not a string");
            entries.emplace_back(static_cast<int>(i), it.value().get<std::string>());
        }
    } else {
        return bad("field 'layers' must be an array or an object");
    }
    // A name given twice would make NameToLayer (and layers by name in data) ambiguous.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (!entries[i].second.empty() && entries[i].second == entries[j].second)
                return bad("field 'layers': the name '" + entries[i].second + "' is given to layers " + std::to_string(entries[i].first) +
                           " and " + std::to_string(entries[j].first));
    // The pairs that never touch, by the names above (and the engine's own names).
    std::array<uint32_t, 32> collides;
    // Starts from all pairs colliding and not from the current matrix, so a file without
    // "ignoreCollisions" clears pairs loaded earlier.
    collides.fill(0xFFFFFFFFu);
    if (doc.contains("ignoreCollisions")) {
        const nlohmann::json& rules = doc["ignoreCollisions"];
        if (!rules.is_array()) return bad("field 'ignoreCollisions' must be an array of [layer, layer] pairs");
        // The names as they will stand once this file is applied.
        std::array<std::string, 32> named;
        {
            // The lock lives only in this inner scope. It has to be released before SetLayerName
            // runs below, since that takes the same mutex.
            LayerNames& n = Names();
            std::lock_guard<std::mutex> lock(n.mutex);
            named = n.names;
        }
        for (const auto& [i, name] : entries) named[static_cast<size_t>(i)] = name;
        // Same matching as NameToLayer, but against the pending names; NameToLayer would still see
        // the old table and miss layers this file introduces.
        auto layerOf = [&](const std::string& name) {
            for (int i = 0; i < kLayerCount; ++i)
                if (!name.empty() && named[static_cast<size_t>(i)] == name) return i;
            return -1;
        };
        for (size_t r = 0; r < rules.size(); ++r) {
            const std::string field = "field 'ignoreCollisions[" + std::to_string(r) + "]'";
            const nlohmann::json& pair = rules[r];
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                return bad(field + " is not a pair of layer names");
            int ab[2];
            for (int k = 0; k < 2; ++k) {
                const std::string name = pair[static_cast<size_t>(k)].get<std::string>();
                ab[k] = layerOf(name);
                if (ab[k] < 0) return bad(field + ": no layer is named '" + name + "'");
            }
            // Both rows are changed to keep the matrix symmetric. For layers 8 and 9, row 8 loses
            // bit 9 (0xFFFFFDFF) and row 9 loses bit 8 (0xFFFFFEFF). A layer paired with itself
            // just clears the same bit twice.
            collides[static_cast<size_t>(ab[0])] &= ~(1u << ab[1]);
            collides[static_cast<size_t>(ab[1])] &= ~(1u << ab[0]);
        }
    }
    // The write phase starts here, with all checks passed. SetLayerName locks the mutex for each
    // name, so the lock for the matrix can only be taken after this loop. The names are moved out,
    // so entries must not be read afterwards.
    for (auto& [i, name] : entries) SetLayerName(i, std::move(name));
    LayerNames& n = Names();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.collides = collides;
    return true;
}

// ---- queries ------------------------------------------------------------------------------

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* w = Need("Raycast");
    RawHit raw;
    if (!w || !w->Raycast(origin, direction, maxDistance, layerMask, triggers, raw)) return false;
    // Written only on success: on a miss, or without a world, the caller's hit keeps its former
    // contents.
    hit = ToHit(raw);
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      QueryTriggerInteraction triggers) {
    PhysicsWorld* w = Need("Raycast");
    RawHit raw;
    // Runs the same world query as the overload above but drops the raw result, sparing the
    // conversion.
    return w && w->Raycast(origin, direction, maxDistance, layerMask, triggers, raw);
}

// Turns the segment into a ray with a unit direction and the segment's length as maximum distance,
// so hit.distance is measured from start. From (0,0,0) to (0,0,4) it casts along (0,0,1) for 4
// metres. A segment shorter than 1e-7 returns false before the division, which would otherwise be
// by zero or nearly so.
bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask,
                       QueryTriggerInteraction triggers) {
    Vector3 d = end - start;
    float len = d.magnitude();
    if (len < 1e-7f) return false;
    return Raycast(start, d / len, hit, len, layerMask, triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QueryTriggerInteraction triggers) {
    std::vector<RaycastHit> out;
    PhysicsWorld* w = Need("RaycastAll");
    if (!w) return out;
    std::vector<RawHit> raw;
    w->RaycastAll(origin, direction, maxDistance, layerMask, triggers, raw);
    out.reserve(raw.size());
    // Keeps the order in which the world delivered the hits.
    for (const RawHit& r : raw) out.push_back(ToHit(r));
    return out;
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld* w = Need("SphereCast");
    RawHit raw;
    if (!w || !w->SphereCast(origin, radius, direction, maxDistance, layerMask, triggers, raw)) return false;
    hit = ToHit(raw);
    return true;
}

// The world collects all matches into a local vector first, and only then is the list cut to the
// capacity. With 10 found and room for 4, the first 4 are written and 4 is returned, so a result
// equal to capacity may mean that more were there. Array slots past the returned count are left
// untouched.
int Physics::OverlapSphereNonAlloc(const Vector3& position, float radius, Collider** results, int capacity,
                                   int layerMask, QueryTriggerInteraction triggers) {
    if (!results || capacity <= 0) return 0;
    PhysicsWorld* w = Need("OverlapSphereNonAlloc");
    if (!w) return 0;
    std::vector<std::pair<float, Collider*>> found;
    w->OverlapSphere(position, radius, layerMask, triggers, found);
    int n = std::min(capacity, static_cast<int>(found.size()));
    for (int i = 0; i < n; ++i) results[i] = found[static_cast<size_t>(i)].second;
    return n;
}

// The distances are dropped and only their order remains. The result holds plain pointers, not
// Refs, so it should not be kept past the life of the colliders.
std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    std::vector<Collider*> out;
    PhysicsWorld* w = Need("OverlapSphere");
    if (!w) return out;
    std::vector<std::pair<float, Collider*>> found;
    w->OverlapSphere(position, radius, layerMask, triggers, found);
    for (auto& f : found) out.push_back(f.second);
    return out;
}

bool Physics::CheckSphere(const Vector3& position, float radius, int layerMask, QueryTriggerInteraction triggers) {
    Collider* one = nullptr;
    // Room for one collider is enough to tell whether there is any. Without a world the logged
    // error names OverlapSphereNonAlloc, since the check happens there.
    return OverlapSphereNonAlloc(position, radius, &one, 1, layerMask, triggers) > 0;
}

// ---- rules and settings -------------------------------------------------------------------

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    // Changes the current world only. The table read by LayerMask::CollidesWith is not touched.
    if (PhysicsWorld* w = Need("IgnoreLayerCollision")) w->IgnoreLayerCollision(layer1, layer2, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    PhysicsWorld* w = Need("GetIgnoreLayerCollision");
    // Layers are checked before the world's matrix is asked. Out-of-range layers and a missing
    // world both answer false, that is, not ignored.
    if (!w || layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return !w->LayersCollide(layer1, layer2);
}

void Physics::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    if (PhysicsWorld* w = Need("IgnoreCollision")) w->IgnoreCollision(a, b, ignore);
}

bool Physics::GetIgnoreCollision(const Collider& a, const Collider& b) {
    PhysicsWorld* w = Need("GetIgnoreCollision");
    // The pair is looked up by instance ids, not by the colliders' addresses.
    return w && w->IsIgnored(a.instanceId(), b.instanceId());
}

Vector3 Physics::gravity() {
    PhysicsWorld* w = PhysicsWorld::Current();
    // Without a world this quietly gives ordinary downward gravity, so code may read it before a
    // world exists.
    return w ? w->gravity() : Vector3(0, -9.81f, 0);
}

void Physics::SetGravity(const Vector3& g) {
    if (PhysicsWorld* w = Need("SetGravity")) w->SetGravity(g);
}

bool Physics::queriesHitTriggers() {
    PhysicsWorld* w = PhysicsWorld::Current();
    // Defaults to true without a world, unlike the next two getters, which default to false.
    return !w || w->queriesHitTriggers;
}
void Physics::SetQueriesHitTriggers(bool hit) {
    if (PhysicsWorld* w = Need("SetQueriesHitTriggers")) w->queriesHitTriggers = hit;
}
bool Physics::queriesHitBackfaces() {
    PhysicsWorld* w = PhysicsWorld::Current();
    return w && w->queriesHitBackfaces;
}
void Physics::SetQueriesHitBackfaces(bool hit) {
    if (PhysicsWorld* w = Need("SetQueriesHitBackfaces")) w->queriesHitBackfaces = hit;
}
bool Physics::autoSyncTransforms() {
    PhysicsWorld* w = PhysicsWorld::Current();
    return w && w->autoSyncTransforms;
}
void Physics::SetAutoSyncTransforms(bool on) {
    if (PhysicsWorld* w = Need("SetAutoSyncTransforms")) w->autoSyncTransforms = on;
}
void Physics::SyncTransforms() {
    if (PhysicsWorld* w = Need("SyncTransforms")) w->SyncAll();
}
void Physics::Simulate(float dt) {
    if (PhysicsWorld* w = Need("Simulate")) w->Step(dt);
}
PhysicsCounters Physics::counters() {
    PhysicsWorld* w = PhysicsWorld::Existing();
    return w ? w->counters() : PhysicsCounters{};
}

// ---- data registration --------------------------------------------------------------------

namespace {
// Largest collider size or offset data may give, in metres: far beyond any level, and small
// enough that the physics and the navigation build keep their precision and their memory.
constexpr double kMaxColliderExtent = 10000;
// Heaviest body and strongest damping data may give: far beyond the heaviest vehicle, within
// what the solver keeps stable next to a soldier's few kilograms.
constexpr double kMaxMass = 1e7;
// Bounds the linear and the angular drag alike.
constexpr double kMaxDrag = 1e4;

// Fields of the Collider base, seen as members of the concrete type the registry builds.
template <typename T>
TypeBuilder<T>& ColliderFields(TypeBuilder<T>& b) {
    // &Collider::isTrigger has the type of a member of Collider, not of T. The cast makes it a
    // member of T, the type this builder is for. Returning the builder lets the caller chain the
    // type's own fields on.
    return b.Field("isTrigger", static_cast<bool T::*>(&Collider::isTrigger));
}

template <typename T>
TypeBuilder<T>& JointFields(TypeBuilder<T>& b) {
    // Casts the Joint members to members of T for the same reason as in ColliderFields. A field
    // added to Joint reaches the data of all three joint types only if it is listed here.
    return b.Field("connectedBody", static_cast<Ref<Rigidbody> T::*>(&Joint::connectedBody))
        .Field("anchor", static_cast<Vector3 T::*>(&Joint::anchor))
        .Field("axis", static_cast<Vector3 T::*>(&Joint::axis))
        .Field("autoConfigureConnectedAnchor", static_cast<bool T::*>(&Joint::autoConfigureConnectedAnchor))
        .Field("connectedAnchor", static_cast<Vector3 T::*>(&Joint::connectedAnchor))
        .Field("enableCollision", static_cast<bool T::*>(&Joint::enableCollision));
}
}  // namespace

// Sets up the layer names and their lookup first, then registers the component types. The strings
// are the names used for types and fields in data, so changing one means changing the data too.
void RegisterPhysicsComponents() {
    // The game's layer names, and layers by name in scenes and templates.
    const std::filesystem::path layers = Content::Path("physics/layers.json");
    // Templates name their layers; without the table every soldier and vehicle would fail to
    // build, so a broken table stops the game at start with the reason.
    std::string error;
    // A missing file is accepted and leaves the names and matrix as they are; only a file that
    // exists and fails to load is fatal. LoadNames fills error on each of its failure paths, so
    // the report carries the reason.
    if (std::filesystem::exists(layers) && !LayerMask::LoadNames(layers.string(), &error)) Content::ReportFatal(error);
    // The function itself is handed over, not a copy of the table, so a lookup sees the names as
    // they stand when it is made.
    Content::SetLayerLookup(&LayerMask::NameToLayer);

    Registry::Register<Rigidbody>("Rigidbody")
        .Field("mass", &Rigidbody::mass).Range(0, kMaxMass)
        .Field("drag", &Rigidbody::drag).Range(0, kMaxDrag)
        .Field("angularDrag", &Rigidbody::angularDrag).Range(0, kMaxDrag)
        .Field("useGravity", &Rigidbody::useGravity)
        .Field("isKinematic", &Rigidbody::isKinematic)
        .Field("freezeRotation", &Rigidbody::freezeRotation)
        .Field("sleepVelocity", &Rigidbody::sleepVelocity)
        .Field("sleepAngularVelocity", &Rigidbody::sleepAngularVelocity);

    // The builder is held in a variable because ColliderFields takes a non-const reference; it
    // adds the shared field before the box's own. The other colliders and the joints below follow
    // the same pattern.
    auto box = Registry::Register<BoxCollider>("BoxCollider");
    ColliderFields(box)
        .Field("center", &BoxCollider::center)
        .Range(-kMaxColliderExtent, kMaxColliderExtent)
        .Field("size", &BoxCollider::size)
        .Range(0, kMaxColliderExtent);

    auto sphere = Registry::Register<SphereCollider>("SphereCollider");
    ColliderFields(sphere)
        .Field("center", &SphereCollider::center)
        .Range(-kMaxColliderExtent, kMaxColliderExtent)
        .Field("radius", &SphereCollider::radius)
        .Range(0, kMaxColliderExtent);

    auto capsule = Registry::Register<CapsuleCollider>("CapsuleCollider");
    ColliderFields(capsule)
        .Field("center", &CapsuleCollider::center)
        .Range(-kMaxColliderExtent, kMaxColliderExtent)
        .Field("radius", &CapsuleCollider::radius)
        .Range(0, kMaxColliderExtent)
        .Field("height", &CapsuleCollider::height)
        .Range(0, kMaxColliderExtent)
        .Field("direction", &CapsuleCollider::direction)
        .Range(0, 2);

    auto mesh = Registry::Register<MeshCollider>("MeshCollider");
    ColliderFields(mesh).Field("sharedMesh", &MeshCollider::sharedMesh).Field("convex", &MeshCollider::convex);

    auto hinge = Registry::Register<HingeJoint>("HingeJoint");
    JointFields(hinge)
        .Field("useLimits", &HingeJoint::useLimits)
        .Field("minAngle", &HingeJoint::minAngle)
        .Field("maxAngle", &HingeJoint::maxAngle);
    auto cone = Registry::Register<ConeTwistJoint>("ConeTwistJoint");
    JointFields(cone)
        .Field("swingAxis", &ConeTwistJoint::swingAxis)
        .Field("swingSpan1", &ConeTwistJoint::swingSpan1)
        .Field("swingSpan2", &ConeTwistJoint::swingSpan2)
        .Field("twistSpan", &ConeTwistJoint::twistSpan);
    auto fixed = Registry::Register<FixedJoint>("FixedJoint");
    // A fixed joint has no settings beyond the shared ones, so nothing is chained on.
    JointFields(fixed);
    // Registered by name alone: no field of it is exposed to data here.
    Registry::Register<Ragdoll>("Ragdoll");
}

}  // namespace hf
