/*
 * Implements the object model: generation-checked handles, the transform tree, component types and
 * their memory, activation, messages sent by name, and a memo for component casts. A transform
 * change marks its subtree dirty, and world values are worked out again on the next read.
 * Activation flows down the same tree: SetActive and SetParent end in PropagateActive, which runs
 * the Awake, OnEnable and OnDisable hooks and tells the current World which components to run.
 * Hooks and message handlers may change the very lists being walked, so the walks use indexes or
 * copies and check state again after each call.
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <typeindex>
#include <utility>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"

namespace hf {

// ---- Handles and objects ------------------------------------------------------------------

namespace detail {
// The high bits of a slot number pick a page and the low bits a generation counter within it.
// Acquire adds pages on demand; they are never moved or freed, so even a handle to a long-gone
// object can still be checked.
uint32_t* g_handlePages[kHandlePageSize] = {};
}  // namespace detail

namespace {
// Slots are handed out in order and reused last-freed first; a slot's generation starts at 1
// and moves on each time its object expires.
struct HandleTable {
    std::mutex mutex;
    uint32_t nextSlot = 1;  // slot 0 stays unused, so no live handle is all zeros
    std::vector<uint32_t> freeSlots;

    // Gives a slot together with its current generation. If slot 5 is released at generation 1,
    // its counter becomes 2 and the next Acquire returns {5, 2}; an old copy holding {5, 1} no
    // longer matches.
    Handle Acquire() {
        std::lock_guard lock(mutex);
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = nextSlot++;
            if (slot == 0) {  // 2^32 live objects cannot happen; say so rather than alias
                Log::Error("Object handles exhausted");
                std::abort();
            }
            uint32_t*& page = detail::g_handlePages[slot >> detail::kHandlePageBits];
            if (!page) {
                page = new uint32_t[detail::kHandlePageSize];  // lives until exit, like the slots
                std::fill(page, page + detail::kHandlePageSize, 1u);
            }
        }
        return {slot, detail::HandleGeneration(slot)};
    }
    void Release(Handle h) {
        std::lock_guard lock(mutex);
        uint32_t& gen = detail::g_handlePages[h.slot >> detail::kHandlePageBits][h.slot & (detail::kHandlePageSize - 1)];
        HF_ASSERT(gen == h.generation,
                  "a handle released that is not its slot's live one: an object expired twice, or a copied Handle "
                  "was released; only Object::Expire frees a slot");
        // At the top of the 32-bit range the counter wraps past 0 straight to 1.
        gen = gen + 1 == 0 ? 1 : gen + 1;  // 0 is never live
        freeSlots.push_back(h.slot);
    }
};
HandleTable& Handles() {
    static HandleTable* table = new HandleTable();  // never destroyed: objects may outlive statics
    return *table;
}
}  // namespace

namespace {
// Objects made while no world is current (rare: tools, some tests) count apart, above every
// number a world hands out.
uint64_t NextSerial() {
    if (World* w = World::current()) return w->TakeObjectNumber();
    static std::atomic<uint64_t> loose{1};
    return (uint64_t{1} << 63) | loose.fetch_add(1);
}
}  // namespace

Object::Object() : _handle(Handles().Acquire()), _serial(NextSerial()) {}

Object::~Object() { Expire(); }

void Object::Expire() {
    // The alive check makes a second call do nothing, so an object may be expired early and its
    // destructor can still call this.
    if (_handle.alive()) Handles().Release(_handle);
}

// ---- Transform ----------------------------------------------------------------------------

void Transform::Invalidate() {
    // The walk does not stop at children that are already dirty, because their version must move
    // on with each change too. It also keeps the rule UpdateWorld relies on: below a dirty
    // transform, no descendant is left clean.
    _dirty = true;
    ++_version;
    for (Transform* c : _children) c->Invalidate();
}

uint64_t Transform::version() const { return _version; }

void Transform::UpdateWorld() const {
    // A clean transform has clean ancestors, so its cached values can be used without looking up
    // the tree.
    if (!_dirty) return;
    if (_parent) {
        _parent->UpdateWorld();
        _worldRotation = (_parent->_worldRotation * _localRotation).normalized();
        _worldScale = Vector3::Scale(_parent->_worldScale, _localScale);
        // The parent's scale and rotation act on the local offset before its position is added.
        // With an unrotated parent at x = 10 and scale 2, a child at local x = 1 lands at 10 + 2 *
        // 1 = 12.
        _worldPosition = _parent->_worldPosition + _parent->_worldRotation * Vector3::Scale(_parent->_worldScale, _localPosition);
    } else {
        _worldPosition = _localPosition;
        _worldRotation = _localRotation;
        _worldScale = _localScale;
    }
    _dirty = false;
}

void Transform::SetLocalPosition(const Vector3& p) {
    _localPosition = p;
    Invalidate();
}
void Transform::SetLocalRotation(const Quaternion& r) {
    _localRotation = r.normalized();
    Invalidate();
}
void Transform::SetLocalScale(const Vector3& s) {
    _localScale = s;
    Invalidate();
}

Vector3 Transform::position() const {
    UpdateWorld();
    return _worldPosition;
}
Quaternion Transform::rotation() const {
    UpdateWorld();
    return _worldRotation;
}
Vector3 Transform::lossyScale() const {
    UpdateWorld();
    return _worldScale;
}

void Transform::SetPosition(const Vector3& p) {
    // The point goes through the parent's inverse. On an axis where the parent's scale is 0 the
    // local coordinate becomes 0, so the requested position cannot be reached there.
    if (_parent) SetLocalPosition(_parent->InverseTransformPoint(p));
    else SetLocalPosition(p);
}

void Transform::SetRotation(const Quaternion& r) {
    // World rotation is parent * local, so local is the parent's inverse times the wanted
    // rotation, in that order.
    if (_parent) SetLocalRotation(_parent->rotation().Inverse() * r);
    else SetLocalRotation(r);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& r) {
    SetPosition(p);
    SetRotation(r);
}

void Transform::Translate(const Vector3& d, Space space) {
    if (space == Space::World) SetPosition(position() + d);
    else SetPosition(position() + rotation() * d);
}

void Transform::Rotate(const Vector3& e, Space space) {
    Quaternion q = Quaternion::Euler(e);
    // Multiplying on the right turns about the transform's own axes, and on the left, as below,
    // about the world's.
    if (space == Space::Self) SetLocalRotation(_localRotation * q);
    else SetRotation(q * rotation());
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    // Rotates the offset from the pivot, then the orientation by the same amount. Half a turn
    // about the y axis through the origin takes x = 2 to x = -2. Moving first does no harm to the
    // second step, since a position change leaves the rotation alone.
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
    Vector3 d = target - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation is kept.
    if (d.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(d, worldUp));
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    UpdateWorld();
    return _worldPosition + _worldRotation * Vector3::Scale(_worldScale, p);
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    UpdateWorld();
    // Undoes TransformPoint in reverse order: position, rotation, then scale. With position 10,
    // scale 2 and no rotation, 12 becomes (12 - 10) / 2 = 1. An axis of scale 0 gives 0 instead of
    // a division by zero.
    Vector3 local = _worldRotation.Inverse() * (p - _worldPosition);
    auto safe = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
    return {safe(local.x, _worldScale.x), safe(local.y, _worldScale.y), safe(local.z, _worldScale.z)};
}

Vector3 Transform::TransformVector(const Vector3& v) const {
    UpdateWorld();
    return _worldRotation * Vector3::Scale(_worldScale, v);
}

Matrix4x4 Transform::localToWorldMatrix() const {
    UpdateWorld();
    return Matrix4x4::TRS(_worldPosition, _worldRotation, _worldScale);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->_parent) t = t->_parent;
    return t;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == _parent) return;
    // IsChildOf counts a transform as its own child. Letting a loop into the tree would make the
    // upward and downward walks endless.
    if (parent && (parent == this || parent->IsChildOf(*this))) {
        Log::Error("SetParent: '" + _gameObject->name() + "' cannot become a child of its own descendant");
        return;
    }
    // The world values have to be read before the link changes; afterwards they would be worked
    // out from the new parent.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    if (_parent) {
        auto& sib = _parent->_children;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    _parent = parent;
    if (parent) {
        parent->_children.push_back(this);
        // A child belongs to its parent's scene.
        Scene* ps = parent->_gameObject->_scene;
        if (ps && ps != _gameObject->_scene)
            if (World* w = World::current()) w->MoveTreeToScene(_gameObject, ps);
    }
    // Without worldPositionStays the local values are kept, so the object shifts with its new
    // parent. With it, they are solved again from the saved world values: a world scale of 3 under
    // a parent scale of 2 becomes 1.5.
    if (worldPositionStays) {
        if (parent) {
            _localPosition = parent->InverseTransformPoint(wp);
            _localRotation = (parent->rotation().Inverse() * wr).normalized();
            Vector3 ps = parent->lossyScale();
            auto safe = [](float v, float s) { return s != 0.0f ? v / s : 0.0f; };
            _localScale = {safe(ws.x, ps.x), safe(ws.y, ps.y), safe(ws.z, ps.z)};
        } else {
            _localPosition = wp;
            _localRotation = wr;
            _localScale = ws;
        }
    }
    // The local fields were written directly above, so this one call marks the subtree for all of
    // them. It is needed even when no local value changed, because the parent did.
    Invalidate();
    bool parentActive = !parent || parent->_gameObject->activeInHierarchy();
    // The new parent may differ in active state, so hooks can run from here. That is why it comes
    // last, when links and local values are complete. An object still under construction is left
    // out.
    if (!_gameObject->_constructing) _gameObject->PropagateActive(parentActive);
}

void Transform::DetachChildren() {
    // SetParent erases each child from _children, so the loop needs its own copy.
    auto copy = _children;
    for (Transform* c : copy) c->SetParent(nullptr, true);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    // Each part of the path is matched against direct children only, and the first of equal names
    // wins, active or not. "Body/Arm" finds Body here, then Arm under it. An empty path returns
    // this transform, and a trailing slash is ignored.
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->_children)
            if (c->_gameObject->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->_parent)
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!_parent) return 0;
    auto& s = _parent->_children;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!_parent) return;
    auto& s = _parent->_children;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // The index counts positions after the transform has been taken out. Moving A to 1 in A, B, C
    // leaves B, C and then gives B, A, C. Values out of range go to the nearest end.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

// ---- Component ----------------------------------------------------------------------------

// ---- Component types ----------------------------------------------------------------------

namespace {
// The default batch, which reaches the hook through a virtual call. The position is kept in b
// rather than in locals, so it can be seen from outside while a hook runs, with walking marking
// that time.
template <int Phase>
void VirtualBatch(detail::HookRuns& b) {
    b.walking = true;
    for (b.run = 0; b.run < b.runs.size(); ++b.run)
        for (b.next = 0; b.next < b.runs[b.run].count;) {
            const detail::HookRun& r = b.runs[b.run];
            // Components in a run lie step bytes apart: with a step of 64, the one at index 3
            // starts 192 bytes after the first.
            auto* c = reinterpret_cast<Component*>(reinterpret_cast<char*>(r.first) + static_cast<ptrdiff_t>(b.next) * r.step);
            // Advance before the call, so that b already points past this component when its hook
            // runs. Nothing reads r after the hook, so a hook that causes b.runs to be reallocated
            // leaves no stale reference in use.
            ++b.next;
            if constexpr (Phase == detail::kPhaseFixedUpdate) c->FixedUpdate();
            else if constexpr (Phase == detail::kPhaseUpdate) c->Update();
            else if constexpr (Phase == detail::kPhaseLateUpdate) c->LateUpdate();
            else c->OnGUI();
        }
    b.walking = false;
}

// Indexed by phase, as is the table below; both must keep the order of the phase constants.
constexpr uint32_t kPhaseHook[detail::kPhaseCount] = {Component::kFixedUpdate, Component::kUpdate,
                                                      Component::kLateUpdate, Component::kOnGUI};
constexpr detail::HookBatchFn kVirtualBatch[detail::kPhaseCount] = {
    &VirtualBatch<detail::kPhaseFixedUpdate>, &VirtualBatch<detail::kPhaseUpdate>,
    &VirtualBatch<detail::kPhaseLateUpdate>, &VirtualBatch<detail::kPhaseOnGUI>};

struct TypeTable {
    std::mutex mutex;
    // Keyed by type and hook mask: a factory that passes another mask than the type's own
    // gets a record of its own, so the mask it asked for is the one that runs.
    std::map<std::pair<std::type_index, uint32_t>, detail::ComponentType*> byType;
    std::vector<std::unique_ptr<detail::ComponentType>> records;
    uint32_t orderVersion = 0;

    // Adds a record whose id is its index in records. The caller must hold the mutex. Records are
    // held by pointer and not removed, so references to them stay valid after the lock is released
    // and while the table grows. Each phase in the hook mask starts with the virtual batch; other
    // phases keep the record's default.
    detail::ComponentType& Make(std::type_index type, uint32_t hooks) {
        auto rec = std::make_unique<detail::ComponentType>();
        rec->id = static_cast<uint32_t>(records.size());
        rec->hooks = hooks;
        for (int p = 0; p < detail::kPhaseCount; ++p)
            if (hooks & kPhaseHook[p]) rec->batch[p] = kVirtualBatch[p];
        detail::ComponentType& r = *rec;
        records.push_back(std::move(rec));
        byType.emplace(std::make_pair(type, hooks), &r);
        return r;
    }
};
TypeTable& Types() {
    static TypeTable* table = new TypeTable();  // never destroyed: components may outlive statics
    return *table;
}
// Components not attached yet (or built outside an object) have no hooks.
detail::ComponentType& Unattached() {
    static detail::ComponentType* none = new detail::ComponentType();
    return *none;
}
}  // namespace

namespace detail {

ComponentType& RegisterComponentType(const std::type_info& type, uint32_t hooks,
                                     const HookBatchFn (&batches)[kPhaseCount]) {
    TypeTable& t = Types();
    std::lock_guard lock(t.mutex);
    // The key includes the mask, so one C++ type may have several records. A null entry in batches
    // leaves the record's existing batch in place.
    auto it = t.byType.find({std::type_index(type), hooks});
    ComponentType& rec = it != t.byType.end() ? *it->second : t.Make(type, hooks);
    // A record first made by the mask-only path takes the direct calls now that they are known.
    for (int p = 0; p < kPhaseCount; ++p)
        if (batches[p]) rec.batch[p] = batches[p];
    return rec;
}

ComponentType& ComponentTypeFor(const std::type_info& type, uint32_t hooks) {
    TypeTable& t = Types();
    std::lock_guard lock(t.mutex);
    auto it = t.byType.find({std::type_index(type), hooks});
    if (it != t.byType.end()) return *it->second;
    ComponentType& rec = t.Make(type, hooks);
    // Another mask for a known type keeps that type's order.
    for (auto& [key, other] : t.byType)
        if (key.first == std::type_index(type) && other != &rec) rec.order = other->order;
    return rec;
}

void SetComponentTypeOrder(ComponentType& type, int order) {
    TypeTable& t = Types();
    std::lock_guard lock(t.mutex);
    // Setting the same order again does not move the version, so a reader comparing versions sees
    // real changes only.
    if (type.order == order) return;
    type.order = order;
    ++t.orderVersion;
}

uint32_t ComponentOrderVersion() { return Types().orderVersion; }

}  // namespace detail

// ---- Component ----------------------------------------------------------------------------

Component::Component() : _type(&Unattached()) {}

Component::~Component() = default;

const std::string& Component::typeName() const {
    // A static empty string, because the function returns a reference that has to outlive the
    // call.
    static const std::string none;
    return _named ? _type->name : none;
}

namespace {
// Component memory. Free lists per pool, refilled in 64 KiB slabs that live until exit. Code
// that knows the type (AddComponent<T>, the loader's factory) allocates from that type's own
// pool, so a type's hook batch walks its components in address order with no other types in
// between; anything else comes from a pool per 16-byte size class. Slabs are aligned to their
// size and start with a header naming their pool, so a release finds its list from the
// address alone.
struct ComponentPool {
    static constexpr size_t kGranule = 16;
    static constexpr size_t kMaxPooled = 1024;
    static constexpr size_t kSlab = 64 * 1024;
    // Size classes run from 0 to 64, which makes 65 lists; the per-type pools are numbered after
    // them.
    static constexpr size_t kSizeClasses = kMaxPooled / kGranule + 1;
    struct FreeNode {
        FreeNode* next;
    };
    struct alignas(kGranule) SlabHeader {
        uint32_t pool;
        uint32_t cellBytes;
    };
    std::mutex mutex;
    std::vector<FreeNode*> free = std::vector<FreeNode*>(kSizeClasses, nullptr);  // size classes, then types

    // Rounds up to whole granules: 100 bytes give class 7, a cell of 112 bytes.
    static size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule; }

    void* Allocate(size_t pool, size_t size) {
        std::lock_guard lock(mutex);
        if (free.size() <= pool) free.resize(pool + 1, nullptr);
        if (!free[pool]) {
            // The request that finds the list empty sets the cell size for the whole new slab, so
            // a pool must serve one size class only. For 112-byte cells, the 65,520 bytes after
            // the 16-byte header hold 585 of them.
            const size_t bytes = ClassOf(size) * kGranule;
            auto* slab = static_cast<unsigned char*>(::operator new(kSlab, std::align_val_t(kSlab)));
            new (slab) SlabHeader{static_cast<uint32_t>(pool), static_cast<uint32_t>(bytes)};
            // Thread the cells in address order so consecutive allocations are adjacent.
            const size_t first = sizeof(SlabHeader);
            const size_t cells = (kSlab - first) / bytes;
            // Free cells store the list link in their own memory. Pushing from the last cell to
            // the first leaves the lowest address at the head.
            for (size_t k = cells; k-- > 0;) {
                auto* node = reinterpret_cast<FreeNode*>(slab + first + k * bytes);
                node->next = free[pool];
                free[pool] = node;
            }
        }
        FreeNode* n = free[pool];
        HF_ASSERT(SlabOf(n)->pool == pool && SlabOf(n)->cellBytes >= size,
                  "a component pool's free list leads into another pool's slab: a component was freed twice or "
                  "written to after it was freed");
        free[pool] = n->next;
        return n;
    }
    static SlabHeader* SlabOf(void* p) {
        // Clears the low 16 bits of the address. Since slabs are aligned to 64 KiB, a cell at
        // 0x12345678 has its header at 0x12340000. This holds only for pooled memory, not for
        // blocks from the global heap.
        return reinterpret_cast<SlabHeader*>(reinterpret_cast<uintptr_t>(p) & ~(uintptr_t{kSlab} - 1));
    }
    void Release(void* p) {
        SlabHeader* slab = SlabOf(p);
        [[maybe_unused]] const size_t offset = static_cast<size_t>(static_cast<unsigned char*>(p) - reinterpret_cast<unsigned char*>(slab));
        HF_ASSERT(slab->pool < free.size() && offset >= sizeof(SlabHeader) &&
                      (offset - sizeof(SlabHeader)) % slab->cellBytes == 0,
                  "a component freed through a pointer that is not the start of a pool cell: free a component only "
                  "through the pointer its object owns");
        std::lock_guard lock(mutex);
        auto* node = static_cast<FreeNode*>(p);
        // The freed cell becomes the head and is handed out next. Its first bytes now hold the
        // link, so the component's old contents are gone.
        node->next = free[slab->pool];
        free[slab->pool] = node;
    }
};
ComponentPool& Pool() {
    static ComponentPool* pool = new ComponentPool();  // never destroyed: components may outlive statics
    return *pool;
}
}  // namespace

// AddressSanitizer builds use the global heap so use-after-free of a component is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolComponents = false;
#else
constexpr bool kPoolComponents = true;
#endif

void* Component::operator new(size_t size) {
    // Sizes over 1024 bytes go to the global heap. The sized delete below repeats this test, and
    // the two must agree, or a heap block would be looked up as a slab cell.
    if (!kPoolComponents || size > ComponentPool::kMaxPooled) return ::operator new(size);
    return Pool().Allocate(ComponentPool::ClassOf(size), size);
}

void* Component::operator new(size_t size, detail::TypedAllocation type) {
    static_assert(ComponentPool::kMaxPooled == 1024, "keep detail::kTypedPool's limit in step");
    if (!kPoolComponents) return ::operator new(size);
    // Type pools follow the 65 size classes, so type id 3 uses pool 68.
    return Pool().Allocate(ComponentPool::kSizeClasses + type.typeId, size);
}

void Component::operator delete(void* p, size_t size) noexcept {
    if (!p) return;
    if (!kPoolComponents || size > ComponentPool::kMaxPooled) {
        ::operator delete(p);
        return;
    }
    // Cells from a type's own pool come back this way as well; the slab header names the right
    // list whichever operator new was used.
    Pool().Release(p);
}

void Component::operator delete(void* p, detail::TypedAllocation) noexcept {
    // Only reached when a constructor throws. Typed allocations are always pooled sizes
    // (detail::kTypedPool), and a pooled cell finds its pool from its slab.
    if (!p) return;
    if (!kPoolComponents) {
        ::operator delete(p);
        return;
    }
    Pool().Release(p);
}

Transform& Component::transform() const { return _gameObject->transform(); }
const std::string& Component::name() const { return _gameObject->name(); }
const std::string& Component::tag() const { return _gameObject->tag(); }
bool Component::CompareTag(std::string_view t) const { return _gameObject->CompareTag(t); }

bool Component::isActiveAndEnabled() const { return _enabled && _gameObject->activeInHierarchy(); }

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    // While the object is inactive or under construction only the flag changes. Activate reads it
    // later and runs the hooks that are due.
    if (!_gameObject->activeInHierarchy() || _gameObject->_constructing) return;
    World* w = World::current();
    if (enabled) {
        if (!_awoken) {
            // Set before the hook runs, so a nested call from inside Awake cannot run it twice.
            _awoken = true;
            if (hooks() & kAwake) Awake();
        }
        // Checked after Awake, which may have expired the component or already led to OnEnable.
        // _enabledCalled pairs the two hooks: OnDisable runs only after a matching OnEnable stage,
        // even for a component without those hooks.
        if (!_enabledCalled && alive()) {
            _enabledCalled = true;
            if (w) w->ComponentEnabled(this);
            if (hooks() & kOnEnable) OnEnable();
        }
    } else if (_enabledCalled) {
        _enabledCalled = false;
        if (w) w->ComponentDisabled(this);
        if (hooks() & kOnDisable) OnDisable();
    }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    // With no current world the routine is dropped and the caller gets an empty handle. The timer
    // calls below likewise do nothing then.
    if (World* w = World::current()) return w->StartRoutine(this, std::move(routine));
    return {};
}
void Component::StopCoroutine(const RoutineHandle& routine) { routine.Stop(); }
void Component::StopAllCoroutines() {
    if (World* w = World::current()) w->StopRoutines(this);
}
void Component::Invoke(std::string name, float delay, std::function<void()> call) {
    // The -1 stands where InvokeRepeating passes its rate, and so sets a single call apart from a
    // repeating one.
    if (World* w = World::current()) w->AddInvoke(this, std::move(name), delay, -1.0f, std::move(call));
}
void Component::InvokeRepeating(std::string name, float delay, float rate, std::function<void()> call) {
    if (World* w = World::current()) w->AddInvoke(this, std::move(name), delay, rate, std::move(call));
}
void Component::CancelInvoke(std::string_view name) {
    // The last argument separates a match by name (false) from all of the component's calls
    // (true), for which the name is left empty. IsInvoking uses the same convention.
    if (World* w = World::current()) w->CancelInvoke(this, name, false);
}
void Component::CancelInvoke() {
    if (World* w = World::current()) w->CancelInvoke(this, {}, true);
}
bool Component::IsInvoking(std::string_view name) const {
    World* w = World::current();
    return w && w->IsInvoking(this, name, false);
}
bool Component::IsInvoking() const {
    World* w = World::current();
    return w && w->IsInvoking(this, {}, true);
}

void Component::SendMessage(std::string_view method, MessageArg arg, SendMessageOptions options) const {
    _gameObject->SendMessage(method, std::move(arg), options);
}
void Component::SendMessageUpwards(std::string_view method, MessageArg arg, SendMessageOptions options) const {
    _gameObject->SendMessageUpwards(method, std::move(arg), options);
}

// ---- Messages -----------------------------------------------------------------------------

namespace detail {

bool ParseWholeNumber(std::string_view text, int& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts no leading plus sign, so it is skipped here.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    int v = 0;
    auto r = std::from_chars(first, last, v);
    // The parse must end exactly at the end of the text: "12x" stops at the x and fails. On
    // failure out keeps its old value.
    if (r.ec != std::errc() || r.ptr != last) return false;
    out = v;
    return true;
}

bool ParseNumber(std::string_view text, float& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    float v = 0;
    auto r = std::from_chars(first, last, v);
    // Infinity and NaN are text a scene can hold but no value a handler can work with.
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool WholeFloat(float f, int& out) {
    // The range is tested before the cast, because casting a float outside int's range is
    // undefined. The upper bound is exclusive: 2147483647 has no exact float, and the next one up
    // is 2147483648. So 3.0 passes, while 3.5 and 2147483648.0 do not.
    if (!std::isfinite(f) || f != std::trunc(f) || f < -2147483648.0f || f >= 2147483648.0f) return false;
    out = static_cast<int>(f);
    return true;
}

const char* MessageKindName(const MessageArg& a) {
    // Indexed by the variant's alternative, so the names must follow the order of MessageArg's
    // types.
    static const char* const kNames[] = {"no argument", "an int", "a float", "a string", "an object", "a list"};
    return kNames[a.index()];
}

// What one registered handler has already reported. Messages::Set makes it and the handler's
// closure shares it, so registering the handler again starts with a clear record.
struct MessageWarnings {
    bool kind = false;
    std::set<std::string, std::less<>> texts;
};

std::shared_ptr<MessageWarnings> NewMessageWarnings() { return std::make_shared<MessageWarnings>(); }

void ReportMessageArg(MessageWarnings& warned, std::string_view message, const Component& to, ArgFit fit,
                      const char* takes, const MessageArg& arg) {
    const std::string head = "Message '" + std::string(message) + "' to '" + to.gameObject().name() + "': ";
    if (fit == ArgFit::BadText) {
        const std::string& text = std::get<std::string>(arg);
        // Each bad text once, and only a few: a scene with many is reported well enough by them.
        if (warned.texts.size() >= 16 || !warned.texts.insert(text).second) return;
        Log::Warning(head + "'" + text + "' is not " + (std::string_view(takes) == "an int" ? "a whole number" : "a number") +
                     "; not delivered");
        return;
    }
    if (warned.kind) return;
    warned.kind = true;
    Log::Warning(head + "the handler takes " + takes + ", the message carries " + MessageKindName(arg) + "; not delivered");
}

}  // namespace detail

namespace {
struct MessageHandler {
    std::type_index type;
    bool (*accepts)(const Component&);
    std::shared_ptr<const Messages::Call> call;  // shared: a handler may register types while it runs
};
// One entry per message name, one handler per type within it.
std::map<std::string, std::vector<MessageHandler>, std::less<>>& MessageTable() {
    static std::map<std::string, std::vector<MessageHandler>, std::less<>> table;
    return table;
}

// The handler that serves c: its own type's first, so a subclass's wins over its base's.
const MessageHandler* HandlerFor(const std::vector<MessageHandler>& handlers, const Component& c) {
    // Exact types are tried over the whole list before any base is considered, so the result for a
    // type with its own handler does not depend on registration order. The second pass takes the
    // first entry that accepts c.
    const std::type_index exact(typeid(c));
    for (const MessageHandler& h : handlers)
        if (h.type == exact) return &h;
    for (const MessageHandler& h : handlers)
        if (h.accepts(c)) return &h;
    return nullptr;
}
}  // namespace

void Messages::Put(std::string name, std::type_index type, bool (*accepts)(const Component&), Call call) {
    auto& list = MessageTable()[std::move(name)];
    auto shared = std::make_shared<const Call>(std::move(call));
    for (MessageHandler& h : list)
        if (h.type == type) {
            h.accepts = accepts;
            // Replaces the pointer, not the function behind it, so a call already running through
            // Deliver's copy finishes on the old one.
            h.call = std::move(shared);
            return;
        }
    list.push_back({type, accepts, std::move(shared)});
}

void Messages::Remove(std::type_index type, std::string_view name) {
    // The name's entry stays in the table even when its list becomes empty, so an iterator held by
    // a running Deliver remains valid. Known therefore has to test for an empty list.
    if (auto it = MessageTable().find(name); it != MessageTable().end())
        std::erase_if(it->second, [&](const MessageHandler& h) { return h.type == type; });
}

bool Messages::Known(std::string_view name) {
    auto it = MessageTable().find(name);
    return it != MessageTable().end() && !it->second.empty();
}

bool Messages::Reaches(const GameObject& obj, std::string_view name) {
    auto it = MessageTable().find(name);
    if (it == MessageTable().end()) return false;
    for (const auto& c : obj.components())
        if (c->alive() && HandlerFor(it->second, *c)) return true;
    return false;
}

int Messages::Deliver(const GameObject& obj, std::string_view name, const MessageArg& arg) {
    auto it = MessageTable().find(name);
    if (it == MessageTable().end()) return 0;
    int received = 0;
    // Index loop: a handler may add components to the object.
    for (size_t i = 0; i < obj.components().size(); ++i) {
        Component* c = obj.components()[i].get();
        if (!c->alive()) continue;
        // Looked up afresh for each component, since an earlier handler may have registered types
        // and changed this list. h must not be used after the call, for the same reason.
        const MessageHandler* h = HandlerFor(it->second, *c);
        if (!h) continue;
        std::shared_ptr<const Call> call = h->call;
        (*call)(*c, arg);
        // A handler counts once it is found, even if the argument did not fit and was only
        // reported. SendMessage then does not add a "no receiver" error.
        ++received;
    }
    return received;
}

// ---- GameObject ---------------------------------------------------------------------------

GameObject::GameObject(std::string name) : _name(std::move(name)), _transform(*this) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
    World* w = World::current();
    if (!w) {
        Log::Error("GameObject::Create: no world");
        return nullptr;
    }
    return w->CreateObject(std::move(name), parent);
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> c, uint32_t hooks, std::string typeName, bool runHooks) {
    if (!c) return nullptr;
    // Taken before c is moved: the arguments below may be evaluated in any order, so *c could
    // already be null there.
    const Component& built = *c;
    return Attach(std::move(c), detail::ComponentTypeFor(typeid(built), hooks), std::move(typeName), runHooks);
}

Component* GameObject::Attach(std::unique_ptr<Component> c, detail::ComponentType& type, std::string typeName,
                              bool runHooks) {
    Component* raw = c.get();
    raw->_gameObject = this;
    raw->_type = &type;
    if (!typeName.empty()) {
        // The record belongs to the C++ type; the registry gives each type one name.
        if (type.name.empty()) type.name = std::move(typeName);
        raw->_named = true;
    }
    // The component joins the list before its hooks run, so code called from Awake can already
    // find it on the object.
    _components.push_back(std::move(c));
    if (runHooks && !_constructing && _activeInHierarchy) {
        raw->_awoken = true;
        if (type.hooks & Component::kAwake) raw->Awake();
        // Awake may have disabled or expired the component, or led to its being enabled, so the
        // state is read again.
        if (raw->_enabled && raw->alive() && !raw->_enabledCalled) {
            raw->_enabledCalled = true;
            if (World* w = World::current()) w->ComponentEnabled(raw);
            if (type.hooks & Component::kOnEnable) raw->OnEnable();
        }
    }
    return raw;
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    _activeSelf = active;
    if (_constructing) return;
    // A root has no parent to hold it back and counts as having an active one.
    bool parentActive = !_transform.parent() || _transform.parent()->gameObject().activeInHierarchy();
    PropagateActive(parentActive);
}

void GameObject::PropagateActive(bool parentActive) {
    // Active here means that the parent chain is active, the object's own flag is set and no
    // destruction is pending. An object with its flag set under an inactive parent stays inactive
    // until that parent is activated.
    bool now = parentActive && _activeSelf && !_destroyRequested;
    // No change here means none below either, so the walk ends without running any hooks again.
    if (now == _activeInHierarchy) return;
    if (now) Activate();
    else Deactivate();
}

void GameObject::Activate() {
    // Set before the hooks, which then see an active object. Reading it again after each hook
    // shows whether the hook switched the object off, in which case the rest of the walk is
    // dropped.
    _activeInHierarchy = true;
    World* w = World::current();
    // Index loops: hooks may add components or children.
    for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        if (!c->alive()) continue;
        if (!c->_awoken) {
            c->_awoken = true;
            if (c->hooks() & Component::kAwake) c->Awake();
        }
        if (!_activeInHierarchy) return;  // Awake deactivated us
        if (c->_enabled && !c->_enabledCalled && c->alive()) {
            c->_enabledCalled = true;
            if (w) w->ComponentEnabled(c);
            if (c->hooks() & Component::kOnEnable) c->OnEnable();
        }
        if (!_activeInHierarchy) return;
    }
    // Children follow after all of this object's components. The copy keeps the loop valid when a
    // hook changes the parent of one of them; a child already active returns at once from
    // PropagateActive.
    auto children = _transform.children();
    for (Transform* t : children) t->gameObject().PropagateActive(true);
}

void GameObject::Deactivate() {
    _activeInHierarchy = false;
    World* w = World::current();
    auto children = _transform.children();
    // The reverse of Activate: children are switched off before this object's own components.
    for (Transform* t : children) t->gameObject().PropagateActive(false);
    for (size_t i = 0; i < _components.size(); ++i) {
        Component* c = _components[i].get();
        // Components that never reached the enable stage, such as disabled ones, get no OnDisable.
        if (c->_enabledCalled) {
            c->_enabledCalled = false;
            if (w) w->ComponentDisabled(c);
            if (c->hooks() & Component::kOnDisable) c->OnDisable();
        }
    }
    // Routines stop with their object's deactivation.
    if (w) w->StopRoutinesOf(this);
}

void GameObject::SendMessage(std::string_view method, MessageArg arg, SendMessageOptions options) const {
    int n = Messages::Deliver(*this, method, arg);
    if (n == 0 && options == SendMessageOptions::RequireReceiver)
        Log::Error("SendMessage " + std::string(method) + " has no receiver on '" + _name + "'");
}

void GameObject::SendMessageUpwards(std::string_view method, MessageArg arg, SendMessageOptions options) const {
    int n = 0;
    // Starts with this object and goes on to the root even after a handler was found, so several
    // ancestors may receive the message. The error below appears only when none did.
    for (const Transform* t = &_transform; t; t = t->parent()) n += Messages::Deliver(t->gameObject(), method, arg);
    if (n == 0 && options == SendMessageOptions::RequireReceiver)
        Log::Error("SendMessageUpwards " + std::string(method) + " has no receiver from '" + _name + "'");
}

GameObject* GameObject::Find(std::string_view name) {
    GameObject* found = nullptr;
    if (World* w = World::current())
        w->ForEachObject([&](GameObject& g) {
            // The loop has no early exit, so the test on found is what keeps the first match in
            // the world's order. Inactive objects are passed over.
            if (!found && g.activeInHierarchy() && g.name() == name) found = &g;
        });
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    if (World* w = World::current())
        w->ForEachObject([&](GameObject& g) {
            if (!found && g.activeInHierarchy() && g.tag() == tag) found = &g;
        });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    if (World* w = World::current())
        w->ForEachObject([&](GameObject& g) {
            if (g.activeInHierarchy() && g.tag() == tag) out.push_back(&g);
        });
    return out;
}

void Destroy(GameObject* obj, float delay) {
    if (obj && World::current()) World::current()->Destroy(obj, delay);
}
void Destroy(Component* c, float delay) {
    if (c && World::current()) World::current()->Destroy(c, delay);
}
void DontDestroyOnLoad(GameObject* obj) {
    if (obj && World::current()) World::current()->MoveToPersistent(obj);
}

// ---- cast memo ----------------------------------------------------------------------------

namespace detail {

namespace {
// Remembers that a cast failed. Zero cannot serve for this, since it is the ordinary offset of a
// cast that leaves the address unchanged.
constexpr std::ptrdiff_t kNotAT = PTRDIFF_MIN;
size_t SlotOf(const void* type, size_t mask) {
    // Type addresses are aligned and often close together, so their low bits vary little. The
    // multiplication spreads them, and the index comes from the upper half of the product.
    auto h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(type)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & mask;
}
}  // namespace

// Linear probing that wraps at the end. It needs a power-of-two table with at least one free slot
// and a type that is not yet in it; Cast ensures all three.
void CastMemo::Insert(const void* type, std::ptrdiff_t offset) {
    size_t mask = _slots.size() - 1;
    for (size_t i = SlotOf(type, mask);; i = (i + 1) & mask)
        if (!_slots[i].type) {
            _slots[i] = {type, offset};
            return;
        }
}

void* CastMemo::Cast(Component* c, Caster cast) {
    if (!c) return nullptr;
    // The key is the object's actual type, for which the distance from its Component base to the
    // target is fixed. One real cast per type is therefore enough, and later ones only add the
    // stored offset.
    const void* type = &typeid(*c);
    if (!_slots.empty()) {
        size_t mask = _slots.size() - 1;
        for (size_t i = SlotOf(type, mask); _slots[i].type; i = (i + 1) & mask)
            if (_slots[i].type == type)
                return _slots[i].offset == kNotAT ? nullptr : reinterpret_cast<char*>(c) + _slots[i].offset;
    }
    void* r = cast(c);
    // Keeps the table at most half full, so that a probe always meets an empty slot and ends. The
    // first insert makes 16 slots; the ninth type gives (8 + 1) * 2 = 18 > 16 and doubles it to
    // 32. The mask changes with the size, so the old entries must be inserted anew.
    if ((_used + 1) * 2 > _slots.size()) {
        std::vector<Slot> old = std::move(_slots);
        _slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.type) Insert(s.type, s.offset);
    }
    Insert(type, r ? reinterpret_cast<char*>(r) - reinterpret_cast<char*>(c) : kNotAT);
    ++_used;
    return r;
}

}  // namespace detail

}  // namespace hf
