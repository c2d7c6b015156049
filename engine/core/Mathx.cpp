/*
 * Computes smooth 2D gradient noise and spring-like easing towards a target. PerlinNoise finds a
 * lattice cell, hashes its four corners through a table built at compile time, and blends their
 * gradients. The SmoothDamp functions keep no state: the caller holds velocity and passes the same
 * variable on each step. The short overloads take the time step from Time and set no speed limit.
 */
#include "engine/core/Mathx.h"

#include <cstdint>

#include "engine/core/Time.h"

namespace hf::Mathf {

namespace {
// Ken Perlin's reference permutation of 0..255, repeated so lookups never need a wrap.
constexpr uint8_t kBase[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// 512 entries cover the deepest lookup, p[p[xi] + yi + 1], whose index peaks at 255 + 255 + 1 =
// 511.
struct PermTable {
    uint8_t p[512];
    constexpr PermTable() : p() {
        for (int i = 0; i < 512; ++i) p[i] = kBase[i & 255];
    }
};
constexpr PermTable kPerm;

// Its first and second derivatives are zero at 0 and 1, so neighbouring cells join without visible
// creases.
inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Eight gradient directions: the four diagonals and the four axes.
inline float Grad(uint8_t hash, float x, float y) {
    switch (hash & 7) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x;
        case 5: return -x;
        case 6: return y;
        default: return -y;
    }
}

// Lattice cell index in 0..255 without converting a possibly huge float to int first.
inline int Cell(float floored) {
    double d = static_cast<double>(floored);
    // Floored modulo keeps negatives in sequence: -1 gives 255 and 300 gives 44.
    double m = d - 256.0 * std::floor(d / 256.0);
    int i = static_cast<int>(m);
    return i & 255;
}
}  // namespace

float PerlinNoise(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.5f;
    float fx = std::floor(x), fy = std::floor(y);
    int xi = Cell(fx), yi = Cell(fy);
    // At whole-number coordinates both offsets are 0, so the noise there is always 0.5.
    float xf = x - fx, yf = y - fy;
    float u = Fade(xf), v = Fade(yf);
    const uint8_t* p = kPerm.p;
    uint8_t aa = p[p[xi] + yi], ab = p[p[xi] + yi + 1];
    uint8_t ba = p[p[xi + 1] + yi], bb = p[p[xi + 1] + yi + 1];
    // Each gradient takes the offset from its own corner, hence the - 1.0f for the far ones.
    float x1 = LerpUnclamped(Grad(aa, xf, yf), Grad(ba, xf - 1.0f, yf), u);
    float x2 = LerpUnclamped(Grad(ab, xf, yf - 1.0f), Grad(bb, xf - 1.0f, yf - 1.0f), u);
    float n = LerpUnclamped(x1, x2, v);  // in [-1, 1] for these gradients
    return Clamp01(0.5f + 0.5f * n);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float dt) {
    // No time has passed, so velocity must stay as it is.
    if (dt <= 0.0f) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    // Approximates exp(-x) cheaply: x = 1 gives 1 / 2.715 = 0.3683 against 0.3679.
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    const float goal = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    // Pulls the working target nearer so the speed limit holds; goal keeps the real one for the
    // overshoot test.
    target = current - change;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    // From 0 to 10 at rest, with smoothTime 1 and dt 0.5, decay is 0.368 and change and temp are
    // both -10, so out is 10 - 20 * 0.368 = 2.63 and velocity is 7.37.
    float out = target + (change + temp) * decay;
    // Never pass the goal: snap to it and stop.
    if ((goal - current > 0.0f) == (out > goal)) {
        out = goal;
        velocity = 0.0f;
    }
    return out;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime) {
    return SmoothDamp(current, target, velocity, smoothTime, Infinity, Time::deltaTime());
}

Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime, float maxSpeed,
                   float dt) {
    if (dt <= 0.0f) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * dt;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Limits the length, not each axis, so a capped move keeps its direction.
    Vector3 change = Vector3::ClampMagnitude(current - target, maxSpeed * smoothTime);
    Vector3 shifted = current - change;
    Vector3 temp = (velocity + change * omega) * dt;
    velocity = (velocity - temp * omega) * decay;
    Vector3 out = shifted + (change + temp) * decay;
    // A positive dot product means out lies beyond target as seen from current.
    if (Vector3::Dot(target - current, out - target) > 0.0f) {
        out = target;
        velocity = Vector3::zero();
    }
    return out;
}

Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float smoothTime) {
    return SmoothDamp(current, target, velocity, smoothTime, Infinity, Time::deltaTime());
}

}  // namespace hf::Mathf
