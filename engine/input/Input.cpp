/*
 * Forwards static input calls to the InputSystem that belongs to the current world, so game code
 * needs no instance. Apart from SetPointerTakenTest, each call goes through system(), which looks
 * the service up again, so a change of current world takes effect at the next call. No input state
 * is held here except the shared instance used when there is no world.
 */
#include "engine/input/Input.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/InputSystem.h"

namespace hf {

InputSystem& Input::system() {
    World* w = World::current();
    if (!w) {
        // Tools and tests without a world: turned over by hand with BeginFrame.
        static InputSystem standalone;
        // It is never attached to a world, so queries on it cannot turn the frame by themselves.
        return standalone;
    }
    // Looking before creating keeps Attach to the one call that makes the service.
    if (InputSystem* s = w->FindService<InputSystem>()) return *s;
    InputSystem& s = w->Service<InputSystem>();
    s.Attach(*w);
    return s;
}

// Uses unscaled time, so axis ramps do not follow the game's time scale.
void Input::BeginFrame() { system().BeginFrame(Time::unscaledDeltaTime()); }

bool Input::GetButton(std::string_view name) { return system().GetButton(name); }
bool Input::GetButtonDown(std::string_view name) { return system().GetButtonDown(name); }
bool Input::GetButtonUp(std::string_view name) { return system().GetButtonUp(name); }
float Input::GetAxis(std::string_view name) { return system().GetAxis(name); }
float Input::GetAxisRaw(std::string_view name) { return system().GetAxisRaw(name); }
bool Input::HasBinding(std::string_view name) { return system().HasBinding(name); }

bool Input::GetKey(KeyCode key) { return system().GetKey(key); }
bool Input::GetKeyDown(KeyCode key) { return system().GetKeyDown(key); }
bool Input::GetKeyUp(KeyCode key) { return system().GetKeyUp(key); }
bool Input::anyKey() { return system().anyKey(); }
bool Input::anyKeyDown() { return system().anyKeyDown(); }

Vector2 Input::mousePosition() { return system().mousePosition(); }
Vector2 Input::mouseScrollDelta() { return system().mouseScrollDelta(); }
bool Input::GetMouseButton(int button) { return system().GetMouseButton(button); }
bool Input::GetMouseButtonDown(int button) { return system().GetMouseButtonDown(button); }
bool Input::GetMouseButtonUp(int button) { return system().GetMouseButtonUp(button); }

void Input::SetMouseCaptured(bool captured) { system().SetMouseCaptured(captured); }
bool Input::mouseCaptured() { return system().mouseCaptured(); }
// Calls a static function rather than system(), so the test can be installed before any world
// exists and no service is created for it.
void Input::SetPointerTakenTest(PointerTakenTest test) { InputSystem::SetPointerTakenTest(test); }

int Input::touchCount() { return system().touchCount(); }
Touch Input::GetTouch(int index) { return system().GetTouch(index); }

int Input::gamepadCount() { return system().gamepadCount(); }
bool Input::GetGamepadButton(GamepadButton button) { return system().GetGamepadButton(button); }
float Input::GetGamepadAxis(GamepadAxis axis) { return system().GetGamepadAxis(axis); }

void Input::HandleSdlEvent(const SDL_Event& event) { system().HandleSdlEvent(event); }
void Input::SetScreenSize(int width, int height) { system().SetScreenSize(width, height); }
Vector2 Input::screenSize() { return system().screenSize(); }

bool Input::LoadBindings(const std::string& contentDefaults, const std::string& dataDirFile) {
    return system().LoadBindings(contentDefaults, dataDirFile);
}

ScriptedInput& Input::scripted() { return system().scripted(); }

}  // namespace hf
