#pragma once
// The navigation mesh of the current world (Recast builds it, Detour answers queries).
//
// The mesh is built from geometry: a scene's static solid colliders (colliders without a
// Rigidbody, not triggers), or explicit triangles. Agents (NavMeshAgent) walk on it through
// DetourCrowd. Areas: everything built here is area 0 ("Walkable"); area masks have bit n
// for area n, as game engines' area masks do.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class Scene;

// The layer mask new build settings start with (NavMesh::SetDefaultLayerMask).
int NavMeshDefaultLayerMask();

struct NavMeshBuildSettings {
    float agentRadius = 0.5f;   // m: how far walls keep the mesh away
    float agentHeight = 2.0f;   // m: clearance needed under ceilings
    float agentClimb = 0.4f;    // m: highest step an agent walks up
    float agentSlope = 45.0f;   // degrees: steepest walkable slope
    float cellSize = 0;         // m, voxel width; 0: half the radius (at least 0.1)
    float cellHeight = 0;       // m, voxel height; 0: half the cell size
    int tileSize = 64;          // voxels per tile side (large levels are built tile by tile)
    float minRegionArea = 2.0f; // m²: smaller islands are dropped
    // Collider layers that count as ground and walls. Starts as the content's choice (hit
    // zones and other layers of moving things left out), all layers without one.
    int layerMask = NavMeshDefaultLayerMask();
};

// How the last successful build went.
struct NavMeshBuildStats {
    bool fromCache = false;  // loaded from the cache folder instead of built
    int tiles = 0;
    int threads = 0;         // threads that built tiles (0 when loaded)
    uint64_t key = 0;        // hash of the geometry and settings: the cache file's name
};

struct NavMeshTriangulation {
    std::vector<Vector3> vertices;
    std::vector<int> indices;  // three per triangle
    std::vector<int> areas;    // one per triangle
};

struct NavMeshHit {
    Vector3 position;
    float distance = 0;
    int mask = 0;  // area mask bit of the polygon
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

struct NavMeshPath {
    std::vector<Vector3> corners;
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
};

class NavMesh {
public:
    static constexpr int AllAreas = -1;

    // Replaces the current world's nav mesh. False (with a logged reason) when nothing
    // walkable came out; agents then stay where they are until a mesh exists.
    static bool BuildFromScene(Scene& scene, const NavMeshBuildSettings& settings = {});
    static bool BuildFromLoadedScenes(const NavMeshBuildSettings& settings = {});
    static bool BuildFromGeometry(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                                  const NavMeshBuildSettings& settings = {});
    // The triangles BuildFromScene would use (world space).
    static void CollectSceneGeometry(Scene& scene, int layerMask, std::vector<Vector3>& vertices,
                                     std::vector<int>& indices);
    // Rebuilds from every loaded scene whenever a scene finishes loading.
    static void SetAutoBuild(bool enabled, const NavMeshBuildSettings& settings = {});
    static void Clear();
    static bool isBuilt();

    // Built meshes are kept in this folder (one file per geometry and settings) and loaded
    // from it instead of built again; a damaged or foreign file is ignored and replaced.
    // Empty (the default): no cache.
    static void SetCacheDirectory(std::filesystem::path dir);
    static std::filesystem::path cacheDirectory();
    // Meshes baked ahead and shipped with the game (content/navcache): looked in before the
    // cache folder and never written; a mesh found here is not copied to the cache folder.
    // Empty (the default): none.
    static void SetSharedCacheDirectory(std::filesystem::path dir);
    static std::filesystem::path sharedCacheDirectory();
    // Threads that build tiles at once; 0 (the default): one per core, at most 8.
    static void SetBuildThreads(int threads);
    static NavMeshBuildStats lastBuild();
    // The layerMask of build settings made from now on (-1: every layer).
    static void SetDefaultLayerMask(int mask);

    static NavMeshTriangulation CalculateTriangulation();
    // Nearest point of the mesh within maxDistance of source.
    static bool SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance, int areaMask = AllAreas);
    // Corners of the shortest path; a partial path ends at the reachable point nearest `to`.
    static bool CalculatePath(const Vector3& from, const Vector3& to, int areaMask, NavMeshPath& path);
};

// Registers NavMeshAgent with the data registry and takes the default layer mask from the
// content's layer table (physics/layers.json, "navMeshExcluded": layer names).
void RegisterNavComponents();

}  // namespace hf
