#pragma once
// The one seeded random source of the game. Same seed, same calls: the same values.
#include <cstdint>

#include "engine/core/Math.h"

namespace hf {

class Random {
public:
    static void InitState(uint64_t seed);
    static uint64_t seed() { return _seed; }
    // Float in [min, max] (both ends inclusive, as game engines' float Range is).
    static float Range(float min, float max);
    // Integer in [min, max) ; returns min when max <= min.
    static int Range(int min, int max);
    // Float in [0, 1].
    static float value();
    static Vector3 insideUnitSphere();
    static Vector2 insideUnitCircle();
    static Vector3 onUnitSphere();
    static Quaternion rotation();
    static uint64_t NextU64();

private:
    static inline uint64_t _seed = 1;
    static inline uint64_t _state[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1};
};

}  // namespace hf
