/*
 * Turns the input calls of a run into a list of entries and feeds such a list back as calls. While
 * recording, observers on the scripted input and on button presses build entries, which Add stamps
 * with the frame last given to SetFrame, and WriteRecording stores them as JSON beside the options
 * and summary. ReadRecording checks such a file and returns its entries, which StartReplay takes
 * over and ReplayDue walks with a cursor, Apply turning each into a call. Writer and reader share
 * the kOps table, so the fields written and the fields demanded agree. SetFrame has to be called
 * before inputs are made or replayed, or they land on the wrong frame.
 */
#include "app/Recording.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Selectable.h"

namespace hf::app {

namespace {
constexpr const char* kFormat = "holdfast input recording";

// Walks up the parents and puts each name in front, so the result reads from the root down, such
// as "Root/Panel/Buy".
std::string PathOf(const GameObject& g) {
    std::string path = g.name();
    for (const Transform* t = g.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

// The active objects whose path is `path`, in the world's order: a path alone may name more
// than one (two panels each with a "Buy" button under the same names).
std::vector<GameObject*> ObjectsAt(const std::string& path) {
    std::vector<GameObject*> out;
    const size_t slash = path.rfind('/');
    // The last part of the path is compared with the object's own name first, so the full path is
    // built just for objects that already match there: for "Root/Panel/Buy" that is those named
    // "Buy".
    const std::string_view leaf = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    if (World* w = World::current())
        w->ForEachObject([&](GameObject& g) {
            if (g.activeInHierarchy() && g.name() == leaf && PathOf(g) == path) out.push_back(&g);
        });
    return out;
}

// Each name returned here must also stand in kOps, because EntryText looks the op up there and
// uses the result without a null check.
const char* OpName(ScriptedCall::Op op) {
    switch (op) {
        case ScriptedCall::Op::Press: return "press";
        case ScriptedCall::Op::Release: return "release";
        case ScriptedCall::Op::Tap: return "tap";
        case ScriptedCall::Op::SetAxis: return "axis";
        case ScriptedCall::Op::ClearAxis: return "clear_axis";
        case ScriptedCall::Op::PressKey: return "key_press";
        case ScriptedCall::Op::ReleaseKey: return "key_release";
        case ScriptedCall::Op::TapKey: return "key_tap";
        case ScriptedCall::Op::PressMouseButton: return "mouse_press";
        case ScriptedCall::Op::ReleaseMouseButton: return "mouse_release";
        case ScriptedCall::Op::MoveMouse: return "mouse_move";
        case ScriptedCall::Op::SetMousePosition: return "mouse_position";
        case ScriptedCall::Op::Scroll: return "scroll";
        case ScriptedCall::Op::ReleaseAll: return "release_all";
    }
    return "";
}

// How each op is written after [frame, op]: the fields it carries.
enum class Shape { None, Name, NameCount, NameValue, Key, KeyCount, Code, Vector, Button };
struct OpInfo {
    const char* name;
    Shape shape;
};
// The one table that both EntryText and EntryFrom go by. A new op needs a row here, a name in
// OpName and a branch in Apply. "button" has no ScriptedCall op: it comes from the press observer
// in StartRecording.
constexpr OpInfo kOps[] = {
    {"press", Shape::Name},          {"release", Shape::Name},        {"tap", Shape::NameCount},
    {"axis", Shape::NameValue},      {"clear_axis", Shape::Name},     {"key_press", Shape::Key},
    {"key_release", Shape::Key},     {"key_tap", Shape::KeyCount},    {"mouse_press", Shape::Code},
    {"mouse_release", Shape::Code},  {"mouse_move", Shape::Vector},   {"mouse_position", Shape::Vector},
    {"scroll", Shape::Vector},       {"release_all", Shape::None},    {"button", Shape::Button},
};
// Null for an unknown name, which EntryFrom reports as an error in the file.
const OpInfo* FindOp(const std::string& name) {
    for (const OpInfo& o : kOps)
        if (name == o.name) return &o;
    return nullptr;
}

// A float as the fewest digits that read back as the same float (a double's 17 would double
// the file): checked, since the reader goes through a double.
std::string FloatText(float v) {
    char buf[64];
    // Without a precision, to_chars gives the shortest text that restores the float: 0.1f becomes
    // "0.1", where the same value dumped as a double would be 0.10000000149011612.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, r.ptr);
    double back = 0;
    auto parsed = std::from_chars(text.data(), text.data() + text.size(), back);
    // The search for 'n' or 'i' catches "inf" and "nan", which from_chars accepts but JSON has no
    // numbers for. Those, and a text that does not survive the trip through double, go to the JSON
    // library's own dump.
    if (parsed.ec != std::errc() || static_cast<float>(back) != v || text.find_first_of("ni") != std::string::npos)
        return nlohmann::json(static_cast<double>(v)).dump();
    return text;
}

std::string EntryText(const InputEntry& e) {
    // A leading "+" on the op marks an entry made between frames, so [12,"+tap","Fire",2] was made
    // before frame 12 was stepped and [12,"tap","Fire",2] inside it. Going through dump quotes and
    // escapes the strings.
    std::string t = "[" + std::to_string(e.frame) + "," + nlohmann::json(e.between ? "+" + e.op : e.op).dump();
    auto name = [&] { t += "," + nlohmann::json(e.name).dump(); };
    switch (FindOp(e.op)->shape) {
        case Shape::None: break;
        case Shape::Name:
        case Shape::Key: name(); break;
        case Shape::NameCount:
        case Shape::KeyCount: name(); t += "," + std::to_string(e.count); break;
        case Shape::NameValue: name(); t += "," + FloatText(e.value); break;
        case Shape::Code: t += "," + std::to_string(e.code); break;
        case Shape::Vector: t += "," + FloatText(e.vector.x) + "," + FloatText(e.vector.y); break;
        case Shape::Button: name(); t += "," + std::to_string(e.code); break;
    }
    return t + "]";
}

// Parses one [frame, op, ...]; false with *why.
bool EntryFrom(const nlohmann::json& a, InputEntry& e, std::string* why) {
    // The size and types are tested before any get, which would throw on a value of the wrong
    // type.
    if (!a.is_array() || a.size() < 2 || !a[0].is_number_integer() || !a[1].is_string()) {
        *why = "is not [frame, op, ...]";
        return false;
    }
    e.frame = a[0].get<int>();
    std::string op = a[1].get<std::string>();
    // The "+" is stripped before the lookup and e.op keeps the bare name, since neither kOps nor
    // Apply knows the prefixed form.
    e.between = !op.empty() && op[0] == '+';
    if (e.between) op.erase(0, 1);
    const OpInfo* info = FindOp(op);
    if (!info) {
        *why = "has an unknown op '" + op + "'";
        return false;
    }
    e.op = op;
    // These helpers test the size first, so an array that is too short gives false instead of an
    // access past its end.
    auto str = [&](size_t i) { return a.size() > i && a[i].is_string(); };
    auto integer = [&](size_t i) { return a.size() > i && a[i].is_number_integer(); };
    auto number = [&](size_t i) { return a.size() > i && a[i].is_number(); };
    bool ok = true;
    // Sizes are compared exactly, so an entry with surplus fields is refused as well as one with
    // too few.
    switch (info->shape) {
        case Shape::None: ok = a.size() == 2; break;
        case Shape::Name: ok = a.size() == 3 && str(2); break;
        case Shape::NameCount: ok = a.size() == 4 && str(2) && integer(3); break;
        case Shape::NameValue: ok = a.size() == 4 && str(2) && number(3); break;
        case Shape::Key: ok = a.size() == 3 && str(2); break;
        case Shape::KeyCount: ok = a.size() == 4 && str(2) && integer(3); break;
        case Shape::Code: ok = a.size() == 3 && integer(2); break;
        case Shape::Vector: ok = a.size() == 4 && number(2) && number(3); break;
        case Shape::Button: ok = a.size() == 4 && str(2) && integer(3); break;
    }
    if (!ok) {
        *why = "'" + op + "' has the wrong fields";
        return false;
    }
    // Shapes whose third element is a number leave the name empty.
    if (str(2)) e.name = a[2].get<std::string>();
    if (info->shape == Shape::Key || info->shape == Shape::KeyCount) {
        // Key names are resolved once here so that a bad one fails the load with a message, rather
        // than reaching Apply in the middle of a run as KeyCode::None.
        if (KeyFromName(e.name) == KeyCode::None) {
            *why = "names no key: '" + e.name + "'";
            return false;
        }
    }
    if (info->shape == Shape::NameCount || info->shape == Shape::KeyCount) e.count = a[3].get<int>();
    if (info->shape == Shape::NameValue) e.value = a[3].get<float>();
    if (info->shape == Shape::Code) e.code = a[2].get<int>();
    if (info->shape == Shape::Button) e.code = a[3].get<int>();
    if (info->shape == Shape::Vector) e.vector = Vector2(a[2].get<float>(), a[3].get<float>());
    return true;
}

// Key entries hold names and are turned back into key codes here. Op names need no fallback
// branch, as EntryFrom lets through just those found in kOps.
void Apply(const InputEntry& e) {
    ScriptedInput& in = Input::scripted();
    const std::string& op = e.op;
    if (op == "press") in.Press(e.name);
    else if (op == "release") in.Release(e.name);
    else if (op == "tap") in.Tap(e.name, e.count);
    else if (op == "axis") in.SetAxis(e.name, e.value);
    else if (op == "clear_axis") in.ClearAxis(e.name);
    else if (op == "key_press") in.PressKey(KeyFromName(e.name));
    else if (op == "key_release") in.ReleaseKey(KeyFromName(e.name));
    else if (op == "key_tap") in.TapKey(KeyFromName(e.name), e.count);
    else if (op == "mouse_press") in.PressMouseButton(e.code);
    else if (op == "mouse_release") in.ReleaseMouseButton(e.code);
    else if (op == "mouse_move") in.MoveMouse(e.vector);
    else if (op == "mouse_position") in.SetMousePosition(e.vector);
    else if (op == "scroll") in.Scroll(e.vector);
    else if (op == "release_all") in.ReleaseAll();
    else if (op == "button") {
        // The path is looked up when the press is due, not at load, because ObjectsAt sees active
        // objects only and panels open and close during a run. The code is the position in that
        // list: with two active matches, 1 means the second, and 2 finds nothing and ends in the
        // warning.
        const std::vector<GameObject*> at = ObjectsAt(e.name);
        Button* b = e.code >= 0 && e.code < static_cast<int>(at.size()) ? at[e.code]->GetComponent<Button>() : nullptr;
        if (b) b->Press();
        // The run has gone another way than the recorded one; the summary will say how.
        else Log::Warning("Replay: no button " + e.name + " to press at frame " + std::to_string(e.frame));
    }
}
}  // namespace

MissionInput& MissionInput::Get() {
    static MissionInput input;
    return input;
}

// Overwrites the entry's frame and between with the runner's current state, so callers need not
// fill them in. After SetFrame(5, false) an entry becomes frame 5, between.
void MissionInput::Add(InputEntry e) {
    e.frame = _frame;
    e.between = !_inFrame;
    _entries.push_back(std::move(e));
}

void MissionInput::StartRecording() {
    // A second call while recording changes nothing, so the entries gathered so far are kept.
    if (_mode == Mode::Record) return;
    _mode = Mode::Record;
    _entries.clear();
    _cursor = 0;
    _axes.clear();
    Input::scripted().SetObserver([this](const ScriptedCall& c) {
        // An axis set again to the value it holds changes nothing: the bot rests its hand
        // that way every frame, and the file need not say so.
        if (c.op == ScriptedCall::Op::SetAxis) {
            // `fresh` is true for an axis not held in the map, so its first set is recorded even
            // when the value is 0. Setting an axis to 0.5 three times in a row leaves one entry.
            auto [it, fresh] = _axes.try_emplace(std::string(c.name), c.value);
            if (!fresh && it->second == c.value) return;
            it->second = c.value;
        } else if (c.op == ScriptedCall::Op::ClearAxis) {
            // Forgetting the axis makes the next set count as fresh: set to 1, clear, set to 1
            // gives three entries. Without this the last set would be dropped and the replay would
            // leave the axis cleared.
            _axes.erase(std::string(c.name));
        } else if (c.op == ScriptedCall::Op::ReleaseAll) {
            _axes.clear();
        }
        InputEntry e;
        e.op = OpName(c.op);
        // Key calls carry the key in the code, and the file names it instead, in the form
        // KeyFromName reads back.
        switch (c.op) {
            case ScriptedCall::Op::PressKey:
            case ScriptedCall::Op::ReleaseKey:
            case ScriptedCall::Op::TapKey: e.name = std::string(KeyName(static_cast<KeyCode>(c.code))); break;
            default: e.name = std::string(c.name); break;
        }
        // All fields are copied whatever the op; EntryText later writes just those its shape calls
        // for.
        e.code = c.code;
        e.count = c.frames;
        e.value = c.value;
        e.vector = c.vector;
        Add(std::move(e));
    });
    // This lambda captures nothing and reaches the recorder through Get().
    Button::pressObserver = [](Button& b) {
        MissionInput& self = Get();
        if (self._mode != Mode::Record) return;
        const std::string path = PathOf(b.gameObject());
        // The position is counted with the same ObjectsAt that Apply uses, so recording and replay
        // number buttons of equal path alike as long as the world's order is the same. A button
        // not found in the list is recorded as 0.
        const std::vector<GameObject*> same = ObjectsAt(path);
        int ordinal = 0;
        for (size_t i = 0; i < same.size(); ++i)
            if (same[i] == &b.gameObject()) ordinal = static_cast<int>(i);
        InputEntry e;
        e.op = "button";
        e.name = path;
        e.code = ordinal;
        self.Add(std::move(e));
    };
}

void MissionInput::StopRecording() {
    // Does nothing in the other modes, so a running replay is not switched off. The entries stay
    // in place for WriteRecording to fetch after the stop.
    if (_mode != Mode::Record) return;
    Input::scripted().SetObserver(nullptr);
    Button::pressObserver = nullptr;
    _mode = Mode::Off;
}

// The entries must already be sorted by frame, as ReadRecording ensures, because ReplayDue stops
// at the first one that is not due.
void MissionInput::StartReplay(std::vector<InputEntry> entries) {
    _mode = Mode::Replay;
    _entries = std::move(entries);
    _cursor = 0;
}

// With entries for frame 3 between, frame 3 inside and frame 4 between, the call with true at
// frame 3 plays the first and stops, the call with false plays the second and stops at frame 4.
// The call with true therefore has to come first in each frame.
void MissionInput::ReplayDue(bool between) {
    if (_mode != Mode::Replay) return;
    // Entries are in the order they were made: those between frames come before the frame's own.
    while (_cursor < _entries.size()) {
        const InputEntry& e = _entries[_cursor];
        // Entries of an earlier frame are played whatever their kind, so one that was missed comes
        // late instead of blocking the rest of the stream.
        if (e.frame < _frame || (e.frame == _frame && e.between == between)) {
            // The cursor moves on before the call, so an entry is not played again if its input
            // leads back into ReplayDue.
            ++_cursor;
            Apply(e);
        } else {
            break;
        }
    }
}

size_t MissionInput::unplayed(int frames) const {
    size_t n = 0;
    // Counts from the cursor on. For a run of 100 frames, a leftover entry of frame 100 made
    // between frames is not counted, while one made inside frame 100 or later is.
    for (size_t i = _cursor; i < _entries.size(); ++i)
        if (!(_entries[i].frame == frames && _entries[i].between)) ++n;
    return n;
}

// Passes false because a component updates inside the step; entries made between frames are left
// to the call with true.
void InputReplayer::Update() { MissionInput::Get().ReplayDue(false); }

bool WriteRecording(const std::filesystem::path& file, const Options& o, const nlohmann::json& summary, int frames,
                    std::string* error) {
    nlohmann::json j;
    j["format"] = kFormat;
    j["version"] = kRecordingVersion;
    j["seed"] = o.seed;
    // ReadRecording demands each of these keys under the same name, so one renamed or dropped here
    // makes new files unreadable.
    j["options"] = {
        {"mode", o.mode},
        {"level", o.level},
        {"frame_time", o.frameTime},
        {"frames", o.frames},
        {"max_seconds", o.maxSeconds},
        {"kill_all_after", o.killAllAfter},
        {"enemy_damage_scale", o.enemyDamageScale},
        {"autoplay", o.autoplay},
        {"bot_skill", o.botSkill},
    };
    // Works on a copy to leave the caller's summary whole. The two times vary from run to run and
    // would make recordings of equal runs differ.
    nlohmann::json kept = summary;
    kept.erase("wall_seconds");
    kept.erase("load_seconds");
    j["summary"] = kept;
    j["frames"] = frames;
    const std::vector<InputEntry>& input = MissionInput::Get().entries();
    // One entry a line: a diff of two recordings then reads as the frames where they part.
    std::string text = j.dump(1);
    const std::string key = "\"input\": [";
    std::string lines;
    for (size_t i = 0; i < input.size(); ++i) lines += (i ? ",\n  " : "\n  ") + EntryText(input[i]);
    lines += input.empty() ? "]" : "\n ]";
    // dump(1) ends in a newline and a closing brace, so two characters from the end is just after
    // the last member. The input list goes in there, led by a comma, which is valid because j
    // already has members. Another indent or a changed ending of the dump would break this.
    text.insert(text.size() - 2, ",\n " + key + lines);
    // The text goes to a neighbouring file that is renamed when complete, so a failed write does
    // not leave half a recording under the real name or spoil an older one there.
    const std::filesystem::path tmp = file.string() + ".part";
    std::ofstream out(tmp, std::ios::trunc);
    out << text << "\n";
    // Closing flushes the buffer, so an error such as a full disk shows in the stream state only
    // after this; the test below must not come earlier.
    out.close();
    std::error_code ec;
    if (out) std::filesystem::rename(tmp, file, ec);
    if (!out || ec) {
        std::filesystem::remove(tmp, ec);
        *error = "cannot write the recording " + file.string();
        return false;
    }
    return true;
}

// The format is tested first, then the version, then the fields, so the message names the most
// basic mismatch. On false the outputs may already be partly filled, as the range and entry checks
// run after the options are assigned, so a caller should not use them.
bool ReadRecording(const std::filesystem::path& file, Options& o, std::vector<InputEntry>& input,
                   nlohmann::json& summary, std::string* error) {
    const std::string name = file.string();
    std::string text, why;
    nlohmann::json j;
    if (!Content::ReadText(file, text, &why)) {
        *error = "cannot read the recording " + name + ": " + why;
        return false;
    }
    if (!ParseJsonText(text, j, why) || !j.is_object()) {
        *error = name + " is not a recording: " + (why.empty() ? "not a JSON object" : why);
        return false;
    }
    auto fail = [&](const std::string& what) {
        *error = name + ": " + what;
        return false;
    };
    if (!j.contains("format") || j["format"] != kFormat) return fail("not a holdfast input recording (no \"format\": \"" + std::string(kFormat) + "\")");
    if (!j.contains("version") || !j["version"].is_number_integer()) return fail("no version");
    if (j["version"].get<int>() != kRecordingVersion)
        return fail("a recording of version " + j["version"].dump() + "; this game plays version " +
                    std::to_string(kRecordingVersion) + " (record it again)");
    // Presence is checked before the fields are read: the non-const operator[] would quietly add a
    // null for a missing key, and the const one used on the options below requires the key to
    // exist.
    for (const char* field : {"seed", "options", "summary", "frames", "input"})
        if (!j.contains(field)) return fail(std::string("no \"") + field + "\"");
    // The parser stores whole numbers from 0 up as unsigned, so this refuses -1 and 1.5 while
    // keeping the full 64-bit range of the seed.
    if (!j["seed"].is_number_unsigned()) return fail("\"seed\" is not a whole number");
    if (!j["summary"].is_object()) return fail("\"summary\" is not an object");
    if (!j["input"].is_array()) return fail("\"input\" is not a list");
    const nlohmann::json& opt = j["options"];
    if (!opt.is_object()) return fail("\"options\" is not an object");
    struct Field {
        const char* key;
        bool integer;
    };
    for (Field f : {Field{"mode", true}, Field{"level", true}, Field{"frames", true}, Field{"frame_time", false},
                    Field{"max_seconds", false}, Field{"kill_all_after", false}, Field{"enemy_damage_scale", false}}) {
        if (!opt.contains(f.key)) return fail(std::string("no option \"") + f.key + "\"");
        // Integer options must be written without a fraction, so a mode of 2.0 is refused, while
        // the others accept 900 as well as 900.0.
        if (f.integer ? !opt[f.key].is_number_integer() : !opt[f.key].is_number())
            return fail(std::string("option \"") + f.key + "\" is not a number");
    }
    if (!opt.contains("autoplay") || !opt["autoplay"].is_boolean()) return fail("no option \"autoplay\" (true or false)");
    if (!opt.contains("bot_skill") || !opt["bot_skill"].is_string() || !IsBotSkill(opt["bot_skill"].get<std::string>()))
        return fail("option \"bot_skill\" is not default, weak or idle");
    o.seed = j["seed"].get<uint64_t>();
    o.mode = opt["mode"].get<int>();
    o.level = opt["level"].get<int>();
    o.frames = opt["frames"].get<int>();
    o.frameTime = opt["frame_time"].get<double>();
    // Marks the clock step as given, just as --frame-time would.
    o.frameTimeSet = true;
    o.maxSeconds = opt["max_seconds"].get<double>();
    o.killAllAfter = opt["kill_all_after"].get<double>();
    o.enemyDamageScale = opt["enemy_damage_scale"].get<double>();
    o.autoplay = opt["autoplay"].get<bool>();
    o.botSkill = opt["bot_skill"].get<std::string>();
    // Options uses -1 for no mode, which a recording may not have, since it has to name the
    // mission to open.
    if (o.mode < 0 || o.mode > 3 || o.level < 0) return fail("options name no mission (mode 0 to 3, level from 0)");
    if (!(o.frameTime > 0 && o.frameTime <= 1) || !(o.maxSeconds > 0) || o.killAllAfter < 0)
        return fail("options out of range (frame_time in (0, 1], max_seconds above 0, kill_all_after from 0)");
    input.clear();
    // Frames may repeat but not fall: 4, 4, 7 passes and 7, 5 is refused. Starting from 0 also
    // refuses a negative first frame.
    int last = 0;
    for (size_t i = 0; i < j["input"].size(); ++i) {
        InputEntry e;
        if (!EntryFrom(j["input"][i], e, &why)) return fail("input entry " + std::to_string(i) + " " + why);
        if (e.frame < last) return fail("input entry " + std::to_string(i) + " goes back in time (frame " +
                                        std::to_string(e.frame) + " after " + std::to_string(last) + ")");
        last = e.frame;
        input.push_back(std::move(e));
    }
    summary = j["summary"];
    return true;
}

namespace {
// Holds a null value until SetRecordedSummary is called.
nlohmann::json& Recorded() {
    static nlohmann::json summary;
    return summary;
}
}  // namespace
void SetRecordedSummary(const nlohmann::json& summary) { Recorded() = summary; }
const nlohmann::json& RecordedSummary() { return Recorded(); }

// The first pass reports fields that changed or vanished, the second just those that are new, so
// no field is listed twice. A recorded kills of 3 against 4 now gives "kills: was 3, now 4"; equal
// summaries give an empty list.
std::vector<std::string> SummaryDifferences(const nlohmann::json& recorded, const nlohmann::json& now) {
    std::vector<std::string> out;
    auto ignored = [](const std::string& k) { return k == "wall_seconds" || k == "load_seconds"; };
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        if (ignored(it.key())) continue;
        auto there = now.find(it.key());
        if (there == now.end()) out.push_back(it.key() + ": was " + it.value().dump() + ", now absent");
        else if (*there != it.value()) out.push_back(it.key() + ": was " + it.value().dump() + ", now " + there->dump());
    }
    for (auto it = now.begin(); it != now.end(); ++it)
        if (!ignored(it.key()) && !recorded.contains(it.key()))
            out.push_back(it.key() + ": was absent, now " + it.value().dump());
    return out;
}

}  // namespace hf::app
