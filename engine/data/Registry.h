#pragma once
// Component types and their data fields, registered once per type. The same registration
// drives loading scenes and templates from content/ files and instantiating (cloning) trees.
//
//   void RegisterMissionComponents() {
//       Registry::Register<GameOverController>("GameOverController")
//           .Field("containerGO", &GameOverController::containerGO);   // Ref<GameObject>: a path
//   }
//
// Messages by name are registered on the same builder (see engine/core/Messages.h):
//           .Method("GameRestart", &GameController::GameRestart);
// Enums are read by name once their names are registered, and by number as before:
//   Registry::RegisterEnum<LightType>("LightType", {{"Spot", LightType::Spot}, ...});
//   {"type": "Light", "lightType": "Directional"}   or   "lightType": 1
//
// Field types understood: bool, int, float, double, std::string, enums (name or number), Vector2,
// Vector3 ([x,y,z]), Quaternion (Euler degrees [x,y,z]), Color ([r,g,b] or [r,g,b,a]), Rect,
// Ref<GameObject>, Ref<T> for a component type T (a path to an object that has a T),
// Prefab (a template name), std::vector<any of these>, and any struct registered with
// Registry::RegisterStruct<S>() (a JSON object of its fields).
// Paths: in a scene, "Root/Child/Grandchild" from a root object's name; in a template,
// relative to the template's root, "." being the root itself.
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/Messages.h"
#include "engine/core/Object.h"

namespace hf {

class LoadContext;
class CloneContext;
struct PrefabData;

// A template (prefab) loaded from content/templates/<name>.json.
struct Prefab {
    std::shared_ptr<const PrefabData> data;
    const std::string& name() const;
    explicit operator bool() const { return static_cast<bool>(data); }
};

using Json = nlohmann::json;

// One data field: plain function pointers over the stored member pointer, so registering a
// field instantiates two small functions rather than two std::function wrappers.
struct FieldInfo {
    std::string name;
    void (*readThunk)(void* object, const Json& value, LoadContext& ctx, const void* member) = nullptr;
    void (*copyThunk)(void* dst, const void* src, CloneContext& ctx, const void* member) = nullptr;
    alignas(alignof(std::max_align_t)) unsigned char member[16] = {};
    // Bounds of every number in the value (each element of a vector or list), when given.
    bool ranged = false;
    double min = 0, max = 0;

    void read(void* object, const Json& value, LoadContext& ctx) const { readThunk(object, value, ctx, member); }
    void copy(void* dst, const void* src, CloneContext& ctx) const { copyThunk(dst, src, ctx, member); }
};

struct TypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;  // null for plain structs
    uint32_t hooks = 0;
    std::vector<FieldInfo> fields;
    std::vector<std::string> methods;  // names of the messages registered with .Method
    const TypeInfo* base = nullptr;  // fields of a registered base type are inherited
    const FieldInfo* FindField(std::string_view field) const;
};

// ---- value readers (definitions in Registry.cpp) ------------------------------------------
void ReadValue(const Json& j, bool& out, LoadContext& ctx);
void ReadValue(const Json& j, int& out, LoadContext& ctx);
void ReadValue(const Json& j, float& out, LoadContext& ctx);
void ReadValue(const Json& j, double& out, LoadContext& ctx);
void ReadValue(const Json& j, std::string& out, LoadContext& ctx);
void ReadValue(const Json& j, Vector2& out, LoadContext& ctx);
void ReadValue(const Json& j, Vector3& out, LoadContext& ctx);
void ReadValue(const Json& j, Quaternion& out, LoadContext& ctx);
void ReadValue(const Json& j, Color& out, LoadContext& ctx);
void ReadValue(const Json& j, Rect& out, LoadContext& ctx);
void ReadValue(const Json& j, Prefab& out, LoadContext& ctx);
void ReadValue(const Json& j, Ref<GameObject>& out, LoadContext& ctx);

namespace detail {
// Queues a reference to be resolved once the whole tree exists. resolve gets the target object
// and returns false when it lacks the wanted component.
void ReadReference(const Json& j, LoadContext& ctx, std::string wantedType,
                   std::function<bool(GameObject*)> resolve);
size_t ArraySize(const Json& j, LoadContext& ctx);
const Json& ArrayAt(const Json& j, size_t i);
void ReadStruct(const Json& j, void* object, const TypeInfo& info, LoadContext& ctx);
// Reads one field's value into object, refusing numbers outside the field's range.
void ReadField(const FieldInfo& field, void* object, const Json& value, LoadContext& ctx);
void PushIndex(LoadContext& ctx, size_t i);
void PopIndex(LoadContext& ctx);
const TypeInfo* FindStruct(std::type_index t);
// An enum field's value: its registered name, or the number itself.
int ReadEnum(const Json& j, std::type_index type, LoadContext& ctx);
void AddEnum(std::type_index type, std::string name, std::vector<std::pair<std::string, int>> values);
GameObject* Remap(CloneContext& ctx, GameObject* original);
// The argument a handler written in place takes: void for (T&), A for (T&, A).
template <typename T, typename Op>
struct HandlerArgOf;
template <typename T, typename L, typename R>
struct HandlerArgOf<T, R (L::*)(T&) const> {
    using type = void;
};
template <typename T, typename L, typename R, typename A>
struct HandlerArgOf<T, R (L::*)(T&, A) const> {
    using type = A;
};
const std::string& TypeNameOf(std::type_index t);
}  // namespace detail

template <typename T>
    requires std::is_base_of_v<Component, T>
void ReadValue(const Json& j, Ref<T>& out, LoadContext& ctx) {
    out.Reset();
    detail::ReadReference(j, ctx, detail::TypeNameOf(typeid(T)), [&out](GameObject* g) {
        T* c = g ? g->GetComponent<T>() : nullptr;
        out = Ref<T>(c);
        return c != nullptr || g == nullptr;
    });
}

template <typename E>
    requires std::is_enum_v<E>
void ReadValue(const Json& j, E& out, LoadContext& ctx) {
    out = static_cast<E>(detail::ReadEnum(j, typeid(E), ctx));
}

template <typename T>
void ReadValue(const Json& j, std::vector<T>& out, LoadContext& ctx);

template <typename S>
    requires(std::is_class_v<S> && !std::is_base_of_v<Component, S>)
void ReadValue(const Json& j, S& out, LoadContext& ctx) {
    const TypeInfo* info = detail::FindStruct(typeid(S));
    detail::ReadStruct(j, &out, *info, ctx);
}

template <typename T>
void ReadValue(const Json& j, std::vector<T>& out, LoadContext& ctx) {
    size_t n = detail::ArraySize(j, ctx);
    out.clear();
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        detail::PushIndex(ctx, i);
        ReadValue(detail::ArrayAt(j, i), out[i], ctx);
        detail::PopIndex(ctx);
    }
}

// ---- cloning: references into the cloned tree are remapped, others kept -------------------
template <typename T>
void CopyValue(T& dst, const T& src, CloneContext&) {
    dst = src;
}
template <typename T>
void CopyValue(Ref<T>& dst, const Ref<T>& src, CloneContext& ctx) {
    T* s = src.get();
    if (!s) {
        dst.Reset();
        return;
    }
    GameObject* og;
    if constexpr (std::is_same_v<T, GameObject>) og = s;
    else og = &s->gameObject();
    GameObject* mapped = detail::Remap(ctx, og);
    if (mapped == og) {
        dst = src;
        return;
    }
    if constexpr (std::is_same_v<T, GameObject>) dst = Ref<T>(mapped);
    else dst = Ref<T>(mapped->GetComponent<T>());
}
template <typename T>
void CopyValue(std::vector<T>& dst, const std::vector<T>& src, CloneContext& ctx) {
    dst.resize(src.size());
    for (size_t i = 0; i < src.size(); ++i) CopyValue(dst[i], src[i], ctx);
}

template <typename T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : _info(info) {}

    template <typename M>
    TypeBuilder& Field(std::string name, M T::*member) {
        static_assert(sizeof(member) <= sizeof(FieldInfo::member), "member pointer too large to store");
        FieldInfo f;
        f.name = std::move(name);
        std::memcpy(f.member, &member, sizeof member);
        f.readThunk = &ReadThunk<M>;
        f.copyThunk = &CopyThunk<M>;
        _info.fields.push_back(std::move(f));
        return *this;
    }
    // Bounds for every number of the field registered last: data outside them fails to load
    // with the file and field named, before a system meets a value it cannot work with.
    TypeBuilder& Range(double min, double max) {
        FieldInfo& f = _info.fields.back();
        f.ranged = true;
        f.min = min;
        f.max = max;
        return *this;
    }
    // A message this type answers by name; replaces the handler of that name set before.
    // The method may be inherited (declared on a base of T).
    template <typename C, typename... A>
        requires std::is_base_of_v<C, T>
    TypeBuilder& Method(std::string name, void (C::*method)(A...)) {
        static_assert(sizeof...(A) <= 1, "a message handler takes at most one argument");
        if constexpr (sizeof...(A) == 0)
            Messages::Set<T, void>(name, [method](T& t) { (t.*method)(); });
        else
            Messages::Set<T, A...>(name, [method](T& t, A... a) { (t.*method)(std::forward<A>(a)...); });
        return Named(std::move(name));
    }
    // A handler written in place, for a message whose argument names what to act on:
    //   .Method("IncreaseValue", [](Settings& s, const std::string& role) { s.Step(s.SliderFor(role), 1); })
    template <typename F>
        requires std::is_class_v<F>
    TypeBuilder& Method(std::string name, F handler) {
        using A = typename detail::HandlerArgOf<T, decltype(&F::operator())>::type;
        if constexpr (std::is_void_v<A>)
            Messages::Set<T, void>(name, [handler](T& t) { handler(t); });
        else
            Messages::Set<T, A>(name, [handler](T& t, A a) { handler(t, std::forward<A>(a)); });
        return Named(std::move(name));
    }
    // Inherit the fields of a registered base type.
    template <typename B>
    TypeBuilder& Base();
    // Execution order of the type's hooks (lower first, default 0); see World.h.
    TypeBuilder& Order(int order)
        requires std::is_base_of_v<Component, T>
    {
        Component::SetExecutionOrder<T>(order);
        return *this;
    }

private:
    TypeBuilder& Named(std::string name) {
        for (const std::string& m : _info.methods)
            if (m == name) return *this;
        _info.methods.push_back(std::move(name));
        return *this;
    }
    template <typename M>
    static M T::*MemberOf(const void* stored) {
        M T::*m;
        std::memcpy(&m, stored, sizeof m);
        return m;
    }
    template <typename M>
    static void ReadThunk(void* o, const Json& j, LoadContext& ctx, const void* stored) {
        ReadValue(j, static_cast<T*>(o)->*MemberOf<M>(stored), ctx);
    }
    template <typename M>
    static void CopyThunk(void* d, const void* s, CloneContext& ctx, const void* stored) {
        M T::*m = MemberOf<M>(stored);
        CopyValue(static_cast<T*>(d)->*m, static_cast<const T*>(s)->*m, ctx);
    }
    TypeInfo& _info;
};

class Registry {
public:
    template <typename T>
        requires std::is_base_of_v<Component, T>
    static TypeBuilder<T> Register(std::string name) {
        TypeInfo& info = Add(std::move(name), typeid(T));
        info.create = [] { return std::unique_ptr<Component>(detail::MakeComponent<T>()); };
        info.hooks = Component::HookMaskOf<T>();
        info.fields.clear();
        for (const std::string& m : info.methods) Messages::Remove(typeid(T), m);
        info.methods.clear();
        return TypeBuilder<T>(info);
    }
    template <typename S>
    static TypeBuilder<S> RegisterStruct(std::string name) {
        TypeInfo& info = Add(std::move(name), typeid(S));
        info.fields.clear();
        return TypeBuilder<S>(info);
    }
    // Names for an enum's values in data files. Numbers stay accepted.
    template <typename E>
        requires std::is_enum_v<E>
    static void RegisterEnum(std::string name, std::initializer_list<std::pair<const char*, E>> values) {
        std::vector<std::pair<std::string, int>> v;
        for (auto& [n, e] : values) v.emplace_back(n, static_cast<int>(e));
        detail::AddEnum(typeid(E), std::move(name), std::move(v));
    }
    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    static std::vector<std::string> TypeNames();

    // Adds a registered component to an object (Awake/OnEnable run as for AddComponent).
    static Component* AddComponent(GameObject& obj, std::string_view typeName);

private:
    static TypeInfo& Add(std::string name, std::type_index type);
};

template <typename T>
template <typename B>
TypeBuilder<T>& TypeBuilder<T>::Base() {
    _info.base = Registry::Find(typeid(B));
    return *this;
}

}  // namespace hf
