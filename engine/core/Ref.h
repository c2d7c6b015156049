#pragma once
// Weak handles to engine objects. Objects are owned by their scene and components by their
// object; everything else refers to them through Ref<T>, which reads as absent (null) once
// the target has been destroyed.
//
// Every live object holds a handle: a 32-bit slot in a process-wide table plus the
// generation that slot had when the object took it. Destroying the object bumps the slot's
// generation, so every Ref taken before reads absent from then on, even after the slot is
// reused by a newer object. The table is paged and never moves, so a test is two loads and
// a compare, with no reference count to touch when a Ref is copied.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace hf {

namespace detail {
// 2^16 pages of 2^16 generations; a page is allocated the first time one of its slots is.
inline constexpr uint32_t kHandlePageBits = 16;
inline constexpr uint32_t kHandlePageSize = 1u << kHandlePageBits;
extern uint32_t* g_handlePages[kHandlePageSize];
inline uint32_t HandleGeneration(uint32_t slot) {
    return g_handlePages[slot >> kHandlePageBits][slot & (kHandlePageSize - 1)];
}
}  // namespace detail

// A slot and the generation it was taken at; the pair never repeats within a process
// (short of 2^32 objects living and dying in one slot).
struct Handle {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0 is never live, so a default Handle is absent
    bool alive() const { return generation != 0 && detail::HandleGeneration(slot) == generation; }
};

class Object;

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target);  // defined in Object.h (needs Object's handle)

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : _ptr(other._ptr), _handle(other._handle) {}

    T* get() const { return (_ptr && detail::HandleGeneration(_handle.slot) == _handle.generation) ? _ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void Reset() {
        _ptr = nullptr;
        _handle = {};
    }

    template <typename U>
    Ref<U> Cast() const;  // dynamic cast; absent if the type does not match

private:
    template <typename U>
    friend class Ref;
    T* _ptr = nullptr;
    Handle _handle;
};

}  // namespace hf
