// A recorded shot of the ballistics system against the same flight as raw Bullet ray tests
// on the very same Bullet world: 300 steps of 5 m (3 s at 500 m/s in 0.01 s steps) over a
// field of 1,000 bodies, ending on nothing (wall 0) or on a wall 1,400 m out (wall 1). The
// system casts one ray over the whole line and the steps' own rays only from the step that
// can reach the surface it found; the raw side casts every step.
//
//   BM_RecordedShot   SniperAndBallisticsSystem::RecordFlight, path kept like a replay's
//   BM_BulletFlight   btCollisionWorld::rayTest per step, nothing kept
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "player/SniperAndBallisticsSystem.h"

using namespace hf;

namespace {

struct Field {
    std::unique_ptr<World> world;
    SniperAndBallisticsSystem* system = nullptr;
    std::shared_ptr<BulletProfile> profile = std::make_shared<BulletProfile>();

    explicit Field(bool wall) {
        world = std::make_unique<World>();
        Random::InitState(7);
        GameObject* ground = GameObject::Create("ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {4000, 1, 4000};
        for (int i = 0; i < 1000; ++i) {
            GameObject* g = GameObject::Create("body");
            g->transform().SetPosition({Random::Range(-50.0f, 50.0f), Random::Range(3.0f, 20.0f), Random::Range(-50.0f, 50.0f)});
            g->AddComponent<BoxCollider>()->size = {1, 1, 1};
            g->AddComponent<Rigidbody>()->useGravity = false;
        }
        if (wall) {
            GameObject* w = GameObject::Create("target");
            w->transform().SetPosition({0, 0, 1400});
            w->AddComponent<BoxCollider>()->size = {20, 20, 1};
        }
        Physics::Simulate(0.02f);
        GameObject* fire = GameObject::Create("fire");
        fire->transform().SetPosition({0.3f, 1.5f, -60.0f});  // under the bodies, along the ground
        GameObject* s = GameObject::Create("ballistics");
        s->SetActive(false);
        system = s->AddComponent<SniperAndBallisticsSystem>();
        system->m_zeroDistances = {0};
        system->m_fireTransform = Ref<GameObject>(fire);
        system->m_rayMask = ~(1 << 2);
        s->SetActive(true);
        system->ActivateBullet(*profile);
    }
};

void BM_RecordedShot(benchmark::State& state) {
    Field f(state.range(0) != 0);
    std::vector<BulletPoint> path;
    for (auto _ : state) {
        path.clear();
        benchmark::DoNotOptimize(f.system->RecordFlight(*f.profile, path, true));
        benchmark::DoNotOptimize(path.data());
    }
    state.counters["steps"] = static_cast<double>(path.size());
}
BENCHMARK(BM_RecordedShot)->ArgName("wall")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BulletFlight(benchmark::State& state) {
    Field f(state.range(0) != 0);
    btDiscreteDynamicsWorld& w = PhysicsWorld::Current()->dynamics();
    int steps = 0;
    for (auto _ : state) {
        btVector3 p(0.3f, 1.5f, -60.0f), d(0, 0, 1);
        steps = 0;
        for (int step = 0; step < 300; ++step, ++steps) {
            btVector3 to = p + d * 5.0f;
            btCollisionWorld::ClosestRayResultCallback cb(p, to);
            w.rayTest(p, to, cb);
            if (cb.hasHit()) break;
            p = to;
        }
        benchmark::DoNotOptimize(p);
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_BulletFlight)->ArgName("wall")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
