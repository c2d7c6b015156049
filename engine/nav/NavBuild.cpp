// Building the nav mesh: Recast voxelises the triangles tile by tile, Detour stores the tiles.
//
// Tiles keep memory bounded on large levels (each tile's voxel grid is built and freed on
// its own) and keep one tile's vertex count within Detour's 16-bit limits.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"
#include "engine/nav/detail/NavCache.h"
#include "engine/nav/detail/NavWorld.h"

namespace hf {

using namespace detail;

namespace {
// Farthest a vertex of the walkable geometry may lie from the origin, in metres.
constexpr float kMaxNavExtent = 100000.0f;

// Recast's messages of one tile, kept until the main thread logs them in tile order (the
// log then reads the same whatever the number of threads).
class LogContext final : public rcContext {
public:
    LogContext() : rcContext(true) {}
    std::vector<std::pair<bool, std::string>> messages;  // (is error, text)

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category != RC_LOG_ERROR && category != RC_LOG_WARNING) return;
        // A negative length would turn into a huge size_t, so it is raised to 0 first.
        messages.emplace_back(category == RC_LOG_ERROR,
                              "NavMesh build: " + std::string(msg, static_cast<size_t>(std::max(0, len))));
    }
};

// Owns one Recast object and releases it with the matching rcFree function, so the many early
// returns in BuildTile leak nothing. Copying is off because two owners would free the same object
// twice.
template <typename T, void (*Free)(T*)>
struct RcPtr {
    T* p = nullptr;
    explicit RcPtr(T* x) : p(x) {}
    ~RcPtr() {
        if (p) Free(p);
    }
    RcPtr(const RcPtr&) = delete;
    RcPtr& operator=(const RcPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
};

// Rounds up to a power of two by filling every bit below the highest one of v - 1: 5 becomes 4,
// then 7, then 8, while 8 stays 8. Zero wraps round and gives 0, so the caller passes at least 1.
unsigned NextPow2(unsigned v) {
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Rounds down: 8 gives 3, 9 also gives 3, and both 0 and 1 give 0.
unsigned Ilog2(unsigned v) {
    unsigned r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// One slot per tile, written only by the worker that drew its index, so it needs no lock. data
// stays null for an empty or failed tile and otherwise belongs to the slot until the mesh takes
// it.
struct TileResult {
    LogContext log;
    unsigned char* data = nullptr;
    int size = 0;
};

// Shared by all builds. The mutex guards the other fields; Build copies what it needs and lets go
// before the long work starts.
struct BuildConfig {
    std::mutex mutex;
    std::filesystem::path cacheDir;
    std::filesystem::path sharedCacheDir;
    int threads = 0;
    NavMeshBuildStats last;
};

BuildConfig& Config() {
    static BuildConfig c;
    return c;
}

// Everything a build's result depends on; a change of any of it names another cache file.
uint64_t BuildKey(const std::vector<Vector3>& vertices, const std::vector<int>& indices, const NavMeshBuildSettings& s) {
    BuildHash h;
    h.Value(uint32_t{1});  // this file's build recipe; raise it when BuildTile changes
    h.Value(static_cast<uint32_t>(DT_NAVMESH_VERSION));
    // Settings are hashed as given, so an automatic cellSize stays 0 in the key. A change to the
    // way Build derives its grid values therefore also needs a new recipe number, or old cache
    // files would still match.
    for (float f : {s.agentRadius, s.agentHeight, s.agentClimb, s.agentSlope, s.cellSize, s.cellHeight, s.minRegionArea})
        h.Value(f);
    h.Value(s.tileSize);
    // Hashing the counts as well marks where the vertices end and the indices begin.
    h.Value(static_cast<uint64_t>(vertices.size()));
    for (const Vector3& v : vertices) {
        h.Value(v.x);
        h.Value(v.y);
        h.Value(v.z);
    }
    h.Value(static_cast<uint64_t>(indices.size()));
    h.Bytes(indices.data(), indices.size() * sizeof(int));
    return h.value();
}

// Read by all workers at once and never written by them. The vectors belong to Build, which joins
// the workers before they go out of scope.
struct TileInput {
    const std::vector<float>* verts;
    const std::vector<int>* tris;
    const std::vector<unsigned char>* areas;
    const std::vector<float>* triBounds;  // per triangle: minX, minZ, maxX, maxZ
};

// Builds one tile; returns Detour tile data (owned by the caller) or null when it is empty.
unsigned char* BuildTile(LogContext& ctx, const rcConfig& base, const TileInput& in, int tx, int ty,
                         const float* meshMin, const NavMeshBuildSettings& s, int& dataSize) {
    // Works on its own copy because the workers share base. Tile 2 of 64 cells at 0.25 m begins 32
    // m from meshMin; with a borderSize of 5 the box then grows by 1.25 m on each side, so
    // geometry just past the edge still shapes this tile. The height range comes from base
    // unchanged.
    rcConfig cfg = base;
    const float tcs = static_cast<float>(cfg.tileSize) * cfg.cs;
    cfg.bmin[0] = meshMin[0] + static_cast<float>(tx) * tcs;
    cfg.bmin[2] = meshMin[2] + static_cast<float>(ty) * tcs;
    cfg.bmax[0] = cfg.bmin[0] + tcs;
    cfg.bmax[2] = cfg.bmin[2] + tcs;
    cfg.bmin[0] -= static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[2] -= static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] += static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmax[2] += static_cast<float>(cfg.borderSize) * cfg.cs;

    RcPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return nullptr;
    const std::vector<int>& tris = *in.tris;
    const std::vector<float>& verts = *in.verts;
    const std::vector<float>& tb = *in.triBounds;
    bool any = false;
    for (size_t t = 0; t * 3 < tris.size(); ++t) {
        // Compares ground rectangles only, x with index 0 and z with index 2 of the tile box. A
        // triangle that just touches the padded box is kept.
        if (tb[t * 4 + 0] > cfg.bmax[0] || tb[t * 4 + 2] < cfg.bmin[0] || tb[t * 4 + 1] > cfg.bmax[2] ||
            tb[t * 4 + 3] < cfg.bmin[2])
            continue;
        const float* a = &verts[static_cast<size_t>(tris[t * 3]) * 3];
        const float* b = &verts[static_cast<size_t>(tris[t * 3 + 1]) * 3];
        const float* c = &verts[static_cast<size_t>(tris[t * 3 + 2]) * 3];
        // Triangles too steep to walk on are rasterised too, with area 0, so they still stand in
        // the way as obstacles.
        if (!rcRasterizeTriangle(&ctx, a, b, c, (*in.areas)[t], *solid, cfg.walkableClimb)) return nullptr;
        any = true;
    }
    if (!any) return nullptr;

    // The order matters: this filter can make spans walkable again, which would undo the work of
    // the ledge filter if it ran afterwards.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) return nullptr;
    // Pulls the walkable area back from walls and edges by the agent's radius, so a path for the
    // agent's centre leaves room for its body. It has to happen before the regions are cut from
    // that area.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return nullptr;
    // rcBuildRegions grows its regions from this distance field, so it must exist first.
    if (!rcBuildDistanceField(&ctx, *chf)) return nullptr;
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return nullptr;

    RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return nullptr;
    // No contours means nothing to walk on here, which is a normal empty tile and logs no error.
    if (cset->nconts == 0) return nullptr;
    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return nullptr;
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return nullptr;
    if (pmesh->npolys == 0) return nullptr;

    // Area 0 is "Walkable"; poly flags carry the area bit so area masks filter queries.
    for (int i = 0; i < pmesh->npolys; ++i) {
        pmesh->areas[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 0 : pmesh->areas[i];
        // Area 0 gives flag 1 and area 3 gives flag 8. The mask keeps the shift inside the 16 bits
        // of a flag, and each polygon gets a nonzero flag, without which Detour's query filter
        // would pass it over.
        pmesh->flags[i] = static_cast<unsigned short>(1u << (pmesh->areas[i] & 15));
    }

    dtNavMeshCreateParams params;
    // Zeroing leaves the off-mesh connection fields empty, so the tile has no such links.
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // These three are in metres, unlike the cell counts of the same name in cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentClimb;
    params.tileX = tx;
    params.tileY = ty;
    params.tileLayer = 0;
    // Takes the bounds of the polygon mesh, from which the border has already been removed; those
    // in cfg still include it and would make neighbouring tiles overlap.
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    // Detour allocates data itself, so it must end in dtFree or be handed to a mesh that frees it.
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        ctx.messages.emplace_back(true, "NavMesh build: tile (" + std::to_string(tx) + ", " + std::to_string(ty) +
                                            ") could not be stored (too many vertices for one tile; use a smaller tileSize)");
        return nullptr;
    }
    return data;
}

}  // namespace

// Checks the input, derives the grid, then takes the tiles from a cache or builds them on several
// threads. All of it happens in locals that move into the world at the very end, so a false return
// leaves the previous mesh, query and crowd in place.
bool NavWorld::Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                     const NavMeshBuildSettings& s) {
    if (indices.empty() || indices.size() % 3 != 0) {
        Log::Warning("NavMesh build: no triangles to build from");
        return false;
    }
    // BuildTile uses the indices as offsets into the vertex array without checking them, so a bad
    // one has to stop the build here.
    for (int i : indices)
        if (i < 0 || static_cast<size_t>(i) >= vertices.size()) {
            Log::Error("NavMesh build: triangle index " + std::to_string(i) + " is out of range");
            return false;
        }
    // The negated form also refuses NaN, because each comparison with NaN is false.
    if (!(s.agentRadius >= 0 && s.agentRadius <= 100) || !(s.agentHeight > 0 && s.agentHeight <= 100) ||
        !(s.agentClimb >= 0 && s.agentClimb <= 100) || !(s.agentSlope >= 0 && s.agentSlope < 90) ||
        s.tileSize < 16 || s.tileSize > 4096) {
        Log::Error("NavMesh build: settings out of range (radius 0..100, height above 0 up to 100, climb 0..100, slope 0..90, tileSize 16..4096)");
        return false;
    }

    // Geometry far outside any level (a collider scaled or sized past reason) would overflow
    // the grid's cell counts; it is refused whole rather than built wrong.
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vector3& v = vertices[i];
        for (float c : {v.x, v.y, v.z})
            if (!(std::fabs(c) <= kMaxNavExtent)) {
                Log::Error("NavMesh build: vertex " + std::to_string(i) + " (" + std::to_string(v.x) + ", " +
                           std::to_string(v.y) + ", " + std::to_string(v.z) + ") is outside +-" +
                           std::to_string(static_cast<int>(kMaxNavExtent)) + " m; is a collider sized or scaled wrong?");
                return false;
            }
    }
    if (!(s.cellSize >= 0 && s.cellSize <= 100) || !(s.cellHeight >= 0 && s.cellHeight <= 100)) {
        Log::Error("NavMesh build: cellSize and cellHeight must be 0 (automatic) to 100 m");
        return false;
    }

    std::vector<float> verts(vertices.size() * 3);
    for (size_t i = 0; i < vertices.size(); ++i) ToDt(vertices[i], &verts[i * 3]);
    const int ntris = static_cast<int>(indices.size() / 3);

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof(cfg));
    // An agentRadius of 0.5 gives 0.25 m cells that are 0.125 m high; the 0.1 m floor keeps a tiny
    // or zero radius from asking for endless cells.
    cfg.cs = s.cellSize > 0 ? s.cellSize : std::max(0.1f, s.agentRadius * 0.5f);
    cfg.ch = s.cellHeight > 0 ? s.cellHeight : cfg.cs * 0.5f;
    cfg.walkableSlopeAngle = s.agentSlope;
    // Height and radius round up and climb rounds down, so the voxel agent is no smaller or more
    // able than the real one. With 0.125 m high cells, a height of 2 m becomes 16 cells and a
    // climb of 0.4 m becomes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Converts square metres to cells: with 0.25 m cells, 2 square metres are 32 cells.
    cfg.minRegionArea = static_cast<int>(s.minRegionArea / (cfg.cs * cfg.cs));
    cfg.mergeRegionArea = static_cast<int>(20.0f / (cfg.cs * cfg.cs));
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.tileSize = s.tileSize;
    // Erosion needs to see a full radius past the tile edge, and three more cells are kept as
    // padding. A radius of 2 cells gives a border of 5, so a 64 cell tile is voxelised as 74 by
    // 74.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;

    float bmin[3], bmax[3];
    rcCalcBounds(verts.data(), static_cast<int>(vertices.size()), bmin, bmax);
    // Only the height range is set here, since BuildTile fills in x and z for each tile. The
    // agent's height is added on top as headroom over the highest surface.
    cfg.bmin[1] = bmin[1];
    cfg.bmax[1] = bmax[1] + s.agentHeight;
    // The cell counts are ints: measure them in doubles first.
    const double cellsX = (static_cast<double>(bmax[0]) - bmin[0]) / cfg.cs,
                 cellsZ = (static_cast<double>(bmax[2]) - bmin[2]) / cfg.cs;
    // Estimates on the high side by adding one tile per axis: 1000 cells in tiles of 64 count as
    // 17 although 16 would do. Passing this test keeps the integer grid sizes below from
    // overflowing.
    if (!(cellsX < 1e8 && cellsZ < 1e8) ||
        std::ceil(cellsX / cfg.tileSize + 1) * std::ceil(cellsZ / cfg.tileSize + 1) > double(1l << 14)) {
        Log::Error("NavMesh build: the level spans " + std::to_string(cellsX) + " x " + std::to_string(cellsZ) +
                   " cells, more than 16384 tiles; raise cellSize or tileSize");
        return false;
    }
    int gw = 0, gh = 0;
    rcCalcGridSize(bmin, bmax, cfg.cs, &gw, &gh);
    // Rounds up, so a partly filled last tile counts: 130 cells in tiles of 64 need 3. Flat
    // upright geometry can give 0 tiles, hence the max with 1 in the next line.
    const int tw = (gw + cfg.tileSize - 1) / cfg.tileSize, th = (gh + cfg.tileSize - 1) / cfg.tileSize;
    unsigned tileBits = std::min<unsigned>(Ilog2(NextPow2(static_cast<unsigned>(std::max(1, tw * th)))), 14u);
    if (static_cast<long>(tw) * th > (1l << 14)) {
        Log::Error("NavMesh build: the level needs " + std::to_string(tw * th) +
                   " tiles, more than 16384; raise cellSize or tileSize");
        return false;
    }
    // Tile and polygon numbers share 22 bits of Detour's 32-bit references, which leaves 10 for
    // the salt that exposes stale ones. 15 tiles round up to 16 and take 4 bits, leaving 18 for
    // polygons; at the limit of 14 tile bits, 8 remain, or 256 polygons a tile.
    unsigned polyBits = 22 - tileBits;

    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    // Must be the same corner that BuildTile measures tx and ty from, or Detour would look for
    // tiles in the wrong place.
    rcVcopy(params.orig, bmin);
    params.tileWidth = static_cast<float>(cfg.tileSize) * cfg.cs;
    params.tileHeight = static_cast<float>(cfg.tileSize) * cfg.cs;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    std::unique_ptr<dtNavMesh, MeshDeleter> mesh(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        Log::Error("NavMesh build: Detour could not set up the mesh");
        return false;
    }

    BuildConfig& bc = Config();
    std::filesystem::path cacheDir, sharedDir;
    int threads = 0;
    {
        // Copies the settings under the lock and releases it at once, so setters need not wait for
        // a build and this build sees one consistent set.
        std::lock_guard lock(bc.mutex);
        cacheDir = bc.cacheDir;
        sharedDir = bc.sharedCacheDir;
        threads = bc.threads;
    }
    const uint64_t key = BuildKey(vertices, indices, s);
    NavMeshBuildStats stats;
    stats.key = key;

    int tiles = 0;
    std::vector<CachedTile> built;  // kept (owned by the mesh) to write the cache
    bool sharedMissed = false;
    // The shipped folder first (read only), then the player's own.
    for (const std::filesystem::path* dir : {&sharedDir, &cacheDir}) {
        if (dir->empty() || stats.fromCache) continue;
        std::vector<CachedTile> cached;
        std::string why;
        if (ReadCache(*dir, key, cached, why)) {
            for (CachedTile& t : cached) {
                // On success the mesh takes over the data and frees it later; on failure it stays
                // with the caller.
                if (dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
                    // Detour refused a tile of a file that passed its checks: rebuild from scratch.
                    for (CachedTile& rest : cached) dtFree(rest.data);
                    cached.clear();
                    why = "the cache file holds a tile Detour refuses";
                    // Tiles of this file may already be in the mesh, so a fresh one replaces it
                    // before the next folder or a full build.
                    mesh.reset(dtAllocNavMesh());
                    if (!mesh || dtStatusFailed(mesh->init(&params))) {
                        Log::Error("NavMesh build: Detour could not set up the mesh");
                        return false;
                    }
                    tiles = 0;
                    break;
                }
                // The refusal path above frees each pointer still in the list, so one left here
                // would be freed twice.
                t.data = nullptr;  // the mesh owns it now
                ++tiles;
            }
            if (tiles > 0) stats.fromCache = true;
        }
        // A plain miss is recognised by this exact text, so it must stay in step with what
        // ReadCache writes. Other reasons are logged as warnings.
        if (!stats.fromCache && why != "no cached mesh")
            Log::Warning("NavMesh cache: " + why + " (" + CacheFile(*dir, key).string() + "); rebuilding");
        else if (!stats.fromCache && dir == &sharedDir)
            sharedMissed = true;
    }

    if (!stats.fromCache) {
        // Starts with every triangle unwalkable; the call below marks just those within the slope
        // limit.
        std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
        LogContext ctx;
        rcMarkWalkableTriangles(&ctx, s.agentSlope, verts.data(), static_cast<int>(vertices.size()), indices.data(),
                                ntris, areas.data());
        // Worked out once, because each tile tests every triangle against its box. The order minX,
        // minZ, maxX, maxZ must match the test in BuildTile.
        std::vector<float> triBounds(static_cast<size_t>(ntris) * 4);
        for (int t = 0; t < ntris; ++t) {
            float mnx = 1e30f, mnz = 1e30f, mxx = -1e30f, mxz = -1e30f;
            for (int k = 0; k < 3; ++k) {
                const float* v = &verts[static_cast<size_t>(indices[static_cast<size_t>(t * 3 + k)]) * 3];
                mnx = std::min(mnx, v[0]);
                mxx = std::max(mxx, v[0]);
                mnz = std::min(mnz, v[2]);
                mxz = std::max(mxz, v[2]);
            }
            float* b = &triBounds[static_cast<size_t>(t) * 4];
            b[0] = mnx;
            b[1] = mnz;
            b[2] = mxx;
            b[3] = mxz;
        }

        // Tiles are independent: a fixed set of workers takes them in turn. The caller waits
        // for the last one (joins, no polling), then adds them in tile order.
        TileInput in{&verts, &indices, &areas, &triBounds};
        const int count = tw * th;
        // Sized before the threads start, so the references the workers hold stay valid.
        std::vector<TileResult> results(static_cast<size_t>(count));
        std::atomic<int> next{0};
        auto work = [&] {
            // fetch_add hands each index to exactly one worker, and a slow tile holds up only its
            // own worker. With tw 5, index 7 is tile (2, 1).
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                TileResult& r = results[static_cast<size_t>(i)];
                r.data = BuildTile(r.log, cfg, in, i % tw, i / tw, bmin, s, r.size);
            }
        };
        // Zero means automatic: one worker per hardware thread, at most 8, and one when the count
        // is unknown and reported as 0. The clamp then allows no more workers than tiles.
        int workers = threads > 0 ? threads
                                  : static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
        workers = std::clamp(workers, 1, std::max(1, count));
        stats.threads = workers;
        {
            std::vector<std::thread> pool;
            pool.reserve(static_cast<size_t>(workers - 1));
            for (int i = 1; i < workers; ++i) pool.emplace_back(work);
            work();  // this thread is one of the workers
            for (std::thread& t : pool) t.join();
        }
        for (auto& [error, text] : ctx.messages) error ? Log::Error(text) : Log::Warning(text);
        // Runs after the join, on this thread alone, so the logs and the mesh need no lock.
        for (TileResult& r : results) {
            for (auto& [error, text] : r.log.messages) error ? Log::Error(text) : Log::Warning(text);
            if (!r.data) continue;
            if (dtStatusFailed(mesh->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, nullptr))) {
                // A refused tile was not taken over by the mesh, so it is freed here and kept out
                // of the cache list.
                dtFree(r.data);
                continue;
            }
            built.push_back({r.data, r.size});
            ++tiles;
        }
    }
    if (tiles == 0) {
        Log::Warning("NavMesh build: nothing walkable in the geometry (" + std::to_string(ntris) + " triangles)");
        return false;
    }
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
    // 4096 is the size of the search node pool, which limits how far a single path search can
    // spread.
    if (!query || dtStatusFailed(query->init(mesh.get(), 4096))) {
        Log::Error("NavMesh build: Detour could not set up its query");
        return false;
    }
    if (!stats.fromCache && sharedMissed)  // worth baking (see tools/bake-navcache)
        Log::Info("NavMesh: no shipped mesh for this geometry (" + CacheFile(sharedDir, key).filename().string() + ")");
    // Only a fresh build is written, and only to the player's folder. It has to happen while the
    // mesh lives, since built just points at tiles the mesh owns. A failed write costs a rebuild
    // next time, so it is only a warning.
    if (!stats.fromCache && !cacheDir.empty()) {
        std::string why;
        if (!WriteCache(cacheDir, key, built, why)) Log::Warning("NavMesh cache: " + why);
    }
    stats.tiles = tiles;
    {
        // Reached only on success, so lastBuild keeps the previous figures after a failed build.
        std::lock_guard lock(bc.mutex);
        bc.last = stats;
    }
    _crowd.reset();  // it points at the old mesh
    // The old query goes before the old mesh it points at. The new query stays valid through the
    // move, because moving a unique_ptr does not change the address of the mesh.
    _query = std::move(query);
    _mesh = std::move(mesh);
    Log::Info("NavMesh " + std::string(stats.fromCache ? "loaded from the cache: " : "built: ") + std::to_string(tiles) +
              " tiles from " + std::to_string(ntris) + " triangles");
    // Comes last because the crowd needs the new mesh in place.
    RebuildCrowd();
    return true;
}

// ---- settings of all builds -----------------------------------------------------------------

void NavMesh::SetSharedCacheDirectory(std::filesystem::path dir) {
    // Takes effect with the next build; one already past its copy of the settings goes on with the
    // old folder.
    BuildConfig& c = Config();
    std::lock_guard lock(c.mutex);
    c.sharedCacheDir = std::move(dir);
}

std::filesystem::path NavMesh::sharedCacheDirectory() {
    BuildConfig& c = Config();
    std::lock_guard lock(c.mutex);
    // The copy is made before the lock is released, so the caller gets a path no other thread can
    // change.
    return c.sharedCacheDir;
}

void NavMesh::SetCacheDirectory(std::filesystem::path dir) {
    BuildConfig& c = Config();
    std::lock_guard lock(c.mutex);
    c.cacheDir = std::move(dir);
}

std::filesystem::path NavMesh::cacheDirectory() {
    BuildConfig& c = Config();
    std::lock_guard lock(c.mutex);
    return c.cacheDir;
}

void NavMesh::SetBuildThreads(int threads) {
    BuildConfig& c = Config();
    std::lock_guard lock(c.mutex);
    // Negative counts become 0, which lets Build choose the number.
    c.threads = std::max(0, threads);
}

NavMeshBuildStats NavMesh::lastBuild() {
    BuildConfig& c = Config();
    std::lock_guard lock(c.mutex);
    return c.last;
}

namespace {
// -1 has every bit set, so all layers are included until a mask is set.
std::atomic<int> g_defaultLayerMask{-1};
}

// Relaxed order is enough because the mask stands alone and no other data is published with it.
int NavMeshDefaultLayerMask() { return g_defaultLayerMask.load(std::memory_order_relaxed); }

void NavMesh::SetDefaultLayerMask(int mask) { g_defaultLayerMask.store(mask, std::memory_order_relaxed); }

}  // namespace hf
