// The synthesiser's frame: a table of named kinds filled by the game, the recipe reader, and
// the generic voices kinds are built from. Recipe values are clamped into what a generator
// can make before it runs, and its result is scaled to the requested peak after.
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio/SynthVoices.h"
#include "engine/core/Log.h"

namespace hf {

namespace {

// Turns a kind name and a few parameters into a mono clip. The game registers generators in a
// locked table; Generate looks one up, runs it on parameters cleaned by Prepare, then fits the
// result to the promised length and scales its peak. Format uses the same lookup and cleaning to
// tell the length without making any sound, so the two must keep sharing Prepare. ParseRecipes
// reads the JSON list that supplies the names, kinds and parameters. The functions of SynthVoices
// work in place on sample buffers and serve as building blocks for generators.
constexpr float kMaxDuration = 30.0f;

// The natural duration applies when a request gives no usable duration of its own.
struct Kind {
    float naturalDuration = 1.0f;
    SynthGenerator generator;
};

// Kinds are registered at start-up and read from the loading thread; the lock keeps a late
// registration from racing a clip being made.
struct KindTable {
    std::mutex mutex;
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, Kind, std::less<>> kinds;
};

// Built on first call, so kinds can be registered from static initialisers whatever their order.
KindTable& Kinds() {
    static KindTable table;
    return table;
}

// Copies the entry out, so the lock is free again before the generator runs. A slow generator then
// blocks nobody, and one that looks up other kinds cannot deadlock on the mutex.
bool FindKind(std::string_view name, Kind& out) {
    KindTable& t = Kinds();
    std::lock_guard lock(t.mutex);
    auto it = t.kinds.find(name);
    if (it == t.kinds.end()) return false;
    out = it->second;
    return true;
}

// Clamps recipe values into what the generators can make, saying so when it has to.
SynthContext Prepare(const std::string& name, float naturalDuration, SynthParams p, bool quiet = false) {
    auto warn = [&](const std::string& what) {
        // Format passes quiet, so asking for a recipe's length does not repeat the warnings that
        // making it will log.
        if (!quiet) Log::Warning("Synth '" + name + "': " + what);
    };
    if (p.sampleRate < 8000 || p.sampleRate > 192000) {
        warn("sample rate " + std::to_string(p.sampleRate) + " out of range, using 44100");
        p.sampleRate = 44100;
    }
    // Zero, negative or non-finite durations mean "use the kind's own" and are not warned about.
    if (!std::isfinite(p.duration) || p.duration <= 0) p.duration = naturalDuration;
    if (p.duration > kMaxDuration) {
        warn("duration capped at 30 s");
        p.duration = kMaxDuration;
    }
    // The finite test comes first because NaN would pass both comparisons. Values out of range are
    // replaced by 1, not moved to the nearest limit.
    if (!std::isfinite(p.pitch) || p.pitch <= 0.05f || p.pitch > 8.0f) {
        warn("pitch out of range, using 1");
        p.pitch = 1.0f;
    }
    if (!std::isfinite(p.gain) || p.gain <= 0 || p.gain > 1.0f) {
        warn("gain out of range, using 0.9");
        p.gain = 0.9f;
    }
    SynthContext out;
    out.params = p;
    out.rate = static_cast<float>(p.sampleRate);
    // Rounded to the nearest frame: 0.5 s at 44100 Hz is 22050. At least one frame is kept, so a
    // tiny duration never gives an empty clip.
    out.frames = std::max<size_t>(1, static_cast<size_t>(std::lround(p.duration * out.rate)));
    return out;
}

}  // namespace

// ---- voices ------------------------------------------------------------------------------

void SynthVoices::Normalize(SynthBuffer& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    // A silent buffer has no peak to scale and stays as it is, which also avoids dividing by 0.
    if (m <= 0) return;
    // With a loudest sample of 0.5 and a wanted peak of 0.9, every sample is multiplied by 1.8.
    float k = peak / m;
    for (float& v : b) v *= k;
}

// The layer is taken by value because it is normalised first, which makes weight the layer's peak
// in the mix whatever its original level. A layer longer than the mix is cut, and the mix itself
// is not rescaled.
void SynthVoices::MixIn(SynthBuffer& mix, SynthBuffer layer, float weight) {
    Normalize(layer, 1.0f);
    for (size_t i = 0; i < mix.size() && i < layer.size(); ++i) mix[i] += layer[i] * weight;
}

// Linear ramps that bring the first and last samples to exactly 0. A 4-sample fade-in multiplies
// by 0, 0.25, 0.5 and 0.75. Fades longer than the buffer are shortened to it, and where the two
// overlap both apply. A zero-length fade skips its loop, so nothing divides by 0.
void SynthVoices::FadeEdges(SynthBuffer& b, int rate, float inSeconds, float outSeconds) {
    size_t in = std::min(b.size(), static_cast<size_t>(inSeconds * static_cast<float>(rate)));
    size_t out = std::min(b.size(), static_cast<size_t>(outSeconds * static_cast<float>(rate)));
    for (size_t i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

// Normalising first makes drive act the same on quiet and loud input. Dividing by tanh(drive)
// keeps the peak at 1: with drive 2, a sample of 0.5 rises to about 0.79 while 1 stays 1. drive
// must not be 0.
void SynthVoices::Saturate(SynthBuffer& b, float drive) {
    Normalize(b, 1.0f);
    float k = 1.0f / std::tanh(drive);
    for (float& v : b) v = std::tanh(v * drive) * k;
}

void SynthVoices::Echo(SynthBuffer& b, std::initializer_list<EchoTap> taps) {
    // Taps read from this untouched copy, so echoes do not feed further echoes. The buffer does
    // not grow, and tails past its end are lost.
    const SynthBuffer dry = b;
    for (size_t i = 0; i < b.size(); ++i)
        for (const EchoTap& t : taps)
            if (i >= t.delayFrames) b[i] += dry[i - t.delayFrames] * t.gain;
}

// ---- kinds -------------------------------------------------------------------------------

void Synth::RegisterKind(std::string name, float naturalDuration, SynthGenerator generator) {
    if (name.empty() || !generator) {
        Log::Error("Synth::RegisterKind: a kind needs a name and a generator");
        return;
    }
    // Held to the same limit as requested durations, so falling back on the natural duration never
    // triggers the cap in Prepare.
    if (!std::isfinite(naturalDuration) || naturalDuration <= 0 || naturalDuration > kMaxDuration) {
        Log::Error("Synth::RegisterKind '" + name + "': natural duration must be in (0, 30] seconds");
        return;
    }
    KindTable& t = Kinds();
    std::lock_guard lock(t.mutex);
    // Registering a name again replaces the earlier kind. Clips being made at that moment keep the
    // copy they took.
    t.kinds[std::move(name)] = Kind{naturalDuration, std::move(generator)};
}

bool Synth::HasKind(std::string_view name) {
    KindTable& t = Kinds();
    std::lock_guard lock(t.mutex);
    return t.kinds.find(name) != t.kinds.end();
}

// Names come out sorted, as the map keeps them.
std::vector<std::string> Synth::KindNames() {
    KindTable& t = Kinds();
    std::lock_guard lock(t.mutex);
    std::vector<std::string> names;
    for (const auto& [name, kind] : t.kinds) names.push_back(name);
    return names;
}

// 0 means the kind is unknown, since registration refuses a natural duration of 0.
float Synth::DefaultDuration(std::string_view kind) {
    Kind k;
    return FindKind(kind, k) ? k.naturalDuration : 0.0f;
}

std::shared_ptr<AudioClip> Synth::Generate(std::string_view kind, std::string name, const SynthParams& params) {
    Kind k;
    if (!FindKind(kind, k)) {
        Log::Warning("Synth '" + name + "': no kind named '" + std::string(kind) + "' is registered");
        return nullptr;
    }
    SynthContext context = Prepare(name, k.naturalDuration, params);
    SynthBuffer samples = k.generator(context);
    if (samples.empty()) {
        Log::Warning("Synth '" + name + "': kind '" + std::string(kind) + "' made no samples");
        return nullptr;
    }
    if (samples.size() != context.frames) {
        // The clip's length is promised from the recipe before it is made (see Format).
        Log::Warning("Synth '" + name + "': kind '" + std::string(kind) + "' made " + std::to_string(samples.size()) +
                     " frames instead of " + std::to_string(context.frames) + "; fitted with silence or cut");
        // Done before Normalize, so the peak is measured on the samples that are kept and not on a
        // part cut away.
        samples.resize(context.frames, 0.0f);
    }
    SynthVoices::Normalize(samples, context.params.gain);
    return AudioClip::FromSamples(std::move(name), std::move(samples), 1, context.params.sampleRate);
}

// Returns false for an unknown kind and leaves both outputs untouched. The largest result, 30 s at
// 192000 Hz, is 5760000 frames and fits an int.
bool Synth::Format(const SynthRecipe& r, int& frames, int& sampleRate) {
    Kind k;
    if (!FindKind(r.kind, k)) return false;
    SynthContext context = Prepare(r.name, k.naturalDuration, r.params, true);
    frames = static_cast<int>(context.frames);
    sampleRate = context.params.sampleRate;
    return true;
}

std::shared_ptr<AudioClip> Synth::Generate(const SynthRecipe& r) { return Generate(r.kind, r.name, r.params); }

// ---- recipes -----------------------------------------------------------------------------

bool Synth::ParseRecipes(std::string_view jsonText, std::vector<SynthRecipe>& out, std::string* error) {
    out.clear();
    // Every failure goes through here and empties out, so a caller never sees part of a list.
    auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        out.clear();
        return false;
    };
    // The last argument turns exceptions off; bad text gives a discarded value, tested next.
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
        if (!e.contains("kind") || !e["kind"].is_string() || e["kind"].get<std::string>().empty())
            return fail(where + ": \"kind\" must be a non-empty string");
        r.kind = e["kind"].get<std::string>();

        // A missing key is fine and keeps the default already in dst. A value of the wrong type or
        // out of range returns false and leaves dst unchanged. The range test is written so that
        // NaN fails it.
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
            // Rejects negative numbers and also anything written with a decimal point, such as
            // 1.0.
            if (!e["seed"].is_number_unsigned()) return fail(where + ": \"seed\" must be a whole number >= 0");
            r.params.seed = e["seed"].get<uint64_t>();
        }
        // An explicit 0 is an error here, although Prepare reads 0 as the natural duration; a
        // recipe has to leave the key out instead.
        if (!number("duration", 0.001f, kMaxDuration, r.params.duration))
            return fail(where + ": \"duration\" must be a number of seconds in (0, 30]");
        if (!number("pitch", 0.1f, 8.0f, r.params.pitch))
            return fail(where + ": \"pitch\" must be a number in [0.1, 8]");
        if (!number("gain", 0.001f, 1.0f, r.params.gain))
            return fail(where + ": \"gain\" must be a number in (0, 1]");
        // Passes through float to reuse the range check. Whole numbers up to 192000 are exact in a
        // float, so nothing is lost, and 44100.5 is caught by the floor test.
        float rate = static_cast<float>(r.params.sampleRate);
        if (!number("sampleRate", 8000.0f, 192000.0f, rate) || rate != std::floor(rate))
            return fail(where + ": \"sampleRate\" must be a whole number of Hz in [8000, 192000]");
        r.params.sampleRate = static_cast<int>(rate);
        out.push_back(std::move(r));
    }
    return true;
}

}  // namespace hf
