#include "engine/audio/AudioClip.h"

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"

namespace hf {

namespace {

constexpr int kMaxSampleRate = 768000;
// Clips are decoded whole into memory; a bound keeps a bad header or a stray file from
// exhausting it.
constexpr double kMaxClipSeconds = 15.0 * 60.0;

// Counting starts at 1, so the 0 a clip holds before FromSamples fills it in never matches a
// finished clip. Loading the same file twice gives two ids, and so two device buffers.
uint64_t NextClipId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Returning a null shared_ptr lets callers log, fill the optional error and leave in a single
// return statement.
std::shared_ptr<AudioClip> Fail(const std::string& message, std::string* error) {
    Log::Error(message);
    if (error) *error = message;
    return nullptr;
}

struct SndFileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// Opens a sound file and checks its header: what can be refused without decoding it.
SndFile OpenChecked(const std::filesystem::path& file, SF_INFO& info, const std::string& what, std::string* error) {
    SndFile f(sf_open(file.c_str(), SFM_READ, &info));
    if (!f) {
        Fail(what + "cannot be read: " + sf_strerror(nullptr), error);
        return nullptr;
    }
    if (info.channels < 1 || info.channels > 2) {
        Fail(what + "has " + std::to_string(info.channels) + " channels; only mono and stereo are supported", error);
        return nullptr;
    }
    if (info.samplerate <= 0 || info.samplerate > kMaxSampleRate) {
        Fail(what + "has an unusable sample rate of " + std::to_string(info.samplerate) + " Hz", error);
        return nullptr;
    }
    return f;
}

}  // namespace

// Checks run before the object is created, so a clip that exists has 1 or 2 channels, a positive
// rate and at least one frame. length() divides by that rate, and looping in AudioSystem::Tick
// takes a remainder by that length, so both need these guarantees.
std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int sampleRate) {
    const std::string what = "AudioClip '" + name + "': ";
    if (channels < 1 || channels > 2)
        return Fail(what + std::to_string(channels) + " channels; only mono and stereo clips are supported", nullptr);
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate)
        return Fail(what + "sample rate " + std::to_string(sampleRate) + " Hz is out of range", nullptr);
    if (samples.empty()) return Fail(what + "no samples", nullptr);
    // Five samples in stereo leave a remainder of 1 and are refused, because the last frame would
    // lack its right channel.
    if (samples.size() % static_cast<size_t>(channels) != 0)
        return Fail(what + std::to_string(samples.size()) + " samples is not a whole number of " +
                        std::to_string(channels) + "-channel frames",
                    nullptr);
    size_t frames = samples.size() / static_cast<size_t>(channels);
    // Compared as doubles, before the narrowing to int below. At the highest accepted rate the
    // limit is 900 * 768000 = 691,200,000 frames, which still fits an int.
    if (static_cast<double>(frames) > kMaxClipSeconds * sampleRate)
        return Fail(what + "longer than the 15 minute limit", nullptr);

    int bad = 0;
    for (float& s : samples)
        if (!std::isfinite(s)) {
            s = 0.0f;
            ++bad;
        }
    if (bad > 0) Log::Warning(what + std::to_string(bad) + " non-finite samples replaced by silence");

    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->_name = std::move(name);
    clip->_data = std::move(samples);
    clip->_channels = channels;
    clip->_frequency = sampleRate;
    clip->_frames = static_cast<int>(frames);
    clip->_id = NextClipId();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Deferred(std::string name, std::function<std::shared_ptr<AudioClip>()> make) {
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->_name = std::move(name);
    clip->_id = NextClipId();
    if (make) {
        clip->_make = std::move(make);
        clip->_made.store(false, std::memory_order_release);
    }
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Deferred(std::string name, std::function<std::shared_ptr<AudioClip>()> make,
                                               int frames, int sampleRate) {
    auto clip = Deferred(std::move(name), std::move(make));
    if (clip->made() || frames <= 0 || sampleRate <= 0) return clip;
    clip->_frames = frames;
    clip->_frequency = sampleRate;
    clip->_channels = 1;
    clip->_formatKnown = true;
    return clip;
}

void AudioClip::Make() const {
    // Clips are shared; the one lock only matters for the first use of each.
    // Recursive: a maker may itself use another deferred clip.
    static std::recursive_mutex lock;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (_made.load(std::memory_order_relaxed)) return;
    auto make = std::move(_make);
    _make = nullptr;
    std::shared_ptr<AudioClip> real = make ? make() : nullptr;
    if (_formatKnown) {
        // The format was promised (and may be read meanwhile without the lock): it stays, and
        // a result that breaks the promise plays as silence of the promised length.
        if (real && (real->_frames != _frames || real->_frequency != _frequency || real->_channels != _channels)) {
            Log::Error("AudioClip: '" + _name + "' was made in another format than promised; it plays silent");
            real = nullptr;
        }
        if (real) _data = std::move(real->_data);
        else _data.assign(static_cast<size_t>(_frames) * static_cast<size_t>(_channels), 0.0f);
    } else if (real) {
        _data = std::move(real->_data);
        _channels = real->_channels;
        _frequency = real->_frequency;
        _frames = real->_frames;
    }
    _made.store(true, std::memory_order_release);
}

std::shared_ptr<AudioClip> AudioClip::Load(const std::filesystem::path& file, std::string* error) {
    SF_INFO info{};
    const std::string what = "AudioClip: '" + file.string() + "' ";
    auto f = OpenChecked(file, info, what, error);
    if (!f) return nullptr;

    // The header's frame count is not trusted: read until the decoder runs dry.
    const size_t maxFrames = static_cast<size_t>(kMaxClipSeconds * info.samplerate);
    std::vector<float> data;
    std::vector<float> chunk(4096 * static_cast<size_t>(info.channels));
    size_t frames = 0;
    for (;;) {
        sf_count_t got = sf_readf_float(f.get(), chunk.data(), 4096);
        if (got <= 0) break;
        frames += static_cast<size_t>(got);
        if (frames > maxFrames) return Fail(what + "is longer than the 15 minute limit", error);
        data.insert(data.end(), chunk.begin(), chunk.begin() + got * info.channels);
    }
    if (sf_error(f.get()) != SF_ERR_NO_ERROR)
        return Fail(what + "failed to decode: " + sf_strerror(f.get()), error);
    if (frames == 0) return Fail(what + "contains no audio", error);

    auto clip = FromSamples(file.stem().string(), std::move(data), info.channels, info.samplerate);
    if (!clip && error) *error = what + "could not be made into a clip";
    return clip;
}

// ---- the clip library ------------------------------------------------------------------

namespace {

// std::less<> lets the containers be searched with a string_view without building a string first.
// warned holds names already reported, and directorySet tells a chosen folder from the default.
struct Library {
    std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips;
    std::map<std::string, SynthRecipe, std::less<>> recipes;
    std::set<std::string, std::less<>> warned;
    bool recipesRead = false;
    bool directorySet = false;
    std::filesystem::path directory;
};

Library& Lib() {
    static Library lib;
    return lib;
}

// Names are relative paths of plain segments; nothing may climb out of the folder.
bool SafeName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        for (char c : seg) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.' || c == ' ';
            if (!ok) return false;
        }
        start = end + 1;
    }
    return true;
}

// Runs that play on a sound device make a clip when it is looked up, as the scene loads, so a
// first play never stalls a frame, and one that cannot be made is refused (null) there and then;
// silent runs (headless, on the game clock) wait for first use.
std::shared_ptr<AudioClip> MadeForDevice(std::shared_ptr<AudioClip> clip) {
    if (AudioSystem::usesSilentDevice()) return clip;
    return clip->samples() > 0 ? clip : nullptr;
}

void ReadRecipes(Library& lib) {
    // Set before any work, so a missing or broken cues.json is tried once and not again on each
    // lookup until Clear.
    lib.recipesRead = true;
    std::filesystem::path file = AudioClips::directory() / "cues.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        Log::Error("AudioClips: cannot read '" + file.string() + "'");
        return;
    }
    // Parsed into a local list first, so a file that fails to parse adds no cues at all. When two
    // recipes share a name, the later one wins.
    std::vector<SynthRecipe> recipes;
    std::string error;
    if (!Synth::ParseRecipes(text.str(), recipes, &error)) {
        Log::Error("AudioClips: '" + file.string() + "': " + error);
        return;
    }
    for (auto& r : recipes) lib.recipes[r.name] = r;
}

}  // namespace

void AudioClips::Add(std::shared_ptr<AudioClip> clip) {
    if (!clip) {
        Log::Warning("AudioClips::Add: null clip ignored");
        return;
    }
    // A clip already stored under this name is replaced; sources holding the old one keep it
    // through their own shared_ptr.
    Lib().clips[clip->name()] = std::move(clip);
}

std::shared_ptr<AudioClip> AudioClips::Find(std::string_view name) {
    Library& lib = Lib();
    if (auto it = lib.clips.find(name); it != lib.clips.end()) return it->second;

    auto warnOnce = [&](const std::string& message) {
        if (lib.warned.insert(std::string(name)).second) Log::Warning(message);
        return nullptr;
    };
    if (!SafeName(name)) return warnOnce("AudioClips: '" + std::string(name) + "' is not a valid clip name");

    if (!lib.recipesRead) ReadRecipes(lib);
    if (auto it = lib.recipes.find(name); it != lib.recipes.end()) {
        // Kinds come from the game's registration; a program without it gets silence, once.
        if (!Synth::HasKind(it->second.kind))
            return warnOnce("AudioClips: cue '" + std::string(name) + "' names kind '" + it->second.kind +
                            "', which is not registered");
        // Synthesis waits for the first play: a scene names many cues and plays few of them early.
        int frames = 0, rate = 0;
        Synth::Format(it->second, frames, rate);
        auto clip = AudioClip::Deferred(
            it->second.name, [recipe = it->second] { return Synth::Generate(recipe); }, frames, rate);
        clip = MadeForDevice(std::move(clip));
        if (clip) lib.clips[std::string(name)] = clip;
        return clip;
    }
    for (const char* ext : {".wav", ".ogg", ".flac"}) {
        std::filesystem::path file = directory() / (std::string(name) + ext);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        // Opening waits for the first play too (an Ogg file's set-up alone is costly): a file
        // found unusable then leaves the clip silent, with the fault logged.
        auto clip = AudioClip::Deferred(file.stem().string(), [file] { return AudioClip::Load(file); });
        clip = MadeForDevice(std::move(clip));
        if (clip) lib.clips[std::string(name)] = clip;
        return clip;
    }
    return warnOnce("AudioClips: no clip named '" + std::string(name) + "' (no cue in cues.json, no file in '" +
                    directory().string() + "')");
}

void AudioClips::SetDirectory(std::filesystem::path dir) {
    // Clear also drops clips supplied through Add, so those have to be added after the directory
    // is set.
    Clear();
    Lib().directorySet = !dir.empty();
    Lib().directory = std::move(dir);
}

std::filesystem::path AudioClips::directory() {
    Library& lib = Lib();
    return lib.directorySet ? lib.directory : Content::Path("audio");
}

void AudioClips::Clear() {
    Library& lib = Lib();
    lib.clips.clear();
    lib.recipes.clear();
    lib.warned.clear();
    lib.recipesRead = false;
}

}  // namespace hf
