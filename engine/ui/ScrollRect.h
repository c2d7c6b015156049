#pragma once
// A scroll view: content larger than its viewport, dragged or wheeled, kept inside the
// viewport (clamped, or springing back when elastic), optionally linked to scrollbars both
// ways. The viewport usually carries a RectMask2D so content outside it is not drawn or hit.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/EventSystem.h"

namespace hf {

class RectTransform;
class Scrollbar;

// Clips the element's children (drawing and pointer hits) to its rectangle.
class RectMask2D : public Component {
public:
    void Awake() override;
};

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

class ScrollRect : public Component, public IInitializePotentialDragHandler, public IBeginDragHandler,
                   public IDragHandler, public IEndDragHandler, public IScrollHandler {
public:
    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // the own rect when absent
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    float scrollSensitivity = 1.0f;   // canvas units per wheel notch / 20
    Ref<Scrollbar> horizontalScrollbar;
    Ref<Scrollbar> verticalScrollbar;
    Event<Vector2> onValueChanged;  // normalized position

    // 0..1 per axis: 0 the content's left / bottom edge at the viewport's, 1 the right / top.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(const Vector2& p);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float v);
    void SetVerticalNormalizedPosition(float v);
    Vector2 velocity() const { return _velocity; }
    void StopMovement() { _velocity = Vector2::zero(); }

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

private:
    void SetNormalizedPosition(int axis, float value);  // 0 horizontal, 1 vertical
    RectTransform* View() const;
    // Content offset beyond the allowed range, per axis (canvas units, 0 when inside).
    Vector2 Overshoot(const Vector2& contentPos) const;
    void SetContentPosition(Vector2 p);
    void SyncScrollbars();
    Vector2 _dragStartContent, _dragStartPointer;
    bool _dragging = false;
    Vector2 _velocity;
    Vector2 _prevContent;
    bool _havePrev = false;
    Vector2 _lastNormalized{-1, -1};
    Connection _hBar, _vBar;
    bool _syncing = false;
};

}  // namespace hf
