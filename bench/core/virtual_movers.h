#pragma once
// The "one heap object per item, one virtual call each" baseline. The kinds are defined in
// another translation unit, so the compiler sees no overrider at the call site and cannot
// turn the call into a direct one (or guess it): the benchmark pays a real indirect call.
#include <memory>

struct VirtualMover {
    virtual ~VirtualMover() = default;
    virtual void Update(float dt) = 0;
    float position = 0, velocity = 1.5f;
};

// One of ten kinds (kind % 10), each with its own Update doing the same work.
std::unique_ptr<VirtualMover> MakeVirtualMover(int kind);
