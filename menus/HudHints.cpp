#include "menus/HudHints.h"

#include <algorithm>
#include <cctype>

#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/input/Bindings.h"
#include "engine/input/InputSystem.h"
#include "engine/kit/ScopeView.h"
#include "engine/ui/Graphic.h"

namespace hf {

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Pad buttons as the pads print them.
std::string PadLabel(GamepadButton b) {
    switch (b) {
        case GamepadButton::A: return "A";
        case GamepadButton::B: return "B";
        case GamepadButton::X: return "X";
        case GamepadButton::Y: return "Y";
        case GamepadButton::Back: return "BACK";
        case GamepadButton::Start: return "START";
        case GamepadButton::LeftStick: return "L3";
        case GamepadButton::RightStick: return "R3";
        case GamepadButton::LeftShoulder: return "LB";
        case GamepadButton::RightShoulder: return "RB";
        case GamepadButton::LeftTrigger: return "LT";
        case GamepadButton::RightTrigger: return "RT";
        case GamepadButton::DpadUp: return "D-PAD UP";
        case GamepadButton::DpadDown: return "D-PAD DOWN";
        case GamepadButton::DpadLeft: return "D-PAD LEFT";
        case GamepadButton::DpadRight: return "D-PAD RIGHT";
        default: return Upper(GamepadButtonName(b));
    }
}

std::string MouseLabel(int button) {
    switch (button) {
        case 0: return "LMB";
        case 1: return "RMB";
        case 2: return "MMB";
        default: return "MOUSE " + std::to_string(button + 1);
    }
}

}  // namespace

std::string KeyHint::HintFor(const Binding& b, Device device) {
    switch (device) {
        case Device::Keyboard:
            if (!b.keys.empty()) return Upper(KeyName(b.keys.front()));
            if (!b.mouseButtons.empty()) return MouseLabel(b.mouseButtons.front());
            return {};
        case Device::Pad:
            if (!b.gamepadButtons.empty()) return PadLabel(b.gamepadButtons.front());
            return {};
        case Device::Touch: return {};
    }
    return {};
}

KeyHint::Device KeyHint::CurrentDevice() {
    InputSystem& in = Input::system();
    if (in.touchSeen()) return Device::Touch;
    if (in.gamepadCount() > 0) return Device::Pad;
    return Device::Keyboard;
}

void KeyHint::Update() {
    if (!text) text = Ref<Text>(GetComponent<Text>());
    Text* t = text.get();
    if (!t) return;
    const Binding* b = Input::system().bindings().Find(binding);
    t->text = b ? HintFor(*b, CurrentDevice()) : std::string();
}

// ---- scope mask ---------------------------------------------------------------------------

void ScopeHudMask::LateUpdate() {
    if (!_scope) _scope = Ref<ScopeView>(FindObjectOfType<ScopeView>());
    ScopeView* s = _scope.get();
    const bool scoped = s && s->isActiveAndEnabled() && s->applied();
    if (!scoped) {
        Restore();
        return;
    }
    // Whatever comes up meanwhile (the objectives at a wave's start) stays under the mask too.
    for (Ref<GameObject>& r : hideWhileScoped) {
        GameObject* g = r.get();
        if (!g || !g->activeSelf()) continue;
        g->SetActive(false);
        _hidden.emplace_back(g);
    }
}

void ScopeHudMask::OnDisable() { Restore(); }

void ScopeHudMask::Restore() {
    for (Ref<GameObject>& r : _hidden)
        if (GameObject* g = r.get()) g->SetActive(true);
    _hidden.clear();
}

void RegisterHudHints() {
    Registry::Register<KeyHint>("KeyHint").Field("binding", &KeyHint::binding).Field("text", &KeyHint::text);
    Registry::Register<ScopeHudMask>("ScopeHudMask").Field("hideWhileScoped", &ScopeHudMask::hideWhileScoped);
}

}  // namespace hf
