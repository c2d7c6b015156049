#pragma once
// Scene objects, transforms and components.
//
// Hooks and their order (each is called only on components that override it):
//   Awake        once, when the component first becomes part of an active object
//   OnEnable     each time the component becomes enabled on an active object
//   Start        once, before the component's first FixedUpdate/Update
//   FixedUpdate  each fixed step, before the physics step
//   Update       each frame, after the fixed steps
//   (routines and delayed calls are resumed after Update)
//   LateUpdate   each frame, after routines
//   OnGUI        each frame, in the immediate-mode GUI pass
//   OnDisable    when disabled, deactivated or before destruction
//   OnDestroy    when the object goes away (end of the frame that asked for it)
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace hf {

class GameObject;
class Component;
class Scene;
class World;
struct Routine;
struct Collision;
class Collider;

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Handle handle() const { return _handle; }
    bool alive() const { return _handle.alive(); }
    // The object's number in its world, counted up from 1 in creation order and never reused
    // there. Tables key on it and ties are broken by it, so they come out the same whatever
    // the process created and freed before (a handle's slot depends on that history).
    uint64_t instanceId() const { return _serial; }

private:
    friend class World;
    friend class GameObject;
    // Makes every Ref to this object read absent and frees the slot for reuse.
    void Expire();
    Handle _handle;
    uint64_t _serial;
};

template <typename T>
Ref<T>::Ref(T* target) : _ptr(target) {
    if (target) _handle = static_cast<const Object*>(target)->handle();
}

template <typename T>
template <typename U>
Ref<U> Ref<T>::Cast() const {
    Ref<U> r;
    if (T* p = get()) {
        if (U* u = dynamic_cast<U*>(p)) {
            r._ptr = u;
            r._handle = _handle;
        }
    }
    return r;
}

namespace detail {
// dynamic_cast from Component* answers the same for every component of one dynamic type, yet
// pays a walk of the class hierarchy (with type-name compares) each time; GetComponent over
// every object of a scene each frame made that a tenth of a frame. The memo keeps the answer
// (the offset to the T inside, or none) per dynamic type, for one target type and thread.
class CastMemo {
public:
    using Caster = void* (*)(Component*);
    void* Cast(Component* c, Caster cast);

private:
    struct Slot {
        const void* type = nullptr;  // the std::type_info of the dynamic type
        std::ptrdiff_t offset = 0;
    };
    void Insert(const void* type, std::ptrdiff_t offset);
    std::vector<Slot> _slots;  // open addressing, power-of-two size, at most half full
    size_t _used = 0;
};
// dynamic_cast<T*>(c) for a live component pointer, by way of the memo.
template <typename T>
T* ComponentCast(Component* c) {
    static thread_local CastMemo memo;
    return static_cast<T*>(memo.Cast(c, [](Component* p) -> void* { return dynamic_cast<T*>(p); }));
}
}  // namespace detail

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(GameObject& owner) : _gameObject(&owner) {}

    GameObject& gameObject() const { return *_gameObject; }

    // Local values, relative to the parent.
    Vector3 localPosition() const { return _localPosition; }
    Quaternion localRotation() const { return _localRotation; }
    Vector3 localScale() const { return _localScale; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& r);
    void SetLocalScale(const Vector3& s);
    Vector3 localEulerAngles() const { return _localRotation.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

    // World values.
    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& r);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& r);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

    void Translate(const Vector3& d, Space space = Space::Self);
    void Rotate(const Vector3& eulerDegrees, Space space = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
    void LookAt(const Vector3& target, const Vector3& worldUp = Vector3::up());
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up()) { LookAt(target.position(), worldUp); }

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return rotation().Inverse() * d; }
    Vector3 TransformVector(const Vector3& v) const;
    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }

    // Hierarchy.
    Transform* parent() const { return _parent; }
    Transform* root();
    // worldPositionStays keeps the world pose; otherwise the local values are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    void DetachChildren();
    int childCount() const { return static_cast<int>(_children.size()); }
    Transform* GetChild(int i) const { return _children.at(static_cast<size_t>(i)); }
    const std::vector<Transform*>& children() const { return _children; }
    // Finds a descendant by a path of names ("Body/Head").
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);

    // Incremented on every change of this transform or an ancestor (physics and rendering sync on it).
    uint64_t version() const;

private:
    friend class GameObject;
    friend class World;
    void Invalidate();
    void UpdateWorld() const;

    GameObject* _gameObject;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    Vector3 _localPosition;
    Quaternion _localRotation;
    Vector3 _localScale = Vector3::one();

    mutable bool _dirty = true;
    mutable Vector3 _worldPosition;
    mutable Quaternion _worldRotation;
    mutable Vector3 _worldScale = Vector3::one();
    uint64_t _version = 1;
};

namespace detail {
// One type's started components for one hook, in enable order, as runs of adjacent cells
// (a type's components come from its own pool, so those made one after another sit side by
// side): a batch walks each run's memory directly. The walk keeps its place, so a component
// disabled during it is cut out of what is still ahead.
struct HookRun {
    Component* first;
    uint32_t count;
    int32_t step;  // bytes from one to the next: the cell size, negative for a run made downwards
};
struct HookRuns {
    std::vector<HookRun> runs;
    size_t stride = 0;  // the type's cell size; 0: runs of one
    size_t run = 0;     // while walking: the run, and the next of its cells to call
    uint32_t next = 0;
    uint32_t edits = 0;  // bumped by every cut, so a walk knows to read its run again
    bool walking = false;
};
// Runs one hook over a type's runs.
using HookBatchFn = void (*)(HookRuns& batch);
enum HookPhase : int { kPhaseFixedUpdate, kPhaseUpdate, kPhaseLateUpdate, kPhaseOnGUI, kPhaseCount };

// What the loop knows about one component type: the hooks it defines, the batch functions
// that call them, and its execution order. One record per C++ type, made the first time the
// type is added or registered; records live until exit.
struct ComponentType {
    uint32_t id = 0;     // dense, in order of registration; breaks ties of order
    uint32_t hooks = 0;  // Component::Hook bits
    int order = 0;
    HookBatchFn batch[kPhaseCount] = {};
    size_t cellSize = 0;  // size of the type's pool cells (0: unknown)
    std::string name;  // registered name, "" until the data registry names it
};
// Finds or makes the record of a type whose batches call its hooks directly.
ComponentType& RegisterComponentType(const std::type_info& type, uint32_t hooks, const HookBatchFn (&batches)[kPhaseCount]);
// The record for a component built by code that only knows its hook mask; unless the type
// was registered with its batches, its hooks are called through the vtable.
ComponentType& ComponentTypeFor(const std::type_info& type, uint32_t hooks);
void SetComponentTypeOrder(ComponentType& type, int order);
// Bumped whenever a type's order changes, so worlds re-sort their batches.
uint32_t ComponentOrderVersion();
template <typename T>
ComponentType& TypeOf();
// Asks Component::operator new for the pool of one component type (its ComponentType id).
struct TypedAllocation {
    uint32_t typeId;
};
// Types up to this size and of ordinary alignment come from their own pool.
template <typename T>
constexpr bool kTypedPool = sizeof(T) <= 1024 && alignof(T) <= 16;
template <typename T, typename... A>
std::unique_ptr<T> MakeComponent(A&&... args);
}  // namespace detail

class RoutineHandle;

// Argument of a message sent by name: none, int, float, string, an object, or a short list of
// mixed values. Handlers and how arguments convert: engine/core/Messages.h.
using MessageValue = std::variant<int, float, std::string, Ref<GameObject>>;
using MessageArg = std::variant<std::monostate, int, float, std::string, Ref<GameObject>, std::vector<MessageValue>>;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class Component : public Object {
public:
    Component();
    ~Component() override;

    // Components come from pools: one per type for those made by type (AddComponent<T>, the
    // loader), so a type's hook loop walks adjacent memory; one per size class otherwise.
    static void* operator new(size_t size);
    static void* operator new(size_t size, detail::TypedAllocation type);
    static void operator delete(void* p, size_t size) noexcept;
    static void operator delete(void* p, detail::TypedAllocation type) noexcept;

    GameObject& gameObject() const { return *_gameObject; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled and on an active object.
    bool isActiveAndEnabled() const;

    template <typename T> T* GetComponent() const;
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T> T* GetComponentInParent() const;
    template <typename T> std::vector<T*> GetComponents() const;
    template <typename T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

    // Routines owned by this component: they stop when it is destroyed or its object deactivated.
    // The handle stops this one routine and tells whether it still runs.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(const RoutineHandle& routine);
    void StopAllCoroutines();

    // Delayed calls by name, on scaled game time. The name serves cancelling and debugging.
    void Invoke(std::string name, float delay, std::function<void()> call);
    template <typename T>
    void Invoke(std::string name, float delay, void (T::*method)()) {
        T* self = static_cast<T*>(this);
        Invoke(std::move(name), delay, [self, method] { (self->*method)(); });
    }
    // First call after delay, then every rate seconds until cancelled.
    void InvokeRepeating(std::string name, float delay, float rate, std::function<void()> call);
    template <typename T>
    void InvokeRepeating(std::string name, float delay, float rate, void (T::*method)()) {
        T* self = static_cast<T*>(this);
        InvokeRepeating(std::move(name), delay, rate, [self, method] { (self->*method)(); });
    }
    // Cancels this component's pending calls of that name (every one without a name).
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    // Whether a call of that name (any call without a name) is still pending on this component.
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;

    // Messages by name: the registry's handlers of that name on this object's components.
    void SendMessage(std::string_view method, MessageArg arg = {},
                     SendMessageOptions options = SendMessageOptions::DontRequireReceiver) const;
    void SendMessageUpwards(std::string_view method, MessageArg arg = {},
                            SendMessageOptions options = SendMessageOptions::DontRequireReceiver) const;

    // Hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnApplicationPause(bool) {}
    virtual void OnApplicationFocus(bool) {}
    virtual void OnApplicationQuit() {}

    // Bit set of the hooks this type overrides (computed when it is added).
    enum Hook : uint32_t {
        kAwake = 1u << 0, kOnEnable = 1u << 1, kStart = 1u << 2, kFixedUpdate = 1u << 3,
        kUpdate = 1u << 4, kLateUpdate = 1u << 5, kOnGUI = 1u << 6, kOnDisable = 1u << 7,
        kOnDestroy = 1u << 8, kOnCollisionEnter = 1u << 9, kOnTriggerEnter = 1u << 10,
        kOnApplicationPause = 1u << 11, kOnApplicationFocus = 1u << 12, kOnApplicationQuit = 1u << 13,
    };
    uint32_t hooks() const { return _type->hooks; }
    // Registered type name ("" for components added without the data registry).
    const std::string& typeName() const;

    // Hooks the type T overrides; also makes T's record, so a factory that only keeps the
    // mask (the data registry) still gets T's direct-call batches.
    template <typename T>
    static uint32_t HookMaskOf() { return detail::TypeOf<T>().hooks; }

    // Execution order of a component type, like a process priority: each hook runs type by
    // type, lower order first (default 0), types of equal order in the order they were first
    // registered or added; within a type, in the order the components were enabled.
    template <typename T>
    static void SetExecutionOrder(int order) { detail::SetComponentTypeOrder(detail::TypeOf<T>(), order); }
    template <typename T>
    static int ExecutionOrderOf() { return detail::TypeOf<T>().order; }
    int executionOrder() const { return _type->order; }

private:
    friend class GameObject;
    friend class World;
    GameObject* _gameObject = nullptr;
    const detail::ComponentType* _type;
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enabledCalled = false;  // OnEnable ran and OnDisable has not
    bool _named = false;          // attached under its registered name
};

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    // Creates an empty object in the active scene (active, at the origin).
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

    Transform& transform() { return _transform; }
    const Transform& transform() const { return _transform; }
    const std::string& name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    const std::string& tag() const { return _tag; }
    void SetTag(std::string t) { _tag = std::move(t); }
    bool CompareTag(std::string_view t) const { return _tag == t; }
    int layer() const { return _layer; }
    void SetLayer(int layer) { _layer = layer; }
    Scene* scene() const { return _scene; }

    bool activeSelf() const { return _activeSelf; }
    bool activeInHierarchy() const { return _activeInHierarchy; }
    void SetActive(bool active);

    // Adds a component; Awake and OnEnable run at once if the object is active.
    template <typename T, typename... A>
    T* AddComponent(A&&... args) {
        std::unique_ptr<T> c = detail::MakeComponent<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c), detail::TypeOf<T>(), {}, true);
        return raw;
    }
    // Attaches an already constructed component (used by the data loader).
    Component* AttachComponent(std::unique_ptr<Component> c, uint32_t hooks, std::string typeName,
                               bool runHooks = true);

    template <typename T> T* GetComponent() const {
        for (auto& c : _components)
            if (c->alive())
                if (auto* t = detail::ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <typename T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : _components)
            if (c->alive())
                if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
        return out;
    }
    template <typename T> T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitDepthFirst(includeInactive, [&](const GameObject& g) {
            found = g.GetComponent<T>();
            return found != nullptr;
        });
        return found;
    }
    template <typename T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitDepthFirst(includeInactive, [&](const GameObject& g) {
            for (T* t : g.GetComponents<T>()) out.push_back(t);
            return false;
        });
        return out;
    }
    template <typename T> T* GetComponentInParent() const {
        for (const Transform* t = &_transform; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    void SendMessage(std::string_view method, MessageArg arg = {},
                     SendMessageOptions options = SendMessageOptions::DontRequireReceiver) const;
    void SendMessageUpwards(std::string_view method, MessageArg arg = {},
                            SendMessageOptions options = SendMessageOptions::DontRequireReceiver) const;

    // Lookups over every loaded scene (active objects only, as game engines do).
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    bool destroyRequested() const { return _destroyRequested; }

    // Visits this object and its descendants depth first; stops when visit returns true.
    template <typename F>
    bool VisitDepthFirst(bool includeInactive, F&& visit) const {
        if (!includeInactive && !_activeInHierarchy) return false;
        if (visit(*this)) return true;
        for (Transform* c : _transform.children())
            if (c->gameObject().VisitDepthFirst(includeInactive, visit)) return true;
        return false;
    }

private:
    friend class World;
    friend class Transform;
    friend class Scene;
    friend class Component;
    Component* Attach(std::unique_ptr<Component> c, detail::ComponentType& type, std::string typeName,
                      bool runHooks);
    void PropagateActive(bool parentActive);
    void Activate();
    void Deactivate();

    std::string _name;
    std::string _tag = "Untagged";
    int _layer = 0;
    bool _activeSelf = true;
    bool _activeInHierarchy = false;
    bool _destroyRequested = false;
    bool _constructing = false;  // being built by the loader: no hooks yet
    Scene* _scene = nullptr;
    Transform _transform;
    std::vector<std::unique_ptr<Component>> _components;
};

// Free functions as game code writes them.
void Destroy(GameObject* obj, float delay = 0.0f);
void Destroy(Component* component, float delay = 0.0f);
void DontDestroyOnLoad(GameObject* obj);

template <typename T>
T* FindObjectOfType(bool includeInactive = false);
template <typename T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

// Component template members.
template <typename T> T* Component::GetComponent() const { return _gameObject->GetComponent<T>(); }
template <typename T> T* Component::GetComponentInChildren(bool inc) const { return _gameObject->GetComponentInChildren<T>(inc); }
template <typename T> T* Component::GetComponentInParent() const { return _gameObject->GetComponentInParent<T>(); }
template <typename T> std::vector<T*> Component::GetComponents() const { return _gameObject->GetComponents<T>(); }
template <typename T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const { return _gameObject->GetComponentsInChildren<T>(inc); }

namespace detail {
// A hook counts as overridden when &T::Hook is no longer Component's own member.
template <typename T>
constexpr uint32_t HookBits() {
    uint32_t m = 0;
#define HF_HOOK_BIT(fn, bit) \
    if constexpr (!std::is_same_v<decltype(&T::fn), decltype(&Component::fn)>) m |= Component::bit;
    HF_HOOK_BIT(Awake, kAwake)
    HF_HOOK_BIT(OnEnable, kOnEnable)
    HF_HOOK_BIT(Start, kStart)
    HF_HOOK_BIT(FixedUpdate, kFixedUpdate)
    HF_HOOK_BIT(Update, kUpdate)
    HF_HOOK_BIT(LateUpdate, kLateUpdate)
    HF_HOOK_BIT(OnGUI, kOnGUI)
    HF_HOOK_BIT(OnDisable, kOnDisable)
    HF_HOOK_BIT(OnDestroy, kOnDestroy)
    HF_HOOK_BIT(OnCollisionEnter, kOnCollisionEnter)
    HF_HOOK_BIT(OnTriggerEnter, kOnTriggerEnter)
    HF_HOOK_BIT(OnApplicationPause, kOnApplicationPause)
    HF_HOOK_BIT(OnApplicationFocus, kOnApplicationFocus)
    HF_HOOK_BIT(OnApplicationQuit, kOnApplicationQuit)
#undef HF_HOOK_BIT
    return m;
}

// The size of T's pool cells (the pools' 16-byte size classes): the stride of its runs.
template <typename T>
constexpr ptrdiff_t kCellSize = static_cast<ptrdiff_t>((sizeof(T) + 15) / 16 * 16);

// One run of T's cells, the stride a constant, so the walk is a pointer step and the call. A
// hook that cuts cells of the batch (bumping `edits`) sends the walk back to read its run
// again; where the hook's body is visible and cuts nothing, the check leaves the loop.
template <typename T, ptrdiff_t Stride, typename Call>
inline void WalkRun(HookRuns& b, Call call) {
    b.next = 0;
    while (b.next < b.runs[b.run].count) {
        const uint32_t edits = b.edits;
        char* const first = reinterpret_cast<char*>(b.runs[b.run].first);
        const uint32_t count = b.runs[b.run].count;
#pragma GCC unroll 4
        for (uint32_t k = b.next; k < count; ++k) {
            b.next = k + 1;
            call(static_cast<T*>(reinterpret_cast<Component*>(first + static_cast<ptrdiff_t>(k) * Stride)));
            if (b.edits != edits) break;
        }
    }
}

// Batches of T: a qualified, non-virtual call, inlined where the hook's body is visible. A run
// goes up or down its slab by one cell (runs of one never step), so two loops cover them all.
#define HF_HOOK_BATCH(fn)                                                                           \
    template <typename T>                                                                           \
    void fn##Batch(HookRuns& b) {                                                                   \
        auto call = [](T* c) { c->T::fn(); };                                                       \
        b.walking = true;                                                                           \
        for (b.run = 0; b.run < b.runs.size(); ++b.run) {                                           \
            if (b.runs[b.run].step < 0) WalkRun<T, -kCellSize<T>>(b, call);                         \
            else WalkRun<T, kCellSize<T>>(b, call);                                                 \
        }                                                                                           \
        b.walking = false;                                                                          \
    }
HF_HOOK_BATCH(FixedUpdate)
HF_HOOK_BATCH(Update)
HF_HOOK_BATCH(LateUpdate)
HF_HOOK_BATCH(OnGUI)
#undef HF_HOOK_BATCH

template <typename T>
ComponentType& TypeOf() {
    static ComponentType& type = []() -> ComponentType& {
        constexpr uint32_t hooks = HookBits<T>();
        HookBatchFn batches[kPhaseCount] = {};
        if constexpr ((hooks & Component::kFixedUpdate) != 0) batches[kPhaseFixedUpdate] = &FixedUpdateBatch<T>;
        if constexpr ((hooks & Component::kUpdate) != 0) batches[kPhaseUpdate] = &UpdateBatch<T>;
        if constexpr ((hooks & Component::kLateUpdate) != 0) batches[kPhaseLateUpdate] = &LateUpdateBatch<T>;
        if constexpr ((hooks & Component::kOnGUI) != 0) batches[kPhaseOnGUI] = &OnGUIBatch<T>;
        ComponentType& t = RegisterComponentType(typeid(T), hooks, batches);
        t.cellSize = static_cast<size_t>(kCellSize<T>);
        return t;
    }();
    return type;
}

// Constructs a component of T in T's own pool.
template <typename T, typename... A>
std::unique_ptr<T> MakeComponent(A&&... args) {
    if constexpr (kTypedPool<T>)
        return std::unique_ptr<T>(new (TypedAllocation{TypeOf<T>().id}) T(std::forward<A>(args)...));
    else
        return std::make_unique<T>(std::forward<A>(args)...);
}
}  // namespace detail

}  // namespace hf
