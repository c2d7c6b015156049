#pragma once
// Where the game's data files live and how scenes and templates are loaded from them.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"

namespace hf {

class Content {
public:
    // $HOLDFAST_CONTENT, else the folder set with SetRoot, else the source tree's content/.
    static std::filesystem::path root();
    static void SetRoot(std::filesystem::path root);
    static std::filesystem::path Path(std::string_view relative) { return root() / std::string(relative); }
    // Reads a whole text file; false with a message naming the file when it cannot.
    static bool ReadText(const std::filesystem::path& file, std::string& out, std::string* error);
    // How "layer": "Name" in data becomes a number (the physics module's layer table);
    // it returns -1 for an unknown name. Without one, layers are numbers only.
    static void SetLayerLookup(int (*lookup)(std::string_view name));

    // Most objects one scene or template instance may make, counting the templates it includes
    // (a fan-out of templates grows without bound otherwise). Tools and fuzzers may lower it.
    static void SetObjectBudget(size_t objects);

    // Content the game cannot start without (the layer table) reports here when it is broken;
    // the program refuses to start with these messages instead of failing later in play.
    static void ReportFatal(std::string message);
    static const std::vector<std::string>& FatalErrors();
    static void ClearFatalErrors();
};

// Deepest chain of objects inside objects, through included templates too.
inline constexpr int kMaxObjectDepth = 256;
inline constexpr size_t kDefaultObjectBudget = 200000;

enum class LoadSceneMode { Single, Additive };

// A scene load in progress. Held by the caller through a shared_ptr; the loader advances it
// a stage per frame and holds activation while allowSceneActivation is false.
class AsyncOperation {
public:
    float progress() const { return _progress; }
    bool isDone() const { return _done; }
    bool allowSceneActivation = true;
    bool failed() const { return !_error.empty(); }
    const std::string& error() const { return _error; }
    Scene* scene() const { return _scene; }

private:
    friend class SceneManager;
    friend struct SceneLoadJob;
    float _progress = 0;
    bool _done = false;
    std::string _error;
    Scene* _scene = nullptr;
};

class SceneManager {
public:
    // Number of scenes in content/scenes/build.json.
    static int sceneCountInBuildSettings();
    static std::string ScenePathByBuildIndex(int index);

    // Replaces every scene but the kept objects, at the end of this frame.
    static void LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
    // Loads over several frames; the scene activates once allowSceneActivation is true.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Additive);
    // Loads at once (start-up and tests). Returns null and fills *error on failure; nothing is left behind.
    static Scene* LoadSceneNow(int buildIndex, LoadSceneMode mode, std::string* error);
    // A single load builds the new scene completely before it unloads the others, so a file that
    // fails to load leaves the running scene as it was.
    static Scene* LoadSceneFile(const std::filesystem::path& file, int buildIndex, LoadSceneMode mode, std::string* error);
    // The same from text in memory (tools, tests); sourceName stands for the file in errors.
    static Scene* LoadSceneText(std::string_view jsonText, std::string_view sourceName, int buildIndex,
                                LoadSceneMode mode, std::string* error);
    static Scene* GetActiveScene();

    static Event<Scene*, LoadSceneMode>& sceneLoaded();
};

// Templates (prefabs): content/templates/<name>.json. A name is a relative path inside
// templates/; absolute paths and ".." are refused. A template that includes itself, directly
// or through others, fails to build with the cycle named.
//
// A scene object made from a template may change objects inside it by path:
//   {"template": "Truck", "overrides": {"Cab/Door": {"active": false,
//                                                  "components": [{"type": "Door", "speed": 2}]}}}
// An override sets tag, layer, active, position, rotation, scale and the fields of components
// the object has (a component of a type it lacks is added).
class Prefabs {
public:
    static Prefab Load(std::string_view name, std::string* error = nullptr);
    static Prefab FromJsonText(std::string_view name, std::string_view jsonText, std::string* error);
    static void ClearCache();
    // The templates Instantiate could not build since the last call, each with its reason
    // (file and field); a mission run that needs them stops on the first.
    static std::vector<std::string> TakeBuildFailures();
};

// Deep copies; references inside the copied tree point to the copies.
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr);

}  // namespace hf
