/*
 * Turns a finger's position into a stick deflection or a held button. Layout values are in
 * reference units and Scale converts them to pixels, so hit tests and stick centres follow the
 * same screen size. A control is in use while _finger is 0 or more: Begin stores the id, Track
 * refreshes the stick's value, and End restores -1.
 */
#include "engine/input/TouchControls.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/input/InputSystem.h"

namespace hf {

namespace touch {

float LayoutScale(Vector2 screen, Vector2 reference, float matchWidthOrHeight) {
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    float m = Mathf::Clamp01(matchWidthOrHeight);
    // Logs make doubling one side and halving the other cancel out at match 0.5. A 2560x720 screen
    // against 1280x720 gives lw 1 and lh 0, so the scale is 2^0.5, about 1.41.
    float lw = std::log2(screen.x / reference.x);
    float lh = std::log2(screen.y / reference.y);
    return std::exp2(Mathf::LerpUnclamped(lw, lh, m));
}

Vector2 StickValue(Vector2 center, float radiusPixels, float deadZone, Vector2 finger) {
    if (radiusPixels <= 0) return {};
    Vector2 v = (finger - center) / radiusPixels;
    float m = v.magnitude();
    if (m > 1.0f) v = v / m;
    if (m < deadZone) return {};
    return v;
}

}  // namespace touch

// ---- TouchControl -------------------------------------------------------------------------

float TouchControl::Scale(Vector2 screen) const {
    return touch::LayoutScale(screen, referenceResolution, matchWidthOrHeight);
}

Vector2 TouchControl::ScreenCenter(Vector2 screen) const {
    return Vector2{anchor.x * screen.x, anchor.y * screen.y} + position * Scale(screen);
}

void TouchControl::OnEnable() {
    _registeredWith = &Input::system();
    _registeredWith->RegisterControl(this);
}

void TouchControl::OnDisable() {
    // Let go first: a control switched off under a finger must not stay pressed.
    if (active()) End();
    // Uses the stored pointer so the control leaves the same service it joined, whatever
    // Input::system() returns by now.
    if (_registeredWith) _registeredWith->UnregisterControl(this);
    _registeredWith = nullptr;
}

bool TouchControl::ShouldDraw() const {
#ifdef __ANDROID__
    return true;
#else
    return showWithoutTouchscreen || Input::system().touchSeen();
#endif
}

// ---- TouchStick ---------------------------------------------------------------------------

bool TouchStick::Accepts(Vector2 point, Vector2 screen) const {
    if (floating) {
        Rect a{area.x * screen.x, area.y * screen.y, area.width * screen.x, area.height * screen.y};
        return a.Contains(point);
    }
    // A hitScale below 1 counts as 1, so the whole stick stays touchable. Radius 110 at scale 1
    // and hitScale 1.5 reaches 165 pixels.
    float reach = radius * Scale(screen) * (hitScale > 1.0f ? hitScale : 1.0f);
    return Vector2::Distance(point, ScreenCenter(screen)) <= reach;
}

void TouchStick::Begin(const Touch& t, Vector2 start, Vector2 screen) {
    // Finger and origin must be set before Track, because CurrentCenter uses _origin only while
    // the stick is active.
    _finger = t.fingerId;
    _origin = floating ? start : ScreenCenter(screen);
    Track(t, screen);
}

void TouchStick::Track(const Touch& t, Vector2 screen) {
    _fingerPos = t.position;
    _value = touch::StickValue(CurrentCenter(screen), radius * Scale(screen), deadZone, t.position);
}

void TouchStick::End() {
    _finger = -1;
    _value = {};
}

// ---- TouchButton --------------------------------------------------------------------------

Rect TouchButton::ScreenRect(Vector2 screen) const {
    Vector2 c = ScreenCenter(screen);
    Vector2 s = size * Scale(screen);
    return Rect{c.x - s.x * 0.5f, c.y - s.y * 0.5f, s.x, s.y};
}

bool TouchButton::Accepts(Vector2 point, Vector2 screen) const { return ScreenRect(screen).Contains(point); }

// The button stays held until End, even if the finger slides off its rectangle, since Track does
// nothing here.
void TouchButton::Begin(const Touch& t, Vector2, Vector2) { _finger = t.fingerId; }

void TouchButton::End() { _finger = -1; }

}  // namespace hf
