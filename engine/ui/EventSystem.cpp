#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/detail/UiWalk.h"
#include "engine/window/Window.h"

namespace hf {

EventSystem& EventSystem::Of(World& world) { return world.Service<EventSystem>(); }

EventSystem* EventSystem::current() {
    World* w = World::current();
    return w ? &Of(*w) : nullptr;
}

void EventSystem::InjectPointer(const Vector2& position, bool down, int pointerId) {
    Injected& p = _injected[pointerId];
    p.position = position;
    p.down = down;
}

// Scroll adds up between frames until Gather hands it over and zeroes it. An id not injected
// before gets an entry here too, with the button up.
void EventSystem::InjectScroll(const Vector2& delta, int pointerId) { _injected[pointerId].scroll += delta; }

void EventSystem::ClearInjected() {
    for (auto& [id, p] : _injected) p.down = false;
    // One more frame lets the lifted pointers release before they are forgotten.
    _clearPending = true;
}

std::vector<RaycastResult> EventSystem::RaycastAll(const Vector2& screenPoint) { return detail::uiwalk::Raycast(screenPoint); }

GameObject* EventSystem::RaycastTop(const Vector2& screenPoint) {
    auto hits = RaycastAll(screenPoint);
    return hits.empty() ? nullptr : hits.front().gameObject;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = _states.find(pointerId);
    return it != _states.end() && it->second.seen && it->second.data.pointerEnter;
}

Vector2 EventSystem::WindowToRender() {
    Window* w = Window::current();
    if (!w) return {1, 1};
    return {static_cast<float>(w->renderWidth()) / static_cast<float>(std::max(1, w->width())),
            static_cast<float>(w->renderHeight()) / static_cast<float>(std::max(1, w->height()))};
}

// The input module asks this before a mouse press reaches its bindings: a press on a UI
// element belongs to the element.
void EventSystem::InstallPointerTest() {
    Input::SetPointerTakenTest([](const Vector2& windowPixels) {
        EventSystem* es = EventSystem::current();
        if (!es || !es->useInput || !es->_injected.empty()) return false;
        const Vector2 k = WindowToRender();
        return es->RaycastTop({windowPixels.x * k.x, windowPixels.y * k.y}) != nullptr;
    });
}

void EventSystem::Gather(std::vector<Source>& out) {
    if (!_injected.empty()) {
        for (auto& [id, p] : _injected) {
            out.push_back({id, p.position, p.down, p.scroll});
            p.scroll = {};
        }
        if (_clearPending) {
            _clearPending = false;
            _forget = true;
        }
        return;
    }
    if (!useInput) return;
    InstallPointerTest();
    // Input reports window pixels; the UI works in render pixels (the resolution may be scaled).
    Window* w = Window::current();
    const Vector2 k = WindowToRender();
    const float sx = k.x, sy = k.y;
    const int touches = Input::touchCount();
    for (int i = 0; i < touches; ++i) {
        Touch t = Input::GetTouch(i);
        bool down = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
        out.push_back({t.fingerId, {t.position.x * sx, t.position.y * sy}, down, {}});
    }
    // Touches also move the system mouse; counting both would click twice. A captured mouse
    // has no cursor: play has it, not the UI.
    if (touches == 0 && !Input::mouseCaptured()) {
        Vector2 m = Input::mousePosition();
        out.push_back({-1, {m.x * sx, m.y * sy}, Input::GetMouseButton(0), Input::mouseScrollDelta(), w == nullptr});
    }
}

namespace {

template <typename H>
H* HandlerOn(GameObject& g) {
    for (auto& c : g.components())
        if (c->alive() && c->isActiveAndEnabled())
            if (auto* h = dynamic_cast<H*>(c.get())) return h;
    return nullptr;
}

// The nearest object at or above `from` with a component handling H.
template <typename H>
GameObject* HandlerObject(GameObject* from) {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent())
        if (HandlerOn<H>(t->gameObject())) return &t->gameObject();
    return nullptr;
}

// Calls the handlers on the nearest object that has an active one. Components are held as Refs and
// checked again before their turn, because an earlier handler may destroy or disable a later one.
// The result is null when nothing handles H, or when the object died during the calls.
template <typename H, typename F>
GameObject* Execute(GameObject* from, F&& call) {
    GameObject* target = HandlerObject<H>(from);
    if (!target) return nullptr;
    Ref<GameObject> keep(target);
    // Every handler of the kind on that object hears it (a relay and a button may sit together).
    std::vector<Ref<Component>> comps;
    for (auto& c : target->components())
        if (c->alive()) comps.emplace_back(c.get());
    for (auto& rc : comps) {
        Component* c = rc.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<H*>(c)) call(*h);
    }
    return keep.get();
}

}  // namespace

// Runs one pointer through a frame in a fixed order: hover, press, drag, release, scroll. The
// press and release edges come from comparing with wasDown, which is therefore stored last.
void EventSystem::ProcessPointer(const Source& s, State& st) {
    PointerEventData& e = st.data;
    const bool pressed = s.down && !st.wasDown;
    const bool released = !s.down && st.wasDown;
    // A headless run's mouse that stays put, unpressed, cannot start anything new: walking every
    // canvas for it each frame only found the same object again (hover over elements that appear
    // under it waits until it moves).
    const bool idle = s.deviceless && st.hasPosition && s.position == e.position && !s.down && !st.wasDown &&
                      s.scroll.sqrMagnitude() == 0;
    e.pointerId = s.id;
    // Must run before position is overwritten. A pointer's first report has a zero delta rather
    // than a jump from the default position.
    e.delta = st.hasPosition ? s.position - e.position : Vector2{};
    st.hasPosition = true;
    e.position = s.position;
    e.scrollDelta = s.scroll;
    e.used = false;
    st.seen = true;

    GameObject* hit = idle ? e.pointerEnter.get() : RaycastTop(s.position);

    // Enter and exit follow the object under the pointer.
    if (hit != e.pointerEnter.get()) {
        if (GameObject* old = e.pointerEnter.get()) Execute<IPointerExitHandler>(old, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
        // Changed between the two calls, so exit handlers still see the old object in the event
        // and enter handlers see the new one.
        e.pointerEnter = Ref<GameObject>(hit);
        if (hit) Execute<IPointerEnterHandler>(hit, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
    }

    if (pressed) {
        e.pressPosition = s.position;
        e.eligibleForClick = true;
        e.dragging = false;
        e.rawPointerPress = Ref<GameObject>(hit);
        GameObject* down = Execute<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
        // With no down handler, the nearest click handler counts as pressed, so a component that
        // handles clicks alone can still be matched on release.
        if (!down) down = HandlerObject<IPointerClickHandler>(hit);
        e.pointerPress = Ref<GameObject>(down);
        e.pointerDrag = Ref<GameObject>(HandlerObject<IDragHandler>(hit));
        // Reset before the potential-drag handlers run, since they may clear it for this press.
        e.useDragThreshold = true;
        if (GameObject* d = e.pointerDrag.get())
            Execute<IInitializePotentialDragHandler>(d, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(e); });
    }

    if (s.down && !pressed) {
        GameObject* drag = e.pointerDrag.get();
        const float threshold = e.useDragThreshold ? pixelDragThreshold : 0.0f;
        // The sum demands some movement, so a threshold of 0 does not start a drag under a still
        // pointer. At a threshold of 10, a move of (6, 8) from the press has length 10 and starts
        // one.
        if (drag && !e.dragging && e.delta.sqrMagnitude() + (s.position - e.pressPosition).sqrMagnitude() > 0 &&
            (s.position - e.pressPosition).magnitude() >= threshold) {
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            e.dragging = true;
            // A press that became a drag elsewhere is no longer a click.
            if (e.pointerPress.get() != drag) {
                if (GameObject* p = e.pointerPress.get()) Execute<IPointerUpHandler>(p, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                e.pointerPress.Reset();
            }
            e.eligibleForClick = false;
        }
        // The drag target is read again because the begin handlers may have destroyed it.
        if (e.dragging && (drag = e.pointerDrag.get()) && e.delta.sqrMagnitude() > 0)
            Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
    }

    if (released) {
        if (GameObject* p = e.pointerPress.get()) {
            Execute<IPointerUpHandler>(p, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
            // The click target is looked up afresh from what is under the pointer now; releasing
            // over another handler sends the up event but no click.
            GameObject* clickTarget = HandlerObject<IPointerClickHandler>(hit);
            if (e.eligibleForClick && clickTarget == p) {
                ++e.clickCount;
                Execute<IPointerClickHandler>(p, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
            }
        }
        // End-drag comes after up and click, while dragging and pointerDrag are still set for the
        // handlers to read.
        if (e.dragging)
            if (GameObject* d = e.pointerDrag.get()) Execute<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
        e.pointerPress.Reset();
        e.rawPointerPress.Reset();
        e.pointerDrag.Reset();
        e.dragging = false;
        e.eligibleForClick = false;
    }

    if (s.scroll.sqrMagnitude() > 0 && hit) Execute<IScrollHandler>(hit, [&](IScrollHandler& h) { h.OnScroll(e); });
    st.wasDown = s.down;
}

void EventSystem::Process(World&) {
    std::vector<Source> sources;
    Gather(sources);
    for (auto& [id, st] : _states) st.seen = false;

    _primary.pressed = _primary.released = false;
    const Source* primary = nullptr;
    // The first source is primary unless one with id -1 is present, which takes over wherever it
    // stands in the list.
    for (const Source& s : sources)
        if (!primary || s.id == -1) primary = &s;

    for (const Source& s : sources) ProcessPointer(s, _states[s.id]);

    // A touch that vanished without an end phase is released where it was last seen.
    for (auto it = _states.begin(); it != _states.end();) {
        if (!it->second.seen) {
            // Feeds a made-up release at the last position through the normal path, so up,
            // end-drag and a possible click still happen before the state is erased.
            if (it->second.wasDown) ProcessPointer({it->first, it->second.data.position, false, {}}, it->second);
            if (GameObject* old = it->second.data.pointerEnter.get())
                Execute<IPointerExitHandler>(old, [&](IPointerExitHandler& h) { h.OnPointerExit(it->second.data); });
            it = _states.erase(it);
        } else {
            ++it;
        }
    }

    if (primary) {
        _primary.present = true;
        _primary.pressed = primary->down && !_primary.down;
        _primary.released = !primary->down && _primary.down;
        _primary.down = primary->down;
        _primary.position = primary->position;
    } else {
        // A primary that disappears while held reports released for one frame; down is then false,
        // so the next frame reports nothing.
        _primary.released = _primary.down;
        _primary.down = false;
        _primary.present = false;
    }
    // Left until here so that the injected pointers' release has been routed before their entries
    // go.
    if (_forget) {
        _injected.clear();
        _forget = false;
    }
}

}  // namespace hf
