/*
 * Collects device events, touches and scripted input into one state per frame and answers queries
 * from it. Submitted events wait in _queue until Turn, which stores the last frame's values, ages
 * the touches, steps the script and then applies the queue. Evaluate folds those sources into one
 * Runtime per binding, held at the same index as the binding itself. It runs on demand: a change
 * sets _dirty, and the next named query or the Input phase brings the values up to date. With a
 * world, the turn comes from the Input phase or from the first query of a frame; without one,
 * BeginFrame has to be called.
 */
#include "engine/input/InputSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/TouchControls.h"
#include "engine/window/EventPump.h"
#include "engine/window/Window.h"

namespace hf {

namespace {
// One test serves every InputSystem in the process. While it is null, no press counts as taken.
Input::PointerTakenTest g_pointerTaken = nullptr;
}  // namespace

void InputSystem::SetPointerTakenTest(Input::PointerTakenTest test) { g_pointerTaken = test; }

namespace {

// Trigger pulled far enough to count as a button; the gap stops a resting finger chattering.
constexpr float kTriggerPress = 0.5f;
constexpr float kTriggerRelease = 0.4f;

// On a tie the first argument wins: (1, -1) gives 1, so callers put the source they prefer first.
float LargerMagnitude(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

// Moves v one step toward target. With sensitivity 3 and dt 0.1, a press takes 0 to 0.3. If v is
// 0.6 and the target turns to -1, snap first drops v to 0 and the same step ends at -0.3; without
// snap it ends at 0.3.
float Smooth(float v, float target, const Binding& b, float dt) {
    if (target != 0.0f) {
        if (b.snap && v != 0.0f && (v > 0.0f) != (target > 0.0f)) v = 0.0f;
        return Mathf::MoveTowards(v, target, b.sensitivity * dt);
    }
    return Mathf::MoveTowards(v, 0.0f, b.gravity * dt);
}

// The dead zone is compared before scaling, so it is in the units of the source. A value exactly
// at the limit passes.
float DeadScale(float v, const Binding& b) { return std::fabs(v) < b.deadZone ? 0.0f : v * b.scale; }

// An empty file still returns true with an empty out: streaming nothing sets the fail bit on ss,
// not on in.
bool ReadFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

}  // namespace

// Starts from the built-in bindings so that named queries work before LoadBindings has been
// called.
InputSystem::InputSystem() {
    std::vector<std::string> problems;
    _bindings.Parse(BuiltInBindingsText(), "the built-in bindings", problems);
    for (const auto& p : problems) Log::Error(p);
    ResetRuntime();
}

InputSystem::~InputSystem() {
    if (_captured) SetMouseCaptured(false);
    for (auto& p : _pads) CloseGamepadHandle(p.handle);
    // A PadAdded event still in the queue owns an open handle that no Pad has received yet, so it
    // has to be closed here.
    for (auto& e : _queue) CloseGamepadHandle(e.type == RawInputEvent::Type::PadAdded ? e.handle : nullptr);
    if (_ownsPadSubsystem) ReleaseGamepadSubsystem();
}

// The first world wins; later calls return at once, which prevents double subscriptions and a
// second turn system.
void InputSystem::Attach(World& world) {
    if (_world) return;
    _world = &world;
    // The window's pump is the frame's Pump phase (headless too); the frame's snapshot is the
    // Input phase right after it, taken once, before any reader.
    EventPump& pump = EventPump::Of(world);
    _pumpConnections.push_back(pump.sdlEvent.Subscribe([this](const SDL_Event& e) { HandleSdlEvent(e); }));
    _pumpConnections.push_back(pump.drawableResized.Subscribe([this](int w, int h) { SetScreenSize(w, h); }));
    world.AddSystem(
        SystemPhase::Input, "input snapshot",
        [this](const FrameTimes& t) {
            // A query earlier in the frame may already have turned it. Turning again would make
            // this frame's presses look like old ones and lose their edges.
            if (t.frameCount != _turnFrame) Turn(t.unscaledDeltaTime, t.frameCount);
            EvaluateIfDirty();
        },
        SystemOrder::InputSnapshot);
    // Seeds the size from a window that already exists, but only if it shows this same world.
    if (Window* w = Window::current(); w && w->world() == &world) SetScreenSize(w->width(), w->height());
}

// Each device query and Named call this first. Once the frame has been turned it costs one
// comparison, and without a world it does nothing.
void InputSystem::EnsureTurned() {
    // A service first used in the middle of a frame, after the Input phase, turns at that use.
    if (_world && Time::frameCount() != _turnFrame) Turn(Time::unscaledDeltaTime(), Time::frameCount());
}

// Restores the rule that _runtime has one entry per binding, in the same order, with nothing held
// and ramps at 0.
void InputSystem::ResetRuntime() {
    _runtime.assign(_bindings.bindings().size(), Runtime{});
    _dirty = true;
}

void InputSystem::SetBindings(BindingSet bindings) {
    _bindings = std::move(bindings);
    // A name that was unknown under the old set may be warned about again under the new one.
    _warned.clear();
    ResetRuntime();
}

void InputSystem::SetBinding(Binding binding) {
    _bindings.Set(std::move(binding));
    // Resizing instead of reassigning keeps the held state and ramps of the existing entries, so
    // changing one binding does not release the others.
    _runtime.resize(_bindings.bindings().size());
    _dirty = true;
}

// ---- frame turn ---------------------------------------------------------------------------

void InputSystem::BeginFrame(float unscaledDeltaTime) { Turn(unscaledDeltaTime, Time::frameCount()); }

// The order matters: previous values are saved before anything changes, old edges are retired
// before new events are applied, and _dirty is set last so that the next evaluation sees the whole
// frame.
void InputSystem::Turn(float unscaledDeltaTime, int frame) {
    // The last frame's values are what this frame's edges compare with. Changes made after
    // they were read (a control switched off) belong to the new frame.
    if (!_evaluatedSinceTurn) Evaluate();
    _evaluatedSinceTurn = false;
    for (auto& r : _runtime) {
        // GetButtonDown and GetButtonUp compare held with this copy, and Evaluate starts its ramps
        // from prevSmoothed.
        r.prevHeld = r.held;
        r.prevSmoothed = r.smoothed;
    }
    for (auto& k : _keys) k.Turn();
    for (auto& m : _mouseRaw) m.Turn();
    for (auto& m : _mouseBind) m.Turn();
    for (auto& p : _padButtons) p.Turn();
    _mouseDelta = {};
    _scroll = {};

    // Touches that ended were visible for their last frame and go now. This has to precede the
    // loop below, which creates new Ended records. A tap that goes down and up within frame 5
    // shows as Began in 5 and Ended in 6, and is gone in 7.
    std::erase_if(_touches, [](const TouchRecord& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : _touches) {
        t.phase = t.pendingEnd ? TouchPhase::Ended : TouchPhase::Stationary;
        t.pendingEnd = false;
        // Moves the reference point, so deltaPosition covers only this frame's movement.
        t.frameStart = t.position;
    }

    // A negative step counts as 0, which leaves the ramps where they are.
    _dt = unscaledDeltaTime > 0 ? unscaledDeltaTime : 0;
    _turnFrame = frame;
    // The script goes before the queue, so a real mouse event in the same frame has the last word
    // on the pointer position.
    TurnScripted();
    auto queued = std::move(_queue);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. Anything
    // submitted from now on waits for the next turn.
    _queue.clear();
    for (auto& e : queued) Apply(e);
    _dirty = true;
}

void InputSystem::TurnScripted() {
    ScriptedInput& s = _scripted;
    if (!s._active) return;
    // remaining counts turns. A value of 2 reads as held for two turns (2 to 1, 1 to 0) and as
    // released on the third. A negative value is never counted down, so the hold lasts until the
    // script changes it.
    auto step = [](ScriptedInput::Hold& h) {
        bool want = h.remaining != 0;
        if (h.remaining > 0) --h.remaining;
        return want;
    };
    for (auto& [name, h] : s._buttons) {
        // Scripted buttons keep their own previous state because a name without a binding has no
        // Runtime to hold it.
        h.prev = h.held;
        h.held = step(h);
    }
    // Takes a copy, so an axis the script sets in the middle of a frame is not visible until the
    // next turn.
    s._liveAxes = s._axes;
    for (auto& [key, h] : s._keys) {
        bool want = step(h);
        // Acts only when the hold changes. Releasing on every idle turn would also let go of a key
        // held on the real keyboard.
        if (want != h.held) {
            auto& k = _keys[static_cast<size_t>(key)];
            want ? k.Press() : k.Release();
        }
        h.held = want;
    }
    for (auto& [button, h] : s._mouse) {
        bool want = step(h);
        if (want != h.held) {
            // Drives the raw and the binding state together, so a scripted click reaches the
            // bindings without asking the pointer test.
            for (auto* m : {&_mouseRaw[static_cast<size_t>(button)], &_mouseBind[static_cast<size_t>(button)]})
                want ? m->Press() : m->Release();
        }
        h.held = want;
    }
    // The position is set first and the delta added after it: position (100, 50) with delta (5, 0)
    // leaves the pointer at (105, 50). Only the delta counts as mouse motion; the jump itself does
    // not.
    if (s._hasPendingPosition) _mousePosition = s._pendingPosition;
    _mouseDelta += s._pendingDelta;
    _mousePosition += s._pendingDelta;
    _scroll += s._pendingScroll;
    s._pendingDelta = {};
    s._pendingScroll = {};
    s._hasPendingPosition = false;
}

// ---- feeding ------------------------------------------------------------------------------

void InputSystem::Submit(RawInputEvent e) {
    // Applied at the next turn, never mid-frame, so every reader of a frame sees one state and
    // no edge lands in a frame that has already been read.
    _queue.push_back(std::move(e));
}

void InputSystem::SetScreenSize(int width, int height) {
    // A zero or negative size is ignored and the last good one stays. Touch controls are laid out
    // against this size, hence the new evaluation.
    if (width > 0 && height > 0) _screen = {static_cast<float>(width), static_cast<float>(height)};
    _dirty = true;
}

void InputSystem::SetWindowSize(int width, int height) {
    // A resize: pixels follow the window until the window tells us its drawable size again.
    if (width <= 0 || height <= 0) return;
    // Keeps the window's own size apart from _screen, which SetScreenSize can later set to a
    // different pixel size.
    _window = {static_cast<float>(width), static_cast<float>(height)};
    _screen = _window;
    _dirty = true;
}

// Creates the pad if the id is unknown, so an event that arrives before PadAdded is not lost. The
// reference is valid only until _pads next grows or shrinks.
InputSystem::Pad& InputSystem::PadFor(int64_t id) {
    for (auto& p : _pads)
        if (p.id == id) return p;
    _pads.push_back(Pad{});
    _pads.back().id = id;
    return _pads.back();
}

void InputSystem::RemovePad(int64_t id) {
    auto it = std::find_if(_pads.begin(), _pads.end(), [&](const Pad& p) { return p.id == id; });
    if (it == _pads.end()) return;
    Log::Info("Gamepad disconnected: " + (it->name.empty() ? std::string("gamepad") : it->name));
    CloseGamepadHandle(it->handle);
    _pads.erase(it);
    // Merging after the erase releases buttons that only this pad was holding and leaves those
    // held on another pad.
    MergePadButtons();
}

// A button is held while at least one pad holds it: with A down on two pads, letting go on one
// changes nothing. Call this after any change to a pad's buttons, since queries read the merged
// state.
void InputSystem::MergePadButtons() {
    for (size_t b = 0; b < _padButtons.size(); ++b) {
        bool any = false;
        for (const auto& p : _pads) any = any || p.buttons[b];
        _padButtons[b].Set(any);
    }
}

void InputSystem::ReleaseEverything() {
    for (auto& k : _keys) k.Release();
    for (auto& m : _mouseRaw) m.Release();
    for (auto& m : _mouseBind) m.Release();
    for (auto& p : _pads) {
        p.buttons.fill(false);
        // Sticks go to rest too, and read 0 until the device reports a new value.
        p.axes.fill(0.0f);
    }
    MergePadButtons();
    // A touch that already ended normally keeps that phase; the others become Canceled and are
    // dropped at the next turn.
    for (auto& t : _touches)
        if (t.phase != TouchPhase::Ended) t.phase = TouchPhase::Canceled;
}

void InputSystem::Apply(const RawInputEvent& e) {
    using T = RawInputEvent::Type;
    // Gives -1 for a button outside the five that are tracked, and the caller then ignores the
    // event.
    auto mouseIndex = [&]() -> int { return e.code >= 0 && e.code < 5 ? e.code : -1; };
    switch (e.type) {
        case T::KeyDown:
        case T::KeyUp:
            // Code 0 is KeyCode::None, so it is refused along with anything from Count up.
            if (e.code > 0 && e.code < static_cast<int>(KeyCode::Count))
                _keys[static_cast<size_t>(e.code)].Set(e.type == T::KeyDown);
            break;
        case T::MouseDown:
        case T::MouseUp: {
            int i = mouseIndex();
            if (i < 0) break;
            _mousePosition = e.position;
            _mouseRaw[static_cast<size_t>(i)].Set(e.type == T::MouseDown);
            // Mouse events made from touches stop here: the raw button has changed, the bindings'
            // copy has not.
            if (e.fromTouch) break;
            const size_t b = static_cast<size_t>(i);
            // A press the UI takes is kept from the bindings only; GetMouseButton still reports
            // it.
            if (e.type == T::MouseDown) {
                // With the cursor hidden nothing of the UI is under it.
                _mouseTaken[b] = !_captured && g_pointerTaken && g_pointerTaken(e.position);
                if (!_mouseTaken[b]) _mouseBind[b].Set(true);
            } else {
                // The release goes through whether or not the press was taken, so a binding cannot
                // stay held because the pointer moved onto the UI.
                _mouseTaken[b] = false;
                _mouseBind[b].Set(false);
            }
            break;
        }
        case T::MouseMove:
            _mousePosition = e.position;
            // Deltas add up over all the moves of a frame, while the position keeps only the
            // latest one.
            if (!e.fromTouch) _mouseDelta += e.delta;
            break;
        case T::MouseWheel:
            if (!e.fromTouch) _scroll += e.delta;
            break;
        case T::PadAdded: {
            Pad& p = PadFor(e.device);
            // SDL reports pads present at start-up again; opening one twice only adds a reference.
            CloseGamepadHandle(p.handle);
            // Ownership of the handle passes from the event to the pad here, and from then on
            // RemovePad or the destructor closes it.
            p.handle = e.handle;
            p.name = e.name;
            Log::Info("Gamepad connected: " + (e.name.empty() ? std::string("gamepad") : e.name));
            break;
        }
        case T::PadRemoved:
            RemovePad(e.device);
            break;
        case T::PadButtonDown:
        case T::PadButtonUp:
            // The two trigger buttons, last in the enum, are refused here because they are derived
            // from the axes below.
            if (e.code >= 0 && e.code < static_cast<int>(GamepadButton::LeftTrigger)) {
                PadFor(e.device).buttons[static_cast<size_t>(e.code)] = e.type == T::PadButtonDown;
                MergePadButtons();
            }
            break;
        case T::PadAxis: {
            if (e.code < 0 || e.code >= static_cast<int>(GamepadAxis::Count)) break;
            Pad& p = PadFor(e.device);
            p.axes[static_cast<size_t>(e.code)] = Mathf::Clamp(e.value, -1.0f, 1.0f);
            auto trigger = [&](GamepadAxis axis, GamepadButton button) {
                if (static_cast<GamepadAxis>(e.code) != axis) return;
                bool& b = p.buttons[static_cast<size_t>(button)];
                // Which threshold applies depends on the current state. A pull of 0.3, 0.55, 0.45,
                // 0.35 reads as up, down, down, up: 0.45 is too little to press but enough to stay
                // pressed.
                b = b ? e.value >= kTriggerRelease : e.value >= kTriggerPress;
            };
            trigger(GamepadAxis::LeftTrigger, GamepadButton::LeftTrigger);
            trigger(GamepadAxis::RightTrigger, GamepadButton::RightTrigger);
            MergePadButtons();
            break;
        }
        case T::TouchDown: {
            _touchSeen = true;
            for (auto& t : _touches)
                if (t.device == e.device && t.sdlFinger == e.finger && t.phase != TouchPhase::Ended &&
                    t.phase != TouchPhase::Canceled) {
                    t.position = e.position;  // a repeated down: treat as a move
                    return;
                }
            // Takes the lowest number no record is using, counting touches that ended this frame.
            // With 0, 1 and 2 present, a new finger gets 3 even if 1 has just lifted; once that
            // record is gone, 1 is free again. Controls find their touch by this id, so it has to
            // be unique.
            int id = 0;
            while (std::any_of(_touches.begin(), _touches.end(), [&](const TouchRecord& t) { return t.id == id; })) ++id;
            TouchRecord t;
            t.device = e.device;
            t.sdlFinger = e.finger;
            t.id = id;
            // start stays at the landing point for choosing a control, while the other two move
            // on.
            t.position = t.frameStart = t.start = e.position;
            _touches.push_back(t);
            break;
        }
        case T::TouchMove:
        case T::TouchUp:
            for (auto& t : _touches) {
                // A lifted record takes no further events, so a newer touch with the same finger
                // id is found behind it.
                if (t.device != e.device || t.sdlFinger != e.finger || t.phase == TouchPhase::Ended ||
                    t.phase == TouchPhase::Canceled || t.pendingEnd)
                    continue;
                t.position = e.position;
                if (e.type == T::TouchUp) {
                    if (t.phase == TouchPhase::Began) t.pendingEnd = true;  // seen for one frame first
                    else t.phase = TouchPhase::Ended;
                } else if (t.phase != TouchPhase::Began) {
                    // A touch that slides in its first frame stays Began, because
                    // UpdateTouchControls only offers Began touches to the controls.
                    t.phase = TouchPhase::Moved;
                }
                break;
            }
            break;
        case T::FocusLost:
            // Keys released while another window has focus never reach us; drop them now
            // rather than leave the player running forward.
            ReleaseEverything();
            _mouseTaken = {};
            break;
    }
}

// ---- evaluation ---------------------------------------------------------------------------

void InputSystem::RegisterControl(TouchControl* control) {
    // Null and already registered controls are ignored. Registration order matters later, as it
    // decides between controls of equal priority.
    if (!control) return;
    for (auto& c : _controls)
        if (c.get() == control) return;
    _controls.emplace_back(control);
    _dirty = true;
}

std::vector<TouchControl*> InputSystem::controls() const {
    std::vector<TouchControl*> out;
    for (const auto& c : _controls)
        if (TouchControl* t = c.get()) out.push_back(t);
    return out;
}

void InputSystem::UnregisterControl(TouchControl* control) {
    // Also sweeps out references whose control no longer exists.
    std::erase_if(_controls, [&](const Ref<TouchControl>& c) { return !c || c.get() == control; });
    _dirty = true;
}

// Works in three steps: release, claim, track. Releasing first lets a new finger take a control in
// the same evaluation in which the old finger left it.
void InputSystem::UpdateTouchControls() {
    // Dead references go first, as the loops below use the pointers without checking them.
    std::erase_if(_controls, [](const Ref<TouchControl>& c) { return !c; });
    if (_controls.empty()) return;
    auto touchOf = [&](int id) -> const TouchRecord* {
        for (const auto& t : _touches)
            if (t.id == id) return &t;
        return nullptr;
    };
    auto asTouch = [](const TouchRecord& r) {
        Touch t;
        t.fingerId = r.id;
        t.position = r.position;
        t.deltaPosition = r.position - r.frameStart;
        t.phase = r.phase;
        return t;
    };
    // Lifted fingers let go of their controls.
    for (auto& c : _controls) {
        if (!c->active()) continue;
        const TouchRecord* t = touchOf(c->fingerId());
        if (!t || t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled) c->End();
    }
    // New fingers take the first control that accepts them, buttons first.
    std::vector<TouchControl*> order;
    for (auto& c : _controls) order.push_back(c.get());
    // The stable sort keeps registration order among equal priorities, so the same control wins
    // each time.
    std::stable_sort(order.begin(), order.end(),
                     [](const TouchControl* a, const TouchControl* b) { return a->priority() > b->priority(); });
    for (const auto& t : _touches) {
        if (t.phase != TouchPhase::Began) continue;  // a tap lifted in this frame still counts
        // Evaluate may run more than once in a frame while the touch is still Began. Without this
        // check, the second run could give the same finger another control.
        bool claimed = std::any_of(order.begin(), order.end(), [&](TouchControl* c) { return c->fingerId() == t.id; });
        if (claimed) continue;
        for (TouchControl* c : order) {
            // Where the finger landed decides, not where it has slid to since.
            if (c->active() || !c->Accepts(t.start, _screen)) continue;
            c->Begin(asTouch(t), t.start, _screen);
            break;
        }
    }
    // Includes controls that began just above, so any slide within the landing frame counts at
    // once.
    for (TouchControl* c : order)
        if (c->active())
            if (const TouchRecord* t = touchOf(c->fingerId())) c->Track(asTouch(*t), _screen);
}

float InputSystem::TouchAxis(std::string_view stickAxis) {
    // The name is a stick name, a space and an axis letter. "Move X" splits into "Move" and X; an
    // ending other than X reads the vertical axis. Anything shorter than three characters cannot
    // hold all three parts and gives 0.
    if (stickAxis.size() < 3) return 0.0f;
    std::string_view stick = stickAxis.substr(0, stickAxis.size() - 2);
    bool isX = stickAxis.back() == 'X';
    float v = 0;
    for (auto& c : _controls) {
        auto* s = dynamic_cast<TouchStick*>(c.get());
        // If several sticks share the name, the one pushed furthest counts.
        if (s && s->control == stick) v = LargerMagnitude(v, isX ? s->value().x : s->value().y);
    }
    return v;
}

bool InputSystem::TouchButtonHeld(std::string_view button) {
    for (auto& c : _controls) {
        auto* b = dynamic_cast<TouchButton*>(c.get());
        if (b && b->control == button && b->held()) return true;
    }
    return false;
}

// Computes every binding from the current device state. It may run several times in a frame, so it
// reads the previous frame's values and never advances them. Touch controls are updated first
// because the bindings read them.
void InputSystem::Evaluate() {
    _dirty = false;
    _evaluatedSinceTurn = true;
    UpdateTouchControls();
    const auto& all = _bindings.bindings();
    if (_runtime.size() != all.size()) _runtime.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const Binding& b = all[i];
        Runtime& r = _runtime[i];
        auto keyHeld = [&](KeyCode k) { return _keys[static_cast<size_t>(k)].held; };
        auto padHeld = [&](GamepadButton g) { return _padButtons[static_cast<size_t>(g)].held; };
        // One source is enough. Mouse buttons come from _mouseBind, so presses taken by the UI or
        // made from touches do not count.
        bool pos = std::any_of(b.keys.begin(), b.keys.end(), keyHeld) ||
                   std::any_of(b.gamepadButtons.begin(), b.gamepadButtons.end(), padHeld) ||
                   std::any_of(b.mouseButtons.begin(), b.mouseButtons.end(),
                               [&](int m) { return _mouseBind[static_cast<size_t>(m)].held; }) ||
                   std::any_of(b.touchButtons.begin(), b.touchButtons.end(),
                               [&](const std::string& t) { return TouchButtonHeld(t); });
        float scriptedAxis = 0;
        if (_scripted._active) {
            // The script adds to the real devices and does not replace them: either one can hold
            // the button.
            if (auto it = _scripted._buttons.find(b.name); it != _scripted._buttons.end()) pos = pos || it->second.held;
            if (auto it = _scripted._liveAxes.find(b.name); it != _scripted._liveAxes.end()) scriptedAxis = it->second;
        }
        bool neg = std::any_of(b.negativeKeys.begin(), b.negativeKeys.end(), keyHeld) ||
                   std::any_of(b.negativeGamepadButtons.begin(), b.negativeGamepadButtons.end(), padHeld);
        r.held = pos;
        // Opposite directions pressed together cancel to 0, and the ramp then falls back at
        // gravity. The button itself still reads as held, since only the positive side decides
        // that.
        float digital = (pos ? 1.0f : 0.0f) - (neg ? 1.0f : 0.0f);
        // Starts from the value saved at the turn, not from r.smoothed, so a repeated evaluation
        // does not advance the ramp twice. From 0.30 with sensitivity 3 and dt 0.02 the result is
        // 0.36 however often this runs.
        r.smoothed = Smooth(r.prevSmoothed, digital, b, _dt);

        // A scripted axis enters without dead zone or scale, but invert still applies to it below.
        float analog = scriptedAxis;
        if (b.gamepadAxis != GamepadAxis::Count) {
            float v = 0;
            // The strongest pad is picked before the dead zone is applied.
            for (const auto& p : _pads) v = LargerMagnitude(v, p.axes[static_cast<size_t>(b.gamepadAxis)]);
            analog = LargerMagnitude(analog, DeadScale(v, b));
        }
        // Motion and wheel values are sums for this frame and are not limited to -1..1: 40 pixels
        // at scale 0.1 give 4.
        switch (b.mouseAxis) {
            case MouseAxis::X: analog = LargerMagnitude(analog, DeadScale(_mouseDelta.x, b)); break;
            case MouseAxis::Y: analog = LargerMagnitude(analog, DeadScale(_mouseDelta.y, b)); break;
            case MouseAxis::Wheel: analog = LargerMagnitude(analog, DeadScale(_scroll.y, b)); break;
            case MouseAxis::WheelX: analog = LargerMagnitude(analog, DeadScale(_scroll.x, b)); break;
            case MouseAxis::None: break;
        }
        if (!b.touchAxis.empty()) analog = LargerMagnitude(analog, DeadScale(TouchAxis(b.touchAxis), b));

        float sign = b.invert ? -1.0f : 1.0f;
        // raw takes the digital value at once, value takes the ramp. With digital 1, ramp 0.3 and
        // analog -0.4, raw is 1 and value is -0.4; invert flips both signs.
        r.raw = sign * LargerMagnitude(digital, analog);
        r.value = sign * LargerMagnitude(r.smoothed, analog);
    }
}

void InputSystem::WarnUnknown(std::string_view name) {
    // The insert succeeds only the first time, so a name queried every frame is logged once.
    if (_warned.insert(std::string(name)).second)
        Log::Warning("Input: nothing is bound to \"" + std::string(name) + "\"; it reads as released");
}

// Has three outcomes: a Runtime for a bound name; null with scriptedOnly set for a name only the
// script knows, plus its hold if it is a button; or null alone for an unknown name. hold is
// written only in the scripted button case, so callers must set it to null beforehand.
const InputSystem::Runtime* InputSystem::Named(std::string_view name, bool* scriptedOnly,
                                               const ScriptedInput::Hold** hold) {
    EnsureTurned();
    EvaluateIfDirty();
    *scriptedOnly = false;
    int i = _bindings.IndexOf(name);
    // A bound name needs no look at the script, because Evaluate has already mixed it in.
    if (i >= 0) return &_runtime[static_cast<size_t>(i)];
    if (_scripted._active) {
        if (auto it = _scripted._buttons.find(name); it != _scripted._buttons.end()) {
            *scriptedOnly = true;
            *hold = &it->second;
            return nullptr;
        }
        // An axis set during this frame is not live yet, but it is known, so it reads 0 without a
        // warning.
        if (_scripted._liveAxes.count(std::string(name)) || _scripted._axes.count(std::string(name))) {
            *scriptedOnly = true;
            return nullptr;
        }
    }
    WarnUnknown(name);
    return nullptr;
}

bool InputSystem::GetButton(std::string_view name) {
    bool so;
    const ScriptedInput::Hold* h = nullptr;
    const Runtime* r = Named(name, &so, &h);
    return r ? r->held : (h && h->held);
}

bool InputSystem::GetButtonDown(std::string_view name) {
    bool so;
    const ScriptedInput::Hold* h = nullptr;
    const Runtime* r = Named(name, &so, &h);
    // Compares with the state stored at the turn, so asking does not use up the press and each
    // caller gets the same answer.
    return r ? (r->held && !r->prevHeld) : (h && h->held && !h->prev);
}

bool InputSystem::GetButtonUp(std::string_view name) {
    bool so;
    const ScriptedInput::Hold* h = nullptr;
    const Runtime* r = Named(name, &so, &h);
    return r ? (!r->held && r->prevHeld) : (h && !h->held && h->prev);
}

float InputSystem::AxisValue(std::string_view name, bool raw) {
    bool so;
    const ScriptedInput::Hold* h = nullptr;
    const Runtime* r = Named(name, &so, &h);
    if (r) return raw ? r->raw : r->value;
    if (so) {
        // An axis value takes precedence; a scripted button read as an axis gives 1 while held.
        if (auto it = _scripted._liveAxes.find(name); it != _scripted._liveAxes.end()) return it->second;
        return h && h->held ? 1.0f : 0.0f;
    }
    return 0.0f;
}

float InputSystem::GetAxis(std::string_view name) { return AxisValue(name, false); }

float InputSystem::GetAxisRaw(std::string_view name) { return AxisValue(name, true); }

// ---- devices ------------------------------------------------------------------------------

namespace {
// Guards the array index in the key queries; None and out-of-range values read as released.
bool ValidKey(KeyCode k) { return k > KeyCode::None && k < KeyCode::Count; }
}  // namespace

bool InputSystem::GetKey(KeyCode key) {
    EnsureTurned();
    return ValidKey(key) && _keys[static_cast<size_t>(key)].held;
}
bool InputSystem::GetKeyDown(KeyCode key) {
    EnsureTurned();
    return ValidKey(key) && _keys[static_cast<size_t>(key)].pressed();
}
bool InputSystem::GetKeyUp(KeyCode key) {
    EnsureTurned();
    return ValidKey(key) && _keys[static_cast<size_t>(key)].released();
}
bool InputSystem::anyKey() {
    EnsureTurned();
    auto held = [](const DigitalState& s) { return s.held; };
    // Mouse buttons count as keys here, gamepad buttons do not.
    return std::any_of(_keys.begin(), _keys.end(), held) || std::any_of(_mouseRaw.begin(), _mouseRaw.end(), held);
}
bool InputSystem::anyKeyDown() {
    EnsureTurned();
    auto pressed = [](const DigitalState& s) { return s.pressed(); };
    return std::any_of(_keys.begin(), _keys.end(), pressed) ||
           std::any_of(_mouseRaw.begin(), _mouseRaw.end(), pressed);
}
Vector2 InputSystem::mousePosition() {
    EnsureTurned();
    return _mousePosition;
}
Vector2 InputSystem::mouseScrollDelta() {
    EnsureTurned();
    return _scroll;
}
bool InputSystem::GetMouseButton(int button) {
    EnsureTurned();
    return button >= 0 && button < 5 && _mouseRaw[static_cast<size_t>(button)].held;
}
bool InputSystem::GetMouseButtonDown(int button) {
    EnsureTurned();
    return button >= 0 && button < 5 && _mouseRaw[static_cast<size_t>(button)].pressed();
}
bool InputSystem::GetMouseButtonUp(int button) {
    EnsureTurned();
    return button >= 0 && button < 5 && _mouseRaw[static_cast<size_t>(button)].released();
}
int InputSystem::touchCount() {
    EnsureTurned();
    // Includes touches that ended or were canceled this frame, so callers have to look at the
    // phase.
    return static_cast<int>(_touches.size());
}
Touch InputSystem::GetTouch(int index) {
    EnsureTurned();
    if (index < 0 || index >= static_cast<int>(_touches.size())) {
        Log::Error("Input.GetTouch: index " + std::to_string(index) + " is out of range (" +
                   std::to_string(_touches.size()) + " touches)");
        // An index out of range gives a touch no real finger can match: id -1, already canceled.
        Touch none;
        none.fingerId = -1;
        none.phase = TouchPhase::Canceled;
        return none;
    }
    const TouchRecord& r = _touches[static_cast<size_t>(index)];
    Touch t;
    t.fingerId = r.id;
    t.position = r.position;
    t.deltaPosition = r.position - r.frameStart;
    t.phase = r.phase;
    return t;
}
int InputSystem::gamepadCount() {
    EnsureTurned();
    return static_cast<int>(_pads.size());
}
bool InputSystem::GetGamepadButton(GamepadButton button) {
    EnsureTurned();
    return button < GamepadButton::Count && _padButtons[static_cast<size_t>(button)].held;
}
bool InputSystem::GetGamepadButtonDown(GamepadButton button) {
    EnsureTurned();
    return button < GamepadButton::Count && _padButtons[static_cast<size_t>(button)].pressed();
}
float InputSystem::GetGamepadAxis(GamepadAxis axis) {
    EnsureTurned();
    if (axis >= GamepadAxis::Count) return 0.0f;
    float v = 0;
    // Reads the pads directly, so no dead zone, scale or invert from the bindings applies.
    for (const auto& p : _pads) v = LargerMagnitude(v, p.axes[static_cast<size_t>(axis)]);
    return v;
}

// ---- bindings file ------------------------------------------------------------------------

bool InputSystem::LoadBindings(const std::string& contentDefaults, const std::string& dataDirFile) {
    namespace fs = std::filesystem;
    // Problems are gathered through all the steps and logged together at the end, where a single
    // one makes the result false.
    std::vector<std::string> problems;
    BindingSet set;
    std::string defaultsText;
    bool clean = true;
    if (!ReadFile(contentDefaults, defaultsText)) {
        problems.push_back("Input bindings: cannot read the defaults " + contentDefaults +
                           "; using the built-in defaults");
        defaultsText = std::string(BuiltInBindingsText());
        set.Parse(defaultsText, "the built-in bindings", problems);
    } else if (!set.Parse(defaultsText, contentDefaults, problems)) {
        problems.push_back("Input bindings: using the built-in defaults instead of " + contentDefaults);
        // The text is replaced along with the set, because it is what gets written to the player's
        // file below.
        defaultsText = std::string(BuiltInBindingsText());
        set.Parse(defaultsText, "the built-in bindings", problems);
    }

    if (!dataDirFile.empty()) {
        std::error_code ec;
        // The error code overload does not throw. If the check itself fails it returns false, and
        // the exclusive open below then decides.
        if (!fs::exists(dataDirFile, ec)) {
            // Give the player a file to edit, a copy of what is in use.
            fs::path path(dataDirFile);
            if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
            // Owner-only like every file in the data directory; O_EXCL so that nothing found at
            // the name since the check (a link, say) is written through.
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // A short write counts as a failure. Failing to create the file only logs a warning
            // and does not make the result false, since the defaults are already loaded.
            bool written = fd >= 0 && ::write(fd, defaultsText.data(), defaultsText.size()) ==
                                          static_cast<ssize_t>(defaultsText.size());
            // close can report an error that write did not, so success is claimed only after it.
            if (fd >= 0 && ::close(fd) != 0) written = false;
            if (written) Log::Info("Input bindings: wrote the defaults to " + dataDirFile + " for editing");
            else Log::Warning("Input bindings: could not write " + dataDirFile + "; playing with the defaults");
        } else {
            std::string userText;
            if (!ReadFile(dataDirFile, userText)) {
                problems.push_back("Input bindings: cannot read " + dataDirFile + "; using the defaults");
            } else if (!set.Overlay(userText, dataDirFile, problems)) {
                problems.push_back("Input bindings: ignoring " + dataDirFile + "; using the defaults");
            }
        }
    }
    for (const auto& p : problems) {
        Log::Error(p);
        clean = false;
    }
    // The set is installed even when there were problems, holding whatever could be loaded.
    SetBindings(std::move(set));
    return clean;
}

}  // namespace hf
