#pragma once
// Interactive UI elements: buttons, sliders, scrollbars. While interactable is off (on the
// element or a CanvasGroup above it) they ignore the pointer and show their disabled colour;
// they still block what lies under them.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/ui/EventSystem.h"

namespace hf {

class Graphic;
class RectTransform;

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1.0f;
    float fadeDuration = 0.1f;  // seconds of unscaled time
};

enum class Transition { None = 0, ColorTint = 1 };

// A call wired in the scene file: SendMessage(method, argument) to the target object.
struct PersistentCall {
    Ref<GameObject> target;
    std::string method;
    std::string argument;  // empty: no argument
    void Invoke() const;
};

class Selectable : public Component, public IPointerEnterHandler, public IPointerExitHandler,
                   public IPointerDownHandler, public IPointerUpHandler {
public:
    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // defaults to the Graphic on the same object

    // Own flag and every CanvasGroup above.
    bool IsInteractable() const;
    bool isPointerInside() const { return _inside; }
    bool isPointerDown() const { return _down; }

    void Awake() override;
    void OnDisable() override;
    void LateUpdate() override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

private:
    bool _inside = false, _down = false;
    Color _shown{1, 1, 1, 1};
    bool _shownValid = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;
    std::vector<PersistentCall> onClickCalls;  // from the scene file

    // As a click would: raises onClick when active and interactable.
    void Press();
    // Called for every press that takes effect, by click or by code (input recording). Null: none.
    static inline void (*pressObserver)(Button&) = nullptr;
    void OnPointerClick(PointerEventData& e) override;
};

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Slider : public Selectable, public IInitializePotentialDragHandler, public IDragHandler {
public:
    Ref<RectTransform> fillRect;    // stretched from the start to the value
    Ref<RectTransform> handleRect;  // placed at the value
    SliderDirection direction = SliderDirection::LeftToRight;
    Event<float> onValueChanged;
    std::vector<PersistentCall> onValueChangedCalls;  // the value goes along as the argument

    float minValue() const { return _minValue; }
    float maxValue() const { return _maxValue; }
    bool wholeNumbers() const { return _wholeNumbers; }
    // Changing the range re-clamps the value (and notifies if it moved).
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetWholeNumbers(bool whole);

    float value() const { return _value; }
    // Clamped to the range (and rounded with whole numbers); raises onValueChanged when it changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t);

    void Awake() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void UpdateVisuals();

private:
    friend void RegisterUiComponents();
    void Set(float v, bool notify);
    void SetFromPointer(const Vector2& screen);
    float _minValue = 0.0f, _maxValue = 1.0f;
    bool _wholeNumbers = false;
    float _value = 0.0f;
};

enum class ScrollbarDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler, public IInitializePotentialDragHandler {
public:
    Ref<RectTransform> handleRect;
    ScrollbarDirection direction = ScrollbarDirection::LeftToRight;
    int numberOfSteps = 0;  // 0 or 1: continuous
    Event<float> onValueChanged;
    std::vector<PersistentCall> onValueChangedCalls;

    float value() const { return _value; }
    void SetValue(float v);  // clamped 0..1, stepped; raises onValueChanged when it changes
    void SetValueWithoutNotify(float v);
    float size() const { return _size; }
    void SetSize(float s);  // 0..1, the handle's share of the track

    void Awake() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void UpdateVisuals();

private:
    friend void RegisterUiComponents();
    void Set(float v, bool notify);
    float ValueAt(const Vector2& screen, float grabOffset) const;
    float _value = 0.0f;
    float _size = 0.2f;
    float _grab = 0.0f;  // where on the handle the drag started, in track fractions
};

}  // namespace hf
