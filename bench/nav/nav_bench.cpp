// One frame of crowd motion: our NavMeshAgent layer against raw dtCrowd::update on the same
// nav mesh, with the same agents, start points and destinations.
//
//   BM_Agents/N      NavMeshAgent components moved by the nav service (crowd update plus
//                    field polling, braking, and writing the objects' transforms)
//   BM_RawCrowd/N    dtCrowd::update alone
// Every 240 frames all agents get new destinations across the yard, in both variants; both run the same
// 1,200 frames, since the crowd's cost changes as agents bunch up and spread out.
//
// Loading the gameplay scene (build 2, every component registered as the game does), where
// building the nav mesh is most of the time:
//   BM_GameplayLoad/Serial    tiles built one after another, no cache (the old way)
//   BM_GameplayLoad/Cold      tiles built by the worker pool, the cache empty (built, then written)
//   BM_GameplayLoad/Warm      the mesh read from the cache
// Compare Cold and Warm with Serial in the same run.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Game.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/detail/NavWorld.h"
#include "engine/physics/Collider.h"

using namespace hf;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kRetarget = 240;

// A 100 x 100 m yard with a grid of 2 m pillars every 10 m.
struct Yard {
    std::unique_ptr<World> world;
    std::vector<Vector3> starts, goals;

    explicit Yard(int agents) {
        world = std::make_unique<World>();
        auto box = [](const Vector3& p, const Vector3& size) {
            GameObject* g = GameObject::Create("box");
            g->transform().SetPosition(p);
            g->AddComponent<BoxCollider>()->size = size;
        };
        box({0, -0.5f, 0}, {100, 1, 100});
        for (int x = -40; x <= 40; x += 10)
            for (int z = -40; z <= 40; z += 10) box({static_cast<float>(x), 1, static_cast<float>(z)}, {2, 2, 2});
        NavMesh::BuildFromLoadedScenes();
        Random::InitState(11);
        for (int i = 0; i < agents; ++i) starts.push_back(Point(-1));
        // Rounds of destinations alternate between the far sides of the yard, so no agent
        // arrives (or brakes) within a round: both variants then do the same crowd work.
        for (int round = 0; round < 8; ++round)
            for (int i = 0; i < agents; ++i) goals.push_back(Point(round % 2 ? -1 : 1));
    }
    static Vector3 Point(int side) {
        // Cell centres sit 5 m from the pillars: always on the mesh. Sides: x < -25 or x > 25.
        float x = side * (static_cast<float>(Random::Range(3, 5)) * 10.0f - 5.0f) + Random::Range(-2.0f, 2.0f);
        float z = static_cast<float>(Random::Range(-4, 5)) * 10.0f - 5.0f + Random::Range(-2.0f, 2.0f);
        return {x, 0, z};
    }
};

void BM_Agents(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Yard yard(n);
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < n; ++i) {
        GameObject* g = GameObject::Create("agent");
        g->transform().SetPosition(yard.starts[static_cast<size_t>(i)]);
        agents.push_back(g->AddComponent<NavMeshAgent>());
    }
    NavWorld& nav = *NavWorld::Current();
    nav.Tick(kDt);
    size_t frame = 0, g = 0;
    for (auto _ : state) {
        if (frame++ % kRetarget == 0)
            for (NavMeshAgent* a : agents) a->SetDestination(yard.goals[g++ % yard.goals.size()]);
        nav.Tick(kDt);
    }
    double sum = 0;
    for (NavMeshAgent* a : agents) sum += a->transform().position().x + a->transform().position().z;
    state.counters["checksum"] = sum;
}
BENCHMARK(BM_Agents)->Arg(32)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond)->Iterations(1200);

void BM_RawCrowd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Yard yard(n);
    NavWorld& nav = *NavWorld::Current();
    std::unique_ptr<dtCrowd, detail::CrowdDeleter> crowd(dtAllocCrowd());
    // Sized as the game's crowd grows: doubling from 64 until every agent fits.
    int capacity = 64;
    while (capacity < n) capacity *= 2;
    crowd->init(capacity, 0.6f, nav.mesh());
    // The same avoidance set-up and agent parameters as NavMeshAgent's defaults.
    dtObstacleAvoidanceParams p;
    std::memcpy(&p, crowd->getObstacleAvoidanceParams(0), sizeof(p));
    p.velBias = 0.5f;
    p.adaptiveDivs = 7;
    p.adaptiveRings = 3;
    p.adaptiveDepth = 3;
    crowd->setObstacleAvoidanceParams(3, &p);
    dtCrowdAgentParams ap;
    std::memset(&ap, 0, sizeof(ap));
    ap.radius = 0.5f;
    ap.height = 2.0f;
    ap.maxAcceleration = 8.0f;
    ap.maxSpeed = 3.5f;
    ap.collisionQueryRange = ap.radius * 12.0f;
    ap.pathOptimizationRange = ap.radius * 30.0f;
    ap.separationWeight = 2.0f;
    ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION |
                     DT_CROWD_OBSTACLE_AVOIDANCE;
    ap.obstacleAvoidanceType = 3;
    const dtNavMeshQuery* q = crowd->getNavMeshQuery();
    const dtQueryFilter* filter = crowd->getFilter(0);
    auto nearest = [&](const Vector3& v, float* out) {
        float c[3] = {v.x, v.y, v.z}, e[3] = {2, 4, 2};
        dtPolyRef ref = 0;
        q->findNearestPoly(c, e, filter, &ref, out);
        return ref;
    };
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
        float pos[3];
        nearest(yard.starts[static_cast<size_t>(i)], pos);
        ids.push_back(crowd->addAgent(pos, &ap));
    }
    crowd->update(kDt, nullptr);
    size_t frame = 0, g = 0;
    for (auto _ : state) {
        if (frame++ % kRetarget == 0)
            for (int id : ids) {
                float pos[3];
                dtPolyRef ref = nearest(yard.goals[g++ % yard.goals.size()], pos);
                crowd->requestMoveTarget(id, ref, pos);
            }
        crowd->update(kDt, nullptr);
    }
    double sum = 0;
    for (int id : ids) sum += crowd->getAgent(id)->npos[0] + crowd->getAgent(id)->npos[2];
    state.counters["checksum"] = sum;
}
BENCHMARK(BM_RawCrowd)->Arg(32)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond)->Iterations(1200);

enum LoadKind { kSerial, kCold, kWarm };

void BM_GameplayLoad(benchmark::State& state) {
    const auto kind = static_cast<LoadKind>(state.range(0));
    static bool registered = false;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hf-bench-nav-" + std::to_string(::getpid()));
    if (!registered) {
        // Each load logs a few lines; keep warnings and errors only.
        Log::SetSink([](LogLevel level, const std::string& message) {
            if (level != LogLevel::Info) Log::TerminalSink(level, message);
        });
        Prefs::Open(dir / "data");
        app::RegisterAllComponents();
        registered = true;
    }
    const std::filesystem::path cache = dir / "navmesh";
    std::filesystem::remove_all(cache);
    NavMesh::SetCacheDirectory(kind == kSerial ? std::filesystem::path() : cache);
    NavMesh::SetBuildThreads(kind == kSerial ? 1 : 0);
    World world(std::make_unique<VirtualClock>(1.0 / 60.0));
    std::string error;
    if (kind == kWarm && !SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    int tiles = 0;
    for (auto _ : state) {
        if (kind == kCold) {
            state.PauseTiming();
            std::filesystem::remove_all(cache);
            state.ResumeTiming();
        }
        if (!SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        tiles = NavMesh::lastBuild().tiles;
        if (NavMesh::lastBuild().fromCache != (kind == kWarm)) {
            state.SkipWithError("the nav mesh did not come from where this variant expects");
            break;
        }
    }
    state.counters["tiles"] = tiles;
    state.counters["threads"] = NavMesh::lastBuild().threads;
    NavMesh::SetCacheDirectory({});
    NavMesh::SetBuildThreads(0);
    std::filesystem::remove_all(cache);
}
BENCHMARK(BM_GameplayLoad)->ArgName("kind")->Arg(kSerial)->Arg(kCold)->Arg(kWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
