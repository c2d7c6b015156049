// Per-frame cost of components with an update hook, against a plain loop doing the same work.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/World.h"

using namespace hf;

namespace {

constexpr int kCount = 10000;

// The work: integrate a position by a velocity over the frame time.
struct Mover : Component {
    float position = 0, velocity = 1.5f;
    void Update() override { position += velocity * Time::deltaTime(); }
};

struct Idle : Component {};  // no hooks: must cost nothing per frame

struct PlainMover {
    float position = 0, velocity = 1.5f;
};

void BM_ComponentsUpdate(benchmark::State& state) {
    World world;
    for (int i = 0; i < kCount; ++i) GameObject::Create("m")->AddComponent<Mover>();
    world.Step();
    for (auto _ : state) world.Step();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ComponentsUpdate)->Unit(benchmark::kMicrosecond);

void BM_PlainLoop(benchmark::State& state) {
    std::vector<PlainMover> movers(kCount);
    World world;  // same clock and time bookkeeping per frame, no components
    for (auto _ : state) {
        world.Step();
        const float dt = Time::deltaTime();
        for (auto& m : movers) m.position += m.velocity * dt;
        benchmark::DoNotOptimize(movers.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMicrosecond);

// The same indirection as components (one heap object each, a virtual call) without the engine.
struct VirtualMover {
    virtual ~VirtualMover() = default;
    virtual void Update(float dt) { position += velocity * dt; }
    float position = 0, velocity = 1.5f;
};

void BM_PlainVirtualLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<VirtualMover>> movers;
    for (int i = 0; i < kCount; ++i) movers.push_back(std::make_unique<VirtualMover>());
    World world;
    for (auto _ : state) {
        world.Step();
        const float dt = Time::deltaTime();
        for (auto& m : movers) m->Update(dt);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

void BM_IdleComponents(benchmark::State& state) {
    World world;
    for (int i = 0; i < kCount; ++i) GameObject::Create("i")->AddComponent<Idle>();
    world.Step();
    for (auto _ : state) world.Step();
}
BENCHMARK(BM_IdleComponents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
