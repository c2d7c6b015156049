#pragma once
// On-screen touch controls: virtual sticks and buttons laid out in reference-resolution units
// and anchored to the screen, so one layout fits phones of any aspect. Each finger belongs to
// the control it went down on until it lifts, so several controls work at once. Controls feed
// the named inputs through the bindings ("touchAxis": "Move X", "touchButtons": ["Jump"]).
//
// They register with the input service while enabled (activating the controls' root object
// shows them). The UI draws them in its touch-controls overlay, over the screen canvases.
#include <string>

#include "engine/core/Object.h"
#include "engine/input/Input.h"

namespace hf {

namespace touch {
// Pixels per reference unit: the width and height ratios blended in log space by `match`
// (0 follows the width, 1 the height), as screen-space canvases scale.
float LayoutScale(Vector2 screen, Vector2 reference, float matchWidthOrHeight);
// Deflection of a stick for a finger at `finger`: the offset from `center` over the radius,
// magnitude at most 1; below deadZone it reads 0, above it passes unchanged.
Vector2 StickValue(Vector2 center, float radiusPixels, float deadZone, Vector2 finger);
}  // namespace touch

class InputSystem;

class TouchControl : public Component {
public:
    std::string control;                    // the name bindings use ("Move", "Jump")
    Vector2 anchor{0, 0};                   // point of the screen, 0..1, origin bottom-left
    Vector2 position{0, 0};                 // centre, in reference units from the anchor
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    Color color{1, 1, 1, 0.3f};
    Color activeColor{1, 1, 1, 0.55f};
    bool showWithoutTouchscreen = false;    // desktop: draw even before any finger was seen

    float Scale(Vector2 screen) const;
    Vector2 ScreenCenter(Vector2 screen) const;  // pixels, origin bottom-left
    bool active() const { return _finger >= 0; }
    int fingerId() const { return _finger; }

    // Whether a finger going down at `point` (pixels, bottom-left) starts using this control.
    virtual bool Accepts(Vector2 point, Vector2 screen) const = 0;
    // `start` is where the finger went down this frame; t.position where it is now.
    virtual void Begin(const Touch& t, Vector2 start, Vector2 screen) = 0;
    virtual void Track(const Touch& t, Vector2 screen) = 0;
    virtual void End() = 0;
    // Buttons are tried before sticks, so a button inside a stick's area stays pressable.
    virtual int priority() const = 0;

    void OnEnable() override;
    void OnDisable() override;

    // Whether the controls are drawn now: on touch devices always, on desktops once a finger was
    // seen (or with showWithoutTouchscreen).
    bool ShouldDraw() const;

protected:
    int _finger = -1;
    InputSystem* _registeredWith = nullptr;  // the world's service, which outlives its objects
};

class TouchStick : public TouchControl {
public:
    float radius = 110;        // reference units
    float deadZone = 0;
    float hitScale = 1.5f;     // a fixed stick takes fingers this many radii from its centre
    bool floating = false;     // centre on the point the finger went down, anywhere in `area`
    Rect area{0, 0, 0.5f, 1};  // where a floating stick takes fingers, 0..1 of the screen

    TouchStick() { control = "Move"; }
    Vector2 value() const { return _value; }
    // Where the stick is centred now (a floating stick follows its finger's first point).
    Vector2 CurrentCenter(Vector2 screen) const { return active() && floating ? _origin : ScreenCenter(screen); }

    bool Accepts(Vector2 point, Vector2 screen) const override;
    void Begin(const Touch& t, Vector2 start, Vector2 screen) override;
    void Track(const Touch& t, Vector2 screen) override;
    void End() override;
    int priority() const override { return 0; }

private:
    Vector2 _origin, _value, _fingerPos;
};

class TouchButton : public TouchControl {
public:
    Vector2 size{120, 120};  // reference units
    std::string label;       // drawn on the button; empty draws none

    TouchButton() { control = "Jump"; }
    bool held() const { return active(); }
    Rect ScreenRect(Vector2 screen) const;  // pixels, origin bottom-left

    bool Accepts(Vector2 point, Vector2 screen) const override;
    void Begin(const Touch& t, Vector2 start, Vector2 screen) override;
    void Track(const Touch&, Vector2) override {}
    void End() override;
    int priority() const override { return 1; }
};

// Registers TouchStick and TouchButton with the data registry.
void RegisterInputComponents();

}  // namespace hf
