#pragma once
// A scripted input source for tests and the bot. Whatever is set here takes effect at the next
// frame turn and stays until changed, so a caller scripts "the coming frames":
//
//   auto& script = Input::scripted();
//   script.Press("Fire");          // held from the next frame on
//   world.Step();                  // GetButtonDown("Fire") is true in this frame only
//   script.Release("Fire");
//   script.SetAxis("Joystick Move Y", 1.0f);
//
// Scripted buttons and axes add to the named inputs like any device (an axis takes the
// largest deflection of its sources); names need no binding. Scripted keys and mouse buttons
// act as the real ones and go through the bindings.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/input/Input.h"

namespace hf {

// One call made on the scripted source, as an observer sees it (input recording).
struct ScriptedCall {
    enum class Op : uint8_t {
        Press, Release, Tap, SetAxis, ClearAxis,
        PressKey, ReleaseKey, TapKey, PressMouseButton, ReleaseMouseButton,
        MoveMouse, SetMousePosition, Scroll, ReleaseAll,
    };
    Op op = Op::Press;
    std::string_view name;  // button or axis
    int code = 0;           // KeyCode or mouse button
    int frames = 0;         // taps
    float value = 0;        // axes
    Vector2 vector;         // mouse motion, position, wheel
};

class ScriptedInput {
public:
    // Sees every valid call before it takes effect, so a run's input can be written down and
    // played again by making the same calls at the same frames. Empty: none.
    void SetObserver(std::function<void(const ScriptedCall&)> observer) { _observer = std::move(observer); }

    // Named buttons.
    void Press(std::string_view button);
    void Release(std::string_view button);
    // Held for `frames` frames starting with the next one, then released.
    void Tap(std::string_view button, int frames = 1);
    // Named axes, raw values (no ramp).
    void SetAxis(std::string_view axis, float value);
    void ClearAxis(std::string_view axis);

    // Keys and mouse, as if the devices did it.
    void PressKey(KeyCode key);
    void ReleaseKey(KeyCode key);
    void TapKey(KeyCode key, int frames = 1);
    void PressMouseButton(int button);
    void ReleaseMouseButton(int button);
    // Pixels, y up; adds to the next frame's "Mouse X"/"Mouse Y" and moves the pointer.
    void MoveMouse(Vector2 delta);
    void SetMousePosition(Vector2 position);  // pixels, origin bottom-left; no delta
    void Scroll(Vector2 notches);

    // Releases everything scripted and clears every scripted axis.
    void ReleaseAll();

private:
    friend class InputSystem;
    struct Hold {
        int remaining = 0;  // frames still to hold; -1 until released
        bool held = false;  // value in the current frame
        bool prev = false;  // value in the previous frame
    };
    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    template <typename V>
    using NameMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

    static void Schedule(Hold& h, int frames) { h.remaining = frames; }

    NameMap<Hold> _buttons;
    NameMap<float> _axes;        // values for the coming frames
    NameMap<float> _liveAxes;    // values of the current frame
    std::unordered_map<int, Hold> _keys;   // by KeyCode
    std::unordered_map<int, Hold> _mouse;  // by button
    Vector2 _pendingDelta, _pendingScroll;
    bool _hasPendingPosition = false;
    Vector2 _pendingPosition;
    bool _active = false;  // anything ever scripted (skip the work otherwise)
    std::function<void(const ScriptedCall&)> _observer;
    void Note(ScriptedCall c) {
        if (_observer) _observer(c);
    }
};

}  // namespace hf
