/*
 * Resolves anchors, pivot and size against the parent's rectangle and keeps the Transform's local
 * position in step with the result. Sizes are computed on demand by recursing up the parents,
 * without a cache. Positions reach the Transform only through SyncTransform, so a changed layout
 * field has no effect there until the next sync. Screen queries sync the path from the canvas down
 * before they multiply its matrices.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <vector>

#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/detail/UiInternal.h"

namespace hf {

using detail::CanvasToScreen;
using detail::LocalMatrix;

RectTransform& EnsureRectTransform(GameObject& obj) {
    if (auto* rt = obj.GetComponent<RectTransform>()) return *rt;
    return *obj.AddComponent<RectTransform>();
}

namespace {
// Looks at the direct parent only: a plain Transform in between gives null, and with it an empty
// parent rectangle.
const RectTransform* ParentRT(const RectTransform& rt) {
    Transform* p = rt.transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}
bool IsRootCanvasObject(const RectTransform& rt) {
    const Canvas* c = rt.GetComponent<Canvas>();
    return c && c->isRootCanvas();
}
}  // namespace

Rect RectTransform::parentRect() const {
    const RectTransform* p = ParentRT(*this);
    return p ? p->rect() : Rect{};
}

// Anchors 0 to 1 in a parent 400 wide with sizeDelta -20 give 380. Where the anchors coincide,
// sizeDelta is the size itself.
Vector2 RectTransform::size() const {
    Rect pr = parentRect();
    return {(anchorMax.x - anchorMin.x) * pr.width + sizeDelta.x, (anchorMax.y - anchorMin.y) * pr.height + sizeDelta.y};
}

Rect RectTransform::rect() const {
    Vector2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

// The point between the anchors at the pivot's fraction, measured from the parent's pivot. In a
// centred parent 400 wide with anchors 0 to 1, a pivot of 0 gives -200 and one of 0.5 gives 0.
Vector2 RectTransform::AnchorReference() const {
    Rect pr = parentRect();
    Vector2 aMin{pr.x + anchorMin.x * pr.width, pr.y + anchorMin.y * pr.height};
    Vector2 aMax{pr.x + anchorMax.x * pr.width, pr.y + anchorMax.y * pr.height};
    return {aMin.x + (aMax.x - aMin.x) * pivot.x, aMin.y + (aMax.y - aMin.y) * pivot.y};
}

Vector2 RectTransform::offsetMin() const {
    Vector2 s = sizeDelta;
    return {anchoredPosition.x - s.x * pivot.x, anchoredPosition.y - s.y * pivot.y};
}

Vector2 RectTransform::offsetMax() const {
    Vector2 s = sizeDelta;
    return {anchoredPosition.x + s.x * (1 - pivot.x), anchoredPosition.y + s.y * (1 - pivot.y)};
}

// Moves the lower-left corner and leaves offsetMax alone. With pivot 0.5, size 100 and position 0,
// setting -30 makes off 20, the size 80 and the position 10, so the upper edge is still at 50.
void RectTransform::SetOffsetMin(const Vector2& v) {
    Vector2 off = v - offsetMin();
    sizeDelta = sizeDelta - off;
    anchoredPosition = anchoredPosition + Vector2{off.x * (1 - pivot.x), off.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMax(const Vector2& v) {
    Vector2 off = v - offsetMax();
    sizeDelta = sizeDelta + off;
    anchoredPosition = anchoredPosition + Vector2{off.x * pivot.x, off.y * pivot.y};
}

// Solves size() for sizeDelta: 300 wide across a parent of 400 stores -100. The result holds for
// the parent's present size, and stretched anchors still follow a later resize.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float s) {
    Rect pr = parentRect();
    if (axis == Axis::Horizontal) sizeDelta.x = s - (anchorMax.x - anchorMin.x) * pr.width;
    else sizeDelta.y = s - (anchorMax.y - anchorMin.y) * pr.height;
}

void RectTransform::Stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    anchoredPosition = {0, 0};
}

void RectTransform::SyncTransform() {
    if (IsRootCanvasObject(*this)) return;  // a root canvas is placed by its render mode
    Vector2 ref = AnchorReference();
    Vector3 lp = transform().localPosition();
    // An exact comparison with the last written value detects outside moves. The old reference is
    // subtracted, so a parent resized meanwhile does not distort the result: written 50 with
    // reference 20, then moved to 70, gives 50. If anchoredPosition was changed as well, the
    // Transform wins.
    if (_written && (lp.x != _writtenLocal.x || lp.y != _writtenLocal.y)) {
        // The transform was moved directly (a tween, game code): that is the new anchored position.
        anchoredPosition = Vector2{lp.x, lp.y} - _writtenReference;
    }
    Vector2 want = ref + anchoredPosition;
    // The first call writes without comparing. Depth is kept, as the layout covers only x and y.
    if (!_written || want.x != lp.x || want.y != lp.y) transform().SetLocalPosition({want.x, want.y, lp.z});
    _written = true;
    _writtenLocal = want;
    _writtenReference = ref;
}

void RectTransform::Awake() { SyncTransform(); }

// The walk goes on after a hit, so the outermost of nested canvases is returned, or null without
// one.
Canvas* RectTransform::canvas() const {
    Canvas* found = nullptr;
    for (Transform* t = &transform(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

// Although const, this writes the Transforms along the path by syncing them.
Matrix4x4 RectTransform::localToScreen() const {
    Canvas* c = canvas();
    if (!c) return LocalMatrix(transform());
    // Bring the path from the canvas down to here up to date, top first.
    std::vector<RectTransform*> path;
    for (Transform* t = &transform(); t && &t->gameObject() != &c->gameObject(); t = t->parent())
        if (auto* rt = t->gameObject().GetComponent<RectTransform>()) path.push_back(rt);
    for (auto it = path.rbegin(); it != path.rend(); ++it) (*it)->SyncTransform();
    bool valid = true;
    Matrix4x4 m = CanvasToScreen(*c, static_cast<float>(Screen::width()), static_cast<float>(Screen::height()), valid);
    std::vector<const Transform*> chain;
    for (const Transform* t = &transform(); t && &t->gameObject() != &c->gameObject(); t = t->parent()) chain.push_back(t);
    // Parent matrices go on the left. The chain includes objects without a RectTransform, so their
    // offsets count too.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) m = m * LocalMatrix(**it);
    return m;
}

// All four corners are needed because rotation can make any of them the extreme: a square of 100
// turned by 45 degrees needs about 141.
Rect TransformedBounds(const Matrix4x4& m, const Rect& r) {
    const Vector3 corners[4] = {{r.x, r.y, 0}, {r.x, r.yMax(), 0}, {r.xMax(), r.yMax(), 0}, {r.xMax(), r.y, 0}};
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Vector3& c : corners) {
        Vector3 p = m.MultiplyPoint(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Reads the Transforms as they stand, without a sync, so layout changes made since the last one
// are not included.
void RectTransform::GetWorldCorners(Vector3 (&out)[4]) const {
    Rect r = rect();
    Matrix4x4 m = transform().localToWorldMatrix();
    out[0] = m.MultiplyPoint3x4({r.x, r.y, 0});
    out[1] = m.MultiplyPoint3x4({r.x, r.yMax(), 0});
    out[2] = m.MultiplyPoint3x4({r.xMax(), r.yMax(), 0});
    out[3] = m.MultiplyPoint3x4({r.xMax(), r.y, 0});
}

Rect RectTransform::screenRect() const { return TransformedBounds(localToScreen(), rect()); }

}  // namespace hf
