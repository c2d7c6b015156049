/*
 * Turns JSON text into live objects: scene files and templates become object trees, and existing
 * trees can be copied. Scenes and templates share BuildObject, which calls BuildTemplate for an
 * included template, which calls BuildObject again on the template's root. Failures travel as
 * LoadError up to the public functions, which turn them into a null result with a message or a log
 * line. The order throughout is build, resolve references, place, then ActivateConstructed, so
 * hooks meet a complete tree. The content root, template cache, build list, budget and template
 * stack are static state shared by all loads.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/data/LoadContext.h"

#ifndef HOLDFAST_DEFAULT_CONTENT
// Fallback for builds that don't define the folder. It is a relative path, so it resolves against
// the process's working directory.
#define HOLDFAST_DEFAULT_CONTENT "content"
#endif

namespace hf {

// ---- Content ------------------------------------------------------------------------------

namespace {
std::filesystem::path& RootOverride() {
    static std::filesystem::path p;
    return p;
}
}  // namespace

// A folder set with SetRoot wins over the environment variable, and a variable that is set but
// empty is passed over. The answer is worked out again on each call, which is how Build() notices
// that the root has changed.
std::filesystem::path Content::root() {
    if (!RootOverride().empty()) return RootOverride();
    if (const char* env = std::getenv("HOLDFAST_CONTENT"); env && *env) return env;
    return HOLDFAST_DEFAULT_CONTENT;
}

// An empty path removes the override. Templates already cached stay in use until
// Prefabs::ClearCache, while the build list is read again by itself at its next use.
void Content::SetRoot(std::filesystem::path root) { RootOverride() = std::move(root); }

namespace {
// While this is null, a layer given by name fails to load; ReadProperties treats a missing lookup
// like an unknown name.
int (*g_layerLookup)(std::string_view) = nullptr;
}
void Content::SetLayerLookup(int (*lookup)(std::string_view)) { g_layerLookup = lookup; }

namespace {
std::vector<std::string>& Fatal() {
    static std::vector<std::string> errors;
    return errors;
}
// BuildObject reads the limit for each object, so a new value applies from the next object on,
// even within a running build.
size_t& ObjectBudget() {
    static size_t n = kDefaultObjectBudget;
    return n;
}
}  // namespace
void Content::ReportFatal(std::string message) { Fatal().push_back(std::move(message)); }
const std::vector<std::string>& Content::FatalErrors() { return Fatal(); }
void Content::ClearFatalErrors() { Fatal().clear(); }
void Content::SetObjectBudget(size_t objects) { ObjectBudget() = objects; }

// Binary mode keeps the bytes as they are on disk. When the file cannot be opened, out is left
// untouched. An empty file is a success with an empty string, and it is the parser that rejects it
// later.
bool Content::ReadText(const std::filesystem::path& file, std::string& out, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open '" + file.string() + "'";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// ---- building objects from descriptions ---------------------------------------------------

namespace {

// Any other key fails the load, so a misspelt key is reported instead of being silently ignored.
// "comment" is accepted and never read.
const std::set<std::string, std::less<>> kObjectKeys = {"name",     "tag",        "layer",    "active",  "position",
                                                        "rotation", "scale",      "template", "components",
                                                        "children", "overrides",  "comment"};
// What an override may change on an object inside a template instance: everything but its
// name (the path names it), its template and its children (its tree is the template's).
const std::set<std::string, std::less<>> kOverrideKeys = {"tag",   "layer",      "active",  "position",
                                                          "rotation", "scale", "components", "comment"};

// Changes ParseJsonText's false into a LoadError, so the builders have one failure path and the
// message gains the file name.
Json ParseJson(const std::string& text, const std::string& file) {
    Json doc;
    std::string err;
    if (!ParseJsonText(text, doc, err)) throw LoadError("'" + file + "': not valid JSON: " + err);
    return doc;
}

// Farthest from its parent an object may be placed, and most it may be scaled: far beyond any
// level, near enough that the physics and the navigation keep their precision.
constexpr float kMaxPosition = 1e6f;
constexpr float kMaxScale = 1e5f;

// The test is written as "not within" so that NaN fails too: every comparison with NaN is false. A
// value of exactly the limit passes, so 1000000 is accepted as a position.
void CheckWithin(const Vector3& v, float limit, LoadContext& ctx) {
    for (float c : {v.x, v.y, v.z})
        if (!(std::fabs(c) <= limit)) ctx.Fail("each value must be within +-" + std::to_string(static_cast<long>(limit)));
}

void ReadTransform(const Json& desc, GameObject& g, LoadContext& ctx) {
    ctx.component = "Transform";
    if (auto it = desc.find("position"); it != desc.end()) {
        ctx.field = "position";
        Vector3 p;
        ReadValue(*it, p, ctx);
        CheckWithin(p, kMaxPosition, ctx);
        g.transform().SetLocalPosition(p);
    }
    if (auto it = desc.find("rotation"); it != desc.end()) {
        ctx.field = "rotation";
        Quaternion q;
        ReadValue(*it, q, ctx);
        g.transform().SetLocalRotation(q);
    }
    if (auto it = desc.find("scale"); it != desc.end()) {
        ctx.field = "scale";
        Vector3 s;
        ReadValue(*it, s, ctx);
        CheckWithin(s, kMaxScale, ctx);
        g.transform().SetLocalScale(s);
    }
    ctx.component.clear();
    ctx.field.clear();
}

void ReadComponents(const Json& desc, GameObject& g, LoadContext& ctx) {
    auto it = desc.find("components");
    if (it == desc.end()) return;
    if (!it->is_array()) ctx.Fail("'components' must be an array");
    // Only components the object had before this list (a template's) are set in place; two of
    // one type in the list are two components.
    const size_t before = g.components().size();
    for (const Json& c : *it) {
        ctx.component.clear();
        ctx.field.clear();
        if (!c.is_object()) ctx.Fail("a component must be an object");
        auto typeIt = c.find("type");
        if (typeIt == c.end() || !typeIt->is_string()) ctx.Fail("a component needs a \"type\" string");
        std::string type = typeIt->get<std::string>();
        ctx.component = type;
        // The code below uses info without another check, so it depends on ctx.Fail not returning.
        const TypeInfo* info = Registry::Find(type);
        if (!info || !info->create) ctx.Fail("unknown component type");
        Component* comp = nullptr;
        // Searches only the first 'before' components and takes the first match. If a template
        // gave the object one Door (before = 1) and the list holds Door, Lamp, Lamp, the Door
        // entry changes the existing component and the two Lamp entries each attach a new one,
        // because index 1 and up are never searched.
        for (size_t i = 0; i < before && !comp; ++i)
            if (g.components()[i]->typeName() == type) comp = g.components()[i].get();
        if (!comp) comp = g.AttachComponent(info->create(), info->hooks, info->name, false);
        for (auto f = c.begin(); f != c.end(); ++f) {
            if (f.key() == "type" || f.key() == "comment") continue;
            ctx.field = f.key();
            // Handled ahead of the field table because it goes through SetEnabled, so no
            // registered field called "enabled" can be reached from data.
            if (f.key() == "enabled") {
                bool en = true;
                ReadValue(f.value(), en, ctx);
                comp->SetEnabled(en);
                continue;
            }
            const FieldInfo* field = info->FindField(f.key());
            if (!field) ctx.Fail("unknown field");
            detail::ReadField(*field, comp, f.value(), ctx);
        }
    }
    ctx.component.clear();
    ctx.field.clear();
}

// Tag, layer, active flag, transform and components: what a description and an override share.
void ReadProperties(const Json& desc, GameObject& g, LoadContext& ctx) {
    // Keys that are absent leave the object's current value alone, which lets the same code serve
    // new objects, template instances and overrides.
    if (auto it = desc.find("tag"); it != desc.end()) {
        std::string tag;
        ctx.field = "tag";
        ReadValue(*it, tag, ctx);
        g.SetTag(tag);
    }
    if (auto it = desc.find("layer"); it != desc.end()) {
        int layer = 0;
        ctx.field = "layer";
        if (it->is_string()) {
            layer = g_layerLookup ? g_layerLookup(it->get<std::string>()) : -1;
            if (layer < 0) ctx.Fail("no layer is named '" + it->get<std::string>() + "'");
        } else {
            ReadValue(*it, layer, ctx);
        }
        // Applies to both forms, so a number returned by the lookup is held to the same range as
        // one written in the data: 31 passes, 32 fails.
        if (layer < 0 || layer > 31) ctx.Fail("layer must be 0..31 or a layer name");
        g.SetLayer(layer);
    }
    if (auto it = desc.find("active"); it != desc.end()) {
        bool active = true;
        ctx.field = "active";
        ReadValue(*it, active, ctx);
        g.SetActive(active);
    }
    ctx.field.clear();
    ReadTransform(desc, g, ctx);
}

// Records the object and everything below it under their paths. The root's "." is not carried into
// child paths: below "." the entries are "Cab" and "Cab/Door", below "Truck" they are "Truck/Cab"
// and "Truck/Cab/Door". For a plain new object this adds one entry; for a template instance it
// adds the whole tree, making its inside reachable from the including file. Siblings with the same
// name share a path, and the last one registered holds it.
void RegisterSubtree(GameObject& g, const std::string& path, LoadContext& ctx) {
    ctx.paths[path] = &g;
    for (Transform* c : g.transform().children()) {
        std::string childPath = (path == "." ? "" : path + "/") + c->gameObject().name();
        RegisterSubtree(c->gameObject(), childPath, ctx);
    }
}

// Overrides of objects inside a template instance, by path below the instance's root:
//   "overrides": {"Cab/Door": {"active": false, "components": [{"type": "Door", "speed": 2}]}}
void ReadOverrides(const Json& overrides, GameObject& root, const std::string& rootPath, LoadContext& ctx) {
    if (!overrides.is_object()) ctx.Fail("'overrides' must map paths inside the template to changes");
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // An empty key or "." means the instance's root itself. Otherwise 'where' is the path as
        // the including file sees it: with rootPath "Convoy/Truck" and key "Cab/Door" it is
        // "Convoy/Truck/Cab/Door". The search itself starts at the instance's root and uses the
        // key alone.
        const std::string& path = it.key();
        std::string where = path.empty() || path == "." ? rootPath : (rootPath == "." ? "" : rootPath + "/") + path;
        Transform* found = path.empty() || path == "." ? &root.transform() : root.transform().Find(path);
        GameObject* target = found ? &found->gameObject() : nullptr;
        if (!target) ctx.Fail("override of '" + path + "': the template has no object at that path");
        // Moved only once the target is known, so an override with a wrong path is blamed on the
        // instance that carries it, and a wrong value on the object being changed.
        ctx.objectPath = where;
        const Json& change = it.value();
        if (!change.is_object()) ctx.Fail("an override must be a JSON object");
        for (auto k = change.begin(); k != change.end(); ++k)
            if (!kOverrideKeys.count(k.key())) ctx.Fail("key '" + k.key() + "' cannot be overridden");
        ReadProperties(change, *target, ctx);
        ReadComponents(change, *target, ctx);
    }
    ctx.objectPath = rootPath;
}

// Declared early because BuildObject and BuildTemplate call each other.
GameObject* BuildTemplate(const PrefabData& prefab, Transform* parent, Scene* scene);

// What one build (a scene, or one template instance) may make, counted across the templates it
// includes: a file's own nesting is bounded when it is parsed, but a chain of templates that
// include each other, or that each include two of the next, is not.
struct BuildBudget {
    int depth = 0;
    size_t objects = 0;
};
// One counter for all nested builds. It cannot live in LoadContext, because each included template
// gets a context of its own and the count would start again there.
BuildBudget& Budget() {
    static BuildBudget b;
    return b;
}

// Builds one object and, by recursion, its children. The order matters: the template's tree comes
// first, then this description's properties and components over it, then the overrides, then the
// extra children. Nothing is activated here; that is left to whoever started the build.
GameObject* BuildObject(const Json& desc, Transform* parent, Scene* scene, LoadContext& ctx, const std::string& path) {
    World* w = World::current();
    // The root of a template has no name to its path and is filed under ".", while scene objects
    // always come with a path from their caller.
    std::string myPath = ctx.isTemplate && path.empty() ? "." : path;
    // Blame this object from the first check on, not the one read before it.
    ctx.objectPath = myPath;
    ctx.component.clear();
    ctx.field.clear();
    // This object's level counts until it returns or throws; the outermost level starts the count.
    BuildBudget& budget = Budget();
    // A count left by an earlier build, finished or failed, is dropped here and not at its end.
    if (budget.depth == 0) budget.objects = 0;
    // Lowers the depth in a destructor because ctx.Fail leaves by exception. If a failed build
    // left depth above zero, no later build would count as outermost and the object count would
    // never start again.
    struct Level {
        BuildBudget& b;
        explicit Level(BuildBudget& budget) : b(budget) { ++b.depth; }
        ~Level() { --b.depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;
    } level(budget);
    // Depth 256 is accepted and 257 fails. An object made from a template takes two levels, one
    // for the description that includes it and one for the template's own root.
    if (budget.depth > kMaxObjectDepth)
        ctx.Fail("objects nested more than " + std::to_string(kMaxObjectDepth) + " deep, counting the templates they include");
    // Counts descriptions read, not objects made: a scene object using a template that has a root
    // and one child adds 3, though two objects exist. With the default budget, the 200000th passes
    // and the next fails.
    if (++budget.objects > ObjectBudget())
        ctx.Fail("more than " + std::to_string(ObjectBudget()) + " objects in one build, counting the templates they include");
    if (!desc.is_object()) ctx.Fail("an object must be a JSON object");
    // All keys are checked before anything is created for this description.
    for (auto it = desc.begin(); it != desc.end(); ++it)
        if (!kObjectKeys.count(it.key())) ctx.Fail("unknown key '" + it.key() + "'");

    std::string name = "GameObject";
    if (auto it = desc.find("name"); it != desc.end()) {
        ctx.field = "name";
        ReadValue(*it, name, ctx);
        ctx.field.clear();
    }

    GameObject* g = nullptr;
    if (auto it = desc.find("template"); it != desc.end()) {
        if (!it->is_string()) ctx.Fail("'template' must be a template name");
        std::string err;
        Prefab p = Prefabs::Load(it->get<std::string>(), &err);
        // Load reports through err; failing here adds the place of the including object to the
        // reason.
        if (!p) ctx.Fail(err);
        g = BuildTemplate(*p.data, parent, scene);
        // Recorded only after BuildTemplate succeeded. When it throws, it has already destroyed
        // its own objects, so this context must not know of them.
        ctx.built.push_back(g);
        // Without a "name" in the description, the instance keeps the name the template gave its
        // root.
        if (desc.contains("name")) g->SetName(name);
    } else {
        if (desc.contains("overrides")) ctx.Fail("'overrides' change objects of a template; this object has none");
        g = w->CreateObjectDeferred(name, parent, scene);
        ctx.built.push_back(g);
    }
    ReadProperties(desc, *g, ctx);
    // Must follow the naming above, since the paths below this object are made from object names,
    // and it puts a template's inner objects into this context's path table.
    RegisterSubtree(*g, myPath, ctx);
    ctx.objectPath = myPath;
    ReadComponents(desc, *g, ctx);
    // Runs before the children are added, so an override path can reach only objects that came
    // with the template, not those this description adds.
    if (auto it = desc.find("overrides"); it != desc.end()) ReadOverrides(*it, *g, myPath, ctx);
    if (auto it = desc.find("children"); it != desc.end()) {
        if (!it->is_array()) ctx.Fail("'children' must be an array");
        for (const Json& child : *it) {
            // The name is read here only to form the path, with the type checked first so that a
            // malformed child doesn't throw a JSON exception. BuildObject then reports what is
            // wrong with it. Under "." a child "Cab" gets the path "Cab"; under "Truck" it gets
            // "Truck/Cab".
            std::string childName = child.is_object() && child.contains("name") && child["name"].is_string()
                                        ? child["name"].get<std::string>()
                                        : std::string("GameObject");
            std::string childPath = (myPath == "." || myPath.empty()) ? childName : myPath + "/" + childName;
            BuildObject(child, &g->transform(), scene, ctx, childPath);
        }
    }
    // The children moved the path to themselves; it is put back for whatever the caller reports
    // next.
    ctx.objectPath = myPath;
    return g;
}

// Goes backwards because a parent is recorded before its children, so children are destroyed
// first. The alive() test skips objects that an earlier step has already taken down.
void DestroyBuilt(LoadContext& ctx) {
    World* w = World::current();
    for (auto it = ctx.built.rbegin(); it != ctx.built.rend(); ++it)
        if ((*it)->alive()) w->DestroyImmediate(*it);
    ctx.built.clear();
}

// The templates being built, outermost first: a template met again inside itself would
// recurse without end.
std::vector<std::string>& TemplatesBeingBuilt() {
    static std::vector<std::string> stack;
    return stack;
}

// Builds a template's tree with no hooks run; references resolve inside the template.
GameObject* BuildTemplate(const PrefabData& prefab, Transform* parent, Scene* scene) {
    auto& building = TemplatesBeingBuilt();
    // With A including B and B including A, the stack is [A, B] when A comes up again, and the
    // message reads 'A' -> 'B' -> 'A'. Templates further out that are not part of the loop are
    // left out. The test comes before the push, so this failure leaves the stack as it was.
    if (std::find(building.begin(), building.end(), prefab.name) != building.end()) {
        std::string cycle;
        for (auto it = std::find(building.begin(), building.end(), prefab.name); it != building.end(); ++it)
            cycle += "'" + *it + "' -> ";
        throw LoadError("'" + prefab.file + "': template '" + prefab.name + "' includes itself: " + cycle + "'" +
                        prefab.name + "'");
    }
    building.push_back(prefab.name);
    // Pops on the error path too; a name left behind would make the next use of that template look
    // like a cycle.
    struct Pop {
        std::vector<std::string>& s;
        ~Pop() { s.pop_back(); }
    } pop{building};
    // A context of its own gives the template a separate path table, so its references can't see
    // the scene or template around it.
    LoadContext ctx;
    ctx.file = prefab.file;
    ctx.isTemplate = true;
    try {
        GameObject* root = BuildObject(prefab.root, parent, scene, ctx, "");
        ctx.ResolveFixups();
        return root;
    } catch (...) {
        // Destroys only what this template made, then passes the error on; each enclosing build
        // cleans up its own part in the same way.
        DestroyBuilt(ctx);
        throw;
    }
}

// Template names are relative paths of plain segments inside content/templates: no absolute
// path, no "..", no backslash, so a name in a scene cannot reach other files on the disk.
bool SafeTemplateName(std::string_view name) {
    // The colon is refused because it would allow a drive prefix on Windows.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    // The "<=" lets a trailing slash produce one last empty segment, which is refused.
    // "Cars/Truck" (10 characters) gives "Cars", then "Truck", and ends with start at 11; "Cars/"
    // comes round again with start at 5 and finds an empty segment.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view seg = name.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        // Control characters are refused. The cast matters where char is signed: bytes of UTF-8
        // letters would be negative there and count as below 0x20.
        for (char c : seg)
            if (static_cast<unsigned char>(c) < 0x20) return false;
        start = end + 1;
    }
    return true;
}

// std::less<> lets the map be searched with a string_view without building a string first.
struct PrefabCache {
    std::map<std::string, std::shared_ptr<PrefabData>, std::less<>> byName;
};
PrefabCache& Cache() {
    static PrefabCache c;
    return c;
}

// Checks only that "root" exists. Whether it is an object, and whether its keys are valid, comes
// out when BuildObject reads it, so a template can load and still fail to build.
std::shared_ptr<PrefabData> ParsePrefab(std::string_view name, const std::string& text, const std::string& file) {
    Json doc = ParseJson(text, file);
    if (!doc.is_object() || !doc.contains("root")) throw LoadError("'" + file + "': a template needs a \"root\" object");
    auto data = std::make_shared<PrefabData>();
    data->name = std::string(name);
    data->file = file;
    data->root = doc["root"];
    return data;
}

}  // namespace

Prefab Prefabs::Load(std::string_view name, std::string* error) {
    auto& cache = Cache().byName;
    // The cache is asked before the name is checked, so a template registered by FromJsonText is
    // found under any name. Failures are not cached: a missing file is tried again on each call.
    if (auto it = cache.find(name); it != cache.end()) return Prefab{it->second};
    if (!SafeTemplateName(name)) {
        if (error) *error = "'" + std::string(name) + "' is not a valid template name (a path inside templates/)";
        return {};
    }
    std::filesystem::path file = Content::Path("templates") / (std::string(name) + ".json");
    std::string text, err;
    if (!Content::ReadText(file, text, &err)) {
        if (error) *error = "template '" + std::string(name) + "' not found: " + err;
        return {};
    }
    try {
        auto data = ParsePrefab(name, text, file.string());
        cache[std::string(name)] = data;
        return Prefab{data};
    } catch (const LoadError& e) {
        if (error) *error = e.what();
        return {};
    }
}

// No file is read, so the name also stands for the file in error messages. It replaces a cached
// template of that name, and later loads, including those from scene files, get this one.
Prefab Prefabs::FromJsonText(std::string_view name, std::string_view jsonText, std::string* error) {
    try {
        auto data = ParsePrefab(name, std::string(jsonText), std::string(name));
        Cache().byName[std::string(name)] = data;
        return Prefab{data};
    } catch (const LoadError& e) {
        if (error) *error = e.what();
        return {};
    }
}

void Prefabs::ClearCache() { Cache().byName.clear(); }

namespace {
std::vector<std::string>& BuildFailures() {
    static std::vector<std::string> failures;
    return failures;
}
}  // namespace

// Hands over the list and leaves an empty one, so each failure is reported once.
std::vector<std::string> Prefabs::TakeBuildFailures() { return std::exchange(BuildFailures(), {}); }

// ---- Instantiate --------------------------------------------------------------------------

namespace {
// Builds a template's tree, places it when asked, then runs its hooks.
GameObject* InstantiatePrefab(const Prefab& prefab, Transform* parent, const Vector3* position, const Quaternion* rotation) {
    if (!prefab) {
        Log::Error("Instantiate: the template is missing");
        return nullptr;
    }
    try {
        GameObject* root = BuildTemplate(*prefab.data, parent, nullptr);
        // Position and rotation come together or not at all, so testing one pointer is enough.
        // Placing comes before activation so that the hooks see the final pose.
        if (position) root->transform().SetPositionAndRotation(*position, *rotation);
        World::current()->ActivateConstructed(root);
        return root;
    } catch (const LoadError& e) {
        // Logged every time, while the list for TakeBuildFailures stops at 16 entries until it is
        // taken.
        Log::Error(std::string("Instantiate: ") + e.what());
        // Kept few: a spawner that retries every frame must not grow this without bound.
        if (BuildFailures().size() < 16) BuildFailures().push_back(e.what());
        return nullptr;
    }
}
}  // namespace

GameObject* Instantiate(const Prefab& prefab, Transform* parent) { return InstantiatePrefab(prefab, parent, nullptr, nullptr); }

GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    return InstantiatePrefab(prefab, parent, &position, &rotation);
}

namespace {
// Copies the objects without their components, filling ctx.map (original to copy) and order
// (parents before children) for the passes in Instantiate. The copies are created deferred, so
// nothing runs on them yet.
GameObject* CloneTree(GameObject* original, Transform* parent, CloneContext& ctx, std::vector<GameObject*>& order) {
    World* w = World::current();
    GameObject* copy = w->CreateObjectDeferred(original->name(), parent, nullptr);
    copy->SetTag(original->tag());
    copy->SetLayer(original->layer());
    copy->SetActive(original->activeSelf());
    copy->transform().SetLocalPosition(original->transform().localPosition());
    copy->transform().SetLocalRotation(original->transform().localRotation());
    copy->transform().SetLocalScale(original->transform().localScale());
    ctx.map[original] = copy;
    order.push_back(original);
    for (Transform* c : original->transform().children()) CloneTree(&c->gameObject(), &copy->transform(), ctx, order);
    return copy;
}
}  // namespace

GameObject* Instantiate(GameObject* original, Transform* parent) {
    if (!original || !original->alive()) {
        Log::Error("Instantiate: the original object is missing");
        return nullptr;
    }
    CloneContext ctx;
    std::vector<GameObject*> order;
    GameObject* root = CloneTree(original, parent, ctx, order);
    // CloneTree copied the local pose, which is relative to the original's parent. Without a
    // parent the copy takes the world pose instead: an original at local (1,0,0) under an
    // unrotated, unscaled parent at (10,0,0) gives a copy at (11,0,0). With a parent given, the
    // local pose is kept and now counts from that parent.
    if (!parent) root->transform().SetPositionAndRotation(original->transform().position(), original->transform().rotation());
    // Components first on every object, then fields, so references into the tree find their copies.
    std::vector<std::pair<const Component*, Component*>> pairs;
    for (GameObject* o : order) {
        GameObject* c = ctx.map[o];
        for (auto& comp : o->components()) {
            if (!comp->alive()) continue;
            // typeid on a reference to a polymorphic object gives its real type, which is what the
            // registry is asked for.
            const Component& source = *comp;
            const TypeInfo* info = Registry::Find(std::type_index(typeid(source)));
            if (!info || !info->create) {
                Log::Warning("Instantiate: component of unregistered type " + std::string(typeid(source).name()) +
                             " on '" + o->name() + "' not copied");
                // Only this component is left out; the rest of the tree is still copied.
                continue;
            }
            Component* nc = c->AttachComponent(info->create(), info->hooks, info->name, false);
            nc->SetEnabled(comp->enabled());
            pairs.emplace_back(comp.get(), nc);
        }
    }
    for (auto& [src, dst] : pairs) {
        const Component& source = *src;
        const TypeInfo* info = Registry::Find(std::type_index(typeid(source)));
        // Each type lists its own fields, so the walk through base is what copies the inherited
        // ones.
        for (const TypeInfo* t = info; t; t = t->base)
            for (auto& f : t->fields) f.copy(dst, src, ctx);
    }
    World::current()->ActivateConstructed(root);
    return root;
}

GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation, Transform* parent) {
    if (!original || !original->alive()) {
        Log::Error("Instantiate: the original object is missing");
        return nullptr;
    }
    // Place before activation so Awake sees the final pose: clone inactive, move, then activate.
    bool wasActive = original->activeSelf();
    GameObject* copy = nullptr;
    {
        original->SetActive(false);
        copy = Instantiate(original, parent);
        original->SetActive(wasActive);
    }
    if (!copy) return nullptr;
    copy->transform().SetPositionAndRotation(position, rotation);
    copy->SetActive(wasActive);
    return copy;
}

// ---- Scenes -------------------------------------------------------------------------------

namespace {

struct BuildList {
    bool loaded = false;
    std::vector<std::string> files;
    std::string error;
};

BuildList& Build() {
    static BuildList b;
    static std::filesystem::path loadedFrom;
    // Read on first use and again whenever the root differs from the one it was read from.
    if (!b.loaded || loadedFrom != Content::root()) {
        b = {};
        // Set before reading, so a missing or broken list is remembered with its error and not
        // read again on each call.
        b.loaded = true;
        loadedFrom = Content::root();
        std::string text, err;
        auto file = Content::Path("scenes/build.json");
        if (!Content::ReadText(file, text, &err)) {
            b.error = err;
            return b;
        }
        try {
            Json j = ParseJson(text, file.string());
            // A missing "scenes" key or an entry that is not a string throws nlohmann's own
            // exception, hence the second catch below.
            for (auto& e : j.at("scenes")) b.files.push_back(e.get<std::string>());
        } catch (const LoadError& e) {
            b.error = e.what();
        } catch (const Json::exception& e) {
            b.error = "'" + file.string() + "': " + e.what();
        }
    }
    return b;
}

// Builds a scene from its text without running a hook: the objects stay dormant until the
// caller activates roots. On failure nothing is left behind and the other scenes are untouched.
Scene* BuildScene(const std::string& text, const std::string& file, const std::string& defaultName, int buildIndex,
                  std::string* error, std::vector<GameObject*>& roots) {
    World* w = World::current();
    LoadContext ctx;
    ctx.file = file;
    Scene* scene = nullptr;
    try {
        Json doc = ParseJson(text, ctx.file);
        if (!doc.is_object()) ctx.Fail("a scene must be a JSON object");
        std::string name = defaultName;
        if (auto it = doc.find("name"); it != doc.end()) {
            if (!it->is_string()) ctx.Fail("the scene's \"name\" must be a string");
            name = it->get<std::string>();
        }
        auto objs = doc.find("objects");
        if (objs == doc.end() || !objs->is_array()) ctx.Fail("a scene needs an \"objects\" array");
        // Remembered because creating a scene may change the active one; it is null when no scene
        // was active.
        Scene* wasActive = w->activeScene();
        scene = w->CreateScene(name, buildIndex);
        w->SetActiveScene(wasActive);  // the running scene stays active until the swap
        roots.clear();
        for (const Json& desc : *objs) {
            std::string n = desc.is_object() && desc.contains("name") && desc["name"].is_string()
                                ? desc["name"].get<std::string>()
                                : std::string("GameObject");
            roots.push_back(BuildObject(desc, nullptr, scene, ctx, n));
        }
        // The path still names the last object read, which has nothing to do with the references
        // resolved next. They wait until all objects are built, so one may point to an object
        // further down the file.
        ctx.objectPath.clear();
        ctx.ResolveFixups();
        return scene;
    } catch (const LoadError& e) {
        // Unloading the scene takes its objects with it, so DestroyBuilt isn't needed here. The
        // pointer is still null when the text failed before the scene was created.
        if (scene) w->UnloadScene(scene);
        roots.clear();
        if (error) *error = e.what();
        return nullptr;
    }
}

Scene* LoadInto(const std::filesystem::path& file, int buildIndex, std::string* error, std::vector<GameObject*>& roots) {
    std::string text, err;
    if (!Content::ReadText(file, text, &err)) {
        if (error) *error = err;
        return nullptr;
    }
    // A scene without a "name" is called after its file: "harbor.json" gives "harbor".
    return BuildScene(text, file.string(), file.stem().string(), buildIndex, error, roots);
}

// Swaps a fully built scene in: a single load unloads every other scene (kept objects stay)
// only now, after the new one built without error; then the new objects wake.
void ActivateBuilt(Scene* scene, LoadSceneMode mode, const std::vector<GameObject*>& roots) {
    World* w = World::current();
    if (mode == LoadSceneMode::Single) {
        // Gathered first, so that no scene is unloaded while w->scenes() is being walked.
        std::vector<Scene*> others;
        for (auto& s : w->scenes())
            if (s.get() != scene) others.push_back(s.get());
        for (Scene* s : others) w->UnloadScene(s);
    }
    // An additive load takes over as the active scene only when there is none. This comes before
    // the objects wake, so their hooks already see the right active scene.
    if (mode == LoadSceneMode::Single || !w->activeScene()) w->SetActiveScene(scene);
    // The hooks of an earlier root may have destroyed a later one, hence the alive() test.
    for (GameObject* g : roots)
        if (g->alive()) w->ActivateConstructed(g);
}

struct SceneEvents {
    Event<Scene*, LoadSceneMode> loaded;
};
SceneEvents& Events() {
    static SceneEvents e;
    return e;
}

}  // namespace

Event<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() { return Events().loaded; }

// Zero when the build list could not be read; the reason then shows up in LoadSceneNow's error.
int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(Build().files.size()); }

// Returns an empty string for an index outside the list, which the loading functions take as "not
// in the build list".
std::string SceneManager::ScenePathByBuildIndex(int index) {
    auto& b = Build();
    if (index < 0 || index >= static_cast<int>(b.files.size())) return {};
    return b.files[static_cast<size_t>(index)];
}

Scene* SceneManager::GetActiveScene() { return World::current() ? World::current()->activeScene() : nullptr; }

Scene* SceneManager::LoadSceneFile(const std::filesystem::path& file, int buildIndex, LoadSceneMode mode,
                                   std::string* error) {
    if (!World::current()) {
        if (error) *error = "no world";
        return nullptr;
    }
    std::vector<GameObject*> roots;
    Scene* s = LoadInto(file, buildIndex, error, roots);
    if (!s) return nullptr;
    // Reached only with a completely built scene. The event comes last, so listeners find the
    // objects awake and, after a single load, the other scenes unloaded.
    ActivateBuilt(s, mode, roots);
    sceneLoaded().Raise(s, mode);
    return s;
}

Scene* SceneManager::LoadSceneText(std::string_view jsonText, std::string_view sourceName, int buildIndex,
                                   LoadSceneMode mode, std::string* error) {
    if (!World::current()) {
        if (error) *error = "no world";
        return nullptr;
    }
    std::vector<GameObject*> roots;
    // sourceName serves both as the file in errors and as the scene's name when the text gives
    // none.
    Scene* s = BuildScene(std::string(jsonText), std::string(sourceName), std::string(sourceName), buildIndex, error, roots);
    if (!s) return nullptr;
    ActivateBuilt(s, mode, roots);
    sceneLoaded().Raise(s, mode);
    return s;
}

Scene* SceneManager::LoadSceneNow(int buildIndex, LoadSceneMode mode, std::string* error) {
    auto& b = Build();
    std::string rel = ScenePathByBuildIndex(buildIndex);
    if (rel.empty()) {
        // If the build list itself failed to load, its own error is given, since that is the real
        // cause of the missing index.
        if (error) *error = b.error.empty() ? "scene " + std::to_string(buildIndex) + " is not in the build list" : b.error;
        return nullptr;
    }
    return LoadSceneFile(Content::Path("scenes") / rel, buildIndex, mode, error);
}

void SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
    World* w = World::current();
    if (!w) return;
    // Deferred so that the scene isn't swapped under the code that asked for it. The caller gets
    // no result; a failure is only logged.
    w->AtEndOfFrame([buildIndex, mode] {
        std::string err;
        if (!LoadSceneNow(buildIndex, mode, &err)) Log::Error("LoadScene " + std::to_string(buildIndex) + " failed: " + err);
    });
}

// One asynchronous load, advanced once per frame: read, build, then wait for activation.
struct SceneLoadJob {
    // Shared with the caller, so the load goes on even if the caller lets go of its handle.
    std::shared_ptr<AsyncOperation> op;
    int buildIndex;
    LoadSceneMode mode;
    int stage = 0;
    std::vector<GameObject*> roots;
    Scene* scene = nullptr;

    // Takes at least three calls: the first sets progress to 0.1, the second reads and builds the
    // whole scene and sets 0.9, the third activates if allowed. The build is not split up, so its
    // full cost falls in one frame.
    bool Tick() {  // true when finished
        std::string err;
        switch (stage) {
            case 0:
                op->_progress = 0.1f;
                stage = 1;
                return false;
            case 1: {
                std::string rel = SceneManager::ScenePathByBuildIndex(buildIndex);
                if (rel.empty()) err = "scene " + std::to_string(buildIndex) + " is not in the build list";
                else scene = LoadInto(Content::Path("scenes") / rel, buildIndex, &err, roots);
                // A failure still ends as done with progress 1, so callers waiting on isDone()
                // don't hang; failed() tells the two endings apart.
                if (!scene) {
                    op->_error = err;
                    op->_done = true;
                    op->_progress = 1.0f;
                    Log::Error("LoadSceneAsync " + std::to_string(buildIndex) + " failed: " + err);
                    return true;
                }
                op->_scene = scene;
                op->_progress = 0.9f;
                stage = 2;
                return false;
            }
            default:
                // While activation is held back, the job stays in the list and the built scene
                // stays dormant, with progress at 0.9.
                if (!op->allowSceneActivation) return false;
                ActivateBuilt(scene, mode, roots);
                op->_progress = 1.0f;
                // Set before the event, so listeners see the operation as finished.
                op->_done = true;
                SceneManager::sceneLoaded().Raise(scene, mode);
                return true;
        }
    }
};

namespace {
// Kept as a service of the world. A systemId of 0 means the frame-end system has not been added
// yet.
struct AsyncLoads {
    std::vector<SceneLoadJob> jobs;
    int systemId = 0;
};
}  // namespace

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
    World* w = World::current();
    auto op = std::make_shared<AsyncOperation>();
    // Gives back an operation that has already failed, so callers needn't test for null.
    if (!w) {
        op->_error = "no world";
        op->_done = true;
        return op;
    }
    auto& loads = w->Service<AsyncLoads>();
    // One system per world serves all loads; it is added with the first one and stays when the
    // list runs empty.
    if (!loads.systemId)
        loads.systemId = w->AddSystem(
            SystemPhase::FrameEnd, "scene loads",
            [w](const FrameTimes&) {
            auto& l = w->Service<AsyncLoads>();
            // Jobs run in order; a job may start others, so iterate over a moved list.
            auto jobs = std::move(l.jobs);
            // A moved-from vector has no specified content, so it is emptied before jobs started
            // during the ticks are added to it.
            l.jobs.clear();
            std::vector<SceneLoadJob> keep;
            for (auto& j : jobs)
                if (!j.Tick()) keep.push_back(std::move(j));
            // Jobs started during the ticks go behind the unfinished ones and get their first tick
            // next time. With A and B running, if A finishes and its hooks start C while B waits,
            // the list becomes [B, C].
            for (auto& j : l.jobs) keep.push_back(std::move(j));
            l.jobs = std::move(keep);
            },
            SystemOrder::SceneLoads);
    loads.jobs.push_back({op, buildIndex, mode});
    return op;
}

}  // namespace hf
