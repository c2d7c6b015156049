// SDL events into the engine's input events. The only file of the module that sees SDL.
#include <SDL.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"

namespace hf {

namespace {

// Maps physical key positions, not the letters printed on them, so the bindings keep their places
// on any keyboard layout. The runs are translated by offset: SDL_SCANCODE_C lies 2 past
// SDL_SCANCODE_A and becomes KeyCode::A + 2. This holds only while KeyCode keeps A to Z, Alpha1 to
// Alpha9, F1 to F12 and Keypad1 to Keypad9 as unbroken ascending runs. Inserting a value inside
// one of them would shift the keys after it without any compile error.
KeyCode FromScancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (s - SDL_SCANCODE_A));
    // SDL orders the digit row 1 to 9 and then 0, so 0 cannot join this run and has its own case
    // in the switch; the keypad digits follow the same pattern.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (s - SDL_SCANCODE_KP_1));
    switch (s) {
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_KP_0: return KeyCode::Keypad0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
        case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
        case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
        case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
        case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
        case SDL_SCANCODE_GRAVE: return KeyCode::BackQuote;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
        case SDL_SCANCODE_KP_PLUS: return KeyCode::KeypadPlus;
        case SDL_SCANCODE_KP_MINUS: return KeyCode::KeypadMinus;
        case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::KeypadMultiply;
        case SDL_SCANCODE_KP_DIVIDE: return KeyCode::KeypadDivide;
        case SDL_SCANCODE_KP_PERIOD: return KeyCode::KeypadPeriod;
        // Keys without an entry, F13 and above among them, give None, which HandleSdlEvent takes
        // as a reason to drop the event.
        default: return KeyCode::None;
    }
}

// SDL numbers mouse buttons 1 left, 2 middle, 3 right; game code 0 left, 1 right, 2 middle.
int FromSdlMouseButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        // The side buttons, 4 and 5 in SDL, become 3 and 4 so that the codes run from 0 without a
        // gap. Further buttons give -1 and their events are dropped.
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

// Each button is named instead of cast, so the order of GamepadButton is free to differ from
// SDL's. A button with no counterpart here gives -1, and HandleSdlEvent then submits nothing for
// it.
int FromSdlPadButton(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return static_cast<int>(GamepadButton::A);
        case SDL_CONTROLLER_BUTTON_B: return static_cast<int>(GamepadButton::B);
        case SDL_CONTROLLER_BUTTON_X: return static_cast<int>(GamepadButton::X);
        case SDL_CONTROLLER_BUTTON_Y: return static_cast<int>(GamepadButton::Y);
        case SDL_CONTROLLER_BUTTON_BACK: return static_cast<int>(GamepadButton::Back);
        case SDL_CONTROLLER_BUTTON_GUIDE: return static_cast<int>(GamepadButton::Guide);
        case SDL_CONTROLLER_BUTTON_START: return static_cast<int>(GamepadButton::Start);
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return static_cast<int>(GamepadButton::LeftStick);
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return static_cast<int>(GamepadButton::RightStick);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return static_cast<int>(GamepadButton::LeftShoulder);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return static_cast<int>(GamepadButton::RightShoulder);
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return static_cast<int>(GamepadButton::DpadUp);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return static_cast<int>(GamepadButton::DpadDown);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return static_cast<int>(GamepadButton::DpadLeft);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return static_cast<int>(GamepadButton::DpadRight);
        default: return -1;
    }
}

// Has the same contract as FromSdlPadButton: -1 marks an axis the engine does not know. The sign
// and range of the value are dealt with in HandleSdlEvent, not here.
int FromSdlPadAxis(Uint8 a) {
    switch (a) {
        case SDL_CONTROLLER_AXIS_LEFTX: return static_cast<int>(GamepadAxis::LeftX);
        case SDL_CONTROLLER_AXIS_LEFTY: return static_cast<int>(GamepadAxis::LeftY);
        case SDL_CONTROLLER_AXIS_RIGHTX: return static_cast<int>(GamepadAxis::RightX);
        case SDL_CONTROLLER_AXIS_RIGHTY: return static_cast<int>(GamepadAxis::RightY);
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return static_cast<int>(GamepadAxis::LeftTrigger);
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return static_cast<int>(GamepadAxis::RightTrigger);
        default: return -1;
    }
}

}  // namespace

// Closes a controller that HandleSdlEvent opened for a PadAdded event; the void pointer lets
// callers hold it without SDL's types. Quitting the controller subsystem closes the controllers
// still open, so after that the handle is stale and must not reach SDL again, hence the
// SDL_WasInit test. Close the handles before calling ReleaseGamepadSubsystem.
void CloseGamepadHandle(void* handle) {
    if (handle && SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        SDL_GameControllerClose(static_cast<SDL_GameController*>(handle));
}

// SDL counts the starts of a subsystem, and this gives back one of them. It should therefore be
// paired with a start made by this code, which HandleSdlEvent records in _ownsPadSubsystem; an
// extra call would take the subsystem from whoever else started it.
void ReleaseGamepadSubsystem() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

// Keeps the wish (_captureWanted) apart from the state really in force (_captured). The wish is
// stored even when it cannot be met now, and the focus events call this again with it, so a
// capture asked for while the window is unfocused takes effect once focus arrives.
void InputSystem::SetMouseCaptured(bool want) {
    _captureWanted = want;
    // SDL's relative mode is the capture: hidden cursor, motion past the edges, the pointer
    // kept inside the focused window. Nothing to capture without a window.
    const bool can = SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentWindow() != nullptr;
    const bool on = want && can && _focused;
    // Calls that change nothing end here, so SDL is only asked on a real transition and a repeated
    // request costs little.
    if (on == _captured) return;
    // Without a window `on` is false, so this point is reached only if the mouse was captured
    // before the window went away. There is no mode left to switch off, only the flag to clear.
    if (!can) {
        _captured = false;
        return;
    }
    // A failure leaves _captured false, so a later call that still wants the capture tries again.
    // Only a failed attempt to capture is logged; a failed release passes silently.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) {
        if (on) Log::Warning(std::string("Input: the mouse cannot be captured (") + SDL_GetError() + ")");
        _captured = false;
        return;
    }
    _captured = on;
}

// Translates one SDL event into at most one RawInputEvent. A case that breaks out of the switch
// has its event submitted at the end; one that returns has either nothing to report or has already
// updated the service's own state, as a resize does. Call it for every polled event, since window
// size, focus and pad start-up are tracked here too.
void InputSystem::HandleSdlEvent(const SDL_Event& ev) {
    using T = RawInputEvent::Type;
    // With a real window up, start the pad subsystem so that pads (and hot-plugs) report in;
    // SDL then sends an "added" event for each pad already connected.
    if (!_padSubsystemTried && SDL_WasInit(SDL_INIT_VIDEO)) {
        // Set before the attempt, so that a failure is logged once and not again with every event
        // that follows.
        _padSubsystemTried = true;
        if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
            // Ownership is noted only when this call did the starting. If the host program had the
            // subsystem running already, it stays the host's to shut down.
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) _ownsPadSubsystem = true;
            else Log::Warning(std::string("Input: no gamepad support (") + SDL_GetError() + ")");
        }
    }
    // Window coordinates to pixels with the origin at the bottom-left. On a high-DPI display
    // the two differ; ask the window itself when there is one.
    auto toPixels = [&](Uint32 windowId, float x, float y) {
        // _window is the fallback when the event's window cannot be looked up, for instance when
        // events are fed in without SDL video.
        Vector2 win = _window;
        if (SDL_WasInit(SDL_INIT_VIDEO))
            if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
                int ww = 0, wh = 0;
                SDL_GetWindowSize(w, &ww, &wh);
                if (ww > 0 && wh > 0) win = {static_cast<float>(ww), static_cast<float>(wh)};
            }
        // With a window of 800x600 and a screen of 1600x1200 both factors are 2, so the point
        // (100, 50) becomes (200, 1200 - 100) = (200, 1100). A zero window size gives a factor of
        // 1 instead of a division by zero.
        float sx = win.x > 0 ? _screen.x / win.x : 1.0f;
        float sy = win.y > 0 ? _screen.y / win.y : 1.0f;
        return Vector2{x * sx, _screen.y - y * sy};
    };
    RawInputEvent e;
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The system repeats key-down events while a key is held. Dropping the repeats leaves
            // one KeyDown per physical press.
            if (ev.key.repeat) return;
            KeyCode k = FromScancode(ev.key.keysym.scancode);
            if (k == KeyCode::None) return;
            e.type = ev.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp;
            e.code = static_cast<int>(k);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.type = ev.type == SDL_MOUSEBUTTONDOWN ? T::MouseDown : T::MouseUp;
            e.code = FromSdlMouseButton(ev.button.button);
            if (e.code < 0) return;
            // SDL can synthesise mouse events from touches and marks them with this id. The flag
            // lets the receiver tell them from a real mouse, as the same finger also arrives
            // through the finger events below.
            e.fromTouch = ev.button.which == SDL_TOUCH_MOUSEID;
            e.position = toPixels(ev.button.windowID, static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            break;
        case SDL_MOUSEMOTION:
            e.type = T::MouseMove;
            e.fromTouch = ev.motion.which == SDL_TOUCH_MOUSEID;
            e.position = toPixels(ev.motion.windowID, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            // Only the direction of y is changed: a motion of 5 downward in SDL becomes -5. Unlike
            // the position, the delta is not scaled to pixels. It comes from xrel and yrel because
            // in relative mode the pointer's position says nothing about motion past the edges.
            e.delta = {static_cast<float>(ev.motion.xrel), -static_cast<float>(ev.motion.yrel)};
            break;
        case SDL_MOUSEWHEEL: {
            e.type = T::MouseWheel;
            e.fromTouch = ev.wheel.which == SDL_TOUCH_MOUSEID;
            // The precise fields carry fractions of a notch from smooth wheels and touchpads.
            // Where one is zero the whole-notch field is used, and each axis chooses for itself.
            float dx = ev.wheel.preciseX != 0.0f ? ev.wheel.preciseX : static_cast<float>(ev.wheel.x);
            float dy = ev.wheel.preciseY != 0.0f ? ev.wheel.preciseY : static_cast<float>(ev.wheel.y);
            // With natural scrolling SDL reports the values reversed and says so here; negating
            // them gives the same sign for the same wheel movement on every system.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            e.delta = {dx, dy};
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // `which` is a device index here; the pad is known by its instance id from now on.
            if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) || !SDL_IsGameController(ev.cdevice.which)) return;
            // The open controller travels in e.handle, and whoever takes the event must pass it to
            // CloseGamepadHandle in the end. A pad must be open for SDL to send its button and
            // axis events.
            SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which);
            if (!c) return;
            e.type = T::PadAdded;
            e.device = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
            e.handle = c;
            // SDL may know no name for the pad and return null, which must not be assigned to a
            // string.
            if (const char* n = SDL_GameControllerName(c)) e.name = n;
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            e.type = T::PadRemoved;
            // On removal `which` is already the instance id, the same number that PadAdded stored
            // in e.device, so it needs no lookup.
            e.device = ev.cdevice.which;
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            e.type = ev.type == SDL_CONTROLLERBUTTONDOWN ? T::PadButtonDown : T::PadButtonUp;
            e.device = ev.cbutton.which;
            e.code = FromSdlPadButton(ev.cbutton.button);
            if (e.code < 0) return;
            break;
        case SDL_CONTROLLERAXISMOTION: {
            e.type = T::PadAxis;
            e.device = ev.caxis.which;
            e.code = FromSdlPadAxis(ev.caxis.axis);
            if (e.code < 0) return;
            // The raw range is lopsided, -32768 to 32767. Dividing by 32767 makes a full positive
            // push exactly 1, and the clamp brings -32768, about -1.00003, back to -1. Triggers
            // start at 0 in SDL and so give 0 to 1.
            float v = Mathf::Clamp(static_cast<float>(ev.caxis.value) / 32767.0f, -1.0f, 1.0f);
            // SDL's stick y grows downward; game code wants up positive.
            if (e.code == static_cast<int>(GamepadAxis::LeftY) || e.code == static_cast<int>(GamepadAxis::RightY)) v = -v;
            e.value = v;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            e.type = ev.type == SDL_FINGERDOWN ? T::TouchDown : (ev.type == SDL_FINGERUP ? T::TouchUp : T::TouchMove);
            // Both ids are passed on, the touch device and the finger on it, so that the receiver
            // can follow one finger from down to up.
            e.device = ev.tfinger.touchId;
            e.finger = ev.tfinger.fingerId;
            // Normalised to the window, origin top-left.
            e.position = {ev.tfinger.x * _screen.x, (1.0f - ev.tfinger.y) * _screen.y};
            break;
        case SDL_WINDOWEVENT:
            // One resize by the user can send both events, so SetWindowSize may run twice with the
            // same numbers. The size is stored in the service and no input event is submitted.
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || ev.window.event == SDL_WINDOWEVENT_RESIZED) {
                SetWindowSize(ev.window.data1, ev.window.data2);
                return;
            }
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                _focused = true;
                // Passes the stored wish, so a capture dropped on focus loss comes back without
                // the game asking again.
                SetMouseCaptured(_captureWanted);
                return;
            }
            if (ev.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return;
            // Another window has the desktop now: give the pointer back at once.
            _focused = false;
            // _focused is already false, so this releases the mouse whatever is wanted. Passing
            // _captureWanted rather than false matters: false would overwrite the wish and the
            // capture would not return with the focus.
            SetMouseCaptured(_captureWanted);
            e.type = T::FocusLost;
            break;
        // A mobile app going to the background is reported as the same FocusLost event, while
        // _focused and the mouse capture stay as they are.
        case SDL_APP_WILLENTERBACKGROUND:
            e.type = T::FocusLost;
            break;
        default:
            return;
    }
    Submit(std::move(e));
}

}  // namespace hf
