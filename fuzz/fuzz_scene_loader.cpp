// libFuzzer target: scene and template files through the loader, with every engine component
// type registered, so field readers, references, templates and overrides all see the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/input/TouchControls.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"

using namespace hf;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Log::SetSink([](LogLevel, const std::string&) {});
    RegisterPhysicsComponents();
    RegisterNavComponents();
    RegisterAnimComponents();
    RegisterFxComponents();
    RegisterAudioComponents();
    RegisterInputComponents();
    RegisterRenderComponents();
    RegisterUiComponents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    World world;
    std::string err;
    // As a scene: either it loads or it fails with a message naming the source.
    Scene* s = SceneManager::LoadSceneText(text, "fuzz.json", -1, LoadSceneMode::Single, &err);
    // The message names the file at fault: this one, or a template it includes (whose own
    // components may be the game's, which this target does not register).
    if (!s && err.find("fuzz.json") == std::string::npos && err.find(".json") == std::string::npos) std::abort();
    if (s && !err.empty()) std::abort();
    world.Step();

    // As a template: parse, then build two instances (references remapped per instance).
    Prefabs::ClearCache();
    Prefab p = Prefabs::FromJsonText("Fuzz", text, &err);
    if (p) {
        GameObject* a = Instantiate(p);
        GameObject* b = Instantiate(p);
        if ((a == nullptr) != (b == nullptr)) std::abort();
        world.Step();
    }
    Prefabs::ClearCache();
    return 0;
}
