/*
 * Turns named inputs into short labels for the device in use, and hides HUD pieces during scoped
 * view. KeyHint and DeviceText both look the binding up again on each Update and share HintFor and
 * CurrentDevice, so a rebind or a newly connected pad shows on the next frame without any event.
 * ScopeHudMask is separate: it runs in LateUpdate, remembers what it hid and gives exactly that
 * back.
 */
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
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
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
        // Buttons are numbered from 0 but shown from 1, so button 3 reads MOUSE 4.
        default: return "MOUSE " + std::to_string(button + 1);
    }
}

}  // namespace

// Looks only at the first entry of a list, so alternatives further down never show. A key wins
// over a mouse button, and an empty result means the binding has nothing for this device.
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
    // Touch is tested before pads, so once the input system reports touch, a connected pad no
    // longer changes the hints.
    if (in.touchSeen()) return Device::Touch;
    if (in.gamepadCount() > 0) return Device::Pad;
    return Device::Keyboard;
}

void KeyHint::Update() {
    if (!text) text = Ref<Text>(GetComponent<Text>());
    Text* t = text.get();
    if (!t) return;
    const Binding* b = Input::system().bindings().Find(binding);
    // An unknown binding name clears the label rather than leaving an old hint on screen.
    t->text = b ? HintFor(*b, CurrentDevice()) : std::string();
}

// ---- texts by device ---------------------------------------------------------------------

std::string DeviceText::Compose(const std::string& variant, KeyHint::Device device) {
    std::string out;
    const BindingSet& bindings = Input::system().bindings();
    for (size_t i = 0; i < variant.size();) {
        // A brace without a closing partner is copied as plain text. In "Hold {Fire} now" the
        // brace is at 5 and its partner at 10, so the name is the four characters from 6 and
        // reading resumes at 11.
        const size_t close = variant[i] == '{' ? variant.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += variant[i++];
            continue;
        }
        const std::string name = variant.substr(i + 1, close - i - 1);
        const Binding* b = bindings.Find(name);
        std::string hint = b ? KeyHint::HintFor(*b, device) : std::string();
        // An input without a key on this device still reads as a sentence.
        out += hint.empty() ? Upper(name) : hint;
        i = close + 1;
    }
    return out;
}

void DeviceText::Update() {
    if (!text) text = Ref<Text>(GetComponent<Text>());
    Text* t = text.get();
    if (!t) return;
    const KeyHint::Device d = KeyHint::CurrentDevice();
    const std::string& variant = d == KeyHint::Device::Touch ? touch : d == KeyHint::Device::Pad ? pad : desktop;
    // An empty variant leaves the text as it was, so a card can do without wording for one device.
    if (!variant.empty()) t->text = Compose(variant, d);
}

// ---- scope mask ---------------------------------------------------------------------------

void ScopeHudMask::LateUpdate() {
    // Searches again on later frames for as long as no scope view is found.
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
        // Objects that are already off are skipped and not recorded, so Restore does not turn on
        // something that was hidden for another reason.
        if (!g || !g->activeSelf()) continue;
        g->SetActive(false);
        // A piece that was switched on again during the same scoped view is hidden again but
        // listed once.
        if (std::none_of(_hidden.begin(), _hidden.end(), [&](const Ref<GameObject>& h) { return h.get() == g; }))
            _hidden.emplace_back(g);
    }
}

// LateUpdate stops running once this component is disabled, so without this the hidden pieces
// would stay off.
void ScopeHudMask::OnDisable() { Restore(); }

// Clearing the list makes repeated calls harmless: LateUpdate comes here on every unscoped frame,
// and the next scoped view starts from an empty record.
void ScopeHudMask::Restore() {
    for (Ref<GameObject>& r : _hidden)
        if (GameObject* g = r.get()) g->SetActive(true);
    _hidden.clear();
}

void RegisterHudHints() {
    Registry::Register<KeyHint>("KeyHint").Field("binding", &KeyHint::binding).Field("text", &KeyHint::text);
    Registry::Register<DeviceText>("DeviceText")
        .Field("desktop", &DeviceText::desktop)
        .Field("touch", &DeviceText::touch)
        .Field("pad", &DeviceText::pad)
        .Field("text", &DeviceText::text);
    Registry::Register<ScopeHudMask>("ScopeHudMask").Field("hideWhileScoped", &ScopeHudMask::hideWhileScoped);
}

}  // namespace hf
