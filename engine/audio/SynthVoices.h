#pragma once
// Building blocks for synthesiser kinds: a seeded noise source, biquad filters, and the few
// buffer operations every cue is made of (normalise, mix a layer, fade, saturate, echo). A
// kind's generator (Synth::RegisterKind) builds its layers from these; the engine itself
// holds no sound design.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace hf {

using SynthBuffer = std::vector<float>;

namespace SynthVoices {

constexpr float kTau = 6.28318530717958f;

// SplitMix64: tiny, fast, and identical everywhere, unlike the standard distributions. Each
// generator owns one, so making sounds never shifts the game's random sequence.
class Rng {
public:
    explicit Rng(uint64_t seed) : _state(seed ^ 0x5DEECE66DA3B1F27ull) {}
    uint64_t Next() {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }  // [0, 1)
    float Bipolar() { return Uniform() * 2.0f - 1.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

private:
    uint64_t _state;
};

// RBJ cookbook biquad, transposed direct form II. Cut-offs are clamped to [10 Hz, 0.45 rate].
class Biquad {
public:
    static Biquad LowPass(float hz, float q, float rate) { Biquad b; b.SetLowPass(hz, q, rate); return b; }
    static Biquad HighPass(float hz, float q, float rate) { Biquad b; b.SetHighPass(hz, q, rate); return b; }
    static Biquad BandPass(float hz, float q, float rate) { Biquad b; b.SetBandPass(hz, q, rate); return b; }

    void SetLowPass(float hz, float q, float rate) {
        Prepare(hz, q, rate);
        Set((1 - _cos) / 2, 1 - _cos, (1 - _cos) / 2);
    }
    void SetHighPass(float hz, float q, float rate) {
        Prepare(hz, q, rate);
        Set((1 + _cos) / 2, -(1 + _cos), (1 + _cos) / 2);
    }
    // Unity gain at the centre frequency.
    void SetBandPass(float hz, float q, float rate) {
        Prepare(hz, q, rate);
        Set(_alpha, 0, -_alpha);
    }
    float operator()(float x) {
        float y = _b0 * x + _z1;
        _z1 = _b1 * x - _a1 * y + _z2;
        _z2 = _b2 * x - _a2 * y;
        return y;
    }

private:
    void Prepare(float hz, float q, float rate) {
        hz = std::clamp(hz, 10.0f, rate * 0.45f);
        float w = kTau * hz / rate;
        _cos = std::cos(w);
        _alpha = std::sin(w) / (2.0f * q);
        _a0 = 1 + _alpha;
    }
    void Set(float b0, float b1, float b2) {
        _b0 = b0 / _a0;
        _b1 = b1 / _a0;
        _b2 = b2 / _a0;
        _a1 = -2 * _cos / _a0;
        _a2 = (1 - _alpha) / _a0;
    }
    float _cos = 1, _alpha = 0, _a0 = 1;
    float _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    float _z1 = 0, _z2 = 0;
};

// Scales b so its largest magnitude is peak; silence stays silence.
void Normalize(SynthBuffer& b, float peak);
// mix += layer * weight, the layer normalised to peak 1 first, so weights read as loudness ratios.
void MixIn(SynthBuffer& mix, SynthBuffer layer, float weight);
// Linear fade-in and fade-out over the given seconds at each end.
void FadeEdges(SynthBuffer& b, int sampleRate, float inSeconds, float outSeconds);
// Normalises, then soft-clips through tanh at the given drive (peak stays 1).
void Saturate(SynthBuffer& b, float drive);

struct EchoTap {
    size_t delayFrames;
    float gain;
};
// Adds delayed copies of the dry signal (reflections off the ground, a far ridge).
void Echo(SynthBuffer& b, std::initializer_list<EchoTap> taps);

}  // namespace SynthVoices
}  // namespace hf
