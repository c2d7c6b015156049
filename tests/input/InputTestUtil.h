#pragma once
// Hand-built SDL events, so device paths are tested without any device or window.
#include <SDL.h>

#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace hf::test {

inline void Feed(const SDL_Event& e) { Input::HandleSdlEvent(e); }

inline SDL_Event Key(bool down, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    return e;
}

inline SDL_Event MouseButton(bool down, Uint8 button, int x = 0, int y = 0, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

inline SDL_Event MouseMotion(int x, int y, int xrel, int yrel, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    e.motion.which = which;
    return e;
}

inline SDL_Event Wheel(int y, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

inline SDL_Event PadAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, float value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value * 32767.0f);
    return e;
}

inline SDL_Event PadButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

inline SDL_Event PadRemoved(SDL_JoystickID pad) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = pad;
    return e;
}

// x, y in window-normalised units (0..1, origin top-left), as SDL reports fingers.
inline SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A finger at a pixel position with the origin bottom-left, on a screen of the given size.
inline SDL_Event FingerAt(Uint32 type, SDL_FingerID finger, Vector2 px, Vector2 screen) {
    return Finger(type, finger, px.x / screen.x, 1.0f - px.y / screen.y);
}

inline SDL_Event WindowEvent(SDL_WindowEventID id, int d1 = 0, int d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}

// Records, per frame, what Update sees of one button: "H" held, "D" pressed, "U" released.
class ButtonProbe : public Component {
public:
    std::string button = "Fire";
    std::vector<std::string> frames;
    std::vector<std::string> late;  // the same read in LateUpdate, to show the state held still
    static std::string Read(const std::string& name) {
        std::string s;
        s += Input::GetButton(name) ? 'H' : '-';
        s += Input::GetButtonDown(name) ? 'D' : '-';
        s += Input::GetButtonUp(name) ? 'U' : '-';
        return s;
    }
    void Update() override { frames.push_back(Read(button)); }
    void LateUpdate() override { late.push_back(Read(button)); }
};

}  // namespace hf::test
