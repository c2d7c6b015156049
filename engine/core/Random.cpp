/*
 * Turns one shared 64-bit xoshiro256** state into floats, ranges, points and rotations. InitState
 * fills that state from a seed, and every result is drawn through NextU64, which advances it.
 * Adding, removing or reordering a draw therefore changes all later values.
 */
#include "engine/core/Random.h"

namespace hf {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::InitState(uint64_t seed) {
    _state.seed = seed;
    uint64_t x = seed;
    // The four words come from distinct counters through a one-to-one mix, so even seed 0 cannot
    // give the all-zero state, where xoshiro would stick.
    for (auto& s : _state.s) s = SplitMix(x);
}

// xoshiro256**: fast, well distributed, and identical on every platform.
uint64_t Random::NextU64() {
    uint64_t* s = _state.s;
    const uint64_t result = Rotl(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return result;
}

float Random::value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
    return static_cast<float>(NextU64() >> 40) / 16777215.0f;
}

float Random::Range(float min, float max) { return min + (max - min) * value(); }

int Random::Range(int min, int max) {
    // An empty range takes no draw, so the sequence stands still.
    if (max <= min) return min;
    // Widened first, since INT_MIN to INT_MAX spans 4294967295, too big for int.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(min + static_cast<int64_t>(NextU64() % span));
}

Vector3 Random::insideUnitSphere() {
    for (;;) {
        Vector3 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector2 Random::insideUnitCircle() {
    for (;;) {
        Vector2 p{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
        if (p.sqrMagnitude() <= 1.0f) return p;
    }
}

Vector3 Random::onUnitSphere() {
    for (;;) {
        Vector3 p = insideUnitSphere();
        // Points within 0.01 of the centre are redrawn, being too short to normalize reliably.
        if (p.sqrMagnitude() > 1e-4f) return p.normalized();
    }
}

Quaternion Random::rotation() {
    return Quaternion::Euler(Range(0.0f, 360.0f), Range(0.0f, 360.0f), Range(0.0f, 360.0f));
}

}  // namespace hf
