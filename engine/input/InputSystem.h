#pragma once
// The per-world input service behind the static Input functions: device state, the bindings,
// the registered on-screen controls and the frame turn. Game code uses Input.h; this header is
// for the UI (pointer routing, drawing the touch controls), tools and tests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/input/Bindings.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

namespace hf {

class World;
class TouchControl;

// One key or button over frames. `held` is what game code sees this frame: a press and a
// release inside one frame keep it held until the next turn, so a tap is never lost.
struct DigitalState {
    bool down = false;  // the device's state now
    bool held = false;  // seen held in this frame
    bool prev = false;  // held in the previous frame

    void Press() {
        down = true;
        held = true;
    }
    void Release() {
        if (!down) return;
        down = false;
        if (prev) held = false;  // else: pressed this frame, released at the next turn
    }
    void Set(bool d) { d ? (down ? void() : Press()) : Release(); }
    void Turn() {
        prev = held;
        held = down;
    }
    bool pressed() const { return held && !prev; }
    bool released() const { return !held && prev; }
};

// A device event in the engine's terms (the SDL translation produces these).
struct RawInputEvent {
    enum class Type : uint8_t {
        KeyDown, KeyUp,
        MouseDown, MouseUp, MouseMove, MouseWheel,
        PadAdded, PadRemoved, PadButtonDown, PadButtonUp, PadAxis,
        TouchDown, TouchMove, TouchUp,
        FocusLost,
    };
    Type type = Type::KeyDown;
    int code = 0;            // KeyCode, mouse button, GamepadButton or GamepadAxis
    int64_t device = 0;      // pad instance id, touch device id
    int64_t finger = 0;      // touch finger id of the device
    bool fromTouch = false;  // a mouse event the OS made from a touch
    Vector2 position;        // pixels, origin bottom-left
    Vector2 delta;           // mouse motion (pixels, y up) or wheel notches
    float value = 0;         // pad axis, -1..1 (y up) or 0..1 for triggers
    void* handle = nullptr;  // opened pad (SDL_GameController*), owned by the service after PadAdded
    std::string name;        // pad name for the log
};

class InputSystem {
public:
    InputSystem();
    ~InputSystem();
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    // Listens to the world's event pump (engine/window/EventPump.h): SDL events and the
    // drawable size come from there. The frame turns in the Input phase, right after the pump,
    // once per frame, before any reader. (A service first used in the middle of a frame turns
    // at that use.)
    void Attach(World& world);
    // Turns the frame over: edges of the last frame end, events since the last turn apply.
    // Only for a service without a world; an attached one turns itself.
    void BeginFrame(float unscaledDeltaTime);

    // Named inputs.
    bool GetButton(std::string_view name);
    bool GetButtonDown(std::string_view name);
    bool GetButtonUp(std::string_view name);
    float GetAxis(std::string_view name);
    float GetAxisRaw(std::string_view name);
    bool HasBinding(std::string_view name) const { return _bindings.IndexOf(name) >= 0; }

    // Devices.
    bool GetKey(KeyCode key);
    bool GetKeyDown(KeyCode key);
    bool GetKeyUp(KeyCode key);
    bool anyKey();
    bool anyKeyDown();
    Vector2 mousePosition();
    Vector2 mouseScrollDelta();
    bool GetMouseButton(int button);
    bool GetMouseButtonDown(int button);
    bool GetMouseButtonUp(int button);
    int touchCount();
    Touch GetTouch(int index);
    int gamepadCount();
    bool GetGamepadButton(GamepadButton button);
    bool GetGamepadButtonDown(GamepadButton button);
    float GetGamepadAxis(GamepadAxis axis);
    // True once any finger has touched the screen (desktop builds hide the touch controls until then).
    bool touchSeen() const { return _touchSeen; }

    // Mouse capture (Input::SetMouseCaptured); the SDL side is in SdlInput.cpp.
    void SetMouseCaptured(bool captured);
    bool mouseCaptured() const { return _captured; }
    bool mouseCaptureWanted() const { return _captureWanted; }
    static void SetPointerTakenTest(Input::PointerTakenTest test);

    // Feeding.
    void HandleSdlEvent(const SDL_Event& event);
    void Submit(RawInputEvent event);
    void SetScreenSize(int width, int height);
    void SetWindowSize(int width, int height);
    Vector2 screenSize() const { return _screen; }
    ScriptedInput& scripted() { return _scripted; }

    // Bindings.
    bool LoadBindings(const std::string& contentDefaults, const std::string& dataDirFile);
    const BindingSet& bindings() const { return _bindings; }
    void SetBindings(BindingSet bindings);
    void SetBinding(Binding binding);

    // On-screen controls register while enabled.
    void RegisterControl(TouchControl* control);
    void UnregisterControl(TouchControl* control);
    // The registered controls that are still alive, in registration order.
    std::vector<TouchControl*> controls() const;
    // Value of a registered stick's axis ("Move X"); 0 when none is enabled.
    float TouchAxis(std::string_view stickAxis);
    bool TouchButtonHeld(std::string_view button);

private:
    // Scripted and bound axes alike; raw skips the keyboard smoothing.
    float AxisValue(std::string_view name, bool raw);
    struct Runtime {
        bool held = false, prevHeld = false;
        float smoothed = 0, prevSmoothed = 0;
        float value = 0, raw = 0;
    };
    struct Pad {
        int64_t id = 0;
        void* handle = nullptr;
        std::string name;
        std::array<bool, static_cast<size_t>(GamepadButton::Count)> buttons{};
        std::array<float, static_cast<size_t>(GamepadAxis::Count)> axes{};
    };
    struct TouchRecord {
        int64_t device = 0, sdlFinger = 0;
        int id = 0;
        Vector2 position, frameStart, start;
        TouchPhase phase = TouchPhase::Began;
        bool pendingEnd = false;
    };

    void EnsureTurned();
    void Turn(float unscaledDeltaTime, int frame);
    void Apply(const RawInputEvent& e);
    void Evaluate();
    void EvaluateIfDirty() {
        if (_dirty) Evaluate();
    }
    void UpdateTouchControls();
    void TurnScripted();
    void ReleaseEverything();
    Pad& PadFor(int64_t id);
    void RemovePad(int64_t id);
    void MergePadButtons();
    const Runtime* Named(std::string_view name, bool* scriptedOnly, const ScriptedInput::Hold** hold);
    void WarnUnknown(std::string_view name);
    void ResetRuntime();

    World* _world = nullptr;
    std::vector<Connection> _pumpConnections;
    int _turnFrame = -1;  // Time::frameCount() of the last turn
    bool _evaluatedSinceTurn = false;
    bool _dirty = true;
    float _dt = 0;

    BindingSet _bindings;
    std::vector<Runtime> _runtime;
    std::unordered_set<std::string> _warned;

    std::array<DigitalState, static_cast<size_t>(KeyCode::Count)> _keys{};
    std::array<DigitalState, 5> _mouseRaw{};   // every mouse event, touch-made ones included
    std::array<DigitalState, 5> _mouseBind{};  // the real mouse only: what bindings read
    std::array<bool, 5> _mouseTaken{};         // this press went to the UI, not to the bindings
    bool _captureWanted = false, _captured = false, _focused = true;
    Vector2 _mousePosition;
    Vector2 _mouseDelta;  // real mouse, this frame
    Vector2 _scroll;

    std::vector<Pad> _pads;
    std::array<DigitalState, static_cast<size_t>(GamepadButton::Count)> _padButtons{};

    std::vector<TouchRecord> _touches;
    bool _touchSeen = false;
    std::vector<Ref<TouchControl>> _controls;

    Vector2 _screen{1280, 720};
    Vector2 _window;  // window coordinates, when they differ from pixels (high-DPI); 0 = same

    bool _padSubsystemTried = false;
    bool _ownsPadSubsystem = false;

    ScriptedInput _scripted;
    std::vector<RawInputEvent> _queue;
};

// Closes an SDL game controller opened for a pad (SdlInput.cpp).
void CloseGamepadHandle(void* handle);
// Undoes the pad subsystem start of HandleSdlEvent.
void ReleaseGamepadSubsystem();

}  // namespace hf
