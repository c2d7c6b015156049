/*
 * Turns scripted calls into pending state that a later frame turn consumes; nothing here changes
 * what the current frame reads. Key and mouse button calls are checked first, so a bad one is
 * logged and neither reaches the observer nor changes state. Buttons, keys and mouse buttons share
 * one countdown per entry, where a later call overwrites an earlier one, while mouse motion and
 * wheel notches add up.
 */
#include "engine/input/ScriptedInput.h"

#include "engine/core/Log.h"

namespace hf {

namespace {
bool ValidMouse(int button) {
    if (button >= 0 && button < 5) return true;
    Log::Error("ScriptedInput: mouse button " + std::to_string(button) + " does not exist (0 to 4)");
    return false;
}
// Both ends are excluded: None is no key, and Count is the size of the key array in InputSystem.
bool ValidKey(KeyCode key) {
    if (key > KeyCode::None && key < KeyCode::Count) return true;
    Log::Error("ScriptedInput: not a key: " + std::to_string(static_cast<int>(key)));
    return false;
}
}  // namespace

void ScriptedInput::Press(std::string_view button) {
    // The call carries a view of the caller's string, so an observer that keeps the name must copy
    // it.
    Note({.op = ScriptedCall::Op::Press, .name = button});
    _active = true;
    Schedule(_buttons[std::string(button)], -1);
}

void ScriptedInput::Release(std::string_view button) {
    Note({.op = ScriptedCall::Op::Release, .name = button});
    _active = true;
    Schedule(_buttons[std::string(button)], 0);
}

void ScriptedInput::Tap(std::string_view button, int frames) {
    Note({.op = ScriptedCall::Op::Tap, .name = button, .frames = frames});
    _active = true;
    // At least one frame, because 0 would mean release and -1 would hold until released:
    // Tap("Fire", 0) schedules 1.
    Schedule(_buttons[std::string(button)], frames > 0 ? frames : 1);
}

void ScriptedInput::SetAxis(std::string_view axis, float value) {
    Note({.op = ScriptedCall::Op::SetAxis, .name = axis, .value = value});
    _active = true;
    _axes[std::string(axis)] = value;
}

void ScriptedInput::ClearAxis(std::string_view axis) {
    Note({.op = ScriptedCall::Op::ClearAxis, .name = axis});
    if (auto it = _axes.find(axis); it != _axes.end()) _axes.erase(it);
}

void ScriptedInput::PressKey(KeyCode key) {
    if (!ValidKey(key)) return;
    Note({.op = ScriptedCall::Op::PressKey, .code = static_cast<int>(key)});
    _active = true;
    Schedule(_keys[static_cast<int>(key)], -1);
}

void ScriptedInput::ReleaseKey(KeyCode key) {
    if (!ValidKey(key)) return;
    Note({.op = ScriptedCall::Op::ReleaseKey, .code = static_cast<int>(key)});
    _active = true;
    Schedule(_keys[static_cast<int>(key)], 0);
}

void ScriptedInput::TapKey(KeyCode key, int frames) {
    if (!ValidKey(key)) return;
    Note({.op = ScriptedCall::Op::TapKey, .code = static_cast<int>(key), .frames = frames});
    _active = true;
    Schedule(_keys[static_cast<int>(key)], frames > 0 ? frames : 1);
}

void ScriptedInput::PressMouseButton(int button) {
    if (!ValidMouse(button)) return;
    Note({.op = ScriptedCall::Op::PressMouseButton, .code = button});
    _active = true;
    Schedule(_mouse[button], -1);
}

void ScriptedInput::ReleaseMouseButton(int button) {
    if (!ValidMouse(button)) return;
    Note({.op = ScriptedCall::Op::ReleaseMouseButton, .code = button});
    _active = true;
    Schedule(_mouse[button], 0);
}

void ScriptedInput::MoveMouse(Vector2 delta) {
    Note({.op = ScriptedCall::Op::MoveMouse, .vector = delta});
    _active = true;
    _pendingDelta += delta;
}

void ScriptedInput::SetMousePosition(Vector2 position) {
    Note({.op = ScriptedCall::Op::SetMousePosition, .vector = position});
    _active = true;
    _hasPendingPosition = true;
    _pendingPosition = position;
    // Motion queued earlier is dropped, but a MoveMouse after this call still adds its delta to
    // the new position's frame.
    _pendingDelta = {};
}

void ScriptedInput::Scroll(Vector2 notches) {
    Note({.op = ScriptedCall::Op::Scroll, .vector = notches});
    _active = true;
    _pendingScroll += notches;
}

void ScriptedInput::ReleaseAll() {
    Note({.op = ScriptedCall::Op::ReleaseAll});
    // Entries stay in the maps and only their countdown ends, leaving held and prev as they were.
    // Pending mouse motion, position and wheel are not cancelled.
    for (auto& [name, h] : _buttons) h.remaining = 0;
    for (auto& [key, h] : _keys) h.remaining = 0;
    for (auto& [button, h] : _mouse) h.remaining = 0;
    _axes.clear();
}

}  // namespace hf
