#pragma once
// What each named input listens to, as read from a bindings file (JSON):
//
//   { "format": 1,
//     "bindings": {
//       "Fire":            { "mouseButtons": [0], "gamepadButtons": ["righttrigger"], "touchButtons": ["Fire"] },
//       "Joystick Move X": { "gamepadAxis": "leftx", "touchAxis": "Move X", "deadZone": 0.05 },
//       "Xbox Dpad X":     { "gamepadButtons": ["dpright"], "negativeGamepadButtons": ["dpleft"] },
//       "Mouse X":         { "mouseAxis": "x", "scale": 0.1 } } }
//
// The player's file overrides the shipped defaults field by field: a field it names replaces
// the default's field, the others stay. A broken entry is reported and the default kept.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/input/Input.h"

namespace hf {

enum class MouseAxis : uint8_t { None, X, Y, Wheel, WheelX };

struct Binding {
    std::string name;
    // Digital sources. Positive ones also make the name a held button.
    std::vector<KeyCode> keys, negativeKeys;
    std::vector<int> mouseButtons;  // 0 left, 1 right, 2 middle, 3 and 4 side
    std::vector<GamepadButton> gamepadButtons, negativeGamepadButtons;
    std::vector<std::string> touchButtons;  // names of on-screen buttons
    // Analog sources, passed through raw.
    GamepadAxis gamepadAxis = GamepadAxis::Count;  // Count: none
    MouseAxis mouseAxis = MouseAxis::None;
    std::string touchAxis;  // "<stick name> X" or "<stick name> Y"
    // Ramp of the digital sources in units per second: toward the pressed direction at
    // `sensitivity`, back to rest at `gravity`; `snap` jumps to 0 when the direction reverses.
    float gravity = 3.0f;
    float sensitivity = 3.0f;
    bool snap = true;
    // Analog values below deadZone read 0 (those above pass unchanged); then times scale.
    float deadZone = 0.0f;
    float scale = 1.0f;
    // Flips the whole value (look inversion).
    bool invert = false;
};

class BindingSet {
public:
    // Parses a bindings document. Entries that fail are reported through problems (one line
    // each, naming the entry) and left out. False when the document itself is unusable.
    bool Parse(std::string_view text, std::string_view sourceName, std::vector<std::string>& problems);
    // Applies a player's document over this set. A broken entry keeps the current one.
    // False when the document itself is unusable (the set is then unchanged).
    bool Overlay(std::string_view text, std::string_view sourceName, std::vector<std::string>& problems);

    const Binding* Find(std::string_view name) const;
    const std::vector<Binding>& bindings() const { return _bindings; }
    int IndexOf(std::string_view name) const;
    // Adds or replaces one binding (tools, tests, a rebinding screen).
    void Set(Binding binding);

private:
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Binding> _bindings;
    std::unordered_map<std::string, int, StringHash, std::equal_to<>> _index;
    // Each binding's source object, so an overlay can merge field by field.
    std::vector<std::string> _sourceJson;
};

// The defaults compiled into the engine (a copy of content/input/bindings.json at build time).
std::string_view BuiltInBindingsText();

}  // namespace hf
