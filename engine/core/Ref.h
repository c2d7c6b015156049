#pragma once
// Weak handles to engine objects. Objects are owned by their scene and components by their
// object; everything else refers to them through Ref<T>, which reads as absent (null) once
// the target has been destroyed. The shared "life" block outlives the target, so a Ref
// never dangles; it costs one pointer compare and one load to test.
#include <memory>

namespace hf {

struct LifeBlock {
    bool alive = true;
};

class Object;

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target);  // defined in Object.h (needs Object's life block)

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : _ptr(other._ptr), _life(other._life) {}

    T* get() const { return (_life && _life->alive) ? _ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    void Reset() { _ptr = nullptr; _life.reset(); }

    template <typename U>
    Ref<U> Cast() const;  // dynamic cast; absent if the type does not match

private:
    template <typename U>
    friend class Ref;
    T* _ptr = nullptr;
    std::shared_ptr<LifeBlock> _life;
};

}  // namespace hf
