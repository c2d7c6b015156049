// Our physics queries and step against Bullet's own calls on the very same Bullet world.
//
//   BM_Raycast / BM_BulletRayTest      closest hit, 1,000 bodies, the same 1,024 rays
//   BM_RecordedFlight / BM_BulletFlight 300 ray casts of 5 m (a 3 s shot at 500 m/s in 0.01 s
//                                       steps, recorded in one frame)
//   BM_Step / BM_BulletStep            one fixed step of the scene: ours adds the sync with
//                                       the objects, the write-back and the contact events
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/PhysicsWorld.h"

using namespace hf;

namespace {

struct RayCase {
    Vector3 origin, direction;
};

// 1,000 boxes and spheres with bodies, floating at rest over a 100 x 100 m ground.
struct Scene {
    std::unique_ptr<World> world;
    std::vector<RayCase> rays;

    explicit Scene(bool awake = false) {
        world = std::make_unique<World>();
        Random::InitState(7);
        GameObject* ground = GameObject::Create("ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {4000, 1, 4000};
        for (int i = 0; i < 1000; ++i) {
            GameObject* g = GameObject::Create("body");
            g->transform().SetPosition({Random::Range(-50.0f, 50.0f), Random::Range(awake ? 0.5f : 3.0f, 20.0f),
                                        Random::Range(-50.0f, 50.0f)});
            g->transform().SetRotation(Random::rotation());
            if (i % 2) {
                g->AddComponent<BoxCollider>()->size = {Random::Range(0.5f, 2.0f), Random::Range(0.5f, 2.0f),
                                                        Random::Range(0.5f, 2.0f)};
            } else {
                g->AddComponent<SphereCollider>()->radius = Random::Range(0.25f, 1.0f);
            }
            Rigidbody* rb = g->AddComponent<Rigidbody>();
            rb->useGravity = awake;
        }
        Physics::Simulate(0.02f);
        for (int i = 0; i < 1024; ++i) {
            Vector3 o(Random::Range(-60.0f, 60.0f), Random::Range(0.5f, 20.0f), -70.0f);
            Vector3 target(Random::Range(-50.0f, 50.0f), Random::Range(0.0f, 20.0f), Random::Range(-50.0f, 50.0f));
            rays.push_back({o, (target - o).normalized()});
        }
    }
    btDiscreteDynamicsWorld& bullet() { return PhysicsWorld::Current()->dynamics(); }
};

void BM_Raycast(benchmark::State& state) {
    Scene s;
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const RayCase& r = s.rays[i++ & 1023];
        RaycastHit hit;
        hits += Physics::Raycast(r.origin, r.direction, hit, 200.0f, LayerMask::AllLayers);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast);

void BM_BulletRayTest(benchmark::State& state) {
    Scene s;
    btDiscreteDynamicsWorld& w = s.bullet();
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const RayCase& r = s.rays[i++ & 1023];
        btVector3 from = detail::ToBt(r.origin), to = detail::ToBt(r.origin + r.direction * 200.0f);
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        w.rayTest(from, to, cb);
        hits += cb.hasHit();
        benchmark::DoNotOptimize(cb);
    }
    state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BulletRayTest);

// A shot at 1.5 m, under the floating bodies: every 5 m segment overlaps the ground's box;
// it ends on a wall 1,400 m out, in its 293rd step.
constexpr int kSteps = 300;
constexpr float kStepLength = 500.0f * 0.01f;

void AddWall() {
    GameObject* wall = GameObject::Create("target");
    wall->transform().SetPosition({0, 0, 1400});
    wall->AddComponent<BoxCollider>()->size = {20, 20, 1};
    Physics::Simulate(0.02f);
}

void BM_RecordedFlight(benchmark::State& state) {
    Scene s;
    AddWall();
    int hitAt = -1;
    for (auto _ : state) {
        Vector3 p(0.3f, 1.5f, -60.0f), d(0, 0, 1);
        for (int step = 0; step < kSteps; ++step) {
            RaycastHit hit;
            if (Physics::Raycast(p, d, hit, kStepLength, ~(1 << 2))) {
                hitAt = step;
                break;
            }
            p += d * kStepLength;
        }
        benchmark::DoNotOptimize(p);
    }
    state.counters["hit_step"] = hitAt;
}
BENCHMARK(BM_RecordedFlight)->Unit(benchmark::kMicrosecond);

void BM_BulletFlight(benchmark::State& state) {
    Scene s;
    AddWall();
    btDiscreteDynamicsWorld& w = s.bullet();
    int hitAt = -1;
    for (auto _ : state) {
        btVector3 p(0.3f, 1.5f, -60.0f), d(0, 0, 1);
        for (int step = 0; step < kSteps; ++step) {
            btVector3 to = p + d * kStepLength;
            btCollisionWorld::ClosestRayResultCallback cb(p, to);
            w.rayTest(p, to, cb);
            if (cb.hasHit()) {
                hitAt = step;
                break;
            }
            p = to;
        }
        benchmark::DoNotOptimize(p);
    }
    state.counters["hit_step"] = hitAt;
}
BENCHMARK(BM_BulletFlight)->Unit(benchmark::kMicrosecond);

// Bodies falling onto the ground and each other; both sides start from the same state.
void BM_Step(benchmark::State& state) {
    Scene s(true);
    for (auto _ : state) Physics::Simulate(0.02f);
}
BENCHMARK(BM_Step)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_BulletStep(benchmark::State& state) {
    Scene s(true);
    btDiscreteDynamicsWorld& w = s.bullet();
    for (auto _ : state) w.stepSimulation(0.02f, 0, 0.02f);
}
BENCHMARK(BM_BulletStep)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
