// Per-frame cost of components with an update hook, against a plain loop doing the same work
// and against one heap object per item behind a real virtual call. Each side runs the same
// World::Step, so the figures differ by the per-item cost alone. Compare them as ratios:
//   build/bench/core/bench_core --benchmark_filter='Update|Loop'
// or, on a busy machine, as instructions per frame counted by callgrind (against an older
// build side by side): bench/core/hook_ratio.sh build [older-build]. The batches walk 48-byte
// cells where the plain loop walks 8-byte structs, so in time they stay bound by the memory
// they read.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "bench/core/virtual_movers.h"
#include "engine/core/World.h"

using namespace hf;

namespace {

constexpr int kCount = 10000;
constexpr int kTypes = 10;

// The work: integrate a position by a velocity over the frame time.
template <int K>
struct Mover : Component {
    float position = 0, velocity = 1.5f;
    void Update() override { position += velocity * Time::deltaTime(); }
};

struct Idle : Component {};  // no hooks: must cost nothing per frame

struct PlainMover {
    float position = 0, velocity = 1.5f;
};

template <int... K>
void AddMover(GameObject* g, int kind, std::integer_sequence<int, K...>) {
    ((kind == K ? (g->AddComponent<Mover<K>>(), 0) : 0), ...);
}

// Args: how many component types the kCount components are spread over, and whether they
// are created type after type (a scene of kinds built in runs: each type's components are
// adjacent in memory) or interleaved (object i gets type i % types, so each type's batch
// walks memory at a stride of `types` components).
void BM_ComponentsUpdate(benchmark::State& state) {
    const int types = static_cast<int>(state.range(0));
    const bool interleaved = state.range(1) != 0;
    World world;
    const int perType = kCount / types;
    for (int i = 0; i < kCount; ++i) {
        int kind = interleaved ? i % types : i / perType;
        AddMover(GameObject::Create("m"), kind, std::make_integer_sequence<int, kTypes>());
    }
    world.Step();
    for (auto _ : state) world.Step();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ComponentsUpdate)
    ->Args({1, 0})
    ->Args({kTypes, 0})
    ->Args({kTypes, 1})
    ->ArgNames({"types", "interleaved"})
    ->Unit(benchmark::kMicrosecond);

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

// One heap object each, called through the vtable in creation order; with several kinds,
// interleaved, as a list of base pointers in a naive engine would hold them.
void BM_VirtualLoop(benchmark::State& state) {
    const int types = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<VirtualMover>> movers;
    for (int i = 0; i < kCount; ++i) movers.push_back(MakeVirtualMover(i % types));
    World world;
    for (auto _ : state) {
        world.Step();
        const float dt = Time::deltaTime();
        for (auto& m : movers) m->Update(dt);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_VirtualLoop)->Arg(1)->Arg(kTypes)->ArgName("types")->Unit(benchmark::kMicrosecond);

void BM_IdleComponents(benchmark::State& state) {
    World world;
    for (int i = 0; i < kCount; ++i) GameObject::Create("i")->AddComponent<Idle>();
    world.Step();
    for (auto _ : state) world.Step();
}
BENCHMARK(BM_IdleComponents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
