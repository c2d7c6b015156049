#pragma once
// The runtime: loaded scenes, the frame loop, per-hook component lists, routines, delayed
// calls and deferred destruction. One World is current at a time (the app makes one; each
// test makes its own).
//
// One frame (Step):
//   1. clock read once; Time updated
//   2. frame-start systems (input, web polling, socket queue)
//   3. pending Start calls
//   4. fixed steps: FixedUpdate, then fixed-step systems (physics), as many as time allows
//   5. Update
//   6. delayed calls and routines
//   7. LateUpdate, then late systems (camera follow, audio listener)
//   8. render systems (draw, OnGUI)
//   9. end of frame: destruction, scene loads, frame-end systems
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace hf {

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

enum class SystemPhase { FrameStart, FixedStep, Late, Render, FrameEnd };

class World {
public:
    explicit World(std::unique_ptr<Clock> clock = std::make_unique<VirtualClock>());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world game code talks to; null when none exists.
    static World* current() { return _current; }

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
    void StartRoutine(Component* owner, Routine routine);
    void StopRoutines(Component* owner);
    void StopRoutinesOf(GameObject* obj);
    void AddInvoke(Component* owner, std::string name, float delay, float repeat, std::function<void()> call);
    void CancelInvoke(Component* owner, std::string_view name, bool all);
    bool IsInvoking(const Component* owner, std::string_view name) const;

    // Engine services hook into the frame here. Returns an id for RemoveSystem.
    int AddSystem(SystemPhase phase, std::string name, std::function<void()> tick);
    void RemoveSystem(int id);
    // Services that must outlive a frame attach here and go with the world.
    template <typename T>
    T& Service() {
        for (auto& s : _services)
            if (auto* t = dynamic_cast<Holder<T>*>(s.get())) return t->value;
        auto h = std::make_unique<Holder<T>>();
        T& ref = h->value;
        _services.push_back(std::move(h));
        return ref;
    }
    template <typename T>
    T* FindService() {
        for (auto& s : _services)
            if (auto* t = dynamic_cast<Holder<T>*>(s.get())) return &t->value;
        return nullptr;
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
    };
    template <typename T>
    struct Holder : HolderBase {
        T value;
    };
    struct HookList {
        std::vector<Component*> items;
        size_t holes = 0;
    };
    struct System {
        int id;
        SystemPhase phase;
        std::string name;
        std::function<void()> tick;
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

    template <typename Call>
    void RunHook(int slot, Call call);
    void RunPendingStarts();
    void ResumeRoutines();
    void RunInvokes();
    void RunSystems(SystemPhase phase);
    void ProcessDestroyQueue();
    void DestroyNow(GameObject* obj);
    void DestroyComponentNow(Component* c);
    void Compact(HookList& list, int slot);
    Scene* SceneFor(Scene* requested);

    static inline World* _current = nullptr;
    World* _previous = nullptr;
    std::unique_ptr<Clock> _clock;
    double _lastClock = 0;
    bool _firstFrame = true;
    double _fixedAccumulator = 0;
    bool _quitRequested = false;
    bool _quitSent = false;

    std::vector<std::unique_ptr<Scene>> _scenes;
    std::unique_ptr<Scene> _persistent;
    Scene* _activeScene = nullptr;

    // Slots: 0 FixedUpdate, 1 Update, 2 LateUpdate, 3 OnGUI.
    HookList _hookLists[4];
    std::vector<Ref<Component>> _pendingStart;
    std::vector<std::unique_ptr<detail::RoutineTask>> _routines;
    std::vector<InvokeEntry> _invokes;
    std::vector<PendingDestroy> _destroyQueue;
    std::vector<System> _systems;
    int _nextSystemId = 1;
    std::vector<std::function<void()>> _endOfFrame;
    std::vector<std::unique_ptr<HolderBase>> _services;
    int _iteratingDepth = 0;

public:
    // Runs the GUI hook list (the render module calls it inside its GUI pass).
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
// The registration reads absent once its object is destroyed.
template <typename T>
class SceneSingleton {
public:
    static T* Get() {
        if (T* t = _instance.get()) return t;
        T* found = FindObjectOfType<T>(true);
        if (found) _instance = Ref<T>(found);
        return found;
    }
    static void Register(T* t) { _instance = Ref<T>(t); }
    static void Clear(T* t) {
        if (_instance.get() == t) _instance.Reset();
    }
    static T* Registered() { return _instance.get(); }

private:
    static inline Ref<T> _instance;
};

}  // namespace hf
