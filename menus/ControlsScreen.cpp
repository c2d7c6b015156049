/*
 * Lets the player rebind actions and keeps the choice in a JSON file. Listen opens a capture for
 * one row, Update waits for the first press, and BindKey or BindPad checks it for conflicts,
 * writes the file and then changes the live binding. The file comes first, so a failed save leaves
 * the control as it was. While a capture is open the UI navigator's listening flag is off, and
 * every way out of the capture must turn it on again through StopListening.
 */
#include "menus/ControlsScreen.h"
#include "menus/HudHints.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/data/Registry.h"
#include "engine/input/Bindings.h"
#include "engine/input/InputSystem.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Navigation.h"

namespace hf {

namespace {

// Movement keys also drive the two movement axes; a rebind moves them together.
struct AxisLink {
    const char* action;
    const char* axis;
    bool negative;
};
// The names must match entries in actions and the axis bindings. Left and Back feed the
// negativeKeys list of their axis, Right and Forward its keys list.
constexpr AxisLink kAxisLinks[] = {
    {"Forward", "Vertical", false}, {"Back", "Vertical", true}, {"Right", "Horizontal", false}, {"Left", "Horizontal", true}};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Writes the text to a ".tmp" file beside the target and renames it over the target. The unlink
// clears a leftover from an interrupted run, which O_EXCL would otherwise refuse. Mode 0600 limits
// the file to its owner.
bool WriteOwnerOnly(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::path tmp = file;
    tmp += ".tmp";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as failure. The fsync comes before the rename, so the new name is not
    // given to data still waiting to reach the disk; it is called even after a failed write, and
    // ok keeps the earlier failure.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    if (::close(fd) != 0) ok = false;
    // Replaced in one step: a crash leaves the old file or the new one, never half of one.
    if (ok && std::rename(tmp.c_str(), file.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

ControlsScreen* ControlsScreen::instance() { return SceneSingleton<ControlsScreen>::Get(); }
void ControlsScreen::Awake() { SceneSingleton<ControlsScreen>::Register(this); }
void ControlsScreen::OnDestroy() { SceneSingleton<ControlsScreen>::Clear(this); }
void ControlsScreen::OnEnable() {
    Refresh();
    Status("Choose a control, then press the new key or button. Esc cancels.");
}
// Hiding the screen during a capture must end it, or the navigator's flag would stay off after the
// screen is gone.
void ControlsScreen::OnDisable() { StopListening(); }

// A path given to SetBindingsFile wins. Otherwise the file sits beside the preferences database,
// and with no database path it is "input.json" relative to the working directory.
std::filesystem::path ControlsScreen::BindingsFile() {
    if (!_file.empty()) return _file;
    std::filesystem::path db = Prefs::databasePath();
    return db.empty() ? std::filesystem::path("input.json") : db.parent_path() / "input.json";
}
void ControlsScreen::SetBindingsFile(std::filesystem::path file) { _file = std::move(file); }

void ControlsScreen::Status(const std::string& s) {
    if (StatusText) StatusText->text = s;
}

// Rebuilds each label from the live bindings, which also removes the "..." of a capture. Label
// lists may be shorter than actions or hold empty slots. An action with nothing bound shows "-",
// and just the first key of a list is shown.
void ControlsScreen::Refresh() {
    const BindingSet& set = Input::system().bindings();
    for (size_t k = 0; k < actions.size(); ++k) {
        const Binding* b = set.Find(actions[k]);
        if (k < KeyTexts.size() && KeyTexts[k])
            KeyTexts[k]->text = b && !b->keys.empty() ? Upper(KeyName(b->keys[0])) : "-";
        // Mouse-only controls (aim) show their mouse button with the key that goes with it.
        if (k < KeyTexts.size() && KeyTexts[k] && b && !b->mouseButtons.empty()) {
            // The hint is made from a copy that carries only the name and mouse buttons, so that
            // the action's keys cannot affect it. An action with both reads as the mouse hint, " /
            // " and the key.
            const std::string mouse = KeyHint::HintFor(Binding{.name = b->name, .mouseButtons = b->mouseButtons}, KeyHint::Device::Keyboard);
            KeyTexts[k]->text = b->keys.empty() ? mouse : mouse + " / " + KeyTexts[k]->text;
        }
        if (k < PadTexts.size() && PadTexts[k])
            PadTexts[k]->text = b && !b->gamepadButtons.empty() ? KeyHint::HintFor(*b, KeyHint::Device::Pad) : "-";
    }
}

void ControlsScreen::Listen(int index, bool pad) {
    // The index comes from whichever button called ListenKey or ListenPad, so a row outside
    // actions is ignored and no capture opens.
    if (index < 0 || index >= static_cast<int>(actions.size())) return;
    _listenIndex = index;
    _listenPad = pad;
    _listenFrame = Time::frameCount();
    // Unscaled time, so the capture still runs out while the game is paused with a time scale of
    // zero.
    _listenUntil = Time::unscaledTime() + listenSeconds;
    if (UiNavigator* nav = UiNavigator::instance()) nav->listening = false;
    const size_t k = static_cast<size_t>(index);
    const std::vector<Ref<Text>>& texts = pad ? PadTexts : KeyTexts;
    if (k < texts.size() && texts[k]) texts[k]->text = "...";
    Status(std::string("Press a ") + (pad ? "gamepad button" : "key") + " for " + actions[k] + " (Esc cancels)");
}

void ControlsScreen::ListenKey(int index) { Listen(index, false); }
void ControlsScreen::ListenPad(int index) { Listen(index, true); }

// Harmless to call with no capture open: it sets the index to -1 again and the navigator's flag
// on.
void ControlsScreen::StopListening() {
    _listenIndex = -1;
    if (UiNavigator* nav = UiNavigator::instance()) nav->listening = true;
}

void ControlsScreen::Update() {
    if (_listenIndex < 0) return;
    // The press that opened the capture is not the answer to it.
    if (Time::frameCount() == _listenFrame) return;
    // Tested before the scan, so Escape cancels a gamepad capture too and can never be taken as
    // the new key.
    if (Input::GetKeyDown(KeyCode::Escape) || Time::unscaledTime() > _listenUntil) {
        StopListening();
        Refresh();
        Status("Unchanged.");
        return;
    }
    const int index = _listenIndex;
    if (!_listenPad) {
        // If several keys go down in the same frame, the lowest numbered one is taken. The method
        // returns straight after the bind, whose result needs no handling here because BindKey has
        // already set the status text.
        for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k)
            if (Input::GetKeyDown(static_cast<KeyCode>(k))) {
                BindKey(index, static_cast<KeyCode>(k));
                return;
            }
    } else {
        for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b)
            if (Input::system().GetGamepadButtonDown(static_cast<GamepadButton>(b))) {
                BindPad(index, static_cast<GamepadButton>(b));
                return;
            }
    }
}

// Ends the capture before anything else, so a refused key also closes it and the player has to
// choose the control again. Returns true when the action ends up with the key, including when it
// already had it.
bool ControlsScreen::BindKey(int index, KeyCode key) {
    StopListening();
    if (index < 0 || index >= static_cast<int>(actions.size()) || key == KeyCode::None) return false;
    const std::string& action = actions[static_cast<size_t>(index)];
    InputSystem& in = Input::system();
    // Only the actions listed on this screen are compared, and their alternate keys count as well
    // as the first.
    for (const std::string& other : actions) {
        if (other == action) continue;
        if (const Binding* o = in.bindings().Find(other))
            if (std::find(o->keys.begin(), o->keys.end(), key) != o->keys.end()) {
                Refresh();
                Status(Upper(KeyName(key)) + " is already used by " + other + "; choose another key");
                return false;
            }
    }
    const Binding* cur = in.bindings().Find(action);
    Binding b = cur ? *cur : Binding{};
    b.name = action;
    if (!b.keys.empty() && b.keys[0] == key) {
        Refresh();
        Status("Unchanged.");
        return true;
    }
    const KeyCode old = b.keys.empty() ? KeyCode::None : b.keys[0];
    // The new key takes the primary place; an alternate equal to it is not kept twice.
    b.keys.erase(std::remove(b.keys.begin(), b.keys.end(), key), b.keys.end());
    if (b.keys.empty()) b.keys.push_back(key);
    else b.keys[0] = key;
    std::vector<std::string> names;
    for (KeyCode k : b.keys) names.emplace_back(KeyName(k));
    if (!WriteEntry(action, "keys", names)) {
        Refresh();
        return false;
    }
    // The live binding changes only after the write has succeeded.
    in.SetBinding(b);
    for (const AxisLink& link : kAxisLinks) {
        if (action != link.action) continue;
        const Binding* axis = in.bindings().Find(link.axis);
        if (!axis) continue;
        Binding a = *axis;
        std::vector<KeyCode>& list = link.negative ? a.negativeKeys : a.keys;
        std::replace(list.begin(), list.end(), old, key);
        if (std::find(list.begin(), list.end(), key) == list.end()) list.insert(list.begin(), key);
        std::vector<std::string> axisNames;
        for (KeyCode k : list) axisNames.emplace_back(KeyName(k));
        // The axis has its own entry in the file, and its live binding follows only if that write
        // succeeds.
        if (WriteEntry(link.axis, link.negative ? "negativeKeys" : "keys", axisNames)) in.SetBinding(a);
    }
    Refresh();
    Status(action + " is now " + Upper(KeyName(key)) + ".");
    return true;
}

// Follows the same path as BindKey, with two differences: the movement axes are not touched, and
// conflicts are looked for among gamepad buttons only, so a key and a button never clash.
bool ControlsScreen::BindPad(int index, GamepadButton button) {
    StopListening();
    if (index < 0 || index >= static_cast<int>(actions.size()) || button >= GamepadButton::Count) return false;
    const std::string& action = actions[static_cast<size_t>(index)];
    InputSystem& in = Input::system();
    for (const std::string& other : actions) {
        if (other == action) continue;
        if (const Binding* o = in.bindings().Find(other))
            if (std::find(o->gamepadButtons.begin(), o->gamepadButtons.end(), button) != o->gamepadButtons.end()) {
                Refresh();
                Status(Upper(GamepadButtonName(button)) + " is already used by " + other + "; choose another button");
                return false;
            }
    }
    const Binding* cur = in.bindings().Find(action);
    Binding b = cur ? *cur : Binding{};
    b.name = action;
    b.gamepadButtons.erase(std::remove(b.gamepadButtons.begin(), b.gamepadButtons.end(), button), b.gamepadButtons.end());
    // The new button takes the first place; buttons X and Y with B pressed become B and Y.
    if (b.gamepadButtons.empty()) b.gamepadButtons.push_back(button);
    else b.gamepadButtons[0] = button;
    std::vector<std::string> names;
    for (GamepadButton g : b.gamepadButtons) names.emplace_back(GamepadButtonName(g));
    if (!WriteEntry(action, "gamepadButtons", names)) {
        Refresh();
        return false;
    }
    in.SetBinding(b);
    Refresh();
    Status(action + " is now " + Upper(GamepadButtonName(button)) + " on the gamepad.");
    return true;
}

// Changes a single field of a single action and keeps the rest of the file, including actions this
// screen does not list. With no file yet it starts from an empty document of format 1. Each
// failure sets the status text, so callers only need to refresh and return.
bool ControlsScreen::WriteEntry(const std::string& action, const char* field, const std::vector<std::string>& names) {
    const std::filesystem::path file = BindingsFile();
    nlohmann::json doc = {{"format", 1}, {"bindings", nlohmann::json::object()}};
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        // Read and checked as at start-up (numbers out of range, nesting too deep): a file
        // that cannot be read holds the player's own edits, and is never overwritten with ours.
        std::string text, why;
        if (!Content::ReadText(file, text, &why)) {
            Status("Cannot read " + file.filename().string() + "; the change was not made");
            Log::Warning("Controls: " + why + "; not changing it");
            return false;
        }
        if (!ParseJsonText(text, doc, why)) {
            Status(file.filename().string() + " is not valid JSON; fix or delete it to change controls here");
            Log::Warning("Controls: " + file.string() + " is not valid JSON (" + why + "); not changing it");
            return false;
        }
        if (!doc.is_object()) {
            Status(file.filename().string() + " is not a bindings file; not changing it");
            return false;
        }
        // Valid JSON without a usable "bindings" object gets an empty one, while its other
        // top-level fields stay.
        if (!doc.contains("bindings") || !doc["bindings"].is_object()) doc["bindings"] = nlohmann::json::object();
    }
    nlohmann::json& entry = doc["bindings"][action];
    if (!entry.is_object()) entry = nlohmann::json::object();
    entry[field] = names;
    // An error here is not tested, because a missing folder makes the write below fail and that is
    // reported.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!WriteOwnerOnly(file, doc.dump(2) + "\n")) {
        Status("Could not save " + file.string() + "; the change was not made");
        Log::Error("Controls: could not write " + file.string());
        return false;
    }
    return true;
}

void RegisterControlsScreen() {
    // ListenKey and ListenPad are registered so that buttons in scene data can call them by name
    // with a row index, which must match the order of actions and both label lists.
    Registry::Register<ControlsScreen>("ControlsScreen")
        .Field("actions", &ControlsScreen::actions)
        .Field("KeyTexts", &ControlsScreen::KeyTexts)
        .Field("PadTexts", &ControlsScreen::PadTexts)
        .Field("StatusText", &ControlsScreen::StatusText)
        .Field("listenSeconds", &ControlsScreen::listenSeconds)
        .Method("ListenKey", &ControlsScreen::ListenKey)
        .Method("ListenPad", &ControlsScreen::ListenPad);
}

}  // namespace hf
