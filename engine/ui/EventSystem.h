#pragma once
// Pointer events for UI elements. Each frame the mouse and every touch are hit-tested against
// the UI (topmost canvas first, and within a canvas the element drawn last first); the first
// raycast target under the pointer decides, and the event goes to the nearest component at or
// above it in the hierarchy that handles that kind of event. So a disabled button still
// swallows the click it cannot act on, and a button inside a scroll view lets the view take
// the drag.
//
// A click is a release over the same handler that took the press. Once a press turns into a
// drag (moved past pixelDragThreshold) it is no longer a click.
//
// Pointer state comes from Input (mouse button 0 and touches) when the input module is there,
// or from InjectPointer, which tests and the bot use; injected pointers win while present.
#include <map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace hf {

class World;
class Graphic;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct PointerEventData {
    int pointerId = -1;  // -1 the mouse, else a touch's finger id
    Vector2 position;    // screen pixels, origin bottom-left
    Vector2 delta;
    Vector2 pressPosition;
    Vector2 scrollDelta;
    PointerButton button = PointerButton::Left;
    int clickCount = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    // A potential-drag handler may clear it to drag from the first pixel (sliders do).
    bool useDragThreshold = true;
    Ref<GameObject> pointerEnter;  // raycast hit under the pointer
    Ref<GameObject> pointerPress;  // handler that took the press
    Ref<GameObject> rawPointerPress;
    Ref<GameObject> pointerDrag;
    bool used = false;
    void Use() { used = true; }
};

struct IPointerEnterHandler { virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
struct IPointerExitHandler { virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
struct IPointerDownHandler { virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
struct IPointerUpHandler { virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
struct IPointerClickHandler { virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler { virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
struct IDragHandler { virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
struct IEndDragHandler { virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
struct IScrollHandler { virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData& e) = 0; };

struct RaycastResult {
    Graphic* graphic = nullptr;
    GameObject* gameObject = nullptr;
    int sortingOrder = 0;
    int depth = 0;  // draw position within its canvas
};

class EventSystem {
public:
    static EventSystem& Of(World& world);
    static EventSystem* current();

    float pixelDragThreshold = 10.0f;
    // Off: only injected pointers count (headless tests that must ignore a real mouse).
    bool useInput = true;

    // Holds a pointer at a screen position (pixels, origin bottom-left) until changed or released.
    void InjectPointer(const Vector2& position, bool down, int pointerId = -1);
    void InjectScroll(const Vector2& delta, int pointerId = -1);
    // Lifts and forgets every injected pointer.
    void ClearInjected();

    // UI hits under a screen point, topmost first.
    std::vector<RaycastResult> RaycastAll(const Vector2& screenPoint);
    GameObject* RaycastTop(const Vector2& screenPoint);
    // Whether the pointer is over a raycast target (game code skips firing on UI taps).
    bool IsPointerOverGameObject(int pointerId = -1) const;

    // The pointer the immediate-mode GUI reads: the mouse, or the first touch.
    struct PrimaryPointer {
        Vector2 position;  // screen pixels, origin bottom-left
        bool down = false, pressed = false, released = false;
        bool present = false;
    };
    const PrimaryPointer& primary() const { return _primary; }

    // Runs one frame of routing (the UI system calls this in the late phase).
    void Process(World& world);

private:
    struct Source {
        int id;
        Vector2 position;
        bool down;
        Vector2 scroll;
        bool deviceless = false;  // the system mouse with no window: nothing moves it but a script
    };
    struct State {
        PointerEventData data;
        bool wasDown = false;
        bool seen = false;         // reported this frame
        bool hasPosition = false;  // reported before, so a delta means something
    };
    struct Injected {
        Vector2 position;
        bool down = false;
        Vector2 scroll;
    };
    void Gather(std::vector<Source>& out);
    static Vector2 WindowToRender();
    static void InstallPointerTest();
    void ProcessPointer(const Source& s, State& st);

    std::map<int, Injected> _injected;
    bool _clearPending = false, _forget = false;
    std::map<int, State> _states;
    PrimaryPointer _primary;
};

}  // namespace hf
