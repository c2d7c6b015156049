/*
 * Keeps the process-wide tables of registered types and enums, and turns JSON values into typed
 * fields. Registration fills the tables through Add and AddEnum; loading then looks types up and
 * goes through ReadField, whose thunks call the ReadValue overloads, which recurse for structs and
 * lists. References can't be resolved while the tree is still being built, so they queue as fixups
 * in the LoadContext, and ResolveFixups must run after its path table is filled. Bad data is
 * reported through ctx.Fail, and the code after those calls relies on Fail not returning.
 */
#include "engine/data/Registry.h"

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/data/LoadContext.h"

namespace hf {

namespace {
struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, int>> values;
    bool flags = false;
};
// byName owns each TypeInfo on the heap, and byType only points into it. Growing the maps
// therefore never moves a TypeInfo, and base pointers and builder references stay valid. The
// transparent comparator lets byName be searched with a string_view without building a string.
struct Tables {
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
    std::map<std::type_index, TypeInfo*> byType;
    std::map<std::type_index, EnumInfo> enums;
};
// Built on first use, so registration may run from another file's static initialisers regardless
// of their order.
Tables& T() {
    static Tables t;
    return t;
}

const char* JsonTypeName(const Json& j) { return j.type_name(); }

void Expect(bool ok, const Json& j, const char* wanted, LoadContext& ctx) {
    if (!ok) ctx.Fail(std::string("expected ") + wanted + ", got " + JsonTypeName(j) + " " + j.dump());
}

// Writes only as many floats as the array holds and leaves the rest of out untouched, so callers
// preset their defaults. The size check must come first: out has room for maxN values and the loop
// runs to j.size().
void ReadFloats(const Json& j, float* out, size_t minN, size_t maxN, const char* wanted, LoadContext& ctx) {
    Expect(j.is_array() && j.size() >= minN && j.size() <= maxN, j, wanted, ctx);
    for (size_t i = 0; i < j.size(); ++i) {
        // Passes the whole array rather than the element, so the message shows the full value that
        // was written.
        Expect(j[i].is_number(), j, wanted, ctx);
        double v = j[i].get<double>();
        // Checked while still a double, because converting a value beyond float's range is
        // undefined. For example, 1e39 fails here.
        if (std::fabs(v) > double(std::numeric_limits<float>::max())) ctx.Fail("number " + j[i].dump() + " is out of range");
        out[i] = static_cast<float>(v);
    }
}
}  // namespace

// Returns a reference in both cases; the static string gives it something that outlives the call
// when no data is loaded.
const std::string& Prefab::name() const {
    static const std::string empty;
    return data ? data->name : empty;
}

// Searches the type itself before its bases, so a derived field hides a base field of the same
// name. An inherited field's thunk casts the same object pointer to the base type, so the base
// part must start at the derived object's address.
const FieldInfo* TypeInfo::FindField(std::string_view field) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (auto& f : t->fields)
            if (f.name == field) return &f;
    return nullptr;
}

bool Registry::EnumHasNames(std::type_index type) { return T().enums.count(type) != 0; }

// Registering a name again reuses its TypeInfo, so pointers already handed out see the new
// registration. The caller clears the old fields; Add only updates the type and its lookup entry.
TypeInfo& Registry::Add(std::string name, std::type_index type) {
    auto& t = T();
    auto it = t.byName.find(name);
    if (it == t.byName.end()) {
        auto info = std::make_unique<TypeInfo>();
        info->name = name;
        it = t.byName.emplace(name, std::move(info)).first;
    }
    it->second->type = type;
    t.byType[type] = it->second.get();
    return *it->second;
}

const TypeInfo* Registry::Find(std::string_view name) {
    auto& t = T();
    auto it = t.byName.find(name);
    return it == t.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::Find(std::type_index type) {
    auto& t = T();
    auto it = t.byType.find(type);
    return it == t.byType.end() ? nullptr : it->second;
}

// Sorted by name, as the map orders them, and includes plain structs as well as components.
std::vector<std::string> Registry::TypeNames() {
    std::vector<std::string> out;
    for (auto& [n, i] : T().byName) out.push_back(n);
    return out;
}

Component* Registry::AddComponent(GameObject& obj, std::string_view typeName) {
    const TypeInfo* info = Find(typeName);
    // Structs share the name table but have no create function, so naming one here is refused like
    // an unknown name.
    if (!info || !info->create) {
        Log::Error("AddComponent: unknown component type '" + std::string(typeName) + "'");
        return nullptr;
    }
    return obj.AttachComponent(info->create(), info->hooks, info->name);
}

// ---- readers ------------------------------------------------------------------------------

void ReadValue(const Json& j, bool& out, LoadContext& ctx) {
    Expect(j.is_boolean(), j, "a boolean", ctx);
    out = j.get<bool>();
}
void ReadValue(const Json& j, int& out, LoadContext& ctx) {
    // JSON integers are stored as signed or unsigned 64-bit, and each kind needs its own
    // comparison: 18446744073709551615 read as int64_t would become -1 and pass. A number written
    // as 1.0 counts as floating point and is refused.
    Expect(j.is_number_integer(), j, "an integer", ctx);
    // A number past the field's range would otherwise wrap into some other value.
    bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= uint64_t(std::numeric_limits<int>::max())
                                       : j.get<int64_t>() >= std::numeric_limits<int>::min() &&
                                             j.get<int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) ctx.Fail("integer " + j.dump() + " is out of range");
    out = j.get<int>();
}
void ReadValue(const Json& j, float& out, LoadContext& ctx) {
    Expect(j.is_number(), j, "a number", ctx);
    // Beyond a float's range would read as infinity; tiny (subnormal) values are fine.
    double v = j.get<double>();
    if (std::fabs(v) > double(std::numeric_limits<float>::max())) ctx.Fail("number " + j.dump() + " is out of range");
    out = static_cast<float>(v);
}
void ReadValue(const Json& j, double& out, LoadContext& ctx) {
    Expect(j.is_number(), j, "a number", ctx);
    out = j.get<double>();
}
void ReadValue(const Json& j, std::string& out, LoadContext& ctx) {
    Expect(j.is_string(), j, "a string", ctx);
    out = j.get<std::string>();
}
void ReadValue(const Json& j, Vector2& out, LoadContext& ctx) {
    float v[2] = {0, 0};
    ReadFloats(j, v, 2, 2, "[x, y]", ctx);
    out = {v[0], v[1]};
}
void ReadValue(const Json& j, Vector3& out, LoadContext& ctx) {
    float v[3] = {0, 0, 0};
    ReadFloats(j, v, 3, 3, "[x, y, z]", ctx);
    out = {v[0], v[1], v[2]};
}
void ReadValue(const Json& j, Quaternion& out, LoadContext& ctx) {
    float v[3] = {0, 0, 0};
    ReadFloats(j, v, 3, 3, "Euler angles [x, y, z]", ctx);
    out = Quaternion::Euler(v[0], v[1], v[2]);
}
void ReadValue(const Json& j, Color& out, LoadContext& ctx) {
    // Alpha starts at 1 because ReadFloats leaves it alone for a three-element array: [1, 0, 0]
    // gives {1, 0, 0, 1}.
    float v[4] = {0, 0, 0, 1};
    ReadFloats(j, v, 3, 4, "[r, g, b] or [r, g, b, a]", ctx);
    out = {v[0], v[1], v[2], v[3]};
}
void ReadValue(const Json& j, Rect& out, LoadContext& ctx) {
    float v[4] = {0, 0, 0, 0};
    ReadFloats(j, v, 4, 4, "[x, y, width, height]", ctx);
    out = {v[0], v[1], v[2], v[3]};
}
void ReadValue(const Json& j, Prefab& out, LoadContext& ctx) {
    // An explicit null clears the field, while a name that fails to load is an error carrying the
    // loader's message.
    if (j.is_null()) {
        out = {};
        return;
    }
    Expect(j.is_string(), j, "a template name", ctx);
    std::string err;
    out = Prefabs::Load(j.get<std::string>(), &err);
    if (!out) ctx.Fail("template '" + j.get<std::string>() + "': " + err);
}
void ReadValue(const Json& j, Ref<GameObject>& out, LoadContext& ctx) {
    out.Reset();
    // The lambda keeps a reference to out and runs later, in ResolveFixups, so the field must not
    // move before then. The vector reader meets this by sizing the whole list before it reads any
    // element.
    detail::ReadReference(j, ctx, "GameObject", [&out](GameObject* g) {
        out = Ref<GameObject>(g);
        return true;
    });
}

namespace detail {

void ReadReference(const Json& j, LoadContext& ctx, std::string wantedType, std::function<bool(GameObject*)> resolve) {
    if (j.is_null()) return;  // an unset reference stays absent
    Expect(j.is_string(), j, "an object path", ctx);
    // Where() is taken now because the context's field and indices will have moved on by the time
    // the reference is resolved.
    ctx.fixups.push_back({j.get<std::string>(), std::move(wantedType), std::move(resolve), ctx.Where()});
}

size_t ArraySize(const Json& j, LoadContext& ctx) {
    Expect(j.is_array(), j, "an array", ctx);
    return j.size();
}
// These small wrappers exist as functions because the header's templates see only a forward
// declaration of the JSON type.
const Json& ArrayAt(const Json& j, size_t i) { return j[i]; }
void PushIndex(LoadContext& ctx, size_t i) { ctx.indices.push_back(i); }
void PopIndex(LoadContext& ctx) { ctx.indices.pop_back(); }

// Never returns null. The shared empty TypeInfo has no fields, so ReadStruct then rejects whatever
// key the object contains.
const TypeInfo* FindStruct(std::type_index t) {
    const TypeInfo* info = Registry::Find(t);
    if (!info) {
        Log::Error(std::string("Data field of unregistered struct type ") + t.name());
        static TypeInfo empty;
        return &empty;
    }
    return info;
}

// Fields missing from the JSON keep the value the object already had; a key matching no field is
// an error.
void ReadStruct(const Json& j, void* object, const TypeInfo& info, LoadContext& ctx) {
    Expect(j.is_object(), j, ("an object of " + info.name).c_str(), ctx);
    std::string outer = ctx.field;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* f = info.FindField(it.key());
        // Set before the lookup result is tested, so an unknown key is reported under its own
        // path, such as light.color for key color inside light.
        ctx.field = outer + "." + it.key();
        if (!f) ctx.Fail("unknown field of " + info.name);
        ReadField(*f, object, it.value(), ctx);
    }
    // Restored so that later errors in the caller name the caller's field, not the last nested
    // one.
    ctx.field = outer;
}

namespace {
// Descends into nested arrays and skips anything that isn't a number, leaving wrong types to the
// field's reader. With bounds 0 to 1, [0.5, 2] fails on the 2.
void CheckRange(const Json& j, const FieldInfo& field, LoadContext& ctx) {
    if (j.is_array()) {
        for (const Json& e : j) CheckRange(e, field, ctx);
    } else if (j.is_number()) {
        const double v = j.get<double>();
        if (!(v >= field.min && v <= field.max)) {
            std::ostringstream range;
            range << field.min << ".." << field.max;
            ctx.Fail(j.dump() + " is out of range " + range.str());
        }
    }
}
}  // namespace

void ReadField(const FieldInfo& field, void* object, const Json& value, LoadContext& ctx) {
    // Runs before the read, so an out-of-range number never reaches the object.
    if (field.ranged) CheckRange(value, field, ctx);
    field.read(object, value, ctx);
}

void AddEnum(std::type_index type, std::string name, std::vector<std::pair<std::string, int>> values, bool flags) {
    // Replaces the whole entry, so registering an enum again drops its earlier names.
    T().enums[type] = EnumInfo{std::move(name), std::move(values), flags};
}

int ReadEnum(const Json& j, std::type_index type, LoadContext& ctx) {
    auto& enums = T().enums;
    auto it = enums.find(type);
    if (it == enums.end()) {
        // An enum without names reads numbers only (every shipped one has names; a test says so).
        Expect(j.is_number_integer(), j, "an integer", ctx);
        int v = 0;
        ReadValue(j, v, ctx);
        return v;
    }
    const EnumInfo& info = it->second;
    std::string names;
    for (auto& [n, v] : info.values) names += (names.empty() ? "" : ", ") + n;
    if (j.is_number_integer()) {
        // Old files give the number; one outside the named values would otherwise turn into
        // whatever a switch's default does with it.
        int v = 0;
        ReadValue(j, v, ctx);
        int bits = 0;
        for (auto& [n, value] : info.values) {
            if (value == v) return v;
            bits |= value;
        }
        // bits now holds every named value, since the loop ended without an exact match. With
        // names for 1, 2 and 4 it is 7: 5 passes as a combination, while 8 has a bit outside and
        // fails. Zero passes for flags even without a name.
        if (info.flags && (v & ~bits) == 0) return v;
        ctx.Fail("unknown " + info.name + " number " + std::to_string(v) + "; expected one of " + names + " or its number");
    }
    if (!j.is_string()) ctx.Fail("expected a " + info.name + " (" + names + ") or its number, got " + j.dump());
    const std::string& s = j.get_ref<const std::string&>();
    auto named = [&](std::string_view part, int& out) {
        for (auto& [n, v] : info.values)
            if (n == part) return out = v, true;
        return false;
    };
    int v = 0;
    if (named(s, v)) return v;
    if (info.flags) {
        int all = 0;
        size_t start = 0;
        // Splits on '|' and ORs the parts together: with A = 1 and B = 4, "A|B" gives 5. Parts are
        // matched exactly, so spaces around the bar make a name unknown.
        for (;;) {
            size_t bar = s.find('|', start);
            std::string_view part = std::string_view(s).substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (!named(part, v)) ctx.Fail("unknown " + info.name + " '" + std::string(part) + "' in '" + s + "'; expected names of " + names + " joined by '|', or a number");
            all |= v;
            if (bar == std::string::npos) return all;
            start = bar + 1;
        }
    }
    ctx.Fail("unknown " + info.name + " '" + s + "'; expected one of " + names + " or its number");
}

// Returning the original unchanged is the signal CopyValue uses to see that the target lies
// outside the cloned tree and keep the reference as it is.
GameObject* Remap(CloneContext& ctx, GameObject* original) {
    auto it = ctx.map.find(original);
    return it == ctx.map.end() ? original : it->second;
}

const std::string& TypeNameOf(std::type_index t) {
    static const std::string unknown = "component";
    const TypeInfo* info = Registry::Find(t);
    return info ? info->name : unknown;
}

}  // namespace detail

// Stops at the first reference that fails, by throwing; the queue is cleared only once every one
// has resolved.
void LoadContext::ResolveFixups() {
    for (auto& f : fixups) {
        std::string key = f.path;
        // In a template an empty path means the root, which is listed under ".". The error
        // messages still show the path as written.
        if (isTemplate && key.empty()) key = ".";
        auto it = paths.find(key);
        if (it == paths.end()) throw LoadError(f.where + ": dangling reference '" + f.path + "'");
        if (!f.resolve(it->second))
            throw LoadError(f.where + ": object '" + f.path + "' has no " + f.wantedType);
    }
    fixups.clear();
}

}  // namespace hf
