/*
 * Moves a content rectangle behind a view by drag, wheel, inertia and scrollbars, and holds it to
 * the view's edges as the movement type asks. Measuring is done in the view's local space:
 * ContentIn gives the content's box there and Overshoot the correction that brings it back to the
 * edge. The drag and wheel handlers move the content at once. LateUpdate then springs or coasts
 * it, measures the drag speed, and reports a changed position to the scrollbars and listeners.
 * Because boxes are read from Transforms, the content must be synced after each move.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathx.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/detail/UiInternal.h"

namespace hf {

using detail::CanvasToScreen;
using detail::LocalMatrix;

void RectMask2D::Awake() { EnsureRectTransform(gameObject()); }

namespace {

struct Box {
    Vector2 min, max;
    Vector2 size() const { return max - min; }
};

// Content bounds in the view's local space.
Box ContentIn(const RectTransform& view, const RectTransform& content) {
    Matrix4x4 m;
    // Climbs from the content to just below the view, putting each parent's matrix on the left, so
    // objects in between may be moved or scaled.
    for (const Transform* t = &content.transform(); t && t != &view.transform(); t = t->parent()) m = LocalMatrix(*t) * m;
    Rect r = content.rect();
    Box b{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    const Vector3 corners[4] = {{r.x, r.y, 0}, {r.xMax(), r.y, 0}, {r.xMax(), r.yMax(), 0}, {r.x, r.yMax(), 0}};
    for (const Vector3& c : corners) {
        Vector3 p = m.MultiplyPoint3x4(c);
        b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
        b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
    }
    return b;
}

// How far past the edge a stretch is felt: resistance grows with the distance.
float RubberDelta(float over, float viewSize) {
    if (viewSize <= 0) return 0;
    // The result approaches viewSize but does not reach it. In a view of 400, a pull of 100 gives
    // 1 - 1 / 1.1375, about 0.121, times 400, or about 48.
    return (1.0f - 1.0f / (std::fabs(over) * 0.55f / viewSize + 1.0f)) * viewSize * Mathf::Sign(over);
}

bool ScreenToViewLocal(const RectTransform& view, const Vector2& screen, Vector2& out) {
    Matrix4x4 inv = view.localToScreen().Inverse();
    Vector3 p = inv.MultiplyPoint({screen.x, screen.y, 0});
    out = {p.x, p.y};
    // A matrix that cannot be inverted may give infinite or NaN values. Refusing them keeps them
    // out of the content's position.
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.get()) return v;
    return GetComponent<RectTransform>();
}

void ScrollRect::Awake() { EnsureRectTransform(gameObject()); }

void ScrollRect::Start() {
    // Scrollbars drive the view as well as follow it.
    if (Scrollbar* h = horizontalScrollbar.get())
        _hBar = h->onValueChanged.Subscribe([this](float v) {
            // While SyncScrollbars writes to a bar, any change the bar reports is an echo of the
            // view's own position and must not move the content again.
            if (!_syncing) SetHorizontalNormalizedPosition(v);
        });
    if (Scrollbar* v = verticalScrollbar.get())
        _vBar = v->onValueChanged.Subscribe([this](float value) {
            if (!_syncing) SetVerticalNormalizedPosition(value);
        });
    SyncScrollbars();
}

// Returns what to add to the position after moving by delta, or zero when no edge is crossed. With
// the view at -200 to 200 and the content at -150 to 450, the left gap gives -50.
Vector2 ScrollRect::Overshoot(const Vector2& delta) const {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (!v || !c || movementType == MovementType::Unrestricted) return {};
    Rect vr = v->rect();
    Box b = ContentIn(*v, *c);
    b.min += delta;
    b.max += delta;
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 && !horizontal) || (axis == 1 && !vertical)) continue;
        float vmin = axis == 0 ? vr.x : vr.y, vmax = axis == 0 ? vr.xMax() : vr.yMax();
        float cmin = axis == 0 ? b.min.x : b.min.y, cmax = axis == 0 ? b.max.x : b.max.y;
        // Content smaller than the view is held where its pivot puts it.
        float excess = (vmax - vmin) - (cmax - cmin);
        // Widens the box to the view's size around the content. In a view 400 high, content of 100
        // with pivot y 1 has an excess of 300, all added below, so its top is held at the view's
        // top.
        if (excess > 0) {
            float pv = axis == 0 ? c->pivot.x : c->pivot.y;
            cmin -= excess * pv;
            cmax += excess * (1 - pv);
        }
        float o = 0;
        // The box is now at least as large as the view, so a gap can open on one side only.
        if (cmin > vmin) o = vmin - cmin;
        else if (cmax < vmax) o = vmax - cmax;
        (axis == 0 ? out.x : out.y) = o;
    }
    return out;
}

// An axis that is switched off keeps its current value. The sync lets later measurements in the
// same frame see the move.
void ScrollRect::SetContentPosition(Vector2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    if (!horizontal) p.x = c->anchoredPosition.x;
    if (!vertical) p.y = c->anchoredPosition.y;
    c->anchoredPosition = p;
    c->SyncTransform();
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (!v || !c) return {};
    Rect vr = v->rect();
    Box b = ContentIn(*v, *c);
    auto axis = [](float vmin, float vsize, float cmin, float csize) {
        // Content that fits has nothing to scroll, and the division below would be by zero or a
        // negative number.
        if (csize <= vsize) return vmin > cmin ? 1.0f : 0.0f;
        // 0 shows the left or bottom end, 1 the right or top. With a view of 400 from -200 and
        // content of 1000 from -500, 300 / 600 gives 0.5. An elastic stretch can go outside 0 to
        // 1.
        return (vmin - cmin) / (csize - vsize);
    };
    return {axis(vr.x, vr.width, b.min.x, b.size().x), axis(vr.y, vr.height, b.min.y, b.size().y)};
}

void ScrollRect::SetNormalizedPosition(const Vector2& p) {
    SetHorizontalNormalizedPosition(p.x);
    SetVerticalNormalizedPosition(p.y);
}

void ScrollRect::SetNormalizedPosition(int axis, float value) {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (!v || !c) return;
    Rect vr = v->rect();
    Box b = ContentIn(*v, *c);
    float hidden = (axis == 0 ? b.size().x - vr.width : b.size().y - vr.height);
    // The inverse of normalizedPosition: with 600 hidden and the view starting at -200, value 1
    // puts the content's lower edge at -800. The position is written directly, so this also works
    // on an axis closed to dragging.
    float want = (axis == 0 ? vr.x : vr.y) - value * hidden;
    (axis == 0 ? c->anchoredPosition.x : c->anchoredPosition.y) += want - (axis == 0 ? b.min.x : b.min.y);
    c->SyncTransform();
    // Otherwise leftover speed would carry the content away from the requested place.
    StopMovement();
    SyncScrollbars();
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(0, value); }

void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(1, value); }

void ScrollRect::SyncScrollbars() {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (!v || !c) return;
    _syncing = true;
    Rect vr = v->rect();
    Box b = ContentIn(*v, *c);
    Vector2 n = normalizedPosition();
    if (Scrollbar* h = horizontalScrollbar.get()) {
        // The handle shows the visible share: 400 of 1000 gives 0.4. Empty content counts as fully
        // visible, which also avoids dividing by zero.
        h->SetSize(b.size().x > 0 ? Mathf::Clamp01(vr.width / b.size().x) : 1.0f);
        h->SetValueWithoutNotify(n.x);
    }
    if (Scrollbar* s = verticalScrollbar.get()) {
        s->SetSize(b.size().y > 0 ? Mathf::Clamp01(vr.height / b.size().y) : 1.0f);
        s->SetValueWithoutNotify(n.y);
    }
    _syncing = false;
}

// A press alone halts coasting content, before any drag begins.
void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { _velocity = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (e.button != PointerButton::Left || !v || !c) return;
    // From where the press was, so the distance to the drag threshold is not lost.
    if (!ScreenToViewLocal(*v, e.pressPosition, _dragStartPointer)) return;
    // Set only after the pointer was converted, so a failed start leaves _dragging false and
    // OnDrag does nothing.
    _dragStartContent = c->anchoredPosition;
    _dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* v = View();
    RectTransform* c = content.get();
    if (!_dragging || e.button != PointerButton::Left || !v || !c) return;
    Vector2 local;
    if (!ScreenToViewLocal(*v, e.position, local)) return;
    // Measured from the start of the drag, not step by step, so resistance does not build up and
    // the content returns with the pointer.
    Vector2 pos = _dragStartContent + (local - _dragStartPointer);
    Vector2 offset = Overshoot(pos - c->anchoredPosition);
    // This puts the content exactly at the edge. Elastic then gives part of the pull back: an
    // offset of -100 in a view of 400 leaves it about 48 past the edge.
    pos += offset;
    if (movementType == MovementType::Elastic) {
        Rect vr = v->rect();
        if (offset.x != 0) pos.x -= RubberDelta(offset.x, vr.width);
        if (offset.y != 0) pos.y -= RubberDelta(offset.y, vr.height);
    }
    SetContentPosition(pos);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button == PointerButton::Left) _dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 d = e.scrollDelta;
    d.y = -d.y;  // wheel up shows what is above: the content moves down
    // A view that scrolls one way takes the stronger wheel axis, so an ordinary wheel also moves a
    // horizontal list.
    if (vertical && !horizontal && std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
    if (horizontal && !vertical && std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
    Vector2 pos = c->anchoredPosition + d * (scrollSensitivity * 20.0f);
    // Elastic views may overshoot here, and LateUpdate pulls them back.
    if (movementType == MovementType::Clamped) pos += Overshoot(pos - c->anchoredPosition);
    SetContentPosition(pos);
    StopMovement();
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    // Takes in moves made directly on the Transform before anything is measured.
    c->SyncTransform();
    // Menus scroll while the game is paused, so the view runs on real time.
    const float dt = Time::unscaledDeltaTime();
    Vector2 pos = c->anchoredPosition;
    if (!_dragging && dt > 0) {
        Vector2 offset = Overshoot({});
        for (int axis = 0; axis < 2; ++axis) {
            float o = axis == 0 ? offset.x : offset.y;
            float& p = axis == 0 ? pos.x : pos.y;
            float& vel = axis == 0 ? _velocity.x : _velocity.y;
            if (movementType == MovementType::Elastic && o != 0) {
                float target = p + o;
                // SmoothDamp carries vel from frame to frame, so a fling past the edge slows and
                // returns smoothly. The floor keeps the smoothing time above zero.
                p = Mathf::SmoothDamp(p, target, vel, std::max(elasticity, 1e-3f), INFINITY, dt);
            } else if (inertia) {
                // The rate is the share of speed left after one second, whatever the frame rate:
                // 0.25 leaves half after half a second. Below 1 unit per second the motion is cut,
                // since decay alone would not end it.
                vel *= std::pow(decelerationRate, dt);
                if (std::fabs(vel) < 1) vel = 0;
                p += vel * dt;
            } else {
                vel = 0;
            }
        }
        if (movementType == MovementType::Clamped) pos += Overshoot(pos - c->anchoredPosition);
        if (pos.x != c->anchoredPosition.x || pos.y != c->anchoredPosition.y) SetContentPosition(pos);
    }
    if (_dragging && inertia && _havePrev && dt > 0) {
        Vector2 v = (c->anchoredPosition - _prevContent) / dt;
        // Blends in about a sixth of the new speed per frame at 60 frames per second. This evens
        // out jitter, and a pointer held still before release lets the speed fade.
        _velocity = Vector2::Lerp(_velocity, v, dt * 10.0f);
    }
    // Recorded outside drags as well, so the first dragged frame compares with the frame just
    // before it.
    _prevContent = c->anchoredPosition;
    _havePrev = true;

    Vector2 n = normalizedPosition();
    // Moves made by drag, wheel or code all end here, so listeners hear at most once per frame,
    // after the scrollbars are up to date.
    if (n.x != _lastNormalized.x || n.y != _lastNormalized.y) {
        _lastNormalized = n;
        SyncScrollbars();
        onValueChanged.Raise(n);
    }
}

}  // namespace hf
