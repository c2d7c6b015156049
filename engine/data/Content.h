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
};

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
    static Scene* LoadSceneFile(const std::filesystem::path& file, int buildIndex, LoadSceneMode mode, std::string* error);
    static Scene* GetActiveScene();

    static Event<Scene*, LoadSceneMode>& sceneLoaded();
};

// Templates (prefabs): content/templates/<name>.json.
class Prefabs {
public:
    static Prefab Load(std::string_view name, std::string* error = nullptr);
    static Prefab FromJsonText(std::string_view name, std::string_view jsonText, std::string* error);
    static void ClearCache();
};

// Deep copies; references inside the copied tree point to the copies.
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(GameObject* original, const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr);

}  // namespace hf
