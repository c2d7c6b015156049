/*
 * Evaluates float curves and colour gradients from time-ordered keys. The key vectors are public
 * and can be filled in any order, so both evaluators check the order, sort a copy only if needed,
 * and pass the result to a helper that relies on it. Curves wrap an outside time into the key
 * range and interpolate with cubic Hermite segments. Gradients clamp time to 0..1 and sample
 * colour and alpha as two independent tracks.
 */
#include "engine/anim/Curve.h"

#include <algorithm>

namespace hf {

namespace {
bool ByTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

float Wrap(float t, float start, float end, WrapMode mode) {
    float len = end - start;
    // A range without length has nothing to repeat, and returning here keeps a zero len away from
    // Repeat and PingPong.
    if (len <= 0.0f) return start;
    switch (mode) {
        // Wrapping works on the distance from the first key, so the range need not begin at 0.
        // With keys from 1 to 3, t = 4.5 is 3.5 past the start, which repeats to 1.5 and gives
        // 2.5.
        case WrapMode::Loop: return start + Mathf::Repeat(t - start, len);
        case WrapMode::PingPong: return start + Mathf::PingPong(t - start, len);
        default: return Mathf::Clamp(t, start, end);
    }
}

float EvaluateSorted(const std::vector<Keyframe>& k, float t, WrapMode pre, WrapMode post) {
    if (k.empty()) return 0.0f;
    if (k.size() == 1) return k[0].value;
    const float first = k.front().time, last = k.back().time;
    // Only times strictly outside the range are wrapped. A looping curve read exactly at its last
    // key therefore gives that key's value, not the first one's.
    if (t < first) t = Wrap(t, first, last, pre);
    else if (t > last) t = Wrap(t, first, last, post);
    // Finds the first key later than t, so the segment starts at the last key at or before t. With
    // keys at 0, 1, 1, 2 and t = 1, the second key at 1 is the left end, which makes a jump take
    // its new value at once.
    auto it = std::upper_bound(k.begin(), k.end(), t, [](float v, const Keyframe& key) { return v < key.time; });
    if (it == k.begin()) return k.front().value;
    if (it == k.end()) return k.back().value;
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    float dt = b.time - a.time;
    if (dt <= 0.0f) return b.value;
    // Tangents are slopes per unit of time; a non-finite one (a step) holds the left value.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    // Hermite weights for s in 0..1. At s = 0.5 they are 0.5, 0.125, 0.5 and -0.125, so flat
    // tangents give the average of both values. Tangents are multiplied by dt below because s
    // covers the whole segment in one unit.
    float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}
}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {
    std::stable_sort(keys.begin(), keys.end(), ByTime);
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Giving both ends the line's own slope makes the Hermite segment exactly straight. From (0,
    // 0) to (2, 6) the slope is 3. Equal times fall back to 0 to avoid dividing by zero.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    return AnimationCurve({{t0, v, 0, 0}, {t1, v, 0, 0}});
}

float AnimationCurve::Evaluate(float time) const {
    if (std::is_sorted(keys.begin(), keys.end(), ByTime)) return EvaluateSorted(keys, time, preWrapMode, postWrapMode);
    // Evaluate is const, so unsorted keys are ordered in a copy on each call and the curve stays
    // as it was.
    std::vector<Keyframe> sorted = keys;
    std::stable_sort(sorted.begin(), sorted.end(), ByTime);
    return EvaluateSorted(sorted, time, preWrapMode, postWrapMode);
}

int AnimationCurve::AddKey(const Keyframe& key) {
    // The binary search below needs ordered keys. This sort can move existing keys, so indices
    // obtained earlier may no longer match.
    std::stable_sort(keys.begin(), keys.end(), ByTime);
    auto it = std::upper_bound(keys.begin(), keys.end(), key, ByTime);
    // insert may reallocate, so the index is computed from the iterator it returns. A key with an
    // already used time goes after the existing ones.
    it = keys.insert(it, key);
    return static_cast<int>(it - keys.begin());
}

int AnimationCurve::AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0, 0}); }

// ---- Gradient ------------------------------------------------------------------------------

namespace {
template <typename K, typename V, typename Get>
V SampleSorted(const std::vector<K>& keys, float t, GradientMode mode, Get get) {
    // Needs at least one key; Sample returns its fallback before calling this with none.
    if (t <= keys.front().time) return get(keys.front());
    if (t >= keys.back().time) return get(keys.back());
    for (size_t i = 1; i < keys.size(); ++i) {
        if (t > keys[i].time) continue;
        // Fixed mode shows each key's value up to and including its time.
        if (mode == GradientMode::Fixed) return get(keys[i]);
        float span = keys[i].time - keys[i - 1].time;
        // With keys at 0.2 and 0.6, t = 0.3 gives f = 0.25.
        float f = span > 0.0f ? (t - keys[i - 1].time) / span : 1.0f;
        return get(keys[i - 1]) + (get(keys[i]) - get(keys[i - 1])) * f;
    }
    return get(keys.back());
}

template <typename K, typename V, typename Get>
V Sample(const std::vector<K>& keys, float t, GradientMode mode, V fallback, Get get) {
    if (keys.empty()) return fallback;
    auto byTime = [](const K& a, const K& b) { return a.time < b.time; };
    if (std::is_sorted(keys.begin(), keys.end(), byTime)) return SampleSorted<K, V>(keys, t, mode, get);
    std::vector<K> sorted = keys;  // data may arrive unsorted; only then pay for a copy
    std::stable_sort(sorted.begin(), sorted.end(), byTime);
    return SampleSorted<K, V>(sorted, t, mode, get);
}
}  // namespace

Color Gradient::Evaluate(float time) const {
    float t = Mathf::Clamp01(time);
    Color rgb = Sample(colorKeys, t, mode, Color::white(), [](const GradientColorKey& k) { return k.color; });
    // Opacity comes from the alpha keys alone; the alpha inside a colour key is dropped.
    float a = Sample(alphaKeys, t, mode, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; });
    return {rgb.r, rgb.g, rgb.b, a};
}

void Gradient::SetKeys(std::vector<GradientColorKey> colors, std::vector<GradientAlphaKey> alphas) {
    auto byTime = [](const auto& a, const auto& b) { return a.time < b.time; };
    // Sorting once here spares Evaluate the copy and sort on later calls.
    std::stable_sort(colors.begin(), colors.end(), byTime);
    std::stable_sort(alphas.begin(), alphas.end(), byTime);
    colorKeys = std::move(colors);
    alphaKeys = std::move(alphas);
}

}  // namespace hf
