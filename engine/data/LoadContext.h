/*
 * Carries the current position of a load down through the readers, so that Fail can throw a
 * LoadError saying where the data went wrong. References met on the way are queued as fixups,
 * which ResolveFixups looks up in paths once the tree is built. Cloning has its own context, a map
 * from original to copy.
 */
#pragma once
// Private to engine/data: the state of one load (file, where we are, pending references).
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/data/Registry.h"

namespace hf {

struct PrefabData {
    std::string name;
    std::string file;
    Json root;
};

class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LoadContext {
public:
    std::string file;
    std::string objectPath;
    std::string component;
    std::string field;
    std::vector<size_t> indices;
    bool isTemplate = false;

    struct Fixup {
        std::string path;
        std::string wantedType;
        std::function<bool(GameObject*)> resolve;
        // Where() as it was when the reference was read; by ResolveFixups the context has moved
        // on.
        std::string where;
    };
    std::vector<Fixup> fixups;
    std::map<std::string, GameObject*> paths;  // scene: "A/B"; template: "." and "B/C"
    std::vector<GameObject*> built;            // every object made, for clean-up on failure

    // Empty parts are left out. A full result reads 'a.json': object 'A/B', component 'Door',
    // field 'targets[2]'.
    std::string Where() const {
        std::string w = "'" + file + "'";
        if (!objectPath.empty()) w += ": object '" + objectPath + "'";
        if (!component.empty()) w += ", component '" + component + "'";
        if (!field.empty()) {
            w += ", field '" + field;
            for (size_t i : indices) w += "[" + std::to_string(i) + "]";
            w += "'";
        }
        return w;
    }
    [[noreturn]] void Fail(const std::string& problem) const { throw LoadError(Where() + ": " + problem); }
    void ResolveFixups();
};

class CloneContext {
public:
    std::map<GameObject*, GameObject*> map;
};

}  // namespace hf
