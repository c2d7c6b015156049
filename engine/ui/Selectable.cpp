/*
 * Implements the pointer-driven controls: a base with hover, press and disabled tints, and a
 * button, slider and scrollbar on top of it. Pointer handlers only record state or compute a new
 * value; the tint follows in LateUpdate. For the two track controls a screen point is turned into
 * a point local to the track, then into a 0..1 fraction, then into a value passed to Set. Set
 * brings the value into range and hands it to CommitValue, which stores it, moves the handle or
 * fill through its anchors and then notifies. Disabled elements and disabling canvas groups are
 * checked before a press takes effect.
 */
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace hf {

// ---- PersistentCall -----------------------------------------------------------------------

namespace {
// The text as written: the message table reads it as the number a handler takes, so "12x"
// reaches an int handler as the bad text it is rather than as 12.
MessageArg ArgumentOf(const std::string& a) {
    // Empty text becomes a default-constructed argument, not an empty string.
    if (a.empty()) return {};
    return a;
}
}  // namespace

// Does nothing when the target object is gone or no method is named, so a half-filled entry is
// harmless.
void PersistentCall::Invoke() const {
    if (GameObject* g = target.get(); g && !method.empty()) g->SendMessage(method, ArgumentOf(argument));
}

// ---- Selectable ---------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
    if (!interactable) return false;
    for (Transform* t = &transform(); t; t = t->parent()) {
        const CanvasGroup* g = t->gameObject().GetComponent<CanvasGroup>();
        if (g && g->enabled()) {
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
    }
    return true;
}

void Selectable::Awake() {
    EnsureRectTransform(gameObject());
    // A graphic assigned beforehand is kept; otherwise the one on the same object takes the tint.
    if (!targetGraphic) targetGraphic = Ref<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnDisable() {
    // Without this, a control disabled in mid-press would still count as pressed when enabled
    // again.
    _inside = _down = false;
    // Makes the next LateUpdate jump to its colour, since the tint is put back to white here and
    // fading on from the old _shown would flash.
    _shownValid = false;
    if (Graphic* g = targetGraphic.get()) g->SetTint(Color::white());
}

void Selectable::LateUpdate() {
    Graphic* g = targetGraphic.get();
    if (!g || transition != Transition::ColorTint) return;
    // The order is the priority: disabled beats pressed, and pressed beats hover, so a held
    // control keeps its pressed colour when the pointer leaves it.
    Color want = !IsInteractable() ? colors.disabledColor
                 : _down           ? colors.pressedColor
                 : _inside         ? colors.highlightedColor
                                   : colors.normalColor;
    want = want * colors.colorMultiplier;
    if (!_shownValid || colors.fadeDuration <= 0.0f) {
        _shown = want;
        _shownValid = true;
    } else {
        // Menus fade on real time: they are used while the game is paused.
        float k = Mathf::Clamp01(Time::unscaledDeltaTime() / colors.fadeDuration);
        // Each frame covers a share of what is left, so the fade slows towards the end: with
        // fadeDuration 0.1 and a 0.02 s frame, k is 0.2 and a fifth of the remaining difference
        // goes. A frame as long as fadeDuration lands on the colour.
        _shown = Color::Lerp(_shown, want, k);
    }
    g->SetTint(_shown);
}

void Selectable::OnPointerEnter(PointerEventData&) { _inside = true; }
void Selectable::OnPointerExit(PointerEventData&) { _inside = false; }
void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button == PointerButton::Left && IsInteractable()) _down = true;
}
void Selectable::OnPointerUp(PointerEventData&) { _down = false; }

// ---- Button -------------------------------------------------------------------------------

void Button::Press() {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Raise();
    for (const PersistentCall& c : onClickCalls) c.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    Press();
}

// ---- helpers for track-based controls -----------------------------------------------------

namespace {

// Undoes the projection for the element's z = 0 plane. Column 2 of the matrix drops out, leaving a
// 3x3 matrix whose adjugate is applied to (screen.x, screen.y, 1). The determinant is never
// divided out because it cancels in x / w and y / w.
bool ScreenToLocalOf(const RectTransform& rt, const Vector2& screen, Vector2& out) {
    Matrix4x4 m = rt.localToScreen();
    float a = m(0, 0), b = m(0, 1), c = m(0, 3), d = m(1, 0), e = m(1, 1), f = m(1, 3), g = m(3, 0), h = m(3, 1), i = m(3, 3);
    float x = (e * i - f * h) * screen.x + (c * h - b * i) * screen.y + (b * f - c * e);
    float y = (f * g - d * i) * screen.x + (a * i - c * g) * screen.y + (c * d - a * f);
    float w = (d * h - e * g) * screen.x + (b * g - a * h) * screen.y + (a * e - b * d);
    // w reaches zero when the element is scaled flat or seen edge-on, where no single local point
    // matches; out is then left unset.
    if (std::fabs(w) < 1e-12f) return false;
    out = {x / w, y / w};
    return true;
}

// The rect the value runs along: the handle's or fill's parent, else the control itself.
const RectTransform* Track(const Component& self, const RectTransform* handle, const RectTransform* fill) {
    for (const RectTransform* r : {handle, fill})
        if (r)
            if (Transform* p = r->transform().parent())
                if (auto* prt = p->gameObject().GetComponent<RectTransform>()) return prt;
    return self.GetComponent<RectTransform>();
}

// Fraction along the track (0 at the start of the axis) of a screen point.
bool TrackFraction(const RectTransform& track, const Vector2& screen, int axis, float& t) {
    Vector2 local;
    if (!ScreenToLocalOf(track, screen, local)) return false;
    Rect r = track.rect();
    float size = axis == 0 ? r.width : r.height;
    if (size <= 0) return false;
    // The rect starts at an offset from the pivot: a 200 wide track with a centred pivot has r.x =
    // -100, so local.x = 50 gives 150 / 200 = 0.75. Points beyond the ends clamp to 0 or 1.
    t = Mathf::Clamp01(((axis == 0 ? local.x - r.x : local.y - r.y)) / size);
    return true;
}

void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

}  // namespace

// ---- Slider -------------------------------------------------------------------------------

void Slider::SetMinValue(float v) {
    _minValue = v;
    Set(_value, true);
}
void Slider::SetMaxValue(float v) {
    _maxValue = v;
    Set(_value, true);
}
void Slider::SetWholeNumbers(bool whole) {
    _wholeNumbers = whole;
    Set(_value, true);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
    // Equal limits leave no range to divide by, so the value counts as the start of the track.
    if (Mathf::Approximately(_minValue, _maxValue)) return 0.0f;
    return Mathf::InverseLerp(_minValue, _maxValue, _value);
}

void Slider::SetNormalizedValue(float t) { SetValue(Mathf::LerpUnclamped(_minValue, _maxValue, Mathf::Clamp01(t))); }

namespace {
// Stores a clamped value, refreshes the visuals and, when it changed and asked to, tells the
// listeners and the calls wired in the scene file.
template <typename Refresh>
void CommitValue(float& stored, float v, bool notify, const Event<float>& changed,
                 const std::vector<PersistentCall>& calls, Refresh refresh) {
    // The refresh below runs even for an equal value, because the limits or the handle size may
    // have changed; only the notification is skipped.
    bool same = v == stored;
    stored = v;
    refresh();
    if (same || !notify) return;
    // The value is stored and shown before this, so a listener that reads the control back sees
    // the new state.
    changed.Raise(v);
    // Wired calls receive the new value; their own argument text is not used here.
    for (const PersistentCall& c : calls)
        if (GameObject* g = c.target.get(); g && !c.method.empty()) g->SendMessage(c.method, v);
}
}  // namespace

void Slider::Set(float v, bool notify) {
    if (!std::isfinite(v)) v = _minValue;
    // Limits given in reverse, such as 10 and 0, still clamp to 0..10, while normalizedValue keeps
    // running from _minValue to _maxValue.
    float lo = std::min(_minValue, _maxValue), hi = std::max(_minValue, _maxValue);
    v = Mathf::Clamp(v, lo, hi);
    if (_wholeNumbers) v = std::round(v);
    CommitValue(_value, v, notify, onValueChanged, onValueChangedCalls, [this] { UpdateVisuals(); });
}

void Slider::Awake() {
    Selectable::Awake();
    // Values from the scene file arrive unchecked; bring them into range quietly.
    Set(_value, false);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int axis = (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
    const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    const float t = normalizedValue();
    // The fill spans from the start of the axis to the value: t = 0.25 gives anchors 0 to 0.25, or
    // 0.75 to 1 when reversed.
    if (RectTransform* f = fillRect.get()) {
        SetAxis(f->anchorMin, axis, reverse ? 1.0f - t : 0.0f);
        SetAxis(f->anchorMax, axis, reverse ? 1.0f : t);
    }
    // Both anchors coincide, so the handle's length along the axis comes from its sizeDelta alone.
    if (RectTransform* h = handleRect.get()) {
        SetAxis(h->anchorMin, axis, reverse ? 1.0f - t : t);
        SetAxis(h->anchorMax, axis, reverse ? 1.0f - t : t);
    }
}

void Slider::SetFromPointer(const Vector2& screen) {
    const RectTransform* track = Track(*this, handleRect.get(), fillRect.get());
    if (!track) return;
    const int axis = (direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft) ? 0 : 1;
    const bool reverse = direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
    float t = 0;
    if (!TrackFraction(*track, screen, axis, t)) return;
    // Mirrors the fraction back, matching the 1 - t placement in UpdateVisuals.
    SetNormalizedValue(reverse ? 1.0f - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    SetFromPointer(e.position);
}

// Lets the drag begin without the usual minimum movement, so the handle follows the pointer at
// once.
void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    SetFromPointer(e.position);
}

// ---- Scrollbar ----------------------------------------------------------------------------

void Scrollbar::SetValue(float v) { Set(v, true); }
void Scrollbar::SetValueWithoutNotify(float v) { Set(v, false); }

void Scrollbar::SetSize(float s) {
    _size = Mathf::Clamp01(std::isfinite(s) ? s : 1.0f);
    UpdateVisuals();
}

void Scrollbar::Set(float v, bool notify) {
    if (!std::isfinite(v)) v = 0;
    v = Mathf::Clamp01(v);
    // Snaps to evenly spaced stops that include both ends: with 5 steps, 0.6 * 4 = 2.4 rounds to 2
    // and gives 0.5. One step or fewer leaves the value continuous.
    if (numberOfSteps > 1) v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
    CommitValue(_value, v, notify, onValueChanged, onValueChangedCalls, [this] { UpdateVisuals(); });
}

void Scrollbar::Awake() {
    Selectable::Awake();
    _size = Mathf::Clamp01(_size);
    Set(_value, false);
    UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
    RectTransform* h = handleRect.get();
    if (!h) return;
    const int axis = (direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft) ? 0 : 1;
    const bool reverse = direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
    // The handle can travel only the part of the track it does not cover: size 0.2 and value 0.5
    // give 0.4 to 0.6, and value 1 gives 0.8 to 1.
    float start = _value * (1.0f - _size);
    if (reverse) start = 1.0f - _size - start;
    SetAxis(h->anchorMin, axis, start);
    SetAxis(h->anchorMax, axis, start + _size);
}

// Inverts the placement in UpdateVisuals; grab is the distance from the handle's start to the
// pointer, as a track fraction. With size 0.2, t = 0.5 and grab = 0.1 the result is 0.4 / 0.8 =
// 0.5. It can fall outside 0..1, which Set clamps. An unusable track returns the current value.
float Scrollbar::ValueAt(const Vector2& screen, float grab) const {
    const RectTransform* track = Track(*this, handleRect.get(), nullptr);
    const int axis = (direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft) ? 0 : 1;
    const bool reverse = direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
    float t = 0;
    if (!track || !TrackFraction(*track, screen, axis, t)) return _value;
    // A handle that fills the track has no travel, and the division below would be by zero.
    if (_size >= 1.0f) return 0.0f;
    float start = (t - grab) / (1.0f - _size);
    return reverse ? 1.0f - start : start;
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    // A press on the track outside the handle brings the handle's middle there.
    const RectTransform* track = Track(*this, handleRect.get(), nullptr);
    const int axis = (direction == ScrollbarDirection::LeftToRight || direction == ScrollbarDirection::RightToLeft) ? 0 : 1;
    const bool reverse = direction == ScrollbarDirection::RightToLeft || direction == ScrollbarDirection::TopToBottom;
    float t = 0;
    if (!track || !TrackFraction(*track, e.position, axis, t)) return;
    float start = _value * (1.0f - _size);
    if (reverse) start = 1.0f - _size - start;
    if (t >= start && t <= start + _size) {
        // Pressing the handle keeps the value and remembers where it was held, so the first OnDrag
        // does not make it jump.
        _grab = t - start;
        return;
    }
    _grab = _size * 0.5f;
    SetValue(ValueAt(e.position, _grab));
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

// Nothing to prepare, as OnPointerDown has already set _grab.
void Scrollbar::OnBeginDrag(PointerEventData&) {}

void Scrollbar::OnDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !IsInteractable()) return;
    SetValue(ValueAt(e.position, _grab));
}

}  // namespace hf
