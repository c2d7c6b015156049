/*
 * Translates keys, pad buttons and pad axes to text and back through three tables whose positions
 * are the enum values. Getting a name is a bounds-checked array read; reading one goes through the
 * shared FromName, a linear search that ignores case. An unknown key name comes back as
 * KeyCode::None, an unknown pad name as the enum's Count, so a caller must test for that before
 * using the result as an index.
 */
#include <array>
#include <cctype>

#include "engine/input/Input.h"

namespace hf {

namespace {

// Indexed by KeyCode; the spelling a player writes in the bindings file.
constexpr std::array<std::string_view, static_cast<size_t>(KeyCode::Count)> kKeyNames = {
    "",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Space", "Enter", "Escape", "Tab", "Backspace", "Caps Lock",
    "Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl", "Left Alt", "Right Alt",
    "Up", "Down", "Left", "Right",
    "Insert", "Delete", "Home", "End", "Page Up", "Page Down",
    "-", "=", "[", "]", "\\", ";", "'", "`", ",", ".", "/",
    "Keypad 0", "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 4",
    "Keypad 5", "Keypad 6", "Keypad 7", "Keypad 8", "Keypad 9",
    "Keypad Enter", "Keypad +", "Keypad -", "Keypad *", "Keypad /", "Keypad .",
};

// Order must follow GamepadButton. The two trigger names also stand in kPadAxisNames; which one is
// meant depends on the lookup function called.
constexpr std::array<std::string_view, static_cast<size_t>(GamepadButton::Count)> kPadButtonNames = {
    "a", "b", "x", "y", "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "dpup", "dpdown", "dpleft", "dpright", "lefttrigger", "righttrigger",
};

constexpr std::array<std::string_view, static_cast<size_t>(GamepadAxis::Count)> kPadAxisNames = {
    "leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger",
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values, hence the unsigned char casts.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

template <typename E, size_t N>
E FromName(const std::array<std::string_view, N>& names, std::string_view name, E none, size_t first) {
    for (size_t i = first; i < N; ++i)
        if (EqualsIgnoreCase(names[i], name)) return static_cast<E>(i);
    return none;
}

}  // namespace

std::string_view KeyName(KeyCode key) {
    // A negative value becomes a huge size_t, so one comparison rejects both ends, and Count gives
    // an empty view.
    auto i = static_cast<size_t>(key);
    return i < kKeyNames.size() ? kKeyNames[i] : std::string_view{};
}

KeyCode KeyFromName(std::string_view name) {
    if (name.empty()) return KeyCode::None;
    // Starts at 1 to pass over the empty entry that stands for None.
    return FromName(kKeyNames, name, KeyCode::None, 1);
}

std::string_view GamepadButtonName(GamepadButton button) {
    auto i = static_cast<size_t>(button);
    return i < kPadButtonNames.size() ? kPadButtonNames[i] : std::string_view{};
}

std::string_view GamepadAxisName(GamepadAxis axis) {
    auto i = static_cast<size_t>(axis);
    return i < kPadAxisNames.size() ? kPadAxisNames[i] : std::string_view{};
}

GamepadButton GamepadButtonFromName(std::string_view name) {
    return FromName(kPadButtonNames, name, GamepadButton::Count, 0);
}

GamepadAxis GamepadAxisFromName(std::string_view name) {
    return FromName(kPadAxisNames, name, GamepadAxis::Count, 0);
}

}  // namespace hf
