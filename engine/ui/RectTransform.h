#pragma once
// Layout of a UI element inside its parent's rectangle: anchors (fractions of the parent),
// a pivot (fraction of the element), a size relative to the anchors and the pivot's offset
// from the anchors. Units are canvas units: screen pixels divided by the canvas's scale.
//
// The element's Transform carries the result (its local position is the pivot's place in the
// parent, relative to the parent's pivot), so rotation and scale of UI objects, tweens and
// world-space canvases all go through the ordinary transform hierarchy. Moving the Transform
// directly moves anchoredPosition with it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {

class Canvas;

// The axis-aligned rectangle that holds r after transforming it by m.
Rect TransformedBounds(const Matrix4x4& m, const Rect& r);

class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100.0f, 100.0f};
    Vector2 anchoredPosition{0.0f, 0.0f};

    // The element's rectangle in its own space (x, y the bottom-left corner relative to the pivot).
    Rect rect() const;
    Vector2 size() const;
    // The parent's rectangle (zero-sized when the parent has none).
    Rect parentRect() const;

    // Edges relative to the anchors, as editors show them for stretched elements.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(const Vector2& v);
    void SetOffsetMax(const Vector2& v);
    enum class Axis { Horizontal = 0, Vertical = 1 };
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Fills the parent (anchors 0..1, no offsets).
    void Stretch();

    // Corners in world space, bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vector3 (&corners)[4]) const;
    // For elements on a screen-space canvas: local point -> screen pixels (origin bottom-left).
    Matrix4x4 localToScreen() const;
    // Axis-aligned screen rectangle around the element (pixels, origin bottom-left).
    Rect screenRect() const;
    // The canvas this element draws on (the nearest root canvas above it, or itself).
    Canvas* canvas() const;

    // Writes the layout into the Transform; the UI pass does this for every element each frame.
    void SyncTransform();

    void Awake() override;

private:
    Vector2 AnchorReference() const;
    bool _written = false;
    Vector2 _writtenLocal;
    Vector2 _writtenReference;
};

// Every component that lives on a UI element goes through this to get its rect transform.
RectTransform& EnsureRectTransform(GameObject& obj);

}  // namespace hf
