// The static nav-mesh API: building from scenes, triangulation, point and path queries.
#include "engine/nav/NavMesh.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>

#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/data/Registry.h"
#include "engine/nav/detail/NavWorld.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf {

using namespace detail;

namespace {

// BuildFromGeometry comes through here, so building without a world is logged. The queries ask
// NavWorld::Existing() and quietly return false or an empty result.
NavWorld* Need(const char* what) {
    NavWorld* w = NavWorld::Current();
    if (!w) Log::Error(std::string("NavMesh.") + what + ": there is no world");
    return w;
}

struct AutoBuild {
    Connection connection;
    NavMeshBuildSettings settings;
};

AutoBuild& Auto() {
    static AutoBuild a;
    return a;
}

}  // namespace

// Appends to vertices and indices without clearing them, so callers can gather several scenes into
// one list and build one mesh that spans them.
void NavMesh::CollectSceneGeometry(Scene& scene, int layerMask, std::vector<Vector3>& vertices,
                                   std::vector<int>& indices) {
    for (auto& obj : scene.objects()) {
        GameObject& g = *obj;
        if (!g.alive() || g.destroyRequested() || !g.activeInHierarchy()) continue;
        // The cast makes the shift unsigned, and & 31 keeps it in range. With mask 5, layer 2
        // gives 5 >> 2 = 1 and is taken; layer 1 gives 2, whose low bit is 0, and is skipped.
        if (!((static_cast<uint32_t>(layerMask) >> (g.layer() & 31)) & 1u)) continue;
        for (auto& c : g.components()) {
            auto* col = dynamic_cast<Collider*>(c.get());
            // Static ground and walls only: moving bodies and trigger zones are not terrain.
            if (!col || !col->alive() || !col->enabled() || col->isTrigger || col->attachedRigidbody()) continue;
            col->AppendTriangles(vertices, indices);
        }
    }
}

bool NavMesh::BuildFromScene(Scene& scene, const NavMeshBuildSettings& settings) {
    std::vector<Vector3> v;
    std::vector<int> i;
    CollectSceneGeometry(scene, settings.layerMask, v, i);
    return BuildFromGeometry(v, i, settings);
}

bool NavMesh::BuildFromLoadedScenes(const NavMeshBuildSettings& settings) {
    World* w = World::current();
    if (!w) {
        Log::Error("NavMesh.BuildFromLoadedScenes: there is no world");
        return false;
    }
    std::vector<Vector3> v;
    std::vector<int> i;
    for (auto& s : w->scenes()) CollectSceneGeometry(*s, settings.layerMask, v, i);
    CollectSceneGeometry(*w->persistentScene(), settings.layerMask, v, i);
    return BuildFromGeometry(v, i, settings);
}

bool NavMesh::BuildFromGeometry(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                const NavMeshBuildSettings& settings) {
    NavWorld* w = Need("Build");
    return w && w->Build(vertices, indices, settings);
}

// Dropping the old connection first means repeated calls leave at most one handler, so a loaded
// scene does not trigger several builds. The call itself builds nothing; that waits for the next
// sceneLoaded event.
void NavMesh::SetAutoBuild(bool enabled, const NavMeshBuildSettings& settings) {
    AutoBuild& a = Auto();
    a.connection.Disconnect();
    a.settings = settings;
    if (!enabled) return;
    a.connection = SceneManager::sceneLoaded().Subscribe([](Scene*, LoadSceneMode) {
        World* w = World::current();
        if (!w) return;
        // Read from Auto() when the event fires, since the parameter may be gone by then. Its
        // layerMask was fixed when the settings were made, so a later SetDefaultLayerMask does not
        // reach it.
        const NavMeshBuildSettings& settings = Auto().settings;
        std::vector<Vector3> v;
        std::vector<int> i;
        for (auto& s : w->scenes()) CollectSceneGeometry(*s, settings.layerMask, v, i);
        CollectSceneGeometry(*w->persistentScene(), settings.layerMask, v, i);
        // Scenes without static geometry (splash, menus) simply have no mesh; that is no fault.
        if (i.empty()) {
            // Without this the mesh of the scenes loaded before would stay in use.
            Clear();
            return;
        }
        BuildFromGeometry(v, i, settings);
    });
}

void NavMesh::Clear() {
    if (NavWorld* w = NavWorld::Existing()) w->Clear();
}

bool NavMesh::isBuilt() {
    NavWorld* w = NavWorld::Existing();
    return w && w->built();
}

// Walks the detail triangles of each tile, which follow the ground's height more closely than the
// polygons do. Triangle n has its vertices at indices 3n to 3n + 2 and its area at areas[n].
// Without a mesh the result is empty.
NavMeshTriangulation NavMesh::CalculateTriangulation() {
    NavMeshTriangulation out;
    NavWorld* w = NavWorld::Existing();
    if (!w || !w->mesh()) return out;
    const dtNavMesh& mesh = *w->mesh();
    // Tiles share their border vertices: weld them (to a millimetre) into one vertex list.
    std::map<std::tuple<long, long, long>, int> welded;
    auto vertex = [&](const float* p) {
        auto key = std::make_tuple(std::lround(p[0] * 1000.0f), std::lround(p[1] * 1000.0f), std::lround(p[2] * 1000.0f));
        // emplace leaves an existing entry alone, so the first position seen stands for all that
        // round to the same key: 1.2498 and 1.2502 both give 1250. The size taken before push_back
        // is the index the new vertex gets.
        auto [it, fresh] = welded.emplace(key, static_cast<int>(out.vertices.size()));
        if (fresh) out.vertices.push_back(FromDt(p));
        return it->second;
    };
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            // Off-mesh connections have no entry in detailMeshes, so this test must come before
            // the array is indexed.
            if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
            const dtPolyDetail& pd = tile->detailMeshes[p];
            for (int k = 0; k < pd.triCount; ++k) {
                const unsigned char* tri = &tile->detailTris[(pd.triBase + static_cast<unsigned>(k)) * 4];
                int idx[3];
                const float* pts[3];
                for (int m = 0; m < 3; ++m) {
                    // Numbers below vertCount mean the polygon's own corners, higher ones the
                    // tile's extra detail vertices. With vertCount 4, vertBase 10 and number 5 the
                    // vertex is 10 + 5 - 4 = 11, starting at float 33.
                    pts[m] = tri[m] < poly.vertCount ? &tile->verts[poly.verts[tri[m]] * 3]
                                                     : &tile->detailVerts[(pd.vertBase + tri[m] - poly.vertCount) * 3];
                    idx[m] = vertex(pts[m]);
                }
                // Front faces up, as everywhere in the engine: (v1 - v0) x (v2 - v0) has +y.
                Vector3 a = FromDt(pts[0]), b = FromDt(pts[1]), c = FromDt(pts[2]);
                if (Vector3::Cross(b - a, c - a).y < 0) std::swap(idx[1], idx[2]);
                out.indices.insert(out.indices.end(), {idx[0], idx[1], idx[2]});
                out.areas.push_back(poly.getArea());
            }
        }
    }
    return out;
}

// hit is reset first and filled only after the last check, so a false return leaves hit.hit false.
// Writing !(maxDistance > 0) also turns away NaN.
bool NavMesh::SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = NavMeshHit{};
    NavWorld* w = NavWorld::Existing();
    if (!w || !w->built() || !(maxDistance > 0)) return false;
    dtPolyRef ref = 0;
    Vector3 nearest;
    if (!w->Nearest(source, Vector3(maxDistance, maxDistance, maxDistance), w->FilterFor(areaMask), ref, nearest))
        return false;
    float d = Vector3::Distance(source, nearest);
    // The search box reaches farther at its corners than maxDistance: with 2, an offset of (1.5,
    // 1.5, 1.5) is inside the box but about 2.6 away.
    if (d > maxDistance) return false;
    unsigned char area = 0;
    w->mesh()->getPolyArea(ref, &area);
    hit.position = nearest;
    hit.distance = d;
    hit.mask = 1 << area;
    hit.hit = true;
    return true;
}

// Snaps both ends to the mesh, finds a corridor of polygons, then pulls it straight to get the
// corners. On false, path has no corners and stays PathInvalid.
bool NavMesh::CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path) {
    path = NavMeshPath{};
    NavWorld* w = NavWorld::Existing();
    if (!w || !w->built()) return false;
    const dtQueryFilter& filter = w->FilterFor(areaMask);
    // Half sizes of the search box: an end may lie 2 m to the side and 4 m above or below the
    // mesh.
    const Vector3 extents(2, 4, 2);
    dtPolyRef startRef = 0, endRef = 0;
    Vector3 start, end;
    if (!w->Nearest(from, extents, filter, startRef, start) || !w->Nearest(to, extents, filter, endRef, end)) return false;
    constexpr int kMaxPolys = 512, kMaxPoints = 256;
    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    float s[3], e[3];
    ToDt(start, s);
    ToDt(end, e);
    if (dtStatusFailed(w->query()->findPath(startRef, endRef, s, e, &filter, polys, &npolys, kMaxPolys)) || npolys == 0)
        return false;
    // findPath also succeeds when the goal is out of reach or the corridor needs more than
    // kMaxPolys polygons. The last polygon is then not the goal's, and that is the sign used here.
    bool partial = polys[npolys - 1] != endRef;
    if (partial) {
        // Walk to the reachable point nearest the goal.
        bool overPoly = false;
        // e is both input and output: moved onto the last polygon, it becomes the end of the
        // straight path.
        w->query()->closestPointOnPoly(polys[npolys - 1], e, e, &overPoly);
    }
    float pts[kMaxPoints * 3];
    int npts = 0;
    if (dtStatusFailed(w->query()->findStraightPath(s, e, polys, npolys, pts, nullptr, nullptr, &npts, kMaxPoints)))
        return false;
    for (int i = 0; i < npts; ++i) path.corners.push_back(FromDt(&pts[i * 3]));
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

namespace {
// Layers whose colliders never count as ground or walls: the content's layer table lists
// them by name (hit zones, the player, moving things that sit on static colliders).
void LoadDefaultLayerMask() {
    const std::filesystem::path file = Content::Path("physics/layers.json");
    std::ifstream in(file);
    if (!in) return;  // no table: every layer counts
    // The false argument turns parse exceptions off; bad JSON comes back as a discarded value
    // instead.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::Error("NavMesh: '" + file.string() + "' is not a JSON object");
        return;
    }
    auto it = doc.find("navMeshExcluded");
    if (it == doc.end()) return;
    if (!it->is_array()) {
        Log::Error("NavMesh: '" + file.string() + "': \"navMeshExcluded\" must be a list of layer names");
        return;
    }
    // Starts with every layer and clears one bit per name: excluding layers 3 and 5 gives
    // 0xFFFFFFD7. An entry that is no string or no known layer is logged and skipped, and the rest
    // still count. The early returns above leave the default mask as it was.
    uint32_t mask = 0xFFFFFFFFu;
    for (const nlohmann::json& name : *it) {
        int layer = name.is_string() ? LayerMask::NameToLayer(name.get<std::string>()) : -1;
        if (layer < 0) {
            Log::Error("NavMesh: '" + file.string() + "': \"navMeshExcluded\" names no layer " + name.dump());
            continue;
        }
        mask &= ~(1u << layer);
    }
    NavMesh::SetDefaultLayerMask(static_cast<int>(mask));
}
}  // namespace

void RegisterNavComponents() {
    // Build settings copy the default mask when they are made, so those made before this call keep
    // the earlier one.
    LoadDefaultLayerMask();
    Registry::Register<NavMeshAgent>("NavMeshAgent")
        .Field("speed", &NavMeshAgent::speed).Range(0, 1e4)
        .Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration)
        .Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius).Range(0, 1e4)
        .Field("height", &NavMeshAgent::height)
        .Field("baseOffset", &NavMeshAgent::baseOffset)
        .Field("updatePosition", &NavMeshAgent::updatePosition)
        .Field("updateRotation", &NavMeshAgent::updateRotation)
        .Field("obstacleAvoidanceType", &NavMeshAgent::obstacleAvoidanceType)
        .Field("isStopped", &NavMeshAgent::isStopped);
}

}  // namespace hf
