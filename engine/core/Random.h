#pragma once
// The seeded random source of the game. Same seed, same calls: the same values.
// Like Time, it is the current world's: each World keeps its own state and swaps it in when
// it becomes current, so what one world draws never moves another's sequence.
#include <cstdint>

#include "engine/core/Math.h"

namespace hf {

struct RandomState {
    uint64_t seed = 1;
    uint64_t s[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 1};
};

class Random {
public:
    static void InitState(uint64_t seed);
    static uint64_t seed() { return _state.seed; }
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

    // The whole state: where the sequence stands (state hashes read it) and setting it back.
    static const RandomState& state() { return _state; }
    static void Load(const RandomState& s) { _state = s; }

private:
    static inline RandomState _state;
};

}  // namespace hf
