#pragma once
// Input for game code: named buttons and axes (the names the bindings file defines, such as
// "Fire", "Jump", "Joystick Move X", "Mouse X"), plus raw keys, mouse, touches and gamepads.
//
// Sources: keyboard and mouse, SDL game controllers (hot-plugged), the on-screen touch controls
// (engine/input/TouchControls.h) and a scripted source (engine/input/ScriptedInput.h) that tests
// and the bot drive frame by frame.
//
// Frame semantics: the state seen by game code changes only between frames. A press is
// reported by GetButtonDown/GetKeyDown on exactly one frame, the frame in which it was seen;
// a press and release inside one frame still counts as held for that frame and is released
// on the next, so a quick tap is never lost. The window's event pump hands every SDL event to
// HandleSdlEvent; events take effect together when the frame turns over, once per frame right
// after the pump (before Start and every other reader), so every reader in a frame sees the
// same state.
//
// State lives in a per-world service (InputSystem); these static functions address the
// current world's service.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

union SDL_Event;

namespace hf {

// Keys by their position on a US keyboard (scancodes), so WASD stays WASD on any layout.
enum class KeyCode : uint16_t {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Space, Return, Escape, Tab, Backspace, CapsLock,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    Insert, Delete, Home, End, PageUp, PageDown,
    Minus, Equals, LeftBracket, RightBracket, Backslash, Semicolon, Quote, BackQuote, Comma, Period, Slash,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadEnter, KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadPeriod,
    Count
};

// The name a bindings file uses for a key ("W", "Left Shift", "Space"); empty for None.
std::string_view KeyName(KeyCode key);
// Case-insensitive inverse of KeyName; KeyCode::None when the name is unknown.
KeyCode KeyFromName(std::string_view name);

// Gamepad controls in SDL's game-controller layout. The triggers also count as buttons
// once pulled past half travel.
enum class GamepadButton : uint8_t {
    A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder,
    DpadUp, DpadDown, DpadLeft, DpadRight, LeftTrigger, RightTrigger,
    Count
};
enum class GamepadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

// Names as SDL's game-controller mappings spell them ("a", "rightshoulder", "leftx").
std::string_view GamepadButtonName(GamepadButton button);
std::string_view GamepadAxisName(GamepadAxis axis);
// Case-insensitive; Count when unknown.
GamepadButton GamepadButtonFromName(std::string_view name);
GamepadAxis GamepadAxisFromName(std::string_view name);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;        // small number, reused after the finger lifts
    Vector2 position;        // pixels, origin bottom-left
    Vector2 deltaPosition;   // pixels moved since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

class InputSystem;
class ScriptedInput;

class Input {
public:
    // Named inputs from the bindings. An unknown name reads as released / 0 and is logged once.
    static bool GetButton(std::string_view name);
    static bool GetButtonDown(std::string_view name);
    static bool GetButtonUp(std::string_view name);
    // Keys and buttons bound to an axis ramp by the axis's sensitivity and gravity; sticks,
    // mouse and touch sticks are passed through raw (after dead zone, invert and scale).
    static float GetAxis(std::string_view name);
    // Keys and buttons give -1, 0 or 1 at once; analog sources as in GetAxis.
    static float GetAxisRaw(std::string_view name);
    static bool HasBinding(std::string_view name);
    // Zeroes every axis ramp and forgets held state until the keys are pressed again (pause).
    static void ResetInputAxes();

    // Raw keyboard.
    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKey();
    static bool anyKeyDown();

    // Raw mouse: buttons 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
    // Touches the OS turns into mouse events move the pointer and press button 0 here, but do not
    // feed the named bindings (a finger on the move stick must not fire).
    static Vector2 mousePosition();     // pixels, origin bottom-left
    static Vector2 mouseScrollDelta();  // wheel notches this frame, y up
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);

    // A captured mouse, as desktop shooters hold it in play: the cursor is hidden, motion keeps
    // coming past the window's edges, and the UI does not see the pointer. It holds only while
    // the window has focus (losing focus frees it; asking again after the focus is back takes
    // it again). Without a window it is never in effect. Asking for the state already there
    // does nothing, so game code may ask every frame.
    static void SetMouseCaptured(bool captured);
    static bool mouseCaptured();  // in effect now

    // A press of the real mouse that the UI takes (the UI's test says an element is under it)
    // does not reach the named bindings: a click on a HUD button is not a shot. The UI module
    // installs the test; positions are window pixels, origin bottom-left.
    using PointerTakenTest = bool (*)(const Vector2& position);
    static void SetPointerTakenTest(PointerTakenTest test);

    // Touches of this frame, in the order the fingers went down.
    static int touchCount();
    static Touch GetTouch(int index);

    // Gamepads: values merged over every connected pad (largest deflection wins).
    static int gamepadCount();
    static bool GetGamepadButton(GamepadButton button);
    static float GetGamepadAxis(GamepadAxis axis);  // sticks -1..1 (y up), triggers 0..1

    // Feeding: the window's event pump hands every SDL event here.
    static void HandleSdlEvent(const SDL_Event& event);
    // Drawable size in pixels, for the bottom-left origin and the touch-control layout.
    // Window resize events set it to the window size; on a high-DPI window call this after
    // each resize with the drawable size, and mouse positions are scaled to match.
    static void SetScreenSize(int width, int height);
    static Vector2 screenSize();

    // Loads the shipped defaults (content/input/bindings.json) and then the player's file
    // (<data-dir>/input.json), which overrides them entry by entry. A missing player file is
    // created from the defaults so there is something to edit; invalid entries are logged by
    // name and their defaults used. Returns false when anything had to be replaced.
    static bool LoadBindings(const std::string& contentDefaults, const std::string& dataDirFile);

    // The scripted source of the current world.
    static ScriptedInput& scripted();

    // The current world's input service (created on first use); without a world, one shared
    // instance that only turns over when BeginFrame is called by hand.
    static InputSystem& system();
    // Turns the frame over. With a World this happens by itself; call it only without one.
    static void BeginFrame();
};

}  // namespace hf
