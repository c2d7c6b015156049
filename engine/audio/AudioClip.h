#pragma once
// Sound clips: decoded sample data shared by every source that plays it, and the library that
// turns the clip names used in scene data into clips.
//
// A clip is immutable once made, so any number of sources may hold and play it at once; the
// audio service uploads it to the device the first time it is played.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class LoadContext;

class AudioClip {
public:
    // Decodes a WAV, OGG Vorbis or FLAC file (anything libsndfile reads) of one or two channels.
    // Returns null, logs an error and fills *error when the file is missing or unusable.
    static std::shared_ptr<AudioClip> Load(const std::filesystem::path& file, std::string* error = nullptr);

    // A clip from generated samples: interleaved frames, values nominally in [-1, 1].
    // channels must be 1 or 2 and samples a whole number of frames. Returns null and logs an
    // error otherwise. Non-finite values are replaced by silence.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int sampleRate);

    // A clip made the first time anything asks for its samples, length or format: loading a
    // scene then costs nothing for clips it never plays. make must be a pure function of its
    // inputs (what it makes must not depend on when), so a deferred clip plays exactly as an
    // eager one. A null result gives an empty clip (length 0), which plays silent; make logs why.
    static std::shared_ptr<AudioClip> Deferred(std::string name, std::function<std::shared_ptr<AudioClip>()> make);
    // The same with its format known up front (mono, frames at sampleRate): its length, rate and
    // frame count are answered without making it, so a source that plays it unheard (no device)
    // never pays for the samples. make must then give exactly that format, or null.
    static std::shared_ptr<AudioClip> Deferred(std::string name, std::function<std::shared_ptr<AudioClip>()> make,
                                               int frames, int sampleRate);

    const std::string& name() const { return _name; }
    // Duration in seconds at pitch 1.
    float length() const {
        EnsureFormat();
        return static_cast<float>(_frames) / static_cast<float>(_frequency);
    }
    // Sample rate in Hz.
    int frequency() const {
        EnsureFormat();
        return _frequency;
    }
    int channels() const {
        EnsureFormat();
        return _channels;
    }
    // Number of sample frames (one value per channel each).
    int samples() const {
        EnsureFormat();
        return _frames;
    }
    // The interleaved samples.
    const std::vector<float>& data() const {
        Ensure();
        return _data;
    }
    // Unique for the life of the process; the audio service keys its device buffers on it.
    uint64_t id() const { return _id; }
    // False for a deferred clip until something asked for its samples.
    bool made() const { return _made.load(std::memory_order_acquire); }

private:
    AudioClip() = default;
    void Ensure() const {
        if (!made()) Make();
    }
    void EnsureFormat() const {
        if (!_formatKnown) Ensure();
    }
    void Make() const;
    // Set only at creation: the format fields already hold what Make will give.
    bool _formatKnown = false;
    // Filled once by Make (under a lock), then never changed again.
    mutable std::atomic<bool> _made{true};
    mutable std::function<std::shared_ptr<AudioClip>()> _make;
    std::string _name;
    mutable std::vector<float> _data;
    mutable int _channels = 1;
    mutable int _frequency = 44100;
    mutable int _frames = 0;
    uint64_t _id = 0;
};

// Clips by name, as scene data and game code name them. A name resolves, in this order, to a
// clip added with Add, to a generated cue described in <directory>/cues.json, or to a file
// <directory>/<name>.wav, .ogg or .flac. Resolved clips are kept until Clear.
class AudioClips {
public:
    static void Add(std::shared_ptr<AudioClip> clip);
    // Null (with one warning per name) when nothing answers to the name. Names are paths below
    // the directory: absolute paths and ".." are refused, so data cannot reach other files.
    static std::shared_ptr<AudioClip> Find(std::string_view name);
    // Folder of clip files and cues.json: Content::Path("audio") unless set here (an empty path
    // goes back to that). Setting it forgets the clips resolved so far.
    static void SetDirectory(std::filesystem::path directory);
    static std::filesystem::path directory();
    // Forgets every clip and the parsed cues (the next Find reads them again).
    static void Clear();
};

// Scene data names clips by a string; these resolve it through AudioClips.
void ReadValue(const nlohmann::json& j, std::shared_ptr<AudioClip>& out, LoadContext& ctx);

}  // namespace hf
