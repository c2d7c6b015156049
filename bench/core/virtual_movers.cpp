/*
 * Turns a run-time number into one of ten distinct classes by comparing it with each compile-time
 * K in a fold.
 */
#include "bench/core/virtual_movers.h"

namespace {
template <int K>
struct Kind final : VirtualMover {
    void Update(float dt) override { position += velocity * dt; }
};

template <int... K>
std::unique_ptr<VirtualMover> Make(int kind, std::integer_sequence<int, K...>) {
    // Stays null when no K matches, as for -3, which % 10 leaves negative.
    std::unique_ptr<VirtualMover> out;
    ((kind == K ? (out = std::make_unique<Kind<K>>(), 0) : 0), ...);
    return out;
}
}  // namespace

std::unique_ptr<VirtualMover> MakeVirtualMover(int kind) { return Make(kind % 10, std::make_integer_sequence<int, 10>()); }
