// One frame of crowd motion: our NavMeshAgent layer against raw dtCrowd::update on the same
// nav mesh, with the same agents, start points and destinations.
//
//   BM_Agents/N      NavMeshAgent components moved by the nav service (crowd update plus
//                    field polling, braking, and writing the objects' transforms)
//   BM_RawCrowd/N    dtCrowd::update alone
// Every 240 frames all agents get new destinations across the yard, in both variants; both run the same
// 1,200 frames, since the crowd's cost changes as agents bunch up and spread out.
#include <benchmark/benchmark.h>

#include <DetourCrowd.h>

#include <cstring>
#include <memory>
#include <vector>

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
BENCHMARK(BM_Agents)->Arg(32)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(1200);

void BM_RawCrowd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Yard yard(n);
    NavWorld& nav = *NavWorld::Current();
    std::unique_ptr<dtCrowd, nav_detail::CrowdDeleter> crowd(dtAllocCrowd());
    crowd->init(64 < n ? 128 : 64, 0.6f, nav.mesh());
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
BENCHMARK(BM_RawCrowd)->Arg(32)->Arg(100)->Unit(benchmark::kMicrosecond)->Iterations(1200);

}  // namespace

BENCHMARK_MAIN();
