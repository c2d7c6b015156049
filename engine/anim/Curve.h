#pragma once
// Authored curves: a float curve over time (intensity envelopes, size over lifetime) and a
// colour gradient (health bars, particle colour over lifetime). Both are plain values that
// scenes and templates carry as data.
#include <vector>

#include "engine/core/Math.h"

namespace hf {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;   // slope arriving at the key
    float outTangent = 0;  // slope leaving the key
};

// How a curve continues outside its first and last key.
enum class WrapMode { Clamp = 0, Loop = 1, PingPong = 2 };

class AnimationCurve {
public:
    std::vector<Keyframe> keys;  // kept in time order by AddKey; data may arrive unsorted
    WrapMode preWrapMode = WrapMode::Clamp;
    WrapMode postWrapMode = WrapMode::Clamp;

    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> k);

    // Straight line from (t0, v0) to (t1, v1).
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // S-shaped ease from (t0, v0) to (t1, v1), flat at both ends.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float v);

    // Cubic Hermite between keys. An empty curve reads 0; one key reads its value everywhere.
    float Evaluate(float time) const;
    // Inserts in time order; returns the index of the new key.
    int AddKey(float time, float value);
    int AddKey(const Keyframe& key);
    int length() const { return static_cast<int>(keys.size()); }
};

struct GradientColorKey {
    Color color = Color::white();
    float time = 0;
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

enum class GradientMode { Blend = 0, Fixed = 1 };

class Gradient {
public:
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
    GradientMode mode = GradientMode::Blend;

    // Colour at t in [0, 1] (clamped). No colour keys reads white; no alpha keys reads opaque.
    Color Evaluate(float time) const;
    void SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas);
};

// Registers Keyframe, AnimationCurve, Gradient and their keys with the data registry
// (done by RegisterAnimComponents and RegisterFxComponents).
void RegisterCurveTypes();

}  // namespace hf
