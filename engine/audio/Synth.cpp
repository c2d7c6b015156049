// Sound design by numbers. Each cue is built from a few layers (noise bursts, swept sines,
// filtered noise beds), each layer normalised before mixing so the weights below read as
// loudness ratios, then softly saturated and scaled to the requested peak.
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/core/Log.h"

namespace hf {

namespace {

constexpr float kTau = 6.28318530717958f;
constexpr float kMaxDuration = 30.0f;

// SplitMix64: tiny, fast, and identical everywhere, unlike the standard distributions.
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

// RBJ cookbook biquad, transposed direct form II.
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

using Buffer = std::vector<float>;

void Normalize(Buffer& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    if (m <= 0) return;
    float k = peak / m;
    for (float& v : b) v *= k;
}

// mix += layer * weight, layer normalised to peak 1 first.
void MixIn(Buffer& mix, Buffer layer, float weight) {
    Normalize(layer, 1.0f);
    for (size_t i = 0; i < mix.size() && i < layer.size(); ++i) mix[i] += layer[i] * weight;
}

void FadeEdges(Buffer& b, int rate, float inSeconds, float outSeconds) {
    size_t in = std::min(b.size(), static_cast<size_t>(inSeconds * rate));
    size_t out = std::min(b.size(), static_cast<size_t>(outSeconds * rate));
    for (size_t i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

void Saturate(Buffer& b, float drive) {
    Normalize(b, 1.0f);
    float k = 1.0f / std::tanh(drive);
    for (float& v : b) v = std::tanh(v * drive) * k;
}

struct Prepared {
    SynthParams p;
    size_t frames = 0;
    float rate = 44100;
};

// Clamps recipe values into what the generators can make, saying so when it has to.
Prepared Prepare(const std::string& name, SynthKind kind, SynthParams p) {
    auto warn = [&](const std::string& what) { Log::Warning("Synth '" + name + "': " + what); };
    if (p.sampleRate < 8000 || p.sampleRate > 192000) {
        warn("sample rate " + std::to_string(p.sampleRate) + " out of range, using 44100");
        p.sampleRate = 44100;
    }
    if (!std::isfinite(p.duration) || p.duration <= 0) p.duration = Synth::DefaultDuration(kind);
    if (p.duration > kMaxDuration) {
        warn("duration capped at 30 s");
        p.duration = kMaxDuration;
    }
    if (!std::isfinite(p.pitch) || p.pitch <= 0.05f || p.pitch > 8.0f) {
        warn("pitch out of range, using 1");
        p.pitch = 1.0f;
    }
    if (!std::isfinite(p.gain) || p.gain <= 0 || p.gain > 1.0f) {
        warn("gain out of range, using 0.9");
        p.gain = 0.9f;
    }
    Prepared out;
    out.p = p;
    out.rate = static_cast<float>(p.sampleRate);
    out.frames = std::max<size_t>(1, static_cast<size_t>(std::lround(p.duration * out.rate)));
    return out;
}

std::shared_ptr<AudioClip> Finish(std::string name, Buffer b, const Prepared& pr) {
    Normalize(b, pr.p.gain);
    return AudioClip::FromSamples(std::move(name), std::move(b), 1, pr.p.sampleRate);
}

}  // namespace

float Synth::DefaultDuration(SynthKind kind) {
    switch (kind) {
        case SynthKind::RifleShot: return 0.9f;
        case SynthKind::Explosion: return 3.0f;
        case SynthKind::RadioChatter: return 2.2f;
        case SynthKind::UiClick: return 0.06f;
        case SynthKind::EngineHum: return 2.0f;
    }
    return 1.0f;
}

std::shared_ptr<AudioClip> Synth::RifleShot(std::string name, const SynthParams& params) {
    Prepared pr = Prepare(name, SynthKind::RifleShot, params);
    const float rate = pr.rate, pitch = pr.p.pitch;
    const size_t n = pr.frames;
    Rng rng(pr.p.seed);
    const float crackTau = rng.Range(0.0025f, 0.0045f);
    const float bodyTau = rng.Range(0.045f, 0.075f);
    const float tailTau = rng.Range(0.25f, 0.4f);
    const float thumpStart = rng.Range(150.0f, 200.0f) * pitch;

    Buffer crack(n), body(n), thump(n), tail(n);
    Biquad crackHp = Biquad::HighPass(2500.0f * pitch, 0.7f, rate);
    Biquad bodyLp = Biquad::LowPass(1800.0f * pitch, 0.7f, rate);
    Biquad tailLp = Biquad::LowPass(650.0f * pitch, 0.6f, rate);
    float phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        float noise = rng.Bipolar();
        crack[i] = crackHp(noise) * std::exp(-t / crackTau);
        body[i] = bodyLp(noise) * std::exp(-t / bodyTau);
        float f = (thumpStart - 50.0f * pitch) * std::exp(-t / 0.03f) + 50.0f * pitch;
        phase += kTau * f / rate;
        thump[i] = std::sin(phase) * std::exp(-t / 0.06f);
        tail[i] = tailLp(rng.Bipolar()) * std::exp(-t / tailTau) * (1.0f - std::exp(-t / 0.015f));
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, crack, 1.0f);
    MixIn(mix, body, 0.8f);
    MixIn(mix, thump, 0.7f);
    MixIn(mix, tail, 0.18f);
    // Slap-back off the ground and a far ridge.
    const size_t d1 = static_cast<size_t>(rng.Range(0.05f, 0.08f) * rate);
    const size_t d2 = static_cast<size_t>(rng.Range(0.14f, 0.2f) * rate);
    Buffer dry = mix;
    for (size_t i = 0; i < n; ++i) {
        if (i >= d1) mix[i] += dry[i - d1] * 0.22f;
        if (i >= d2) mix[i] += dry[i - d2] * 0.1f;
    }
    Saturate(mix, 1.6f);
    FadeEdges(mix, pr.p.sampleRate, 0.0f, 0.02f);
    return Finish(std::move(name), std::move(mix), pr);
}

std::shared_ptr<AudioClip> Synth::Explosion(std::string name, const SynthParams& params) {
    Prepared pr = Prepare(name, SynthKind::Explosion, params);
    const float rate = pr.rate, pitch = pr.p.pitch;
    const size_t n = pr.frames;
    const float len = static_cast<float>(n) / rate;
    Rng rng(pr.p.seed);
    const float rumbleTau = rng.Range(0.6f, 0.9f) * std::min(1.0f, len / 3.0f);

    Buffer blast(n), rumble(n), sub(n), debris(n, 0.0f);
    Biquad blastLp = Biquad::LowPass(3000.0f * pitch, 0.7f, rate);
    Biquad rumbleLp1 = Biquad::LowPass(140.0f * pitch, 0.7f, rate);
    Biquad rumbleLp2 = Biquad::LowPass(140.0f * pitch, 0.7f, rate);
    float brown = 0, phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        blast[i] = blastLp(rng.Bipolar()) * std::exp(-t / 0.03f);
        brown = brown * 0.997f + rng.Bipolar() * 0.05f;
        rumble[i] = rumbleLp2(rumbleLp1(brown)) * (1.0f - std::exp(-t / 0.012f)) * std::exp(-t / rumbleTau);
        float f = (25.0f + 45.0f * std::exp(-t / 0.15f)) * pitch;
        phase += kTau * f / rate;
        sub[i] = std::sin(phase) * std::exp(-t / 0.35f);
    }
    // Debris: short bright grains, thick at first and thinning out.
    Biquad grainHp = Biquad::HighPass(1500.0f, 0.7f, rate);
    for (size_t i = static_cast<size_t>(0.05f * rate); i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        if (rng.Uniform() >= 0.0025f * std::exp(-t / 0.6f)) continue;
        size_t grain = static_cast<size_t>(rng.Range(0.002f, 0.008f) * rate);
        float amp = rng.Range(0.1f, 0.4f) * std::exp(-t / 1.0f);
        for (size_t k = 0; k < grain && i + k < n; ++k)
            debris[i + k] += grainHp(rng.Bipolar()) * amp * (1.0f - static_cast<float>(k) / static_cast<float>(grain));
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, blast, 0.8f);
    MixIn(mix, rumble, 1.0f);
    MixIn(mix, sub, 0.8f);
    MixIn(mix, debris, 0.15f);
    Saturate(mix, 1.3f);
    FadeEdges(mix, pr.p.sampleRate, 0.0f, 0.05f);
    return Finish(std::move(name), std::move(mix), pr);
}

std::shared_ptr<AudioClip> Synth::RadioChatter(std::string name, const SynthParams& params) {
    Prepared pr = Prepare(name, SynthKind::RadioChatter, params);
    const float rate = pr.rate, pitch = pr.p.pitch;
    const size_t n = pr.frames;
    const float len = static_cast<float>(n) / rate;
    Rng rng(pr.p.seed);

    // Babble: syllables of a buzzing glottal source through two gliding formants.
    Buffer voice(n, 0.0f);
    const float open = std::min(0.06f, len * 0.1f);
    const float end = std::max(open, len - std::min(0.12f, len * 0.15f));
    const float speaker = rng.Range(105.0f, 150.0f) * pitch;
    Biquad f1 = Biquad::BandPass(500, 4, rate), f2 = Biquad::BandPass(1500, 6, rate);
    Biquad fric = Biquad::BandPass(2600, 1.5f, rate);
    float phase = 0;
    float cursor = open;
    while (cursor < end) {
        float sylLen = rng.Range(0.07f, 0.22f);
        if (cursor + sylLen > end) sylLen = end - cursor;
        if (sylLen < 0.03f) break;
        const float a1 = rng.Range(300, 800), b1 = rng.Range(300, 800);
        const float a2 = rng.Range(900, 2300), b2 = rng.Range(900, 2300);
        const float rise = rng.Range(-0.12f, 0.12f);
        const bool fricative = rng.Uniform() < 0.3f;
        const size_t s0 = static_cast<size_t>(cursor * rate);
        const size_t count = static_cast<size_t>(sylLen * rate);
        for (size_t k = 0; k < count && s0 + k < n; ++k) {
            float u = static_cast<float>(k) / static_cast<float>(count);
            float t = static_cast<float>(k) / rate;
            if (k % 32 == 0) {
                f1.SetBandPass(a1 + (b1 - a1) * u, 4, rate);
                f2.SetBandPass(a2 + (b2 - a2) * u, 6, rate);
            }
            float f0 = speaker * (1.0f + rise * u) * (1.0f + 0.01f * rng.Bipolar());
            phase += f0 / rate;
            phase -= std::floor(phase);
            float glottal = 2.0f * phase - 1.0f;
            float env = std::min(1.0f, t / 0.012f) * std::min(1.0f, (sylLen - t) / 0.035f);
            float s = f1(glottal) + 0.6f * f2(glottal);
            if (fricative && t < 0.03f) s += fric(rng.Bipolar()) * 1.5f * (1.0f - t / 0.03f);
            voice[s0 + k] += s * env;
        }
        float gap = rng.Uniform() < 0.15f ? rng.Range(0.2f, 0.35f) : rng.Range(0.02f, 0.09f);
        cursor += sylLen + gap;
    }

    // Hiss while the channel is open, squelch bursts where it opens and closes.
    Buffer hiss(n, 0.0f), squelch(n, 0.0f);
    Biquad hissBp = Biquad::BandPass(1500, 0.5f, rate);
    Biquad squelchHp = Biquad::HighPass(1000, 0.7f, rate);
    const size_t openEnd = static_cast<size_t>(open * rate), closeStart = static_cast<size_t>(end * rate);
    for (size_t i = 0; i < n; ++i) {
        float h = hissBp(rng.Bipolar());
        float sq = squelchHp(rng.Bipolar());
        if (i >= openEnd && i < closeStart) hiss[i] = h;
        else squelch[i] = sq;
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, voice, 1.0f);
    MixIn(mix, hiss, 0.06f);
    MixIn(mix, squelch, 0.35f);
    // The radio: an overdriven transmitter, then a small speaker that carries only the voice
    // band (filtering after the clipping, or the distortion brings the low end back).
    Saturate(mix, 3.0f);
    Biquad hp1 = Biquad::HighPass(350, 0.7f, rate), hp2 = Biquad::HighPass(350, 0.7f, rate);
    Biquad lp1 = Biquad::LowPass(2800, 0.7f, rate), lp2 = Biquad::LowPass(2800, 0.7f, rate);
    for (float& v : mix) v = lp2(lp1(hp2(hp1(v))));
    FadeEdges(mix, pr.p.sampleRate, 0.002f, 0.01f);
    return Finish(std::move(name), std::move(mix), pr);
}

std::shared_ptr<AudioClip> Synth::UiClick(std::string name, const SynthParams& params) {
    Prepared pr = Prepare(name, SynthKind::UiClick, params);
    const float rate = pr.rate, pitch = pr.p.pitch;
    const size_t n = pr.frames;
    Rng rng(pr.p.seed);
    const float f = 1800.0f * pitch;
    Buffer tone(n), tick(n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        tone[i] = std::sin(kTau * f * t) * std::exp(-t / 0.008f) * std::min(1.0f, t / 0.0003f);
        tick[i] = rng.Bipolar() * std::exp(-t / 0.0008f);
    }
    Buffer mix(n, 0.0f);
    MixIn(mix, tone, 1.0f);
    MixIn(mix, tick, 0.3f);
    FadeEdges(mix, pr.p.sampleRate, 0.0f, std::min(0.005f, static_cast<float>(n) / rate * 0.2f));
    return Finish(std::move(name), std::move(mix), pr);
}

std::shared_ptr<AudioClip> Synth::EngineHum(std::string name, const SynthParams& params) {
    Prepared pr = Prepare(name, SynthKind::EngineHum, params);
    const float rate = pr.rate;
    const size_t n = pr.frames;
    const float len = static_cast<float>(n) / rate;
    Rng rng(pr.p.seed);
    // Every partial completes whole cycles over the clip, so the end meets the start.
    const float f0 = std::max(1.0f, std::round(45.0f * pr.p.pitch * len)) / len;
    const float wobble = std::max(1.0f, std::round(6.0f * len)) / len;
    float phases[10];
    for (float& ph : phases) ph = rng.Range(0, kTau);

    Buffer tone(n), rumble(n);
    for (size_t i = 0; i < n; ++i) {
        float t = static_cast<float>(i) / rate;
        float s = 0;
        for (int k = 1; k <= 10; ++k) {
            float a = 1.0f / std::pow(static_cast<float>(k), 1.2f) * ((k % 2) ? 1.3f : 1.0f);
            s += a * std::sin(kTau * f0 * static_cast<float>(k) * t + phases[k - 1]);
        }
        tone[i] = s * (1.0f + 0.12f * std::sin(kTau * wobble * t));
    }
    // Filtered noise, run round the buffer twice so the filter state at the end equals the
    // state at the start and the loop point does not click.
    Buffer noise(n);
    for (float& v : noise) v = rng.Bipolar();
    Biquad lp1 = Biquad::LowPass(300.0f * pr.p.pitch, 0.7f, rate), lp2 = Biquad::LowPass(300.0f * pr.p.pitch, 0.7f, rate);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) rumble[i] = lp2(lp1(noise[i]));
    Buffer mix(n, 0.0f);
    MixIn(mix, tone, 1.0f);
    MixIn(mix, rumble, 0.25f);
    return Finish(std::move(name), std::move(mix), pr);
}

std::shared_ptr<AudioClip> Synth::Generate(const SynthRecipe& r) {
    switch (r.kind) {
        case SynthKind::RifleShot: return RifleShot(r.name, r.params);
        case SynthKind::Explosion: return Explosion(r.name, r.params);
        case SynthKind::RadioChatter: return RadioChatter(r.name, r.params);
        case SynthKind::UiClick: return UiClick(r.name, r.params);
        case SynthKind::EngineHum: return EngineHum(r.name, r.params);
    }
    return nullptr;
}

namespace {
constexpr std::pair<SynthKind, const char*> kKindNames[] = {
    {SynthKind::RifleShot, "rifle_shot"},       {SynthKind::Explosion, "explosion"},
    {SynthKind::RadioChatter, "radio_chatter"}, {SynthKind::UiClick, "ui_click"},
    {SynthKind::EngineHum, "engine_hum"},
};
}  // namespace

std::optional<SynthKind> Synth::KindFromName(std::string_view name) {
    for (auto& [kind, text] : kKindNames)
        if (name == text) return kind;
    return std::nullopt;
}

const char* Synth::KindName(SynthKind kind) {
    for (auto& [k, text] : kKindNames)
        if (k == kind) return text;
    return "?";
}

bool Synth::ParseRecipes(std::string_view jsonText, std::vector<SynthRecipe>& out, std::string* error) {
    out.clear();
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        out.clear();
        return false;
    };
    nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (doc.is_discarded()) return fail("not valid JSON");
    if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_array())
        return fail("expected an object with a \"clips\" array");

    std::set<std::string> names;
    size_t index = 0;
    for (const auto& e : doc["clips"]) {
        std::string where = "clips[" + std::to_string(index++) + "]";
        if (!e.is_object()) return fail(where + ": expected an object");
        if (!e.contains("name") || !e["name"].is_string() || e["name"].get<std::string>().empty())
            return fail(where + ": \"name\" must be a non-empty string");
        SynthRecipe r;
        r.name = e["name"].get<std::string>();
        where += " '" + r.name + "'";
        if (!names.insert(r.name).second) return fail(where + ": duplicate name");
        if (!e.contains("kind") || !e["kind"].is_string()) return fail(where + ": \"kind\" must be a string");
        auto kind = KindFromName(e["kind"].get<std::string>());
        if (!kind) return fail(where + ": unknown kind \"" + e["kind"].get<std::string>() + "\"");
        r.kind = *kind;

        auto number = [&](const char* key, float lo, float hi, float& dst) -> bool {
            if (!e.contains(key)) return true;
            const auto& v = e[key];
            if (!v.is_number()) return false;
            float f = v.get<float>();
            if (!(f >= lo && f <= hi)) return false;
            dst = f;
            return true;
        };
        if (e.contains("seed")) {
            if (!e["seed"].is_number_unsigned()) return fail(where + ": \"seed\" must be a whole number >= 0");
            r.params.seed = e["seed"].get<uint64_t>();
        }
        if (!number("duration", 0.001f, kMaxDuration, r.params.duration))
            return fail(where + ": \"duration\" must be a number of seconds in (0, 30]");
        if (!number("pitch", 0.1f, 8.0f, r.params.pitch))
            return fail(where + ": \"pitch\" must be a number in [0.1, 8]");
        if (!number("gain", 0.001f, 1.0f, r.params.gain))
            return fail(where + ": \"gain\" must be a number in (0, 1]");
        float rate = static_cast<float>(r.params.sampleRate);
        if (!number("sampleRate", 8000.0f, 192000.0f, rate) || rate != std::floor(rate))
            return fail(where + ": \"sampleRate\" must be a whole number of Hz in [8000, 192000]");
        r.params.sampleRate = static_cast<int>(rate);
        out.push_back(std::move(r));
    }
    return true;
}

}  // namespace hf
