// The world: scenes, the frame loop and the component bookkeeping behind it.
//
// Sections:
//   Routine tasks       the coroutine frames behind StartCoroutine and their waits
//   Scene               root lookups
//   World               construction, scenes' objects, activation of loaded trees
//   Hook batches        per-type lists of started components; enable, disable, Start, passes
//   Frame               Step: the one pass through a frame, in the order World.h states
//   Systems             engine services in the frame, by phase and order
//   Routines            starting, stopping and resuming routines; their handles
//   Delayed calls       Invoke, InvokeRepeating, CancelInvoke
//   Destruction         deferred and immediate destruction of objects and components
//   Scenes              unloading, moving trees between scenes, the state hash
//   Application events  pause, focus and quit
#include "engine/core/World.h"

#include <atomic>
#include <mutex>
#include <set>
#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"

namespace hf {

// ---- Routine tasks ------------------------------------------------------------------------

namespace detail {

// One started routine with the frames nested in it. Only root is owned here; the handles in stack
// are borrowed, since a nested frame belongs to the object awaited in its parent frame and goes
// when that frame is destroyed. ownerRaw and ownerObject serve only for comparing addresses;
// whether the owner still exists is asked through owner.
struct RoutineTask {
    uint64_t id = 0;
    Ref<Component> owner;
    Component* ownerRaw = nullptr;
    GameObject* ownerObject = nullptr;
    std::coroutine_handle<Routine::promise_type> root;
    std::vector<std::coroutine_handle<>> stack;  // innermost last
    WaitKind kind = WaitKind::None;
    // Measured in scaled game time for a Scaled wait and in real time for a Realtime one, so it
    // means nothing without kind.
    double until = 0;
    // Frame in which the wait was set. ResumeRoutines passes over the task while this equals the
    // current frame, so a wait lasts until a later frame even if its condition already holds.
    int frameSet = 0;
    std::function<bool()> predicate;
    // True while the routine's code is on the call stack. The stop functions then only set killed,
    // because destroying a frame that is executing would pull it away from under itself.
    bool running = false;
    bool killed = false;

    ~RoutineTask() {
        if (root) root.destroy();
    }
    bool done() const { return !root || root.done(); }
};

namespace {
// The task whose code is executing on this thread, or null. SetWait, PushNested and PopNested take
// no task argument and act on this one.
thread_local RoutineTask* g_current = nullptr;
}

RoutineTask* CurrentRoutineTask() { return g_current; }
bool CurrentTaskKilled() { return g_current && g_current->killed; }

// Only records the wait; the suspension itself is done by the awaiting code. seconds matters to
// the two timed kinds alone: a Scaled wait of 0.5 set at game time 2.0 stores until = 2.5, which
// ResumeRoutines later compares with the clock.
void SetWait(WaitKind kind, double seconds, std::function<bool()> predicate) {
    RoutineTask* t = g_current;
    if (!t) {
        Log::Error("A routine waited outside StartCoroutine; start it through its component");
        return;
    }
    t->kind = kind;
    t->frameSet = Time::frameCount();
    t->predicate = std::move(predicate);
    if (kind == WaitKind::Scaled) t->until = Time::timeAsDouble() + seconds;
    else if (kind == WaitKind::Realtime) t->until = Time::realtimeAsDouble() + seconds;
}

// Once the nested frame is on top, ResumeTask resumes it directly instead of the root, so a wait
// deep inside continues where it stopped.
void PushNested(std::coroutine_handle<> h) {
    if (g_current) g_current->stack.push_back(h);
}

// Drops the finished innermost frame and returns the one that awaited it: with root, a and b on
// the stack, b is removed and a is returned. The root is never popped; with nothing to go back to,
// the result is an empty handle.
std::coroutine_handle<> PopNested() {
    if (!g_current || g_current->stack.size() <= 1) return {};
    g_current->stack.pop_back();
    return g_current->stack.back();
}

// The exception is rethrown because its text can be read only through a typed catch. Setting
// killed at the end is what stops the whole routine: StartRoutine then does not keep the task, and
// ResumeRoutines neither resumes it again nor leaves it in the list.
void ReportRoutineException(std::exception_ptr e) {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
    }
    std::string owner = (g_current && g_current->owner) ? g_current->owner->name() : std::string("?");
    Log::Error("Routine on '" + owner + "' stopped by an exception: " + what);
    if (g_current) g_current->killed = true;
}

}  // namespace detail

namespace {
// Resumes a task's innermost frame with the task marked as current.
void ResumeTask(detail::RoutineTask& t) {
    // A routine may start another one while it runs, so the outer task is remembered and put back;
    // otherwise the outer routine's next wait would find no current task.
    detail::RoutineTask* prev = detail::g_current;
    detail::g_current = &t;
    t.running = true;
    // Cleared before resuming, so that an old wait does not linger: a routine that suspends
    // without calling SetWait has kind None, which counts as ready.
    t.kind = detail::WaitKind::None;
    t.stack.back().resume();
    t.running = false;
    detail::g_current = prev;
}

// Delays arrive as floats; a frame is never shorter than this, so it cannot merge two frames.
constexpr double kTimeEpsilon = 1e-6;

// Indexed by phase number, so the entries must stay in the order of the kPhase constants.
// ListStarted tests a type's hook bits against it to find the phases a component takes part in.
constexpr uint32_t kPhaseHook[detail::kPhaseCount] = {Component::kFixedUpdate, Component::kUpdate,
                                                      Component::kLateUpdate, Component::kOnGUI};
}  // namespace

// ---- Scene --------------------------------------------------------------------------------

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : _objects)
        if (o->alive() && !o->transform().parent()) out.push_back(o.get());
    return out;
}

// ---- World --------------------------------------------------------------------------------

size_t World::NextServiceSlot() {
    // One counter for the whole process, atomic so that two threads asking together get different
    // numbers.
    static std::atomic<size_t> next{0};
    return next.fetch_add(1);
}

namespace {
// Time and random state of the process while no world is current.
TimeState g_noWorldTime;
RandomState g_noWorldRandom;
}  // namespace

// The outgoing values are saved before the new ones are loaded, since Time and Random hold just
// one live set. With no world on either side, the g_noWorld pair takes the place of a world's own
// state, so switching to null and back loses nothing.
void World::SwitchTo(World* to) {
    if (_current == to) return;
    if (_current) {
        _current->_timeState = Time::Save();
        _current->_randomState = Random::state();
    } else {
        g_noWorldTime = Time::Save();
        g_noWorldRandom = Random::state();
    }
    _current = to;
    Time::Load(to ? to->_timeState : g_noWorldTime);
    Random::Load(to ? to->_randomState : g_noWorldRandom);
}

namespace {
// Being a local static, the list is built at its first use, so a reset can be registered during
// static initialisation, before this file's own globals are ready.
std::vector<std::pair<std::string, std::function<void()>>>& StartResets() {
    static std::vector<std::pair<std::string, std::function<void()>>> resets;
    return resets;
}
}  // namespace

// Registering a name again replaces its function and keeps its place, so a reset is not run twice
// per world. The World constructor runs them in order of first registration.
void World::SetStartReset(const std::string& name, std::function<void()> reset) {
    for (auto& [n, f] : StartResets())
        if (n == name) {
            f = std::move(reset);
            return;
        }
    StartResets().emplace_back(name, std::move(reset));
}

namespace detail {
// The transparent comparator lets FirstReport look up a string_view without building a string; one
// is built only when the key is new.
struct ReportSet {
    std::set<std::string, std::less<>> keys;
};
}  // namespace detail

// True the first time a key is asked for in the current world, false after that. A new world
// starts with an empty set, so the same key is reported again there.
bool World::FirstReport(std::string_view key) {
    // Libraries may be asked from loading threads too.
    static std::mutex lock;
    static detail::ReportSet outsideAnyWorld;
    // Held over both the lookup and the insertion, so two threads bringing the same new key cannot
    // both be told they are first.
    std::lock_guard guard(lock);
    detail::ReportSet& r = _current ? *_current->_reports : outsideAnyWorld;
    if (r.keys.find(key) != r.keys.end()) return false;
    r.keys.emplace(key);
    return true;
}

World::World(std::unique_ptr<Clock> clock) : _reports(std::make_unique<detail::ReportSet>()), _clock(std::move(clock)) {
    // Must be read before SwitchTo replaces _current; the destructor uses it to find the way back.
    _previous = _current;
    SwitchTo(this);
    _persistent = std::make_unique<Scene>("DontDestroyOnLoad", -1);
    // Runs last, with this world current, so time or random values set by a reset land in this
    // world and not in the previous one.
    for (auto& [name, reset] : StartResets()) reset();
}

// Objects go first, while the services still answer, because their OnDisable and OnDestroy hooks
// run here. The persistent scene is unloaded by itself because it is not in _scenes.
World::~World() {
    UnloadAllScenes();
    UnloadScene(_persistent.get());
    _routines.clear();
    _invokes.clear();
    // In creation order, as before; a service torn down no longer answers lookups.
    for (auto& s : _services) {
        // The lookup entry is cleared before the service is destroyed, so a destructor that looks
        // it up gets null rather than a half-destroyed object.
        _serviceBySlot[s->slot] = nullptr;
        s.reset();
    }
    _services.clear();
    if (_current == this) {
        SwitchTo(_previous);
    } else {
        // Worlds may end out of order: the ones made after this one go back to its predecessor.
        for (World* w = _current; w; w = w->_previous)
            if (w->_previous == this) w->_previous = _previous;
    }
}

Scene* World::CreateScene(std::string name, int buildIndex) {
    _scenes.push_back(std::make_unique<Scene>(std::move(name), buildIndex));
    Scene* s = _scenes.back().get();
    // The first scene becomes the active one by itself; later scenes leave the active scene as it
    // is.
    if (!_activeScene) _activeScene = s;
    return s;
}

// Falls back from the requested scene to the active one and then to a new one. The new scene
// becomes active in CreateScene, so the next call without a scene finds it instead of making
// another.
Scene* World::SceneFor(Scene* requested) {
    if (requested) return requested;
    if (_activeScene) return _activeScene;
    return CreateScene("Untitled", -1);
}

// Leaves the object with _constructing set and its active state not yet propagated, so a tree can
// be built piece by piece. The caller must finish with ActivateConstructed on the root;
// CreateObject does the same at once for a single object. A parent's scene wins over the scene
// argument, which keeps a tree within one scene.
GameObject* World::CreateObjectDeferred(std::string name, Transform* parent, Scene* scene) {
    Scene* s = parent ? parent->gameObject().scene() : SceneFor(scene);
    if (!s) s = SceneFor(nullptr);
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject* raw = obj.get();
    raw->_scene = s;
    raw->_constructing = true;
    s->_objects.push_back(std::move(obj));
    if (parent) raw->_transform.SetParent(parent, false);
    return raw;
}

GameObject* World::CreateObject(std::string name, Transform* parent, Scene* scene) {
    GameObject* obj = CreateObjectDeferred(std::move(name), parent, scene);
    obj->_constructing = false;
    obj->PropagateActive(!parent || parent->gameObject().activeInHierarchy());
    return obj;
}

void World::ActivateConstructed(GameObject* root) {
    // Clear the construction flag on the whole tree first so hooks see a finished tree.
    root->VisitDepthFirst(true, [](const GameObject& g) {
        const_cast<GameObject&>(g)._constructing = false;
        return false;
    });
    // A root without a parent has nothing above it that could be inactive, so it is activated as
    // if under an active parent.
    Transform* parent = root->transform().parent();
    root->PropagateActive(!parent || parent->gameObject().activeInHierarchy());
}

// ---- Hook batches -------------------------------------------------------------------------

void World::ComponentEnabled(Component* c) {
    // Batches hold started components only; Start moves a new one in.
    if (c->_started) ListStarted(c);
    else _pendingStart.emplace_back(c);
}

// Finds or makes the batch of one type in one phase. byType gives it directly by type id, while
// batches keeps the calling order: by the type's order, then by id. Types with order 0 and ids 7
// and 2 and one with order -10 and id 5 run as 5, 2, 7. The pointers in byType stay valid when
// batches grows or is sorted, because only the unique_ptrs move.
World::HookBatch& World::BatchFor(int phase, const detail::ComponentType& type) {
    HookPhaseList& pl = _hookPhases[phase];
    if (pl.byType.size() <= type.id) pl.byType.resize(type.id + 1, nullptr);
    if (HookBatch* b = pl.byType[type.id]) return *b;
    auto batch = std::make_unique<HookBatch>();
    batch->type = &type;
    HookBatch* raw = batch.get();
    // Batches are only made between passes, so inserting cannot disturb a running loop.
    auto before = [](const std::unique_ptr<HookBatch>& a, const detail::ComponentType* t) {
        return a->type->order != t->order ? a->type->order < t->order : a->type->id < t->id;
    };
    pl.batches.insert(std::lower_bound(pl.batches.begin(), pl.batches.end(), &type, before), std::move(batch));
    pl.byType[type.id] = raw;
    return *raw;
}

// Stores components as runs of evenly spaced addresses, each with a first, a count and a step.
// With 64-byte cells, components at 1000, 1064 and 1128 form one run of three with step 64. One at
// 1256 then starts a new run, because the run could only continue at 1000 + 3 * 64 = 1192. A cell
// size of 0 gives each component a run of its own.
void World::Append(HookBatch& b, Component* c) {
    detail::HookRuns& l = b.list;
    if (l.runs.empty()) l.stride = b.type->cellSize;
    if (!l.runs.empty() && l.stride) {
        // A pool reused after a scene hands cells out downwards as often as upwards.
        detail::HookRun& last = l.runs.back();
        const ptrdiff_t d = reinterpret_cast<char*>(c) - reinterpret_cast<char*>(last.first);
        const ptrdiff_t s = static_cast<ptrdiff_t>(l.stride);
        // The second member decides the direction: after 1000, a component at 936 sets the step to
        // -64, and the run goes on to 872.
        if (last.count == 1 && (d == s || d == -s)) last.step = static_cast<int32_t>(d);
        if (last.count > 1 || d == s || d == -s) {
            if (d == static_cast<ptrdiff_t>(last.count) * last.step) {
                ++last.count;
                return;
            }
        }
    }
    // A lone entry gets the upward stride for now; line-up with a neighbour may still turn it
    // round.
    l.runs.push_back({c, 1, static_cast<int32_t>(l.stride)});
}

// Takes c out of its run; false when the running pass has called it already (cut it later).
bool World::Cut(HookBatch& b, Component* c) {
    detail::HookRuns& l = b.list;
    for (size_t r = 0; r < l.runs.size(); ++r) {
        detail::HookRun& run = l.runs[r];
        // The position comes from the address alone. In a run from 1000 with step -64 and count 4,
        // the component at 872 has an offset of -128, which divides evenly, so k is 2. A remainder
        // or a quotient outside the count means it belongs to another run. c itself is not read,
        // so a pointer to a component that has since been freed can still be cut.
        const ptrdiff_t d = reinterpret_cast<char*>(c) - reinterpret_cast<char*>(run.first);
        size_t k = 0;
        if (d != 0) {
            if (run.count < 2 || run.step == 0 || d % run.step != 0) continue;
            const ptrdiff_t q = d / run.step;
            if (q < 0 || q >= static_cast<ptrdiff_t>(run.count)) continue;
            k = static_cast<size_t>(q);
        }
        // Positions before the walk's place, including the one whose hook is running, must stay
        // put: removing one would shift the rest and make the walk skip a component. The caller
        // keeps it in cutAfterPass instead.
        if (l.walking && (r < l.run || (r == l.run && k < l.next))) return false;
        ++l.edits;
        char* first = reinterpret_cast<char*>(run.first);
        if (run.count == 1) {
            l.runs.erase(l.runs.begin() + static_cast<std::ptrdiff_t>(r));
        } else if (k == 0) {
            run.first = reinterpret_cast<Component*>(first + run.step);
            --run.count;
        } else if (k + 1 == run.count) {
            --run.count;
        } else {
            // Cutting from the middle splits the run in two and keeps the calling order. With
            // count 5 and k = 2, the run keeps positions 0 and 1, and the tail starts at position
            // 3 with 5 - 2 - 1 = 2 members. The insertion comes last because it may move the
            // vector's storage, after which run no longer refers to anything.
            detail::HookRun tail{reinterpret_cast<Component*>(first + static_cast<ptrdiff_t>(k + 1) * run.step),
                                 static_cast<uint32_t>(run.count - k - 1), run.step};
            run.count = static_cast<uint32_t>(k);
            l.runs.insert(l.runs.begin() + static_cast<std::ptrdiff_t>(r) + 1, tail);
        }
        return true;
    }
    HF_ASSERT(false, "a component listed for a hook is in none of its type's runs: the hook places and the batches "
                     "disagree, so it would keep being called after it was disabled");
    return true;
}

// Removes the components that ComponentDisabled could not take out during the walk. It runs at the
// end of each pass, nested ones too.
void World::CutAfterPass(int phase) {
    for (auto& b : _hookPhases[phase].batches) {
        if (b->cutAfterPass.empty()) continue;
        // Still behind a walk of an outer pass of this phase: that pass's end cuts it.
        std::vector<Component*> behind;
        for (Component* c : b->cutAfterPass)
            if (!Cut(*b, c)) behind.push_back(c);
        b->cutAfterPass = std::move(behind);
    }
}

// Puts a started component into the batch of each phase it has a hook for. _hookPlaces, indexed by
// handle slot, records per phase whether it is not listed, waiting to join, or listed. That record
// prevents a second entry, which would call the hook twice per pass.
void World::ListStarted(Component* c) {
    const detail::ComponentType& type = *c->_type;
    const uint32_t slot = c->handle().slot;
    if (_hookPlaces.size() <= slot) _hookPlaces.resize(slot + 1);
    bool joins = false;
    for (int p = 0; p < detail::kPhaseCount; ++p) {
        if (!(type.hooks & kPhaseHook[p])) continue;
        uint32_t& place = _hookPlaces[slot].index[p];
        if (place != kNotListed) continue;  // already in (Start re-enabled it)
        if (_iteratingDepth > 0) {
            // A running pass walks the batches: join after it.
            place = kJoinsAfterPass;
            joins = true;
            continue;
        }
        HF_ASSERT(type.batch[p], "a component type has a hook but no batch to call it: make its record through "
                                 "RegisterComponentType or ComponentTypeFor");
        Append(BatchFor(p, type), c);
        place = kListed;
    }
    // One entry is enough however many phases are waiting, since JoinAfterPass goes through all
    // phases of the component.
    if (joins) _joining.emplace_back(c);
}

void World::JoinAfterPass() {
    if (_joining.empty()) return;
    auto joining = std::move(_joining);
    _joining.clear();
    for (auto& r : joining) {
        Component* c = r.get();
        if (!c) continue;
        const uint32_t slot = c->handle().slot;
        for (int p = 0; p < detail::kPhaseCount; ++p) {
            uint32_t& place = _hookPlaces[slot].index[p];
            // The place is checked again because the component may have been disabled since, which
            // resets it to kNotListed. It also makes a second entry for the same component, left
            // by disabling and re-enabling it within one pass, do nothing.
            if (place != kJoinsAfterPass) continue;
            Append(BatchFor(p, *c->_type), c);
            place = kListed;
        }
    }
}

// Resets the places first and then cuts the component from the batches it was really in. One that
// was still waiting to join is in no run, so resetting its place is enough. A slot beyond the
// table was never listed.
void World::ComponentDisabled(Component* c) {
    const uint32_t slot = c->handle().slot;
    if (slot >= _hookPlaces.size()) return;
    HookPlaces& places = _hookPlaces[slot];
    for (int p = 0; p < detail::kPhaseCount; ++p) {
        uint32_t idx = places.index[p];
        places.index[p] = kNotListed;
        if (idx != kListed) continue;
        HookPhaseList& pl = _hookPhases[p];
        HookBatch* b = c->_type->id < pl.byType.size() ? pl.byType[c->_type->id] : nullptr;
        if (b && !Cut(*b, c)) b->cutAfterPass.push_back(c);
    }
}

// Restores the calling order after the component order version has changed; otherwise it costs one
// comparison. It is called only with no pass running, because RunHookPhase walks the batches by
// index and moving them would skip some or call them twice.
void World::SortBatches() {
    const uint32_t version = detail::ComponentOrderVersion();
    if (version == _sortedOrderVersion) return;
    _sortedOrderVersion = version;
    for (auto& pl : _hookPhases)
        std::stable_sort(pl.batches.begin(), pl.batches.end(),
                         [](const std::unique_ptr<HookBatch>& a, const std::unique_ptr<HookBatch>& b) {
                             return a->type->order != b->type->order ? a->type->order < b->type->order
                                                                     : a->type->id < b->type->id;
                         });
}

void World::RunHookPhase(int phase) {
    if (_iteratingDepth == 0) SortBatches();
    HookPhaseList& pl = _hookPhases[phase];
    // While the depth is above zero, ListStarted defers new components to _joining, which keeps
    // both the batches and their number fixed for this loop.
    ++_iteratingDepth;
    // The batch list does not grow during the pass (joiners wait); a batch already being
    // walked (a pass of this phase from inside one of its hooks) is left to that walk.
    const size_t batchCount = pl.batches.size();
    for (size_t i = 0; i < batchCount; ++i) {
        HF_ASSERT(pl.batches.size() == batchCount, "a hook batch was made during a pass: components enabled in a "
                                                   "pass must wait in _joining until it ends");
        HookBatch& b = *pl.batches[i];
        if (!b.list.runs.empty() && !b.list.walking) b.type->batch[phase](b.list);
    }
    --_iteratingDepth;
    // Cuts come before joins. A component disabled and re-enabled within the pass still has its
    // old entry, and joining first would list it twice. Joins wait for the outermost pass, since
    // an outer loop may still be walking.
    CutAfterPass(phase);
    if (_iteratingDepth == 0) JoinAfterPass();
}

void World::RunOnGUI() { RunHookPhase(detail::kPhaseOnGUI); }

void World::RunPendingStarts() {
    // Start may enable further components; they are started in this same pass.
    for (size_t i = 0; i < _pendingStart.size(); ++i) {
        Component* c = _pendingStart[i].get();
        // Skips components that are gone, already started or no longer enabled. One disabled
        // before its Start is simply dropped; enabling it again queues it anew through
        // ComponentEnabled.
        if (!c || c->_started || !c->isActiveAndEnabled() || !c->_enabledCalled) continue;
        // Set before the call, so that if Start disables and re-enables its own component,
        // ComponentEnabled lists it instead of queueing a second Start.
        c->_started = true;
        if (c->hooks() & Component::kStart) c->Start();
        if (c->alive() && c->_enabledCalled) ListStarted(c);
    }
    _pendingStart.clear();
}

// ---- Frame --------------------------------------------------------------------------------

void World::UpdateTimes(bool fixedStep) {
    // Sets the globals that hooks read and the copy that systems are given together, so both see
    // the same step. With a frame delta of 0.016 and a fixed step of 0.02, deltaTime is 0.02 while
    // fixedStep is true and 0.016 afterwards.
    Time::_inFixedStep = fixedStep;
    Time::_phaseDeltaTime = fixedStep ? Time::_fixedDeltaTime : Time::_deltaTime;
    _times.deltaTime = Time::_phaseDeltaTime;
    _times.unscaledDeltaTime = Time::_unscaledDeltaTime;
    _times.fixedDeltaTime = Time::_fixedDeltaTime;
    _times.timeScale = Time::_timeScale;
    // Only the systems' copy changes to the fixed clock here; Time::time() keeps returning the
    // frame's time inside a fixed step as well.
    _times.time = fixedStep ? Time::_fixedTime : Time::_time;
    _times.unscaledTime = Time::_unscaledTime;
    _times.realtime = Time::_realtime;
    _times.frameCount = Time::_frameCount;
    _times.fixedStep = fixedStep;
}

// Runs one frame and returns whether the loop should go on. Once a quit has been requested,
// further calls run no frame and return false.
bool World::Step() {
    if (_quitRequested) {
        if (!_quitSent) SendApplicationQuit();
        return false;
    }
    HF_ASSERT(!_inStep,
              "World::Step ran inside a frame (a hook or a system stepped the world): the phases would run out of "
              "their order; step the world from the loop only");
    _inStep = true;
    World* prevCurrent = _current;
    SwitchTo(this);

    // 1. Time.
    double now = _clock->Now();
    // The first frame has no earlier reading. A virtual clock has already advanced one frame time
    // by being read, so its value is the delta, for example 1/60. A wall clock's value is however
    // long set-up took, and counting that would make the game jump, so the delta is 0.
    double realDelta = _firstFrame ? (_clock->isVirtual() ? now : 0.0) : now - _lastClock;
    _firstFrame = false;
    _lastClock = now;
    if (realDelta < 0) realDelta = 0;
    Time::_frameCount += 1;
    Time::_realtime = now;
    Time::_unscaledDeltaTime = static_cast<float>(realDelta);
    Time::_unscaledTime += realDelta;
    // The limit applies to scaled time only. After a stall of 2 seconds with a maximum of 1/3 and
    // a scale of 0.5, game time advances by about 0.167 while unscaled time advances by the full
    // 2.
    double clamped = std::min(realDelta, static_cast<double>(Time::_maximumDeltaTime));
    double scaled = clamped * Time::_timeScale;
    Time::_deltaTime = static_cast<float>(scaled);
    Time::_time += scaled;
    // A running average that gives a new frame one fifth of the weight: a smooth value of 0.016
    // followed by a delta of 0.036 gives 0.0128 + 0.0072 = 0.020. The first frame has no average
    // to blend with and takes its own delta.
    Time::_smoothDeltaTime = Time::_frameCount <= 1 ? Time::_deltaTime
                                                    : Time::_smoothDeltaTime * 0.8f + Time::_deltaTime * 0.2f;
    UpdateTimes(false);

    // 2-4. Window and events, the input snapshot, then the services that start a frame.
    RunSystems(SystemPhase::Pump);
    RunSystems(SystemPhase::Input);
    RunSystems(SystemPhase::FrameStart);

    // 5. Start.
    RunPendingStarts();

    // 6. Fixed steps.
    _fixedAccumulator += scaled;
    // Spends the saved-up game time in whole steps and carries the rest over: 0.05 with a step of
    // 0.02 runs two steps and leaves 0.01 for the next frame. The epsilon lets a sum that rounding
    // left at 0.0199995 still count as a step.
    while (_fixedAccumulator + kTimeEpsilon >= Time::_fixedDeltaTime) {
        _fixedAccumulator -= Time::_fixedDeltaTime;
        Time::_fixedTime += Time::_fixedDeltaTime;
        UpdateTimes(true);
        RunHookPhase(detail::kPhaseFixedUpdate);
        // A FixedUpdate may have changed the step (bullet time): systems step by the one in force.
        UpdateTimes(true);
        RunSystems(SystemPhase::FixedStep);
        // Goes back to the frame's times before starting components, so a Start reads the frame's
        // delta. Those started here take part in the next fixed step of the same frame.
        UpdateTimes(false);
        RunPendingStarts();
    }
    // A step granted by the epsilon can leave a tiny negative rest, which is dropped here.
    if (_fixedAccumulator < 0) _fixedAccumulator = 0;

    // 7. Update.
    RunPendingStarts();
    RunHookPhase(detail::kPhaseUpdate);

    // 8. Delayed calls, routines.
    RunInvokes();
    ResumeRoutines();

    // 9. LateUpdate, late systems.
    RunHookPhase(detail::kPhaseLateUpdate);
    RunSystems(SystemPhase::Late);

    // 10. Render (the render passes run OnGUI themselves; without any, it runs here).
    bool hasRender = std::any_of(_systems.begin(), _systems.end(),
                                 [](const System& s) { return s.phase == SystemPhase::Render && !s.removed; });
    if (hasRender) RunSystems(SystemPhase::Render);
    else RunOnGUI();

    // 11. End of frame.
    ProcessDestroyQueue();
    // Taken out of the member first, so a function that asks for more end-of-frame work adds to
    // the next frame's list and does not disturb this loop.
    auto endOfFrame = std::move(_endOfFrame);
    _endOfFrame.clear();
    for (auto& f : endOfFrame) f();
    RunSystems(SystemPhase::FrameEnd);

    // Hands back whichever world was current before. If there was none, this world stays current
    // after its step.
    SwitchTo(prevCurrent ? prevCurrent : this);
    _inStep = false;
    if (_quitRequested && !_quitSent) SendApplicationQuit();
    return !_quitRequested;
}

int World::Run(int frames) {
    // Counts only the steps that returned true, so the frame in which a quit is requested is left
    // out: with a quit during the third frame, Run(10) returns 2.
    int n = 0;
    while (n < frames && Step()) ++n;
    return n;
}

// ---- Systems ------------------------------------------------------------------------------

void World::InsertSystem(System s) {
    // upper_bound places a system after those of equal phase and order, so equals run in the order
    // they were added. RunSystems depends on this sorting to find a phase's range.
    auto after = std::upper_bound(_systems.begin(), _systems.end(), s, [](const System& a, const System& b) {
        return a.phase != b.phase ? a.phase < b.phase : a.order < b.order;
    });
    _systems.insert(after, std::move(s));
}

// The id is valid at once, even while the system waits in _addedDuringRun, because RemoveSystem
// searches both lists. A system added during Input for the Late phase is inserted when the Input
// walk ends and so ticks in the same frame.
int World::AddSystem(SystemPhase phase, std::string name, SystemTick tick, int order) {
    int id = _nextSystemId++;
    System s{id, phase, order, std::move(name), std::move(tick)};
    // The list is being walked: add it once the walk is over.
    if (_runningSystems > 0) _addedDuringRun.push_back(std::move(s));
    else InsertSystem(std::move(s));
    return id;
}

// A listed system is only marked, since it may be removing itself from within its own tick;
// RunSystems erases it once no walk is running.
void World::RemoveSystem(int id) {
    for (auto& s : _systems)
        if (s.id == id) s.removed = true;
    std::erase_if(_addedDuringRun, [id](const System& s) { return s.id == id; });
}

std::vector<SystemInfo> World::systems() const {
    std::vector<SystemInfo> out;
    for (const System& s : _systems)
        if (!s.removed && s.tick) out.push_back({s.phase, s.order, s.name});
    return out;
}

void World::RunSystems(SystemPhase phase) {
    ++_runningSystems;
    auto first = std::lower_bound(_systems.begin(), _systems.end(), phase,
                                  [](const System& s, SystemPhase p) { return s.phase < p; });
    for (size_t i = static_cast<size_t>(first - _systems.begin()); i < _systems.size() && _systems[i].phase == phase;
         ++i)
        if (!_systems[i].removed && _systems[i].tick) _systems[i].tick(_times);
    --_runningSystems;
    // Only the outermost walk tidies the list. Erasing or inserting in a nested one would shift
    // entries under the index of the walk outside it.
    if (_runningSystems > 0) return;
    std::erase_if(_systems, [](const System& s) { return s.removed || !s.tick; });
    auto added = std::move(_addedDuringRun);
    _addedDuringRun.clear();
    for (auto& s : added) InsertSystem(std::move(s));
}

// ---- Routines -----------------------------------------------------------------------------

RoutineHandle World::StartRoutine(Component* owner, Routine routine) {
    if (!owner || !routine.valid()) return {};
    if (!owner->gameObject().activeInHierarchy()) {
        Log::Warning("Routine not started: '" + owner->name() + "' is inactive");
        return {};
    }
    auto task = std::make_unique<detail::RoutineTask>();
    task->id = _nextRoutineId++;
    task->owner = Ref<Component>(owner);
    task->ownerRaw = owner;
    task->ownerObject = &owner->gameObject();
    task->root = routine.Release();
    task->stack.push_back(task->root);
    RoutineHandle handle(task->id);
    // Runs the routine up to its first wait before returning. One that finishes or is stopped in
    // that stretch never enters _routines, so its handle reads as not running from the start.
    ResumeTask(*task);
    if (!task->done() && !task->killed) _routines.push_back(std::move(task));
    return handle;
}

bool World::RoutineRunning(const RoutineHandle& routine) const {
    // Id 0 is that of an empty handle, such as the one StartRoutine returns when it refuses.
    if (routine._id == 0) return false;
    for (auto& t : _routines)
        if (t->id == routine._id) return !t->killed && !t->done() && t->owner;
    return false;
}

void World::StopRoutine(const RoutineHandle& routine) {
    if (routine._id == 0) return;
    for (auto& t : _routines)
        if (t->id == routine._id) t->killed = true;
    // Destroyed at once unless it is running right now (then at its next wait).
    std::erase_if(_routines, [](const std::unique_ptr<detail::RoutineTask>& t) { return t->killed && !t->running; });
}

// Handles look their routine up in the current world: a handle kept past its world reads as
// not running, and ids never repeat, so it cannot stop another world's routine.
void RoutineHandle::Stop() const {
    if (World* w = World::current()) w->StopRoutine(*this);
}

bool RoutineHandle::running() const {
    World* w = World::current();
    return w && w->RoutineRunning(*this);
}

void World::StopRoutines(Component* owner) {
    for (auto& t : _routines)
        if (t->ownerRaw == owner) t->killed = true;
    // Frames are destroyed at once unless they are running right now.
    _routines.erase(std::remove_if(_routines.begin(), _routines.end(),
                                   [](const std::unique_ptr<detail::RoutineTask>& t) { return t->killed && !t->running; }),
                    _routines.end());
}

void World::StopRoutinesOf(GameObject* obj) {
    bool any = false;
    // Compares the address kept at the start, so the match does not depend on the owning component
    // still existing.
    for (auto& t : _routines)
        if (t->ownerObject == obj) {
            t->killed = true;
            any = true;
        }
    if (any)
        _routines.erase(std::remove_if(_routines.begin(), _routines.end(),
                                       [](const std::unique_ptr<detail::RoutineTask>& t) { return t->killed && !t->running; }),
                        _routines.end());
}

size_t World::liveRoutineCount() const {
    size_t n = 0;
    for (auto& t : _routines)
        if (!t->killed && !t->done()) ++n;
    return n;
}

void World::ResumeRoutines() {
    const int frame = Time::frameCount();
    const double t = Time::timeAsDouble(), rt = Time::realtimeAsDouble();
    // Index loop: a routine may start others (they are appended and wait for a later frame).
    size_t count = _routines.size();
    // The count from before the loop leaves out routines started by the ones resumed here. The
    // current size is checked too, because a resumed routine may stop others and shorten the list.
    for (size_t i = 0; i < count && i < _routines.size(); ++i) {
        detail::RoutineTask& task = *_routines[i];
        if (task.killed || task.done()) continue;
        if (!task.owner) {
            task.killed = true;
            continue;
        }
        // Keeps a wait set in this frame from ending in it: a routine that starts in Update of
        // frame 10 and waits for the next frame is passed over here in frame 10 and resumed in
        // frame 11.
        if (task.frameSet >= frame) continue;
        bool ready = false;
        switch (task.kind) {
            case detail::WaitKind::None:
            case detail::WaitKind::NextFrame: ready = true; break;
            // Summed frame times seldom hit a value exactly. With the epsilon, a clock at
            // 0.4999999 satisfies a wait until 0.5 instead of making it last a frame longer.
            case detail::WaitKind::Scaled: ready = t + kTimeEpsilon >= task.until; break;
            case detail::WaitKind::Realtime: ready = rt + kTimeEpsilon >= task.until; break;
            // Asked once per frame until it returns true. An empty predicate counts as ready, so
            // such a routine is not stuck.
            case detail::WaitKind::Until: ready = !task.predicate || task.predicate(); break;
        }
        if (!ready) continue;
        ResumeTask(task);
    }
    _routines.erase(std::remove_if(_routines.begin(), _routines.end(),
                                   [](const std::unique_ptr<detail::RoutineTask>& t) {
                                       return !t->running && (t->killed || t->done() || !t->owner);
                                   }),
                    _routines.end());
}

// ---- Delayed calls ------------------------------------------------------------------------

void World::AddInvoke(Component* owner, std::string name, float delay, float repeat, std::function<void()> call) {
    if (!owner) return;
    // A negative delay counts as zero. The due time is in scaled game time, so delayed calls stand
    // still while the time scale is 0.
    _invokes.push_back({Ref<Component>(owner), owner, std::move(name), Time::timeAsDouble() + std::max(0.0f, delay),
                        repeat, std::move(call)});
}

// Only marks the entries, which lets a delayed call cancel itself or others while RunInvokes walks
// the list; RunInvokes removes them at its end. With all set, name is ignored.
void World::CancelInvoke(Component* owner, std::string_view name, bool all) {
    for (auto& e : _invokes)
        if (e.ownerRaw == owner && (all || e.name == name)) e.cancelled = true;
}

bool World::IsInvoking(const Component* owner, std::string_view name, bool any) const {
    for (auto& e : _invokes)
        if (e.ownerRaw == owner && !e.cancelled && (any || e.name == name) && e.owner) return true;
    return false;
}

void World::RunInvokes() {
    const double t = Time::timeAsDouble();
    // Calls added by the ones running here lie beyond this count and wait for a later frame, even
    // with a delay of 0.
    size_t count = _invokes.size();
    for (size_t i = 0; i < count && i < _invokes.size(); ++i) {
        if (_invokes[i].cancelled || !_invokes[i].owner) {
            _invokes[i].cancelled = true;
            continue;
        }
        if (t + kTimeEpsilon < _invokes[i].due) continue;
        auto call = _invokes[i].call;  // the call may add invokes (vector may grow)
        // The next time is counted from the last due time, not from now, so the rhythm does not
        // drift: due at 0.1 but called at 0.12, a 0.1 repeat is next due at 0.2. It runs at most
        // once per frame, so after a long frame it catches up over the following ones. Updating
        // the entry before the call lets a CancelInvoke inside the call take effect.
        if (_invokes[i].repeat > 0) _invokes[i].due += _invokes[i].repeat;
        else _invokes[i].cancelled = true;
        call();
    }
    _invokes.erase(std::remove_if(_invokes.begin(), _invokes.end(), [](const InvokeEntry& e) { return e.cancelled; }),
                   _invokes.end());
}

// ---- Destruction --------------------------------------------------------------------------

void World::Destroy(GameObject* obj, float delay) {
    if (!obj || !obj->alive()) return;
    // Nothing is destroyed yet; the request waits for ProcessDestroyQueue at the end of a frame.
    // The Ref shows by then whether the target is already gone, in which case the raw pointer
    // beside it is not used.
    _destroyQueue.push_back({Ref<Object>(obj), obj, nullptr, Time::timeAsDouble() + std::max(0.0f, delay)});
}

void World::Destroy(Component* c, float delay) {
    if (!c || !c->alive()) return;
    _destroyQueue.push_back({Ref<Object>(c), nullptr, c, Time::timeAsDouble() + std::max(0.0f, delay)});
}

void World::DestroyImmediate(GameObject* obj) {
    if (obj && obj->alive()) DestroyNow(obj);
    for (auto& s : _scenes)
        std::erase_if(s->_objects, [](const std::unique_ptr<GameObject>& o) { return o->_destroyRequested; });
    std::erase_if(_persistent->_objects, [](const std::unique_ptr<GameObject>& o) { return o->_destroyRequested; });
}

void World::ProcessDestroyQueue() {
    if (_destroyQueue.empty()) return;
    const double t = Time::timeAsDouble();
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (auto& d : _destroyQueue) (t + kTimeEpsilon >= d.due ? due : later).push_back(std::move(d));
    // The later requests are put back before anything is destroyed, so requests made by OnDestroy
    // handlers join them and are not lost.
    _destroyQueue = std::move(later);
    for (auto& d : due) {
        if (!d.target) continue;  // already gone with a parent
        if (d.obj) DestroyNow(d.obj);
        else DestroyComponentNow(d.comp);
    }
    // OnDestroy handlers may have asked for more destruction this frame.
    if (!_destroyQueue.empty()) {
        bool anyDue = std::any_of(_destroyQueue.begin(), _destroyQueue.end(),
                                  [&](const PendingDestroy& d) { return t + kTimeEpsilon >= d.due; });
        // A request without delay made by a handler is due at this same time, so it is handled now
        // instead of a frame later. The recursion ends when handlers add nothing more that is due.
        if (anyDue) ProcessDestroyQueue();
    }
    for (auto& s : _scenes)
        std::erase_if(s->_objects, [](const std::unique_ptr<GameObject>& o) { return o->_destroyRequested; });
    std::erase_if(_persistent->_objects, [](const std::unique_ptr<GameObject>& o) { return o->_destroyRequested; });
}

void World::DestroyComponentNow(Component* c) {
    if (!c->alive()) return;
    GameObject& g = c->gameObject();
    if (c->_enabledCalled) {
        // The flag is cleared and the component leaves its hook batches before OnDisable runs, so
        // nothing done in that hook can disable it a second time.
        c->_enabledCalled = false;
        ComponentDisabled(c);
        if (c->hooks() & Component::kOnDisable) c->OnDisable();
    }
    StopRoutines(c);
    CancelInvoke(c, {}, true);
    // A component whose Awake never ran gets no OnDestroy. Its routines and delayed calls are
    // already stopped at this point.
    if (c->_awoken && (c->hooks() & Component::kOnDestroy)) c->OnDestroy();
    // Looked up only after the hooks, since they may have changed the component list. Erasing the
    // entry frees c, so it must not be used afterwards.
    auto it = std::find_if(g._components.begin(), g._components.end(),
                           [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    if (it != g._components.end()) g._components.erase(it);
}

// Takes the object's tree apart but does not free the GameObject itself. It stays in its scene's
// list, marked by _destroyRequested, until the caller sweeps or clears that list, so raw pointers
// to it outlast this call.
void World::DestroyNow(GameObject* obj) {
    if (obj->_destroyRequested) return;
    // Deactivate the tree (OnDisable), then OnDestroy depth first, then free.
    if (obj->_activeInHierarchy) {
        // Marked before Deactivate, so that an OnDisable hook that destroys the same object ends
        // at the check above instead of recursing.
        obj->_destroyRequested = true;
        obj->Deactivate();
    }
    obj->_destroyRequested = true;
    // A copy, because each child removes itself from _children as it is destroyed.
    auto children = obj->_transform.children();
    for (Transform* t : children) DestroyNow(&t->gameObject());
    for (size_t i = 0; i < obj->_components.size(); ++i) {
        Component* c = obj->_components[i].get();
        StopRoutines(c);
        CancelInvoke(c, {}, true);
        if (c->_awoken && (c->hooks() & Component::kOnDestroy)) c->OnDestroy();
    }
    // Also catches routines that OnDestroy hooks started on this object after their component's
    // own were stopped.
    StopRoutinesOf(obj);
    // Components go first, so handles to them read absent before the object's.
    for (auto& c : obj->_components) c->Expire();
    obj->_components.clear();
    if (Transform* p = obj->_transform.parent()) {
        auto& sib = p->_children;
        sib.erase(std::remove(sib.begin(), sib.end(), &obj->_transform), sib.end());
        obj->_transform._parent = nullptr;
    }
    // The children destroyed above have already unlinked themselves. One attached by a hook in the
    // meantime is let go here and has no parent from then on.
    for (Transform* t : obj->_transform._children) t->_parent = nullptr;
    obj->_transform._children.clear();
    obj->Expire();
}

// ---- Scenes -------------------------------------------------------------------------------

void World::UnloadScene(Scene* scene) {
    if (!scene) return;
    // Destroy roots (children go with them); copy since destruction edits the list.
    std::vector<GameObject*> roots;
    for (auto& o : scene->_objects)
        if (!o->_destroyRequested && !o->_transform.parent()) roots.push_back(o.get());
    for (GameObject* r : roots) DestroyNow(r);
    for (auto& o : scene->_objects)
        if (!o->_destroyRequested) DestroyNow(o.get());
    scene->_objects.clear();
    scene->_loaded = false;
    // The persistent scene is emptied but stays in existence, as it is not in _scenes and cannot
    // be the one to hand the active role on.
    if (scene == _persistent.get()) return;
    if (_activeScene == scene) _activeScene = nullptr;
    std::erase_if(_scenes, [scene](const std::unique_ptr<Scene>& s) { return s.get() == scene; });
    // If the active scene was unloaded, the oldest remaining one takes over. With none left it
    // stays null, and SceneFor makes a new scene when one is needed.
    if (!_activeScene && !_scenes.empty()) _activeScene = _scenes.front().get();
}

void World::UnloadAllScenes() {
    while (!_scenes.empty()) UnloadScene(_scenes.back().get());
    _activeScene = nullptr;
}

// Goes up to the topmost ancestor and moves the whole tree, even when called with a child, so
// parent and children stay in one scene.
void World::MoveToPersistent(GameObject* obj) { MoveTreeToScene(&obj->transform().root()->gameObject(), _persistent.get()); }

void World::MoveTreeToScene(GameObject* root, Scene* to) {
    if (!to || root->_scene == to) return;
    // Move the whole tree's ownership.
    std::vector<GameObject*> tree;
    root->VisitDepthFirst(true, [&](const GameObject& g) {
        tree.push_back(const_cast<GameObject*>(&g));
        return false;
    });
    for (GameObject* g : tree) {
        Scene* s = g->_scene;
        if (!s) continue;
        auto it = std::find_if(s->_objects.begin(), s->_objects.end(),
                               [g](const std::unique_ptr<GameObject>& p) { return p.get() == g; });
        if (it == s->_objects.end()) continue;
        // Only the owning pointer changes lists; the object keeps its address, so pointers and
        // handles to it remain valid. The emptied entry is erased straight after.
        to->_objects.push_back(std::move(*it));
        s->_objects.erase(it);
        g->_scene = to;
    }
}

// Covers the frame count, game time and each visited object's name, active state, position and
// rotation; other component state does not show in it. Frame and time are read from Time, so they
// are the current world's. The order of the objects matters too.
uint64_t World::StateHash() const {
    // FNV-1a over the raw bytes: exact, so a one-bit drift between runs shows.
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    int frame = Time::frameCount();
    double t = Time::timeAsDouble();
    mix(&frame, sizeof frame);
    mix(&t, sizeof t);
    ForEachObject([&](GameObject& g) {
        mix(g.name().data(), g.name().size());
        bool active = g.activeInHierarchy();
        mix(&active, sizeof active);
        Vector3 p = g.transform().position();
        Quaternion q = g.transform().rotation();
        mix(&p, sizeof p);
        mix(&q, sizeof q);
    });
    return h;
}

// ---- Application events -------------------------------------------------------------------

namespace {
template <typename F>
void ForEachComponentWith(World& w, uint32_t hook, F&& f) {
    // The targets are collected before any is called, so a handler may create or destroy objects
    // without disturbing the walk. A component destroyed by an earlier handler reads as null
    // through its Ref and is skipped.
    std::vector<Ref<Component>> targets;
    w.ForEachObject([&](GameObject& g) {
        if (!g.activeInHierarchy()) return;
        for (auto& c : g.components())
            if (c->alive() && c->enabled() && (c->hooks() & hook)) targets.emplace_back(c.get());
    });
    for (auto& r : targets)
        if (Component* c = r.get()) f(*c);
}
}  // namespace

void World::SendApplicationPause(bool paused) {
    ForEachComponentWith(*this, Component::kOnApplicationPause, [&](Component& c) { c.OnApplicationPause(paused); });
}
void World::SendApplicationFocus(bool focused) {
    ForEachComponentWith(*this, Component::kOnApplicationFocus, [&](Component& c) { c.OnApplicationFocus(focused); });
}
void World::SendApplicationQuit() {
    // Set before the handlers run, so the checks in Step do not send the event a second time.
    _quitSent = true;
    ForEachComponentWith(*this, Component::kOnApplicationQuit, [&](Component& c) { c.OnApplicationQuit(); });
}

}  // namespace hf
