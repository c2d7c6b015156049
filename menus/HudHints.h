#pragma once
// HUD helpers that follow the player's devices and view: the key or pad button written on a
// HUD button (from the bindings, so a rebound key shows), and the HUD pieces the scope's
// black surround covers, hidden while the player looks through it.
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Text;
class ScopeView;
struct Binding;

class KeyHint : public Component {
public:
    std::string binding;  // the named input the button also answers to ("Call Repair Kit")
    Ref<Text> text;       // on the same object when absent

    // What to write for a binding on a device: the first key (or mouse button) on a
    // keyboard, the first pad button with a pad, nothing on a touch screen or when the
    // binding has none for that device.
    enum class Device { Keyboard, Pad, Touch };
    static std::string HintFor(const Binding& b, Device device);
    static Device CurrentDevice();

    void Update() override;
};

// A text written for the device in use (the tutorial's cards): one variant each for mouse and
// keys, touch and a pad, in which {Name} stands for the key or pad button of that named input.
class DeviceText : public Component {
public:
    std::string desktop, touch, pad;
    Ref<Text> text;  // on the same object when absent

    static std::string Compose(const std::string& variant, KeyHint::Device device);
    void Update() override;
};

class ScopeHudMask : public Component {
public:
    std::vector<Ref<GameObject>> hideWhileScoped;

    void LateUpdate() override;
    void OnDisable() override;

private:
    void Restore();
    Ref<ScopeView> _scope;
    std::vector<Ref<GameObject>> _hidden;
};

void RegisterHudHints();

}  // namespace hf
