#pragma once
// The runtime: loaded scenes, the frame loop, per-type component hook batches, routines,
// delayed calls and deferred destruction. One World is current at a time (the app makes
// one; each test makes its own).
//
// One frame (Step) flows one way; each stage sees what the stages before it made:
//   1. clock read once; Time and the frame's FrameTimes updated
//   2. Pump systems: the window and its event queue
//   3. Input systems: the frame's input snapshot, taken once
//   4. FrameStart systems (web replies, platform messages, navigation, tweens)
//   5. Start for components enabled since the last frame
//   6. fixed steps, as many as time allows: FixedUpdate, then FixedStep systems (physics),
//      then Start for what they enabled
//   7. Update
//   8. delayed calls (Invoke), then routines
//   9. LateUpdate, then Late systems (animation, particles, UI events, audio)
//  10. Render systems: the passes their owners register, lowest order first (scene, fx,
//      world-space UI, screen UI, touch overlay, OnGUI once); without any, OnGUI runs here
//  11. end of frame: due destruction, AtEndOfFrame calls, FrameEnd systems (scene loads)
//
// Component hook order. FixedUpdate, Update, LateUpdate and OnGUI run type by type: lower
// execution order first (Component::SetExecutionOrder<T>, or .Order(n) on the data
// registry's type builder; default 0), types of equal order in the order they were first
// registered or added. Within a type, components run in the order they were enabled. Only
// started components are in a batch: Start runs first (stage 5 or 6) and moves them in. A
// component enabled during a pass joins after that pass; one disabled during a pass is not
// called again in it.
//
// System order. Systems of one phase run by their order value, lower first; SystemOrder names
// the value of each of the engine's own systems, so their order is the one stated there and
// not the order in which their services happened to be made. Ties (systems added by tests and
// tools) run in the order they were added. Every system is handed the times of its phase.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace hf {

namespace detail {
struct ReportSet;
}

class Scene {
public:
    Scene(std::string name, int buildIndex) : _name(std::move(name)), _buildIndex(buildIndex) {}
    const std::string& name() const { return _name; }
    int buildIndex() const { return _buildIndex; }
    bool isLoaded() const { return _loaded; }
    std::vector<GameObject*> GetRootGameObjects() const;
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return _objects; }

private:
    friend class World;
    std::string _name;
    int _buildIndex;
    bool _loaded = true;
    std::vector<std::unique_ptr<GameObject>> _objects;
};

enum class SystemPhase { Pump, Input, FrameStart, FixedStep, Late, Render, FrameEnd };

// Order values of the engine's systems within their phase (lower runs first). Services added
// later pick a value between these.
struct SystemOrder {
    static constexpr int Default = 0;
    // Pump and Input: one system each.
    static constexpr int WindowEvents = 0;
    static constexpr int InputSnapshot = 0;
    // FrameStart: answers from outside first (web replies, messages from the platform), so the
    // services after them and the frame's hooks see them; then agents move, then tweens.
    static constexpr int WebRequests = -300;
    static constexpr int PlatformMessages = -200;
    static constexpr int Navigation = -100;
    static constexpr int Tweens = 100;
    // FixedStep.
    static constexpr int Physics = 0;
    // Late: poses and effects follow this frame's movement, then pointer events see the final
    // layout, then sound follows the listener wherever the camera ended.
    static constexpr int Animation = -300;
    static constexpr int Particles = -200;
    static constexpr int UiEvents = 100;
    static constexpr int Audio = 200;
    // Render passes, drawn in this order.
    static constexpr int ScenePass = 0;
    static constexpr int FxPass = 100;
    static constexpr int WorldUiPass = 200;
    static constexpr int ScreenUiPass = 300;
    static constexpr int TouchOverlayPass = 400;
    static constexpr int GuiPass = 500;
    // FrameEnd.
    static constexpr int SceneLoads = 0;
};

// A system as the frame runs it (for tools and tests that check the order).
struct SystemInfo {
    SystemPhase phase;
    int order;
    std::string name;
};

class World {
public:
    explicit World(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world game code talks to; null when none exists. A world owns what it simulates:
    // its time and random state (read through Time and Random while it is current), its
    // objects' numbers, its services. A new world starts as a fresh process would.
    static World* current() { return _current; }
    // Where this world's random sequence stands (live in Random while it is current).
    RandomState randomState() const { return _current == this ? Random::state() : _randomState; }
    // The next object number of this world (Object::instanceId).
    uint64_t TakeObjectNumber() { return _nextObjectNumber++; }
    // State the game must keep static (its status, events) starts over with each new world:
    // its owner names how here, and every world made afterwards runs it as it starts. The
    // same name again replaces the earlier reset.
    static void SetStartReset(const std::string& name, std::function<void()> reset);
    // True the first time `key` is reported in the current world (in the process while none
    // is): a broken name is said once per mission, not once per process nor every frame.
    static bool FirstReport(std::string_view key);

    // Runs one frame. Returns false once Quit() was asked.
    bool Step();
    // Runs frames until Quit() or the count is reached; returns the frames run.
    int Run(int frames);
    void Quit() { _quitRequested = true; }
    bool quitRequested() const { return _quitRequested; }
    Clock& clock() { return *_clock; }

    // Scenes.
    Scene* CreateScene(std::string name, int buildIndex);
    Scene* activeScene() const { return _activeScene; }
    void SetActiveScene(Scene* s) { _activeScene = s; }
    // The scene that holds objects kept across scene loads.
    Scene* persistentScene() { return _persistent.get(); }
    const std::vector<std::unique_ptr<Scene>>& scenes() const { return _scenes; }
    // Destroys every object of the scene now (OnDisable, OnDestroy) and removes it.
    void UnloadScene(Scene* scene);
    // Unloads every scene but the persistent one.
    void UnloadAllScenes();
    void MoveToPersistent(GameObject* obj);
    // Hands ownership of an object tree to another scene.
    void MoveTreeToScene(GameObject* root, Scene* to);

    // Objects. A new object is created in the active scene unless a scene is given.
    GameObject* CreateObject(std::string name, Transform* parent = nullptr, Scene* scene = nullptr);
    // Builds an object with no hooks run yet (the loader calls Activate afterwards).
    GameObject* CreateObjectDeferred(std::string name, Transform* parent, Scene* scene);
    // Runs Awake/OnEnable for a tree built with CreateObjectDeferred.
    void ActivateConstructed(GameObject* root);
    void Destroy(GameObject* obj, float delay = 0.0f);
    void Destroy(Component* component, float delay = 0.0f);
    void DestroyImmediate(GameObject* obj);

    // Every live object of every loaded scene, in creation order.
    template <typename F>
    void ForEachObject(F&& f) const {
        for (auto& s : _scenes)
            for (auto& o : s->_objects)
                if (o->alive() && !o->_destroyRequested) f(*o);
        for (auto& o : _persistent->_objects)
            if (o->alive() && !o->_destroyRequested) f(*o);
    }

    // Routines and delayed calls.
    RoutineHandle StartRoutine(Component* owner, Routine routine);
    void StopRoutines(Component* owner);
    void StopRoutinesOf(GameObject* obj);
    // A routine started through StartRoutine; false once it ended or was stopped.
    bool RoutineRunning(const RoutineHandle& routine) const;
    void StopRoutine(const RoutineHandle& routine);
    void AddInvoke(Component* owner, std::string name, float delay, float repeat, std::function<void()> call);
    // Cancels owner's pending calls of that name, or all of them.
    void CancelInvoke(Component* owner, std::string_view name, bool all);
    bool IsInvoking(const Component* owner, std::string_view name, bool any = false) const;

    // Engine services hook into the frame here, receiving the phase's times (the fixed step's
    // in FixedStep systems): a service steps by what it is given instead of reading Time.
    // Returns an id for RemoveSystem. A system added during a phase first runs at the next
    // phase's turn.
    using SystemTick = std::function<void(const FrameTimes&)>;
    int AddSystem(SystemPhase phase, std::string name, SystemTick tick, int order = SystemOrder::Default);
    void RemoveSystem(int id);
    // The systems in the order the frame runs them.
    std::vector<SystemInfo> systems() const;
    // The times of the running phase (the fixed step's inside FixedStep systems).
    const FrameTimes& frameTimes() const { return _times; }
    // Services that must outlive a frame attach here and go with the world. Each service type
    // has its own slot, so a lookup is an index, not a scan (input asks many times a frame).
    template <typename T>
    T& Service() {
        if (T* t = FindService<T>()) return *t;
        auto h = std::make_unique<Holder<T>>();
        T& ref = h->value;
        const size_t slot = ServiceSlot<T>();
        h->slot = slot;
        if (_serviceBySlot.size() <= slot) _serviceBySlot.resize(slot + 1, nullptr);
        _serviceBySlot[slot] = h.get();
        _services.push_back(std::move(h));
        return ref;
    }
    template <typename T>
    T* FindService() {
        const size_t slot = ServiceSlot<T>();
        if (slot >= _serviceBySlot.size() || !_serviceBySlot[slot]) return nullptr;
        return &static_cast<Holder<T>*>(_serviceBySlot[slot])->value;
    }

    // Application events.
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);
    void SendApplicationQuit();

    // Runs at the end of the current frame (scene loads use it).
    void AtEndOfFrame(std::function<void()> f) { _endOfFrame.push_back(std::move(f)); }

    // Hook-list bookkeeping, called by components and objects.
    void ComponentEnabled(Component* c);
    void ComponentDisabled(Component* c);
    size_t liveRoutineCount() const;
    // A fingerprint of the simulation: every live object's name, activity and world pose, the
    // game time and the frame count. Two runs with one seed and one input agree on it.
    uint64_t StateHash() const;

private:
    friend class GameObject;
    friend class Component;
    struct HolderBase {
        virtual ~HolderBase() = default;
        size_t slot = 0;
    };
    template <typename T>
    struct Holder : HolderBase {
        T value;
    };
    static size_t NextServiceSlot();
    template <typename T>
    static size_t ServiceSlot() {
        static const size_t slot = NextServiceSlot();
        return slot;
    }
    // One component type's started components for one hook, in enable order, as runs of
    // adjacent cells (see detail::HookRuns). Disabling cuts a component out of its run; one
    // the running pass has already called is cut when the pass ends.
    struct HookBatch {
        const detail::ComponentType* type;
        detail::HookRuns list;
        std::vector<Component*> cutAfterPass;
    };
    struct HookPhaseList {
        std::vector<std::unique_ptr<HookBatch>> batches;  // by (order, type id)
        std::vector<HookBatch*> byType;                    // type id -> batch
    };
    // Where a component sits in each hook's batch, in a side table by handle slot so the
    // component itself stays small.
    static constexpr uint32_t kNotListed = ~0u;
    static constexpr uint32_t kJoinsAfterPass = ~0u - 1;
    static constexpr uint32_t kListed = 0;
    struct HookPlaces {
        uint32_t index[detail::kPhaseCount] = {kNotListed, kNotListed, kNotListed, kNotListed};
    };
    struct System {
        int id;
        SystemPhase phase;
        int order;
        std::string name;
        SystemTick tick;
        bool removed = false;
    };
    struct InvokeEntry {
        Ref<Component> owner;
        Component* ownerRaw;
        std::string name;
        double due;
        float repeat;
        std::function<void()> call;
        bool cancelled = false;
    };
    struct PendingDestroy {
        Ref<Object> target;
        GameObject* obj;
        Component* comp;
        double due;
    };

    void RunHookPhase(int phase);
    void ListStarted(Component* c);
    void JoinAfterPass();
    void SortBatches();
    HookBatch& BatchFor(int phase, const detail::ComponentType& type);
    static void Append(HookBatch& b, Component* c);
    static bool Cut(HookBatch& b, Component* c);
    void CutAfterPass(int phase);
    void RunPendingStarts();
    void ResumeRoutines();
    void RunInvokes();
    void RunSystems(SystemPhase phase);
    void InsertSystem(System s);
    void UpdateTimes(bool fixedStep);
    void ProcessDestroyQueue();
    void DestroyNow(GameObject* obj);
    void DestroyComponentNow(Component* c);
    Scene* SceneFor(Scene* requested);

    // Makes `to` current, keeping the outgoing world's time and random state in it and
    // bringing in the incoming one's.
    static void SwitchTo(World* to);

    static inline World* _current = nullptr;
    World* _previous = nullptr;
    TimeState _timeState;      // while not current
    RandomState _randomState;  // while not current
    uint64_t _nextObjectNumber = 1;
    std::unique_ptr<detail::ReportSet> _reports;  // FirstReport's keys
    std::unique_ptr<Clock> _clock;
    double _lastClock = 0;
    bool _firstFrame = true;
    double _fixedAccumulator = 0;
    bool _quitRequested = false;
    bool _quitSent = false;

    std::vector<std::unique_ptr<Scene>> _scenes;
    std::unique_ptr<Scene> _persistent;
    Scene* _activeScene = nullptr;

    HookPhaseList _hookPhases[detail::kPhaseCount];
    std::vector<HookPlaces> _hookPlaces;    // by handle slot
    std::vector<Ref<Component>> _joining;   // enabled during a pass
    uint32_t _sortedOrderVersion = 0;
    std::vector<Ref<Component>> _pendingStart;
    std::vector<std::unique_ptr<detail::RoutineTask>> _routines;
    uint64_t _nextRoutineId = 1;
    std::vector<InvokeEntry> _invokes;
    std::vector<PendingDestroy> _destroyQueue;
    std::vector<System> _systems;  // by (phase, order, id)
    std::vector<System> _addedDuringRun;
    int _runningSystems = 0;
    int _nextSystemId = 1;
    FrameTimes _times;
    std::vector<std::function<void()>> _endOfFrame;
    std::vector<std::unique_ptr<HolderBase>> _services;  // in creation order, for teardown
    std::vector<HolderBase*> _serviceBySlot;              // by service slot
    int _iteratingDepth = 0;
    bool _inStep = false;

public:
    // Runs the OnGUI hooks (the render module calls it inside its GUI pass).
    void RunOnGUI();
};

template <typename T>
T* FindObjectOfType(bool includeInactive) {
    World* w = World::current();
    if (!w) return nullptr;
    T* found = nullptr;
    w->ForEachObject([&](GameObject& g) {
        if (found || (!includeInactive && !g.activeInHierarchy())) return;
        found = g.GetComponent<T>();
    });
    return found;
}

template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    World* w = World::current();
    if (!w) return out;
    w->ForEachObject([&](GameObject& g) {
        if (!includeInactive && !g.activeInHierarchy()) return;
        for (T* t : g.GetComponents<T>()) out.push_back(t);
    });
    return out;
}

// Scene singleton: a registered instance, else the first one found in the loaded scenes.
// The registration is the current world's (another world's controller is never this one's)
// and reads absent once its object is destroyed.
template <typename T>
class SceneSingleton {
public:
    static T* Get() {
        World* w = World::current();
        if (!w) return nullptr;
        Ref<T>& instance = w->Service<Slot>().instance;
        if (T* t = instance.get()) return t;
        T* found = FindObjectOfType<T>(true);
        if (found) instance = Ref<T>(found);
        return found;
    }
    static void Register(T* t) {
        if (World* w = World::current()) w->Service<Slot>().instance = Ref<T>(t);
    }
    static void Clear(T* t) {
        World* w = World::current();
        Slot* slot = w ? w->FindService<Slot>() : nullptr;
        if (slot && slot->instance.get() == t) slot->instance.Reset();
    }
    static T* Registered() {
        World* w = World::current();
        Slot* slot = w ? w->FindService<Slot>() : nullptr;
        return slot ? slot->instance.get() : nullptr;
    }

private:
    struct Slot {
        Ref<T> instance;
    };
};

}  // namespace hf
