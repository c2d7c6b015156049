#pragma once
// Input recordings of headless missions: --record writes the seed, the mission's options and
// every input the run's player produced (the bot's calls on the scripted input source and the
// HUD buttons it pressed), frame by frame; --replay plays that stream back through the same
// calls at the same frames, with no bot, and must end in the same summary.
//
// The file is JSON: {"format": "holdfast input recording", "version": 1, "seed", "options",
// "summary", "frames", "input": [[frame, op, ...], ...]}.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/Options.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf::app {

inline constexpr int kRecordingVersion = 1;

// One input of the stream. `between`: made between two frames (by the runner, before the
// frame `frame` is stepped) rather than inside one.
struct InputEntry {
    int frame = 0;
    bool between = false;
    std::string op;    // press, release, tap, axis, clear_axis, key_press, ... , button
    std::string name;  // button or axis name, key name, or a UI button's object path
    int code = 0;      // mouse button, or which of the objects with that path
    int count = 0;     // tap frames
    float value = 0;
    Vector2 vector;
};

// The input of the mission being run: recorded, replayed or neither. One per process (a mission
// run owns the process it runs in).
class MissionInput {
public:
    enum class Mode { Off, Record, Replay };
    static MissionInput& Get();

    // Recording: observes the current world's scripted input and every UI button press.
    void StartRecording();
    void StopRecording();
    // Replaying: the entries come from a file read by ReadRecording.
    void StartReplay(std::vector<InputEntry> entries);
    Mode mode() const { return _mode; }

    // The runner keeps the frame count: set before each step, and whether a step is running.
    void SetFrame(int frame, bool inFrame) {
        _frame = frame;
        _inFrame = inFrame;
    }
    // Replays what was made between frames before this one (call before the step) or inside it
    // (called by the replayer component during the step).
    void ReplayDue(bool between);
    const std::vector<InputEntry>& entries() const { return _entries; }
    // Entries of the replay left unplayed when the run ended after `frames` frames (the run
    // went another way); what was made after the last frame had nothing left to act on.
    size_t unplayed(int frames) const;

private:
    void Add(InputEntry e);
    Mode _mode = Mode::Off;
    int _frame = 0;
    bool _inFrame = false;
    std::vector<InputEntry> _entries;
    size_t _cursor = 0;
    std::map<std::string, float> _axes;  // scripted axes as last recorded
};

// Stands where the bot stood (on an object named "Bot", made at the same moment) and plays the
// recorded input in its Update, so every call lands at the same point of the frame.
class InputReplayer : public Component {
public:
    void Update() override;
};

// Writes a recording of the run `options` describes; false with *error when it cannot.
bool WriteRecording(const std::filesystem::path& file, const Options& options, const nlohmann::json& summary,
                    int frames, std::string* error);
// Reads a recording into the options it was made with (mode, level, seed, clock step, caps,
// test switches, the bot's skill) and its input stream and summary; false with a message
// naming the file and what is wrong with it.
bool ReadRecording(const std::filesystem::path& file, Options& options, std::vector<InputEntry>& input,
                   nlohmann::json& summary, std::string* error);
// The summary of the recording being replayed, compared with the replay's own at its end.
void SetRecordedSummary(const nlohmann::json& summary);
const nlohmann::json& RecordedSummary();
// The fields of two summaries that differ (wall-clock fields aside), as "name: was A, now B".
std::vector<std::string> SummaryDifferences(const nlohmann::json& recorded, const nlohmann::json& now);

}  // namespace hf::app
