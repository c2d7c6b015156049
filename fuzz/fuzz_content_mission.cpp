// libFuzzer target: one file of the shipped content replaced by the input, then a mission
// started from that content and played for a few seconds of game time with the bot. The input
// is the file's path inside content/, a newline, then its new text; the seed corpus holds
// shipped files in that form, so mutations start from real content. Whatever the file says, the
// game must neither crash nor trip a sanitizer.
//
// The game is linked but for the account module and the menu screens that need it (the account
// code does not build with this clang); the mission's pause panel, a menu screen, becomes an
// empty object in the copy of the content.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/MissionRun.h"
#include "app/Options.h"
#include "enemies/Waves.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/input/TouchControls.h"
#include "engine/kit/BulletProfile.h"
#include "engine/kit/Kit.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderComponents.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/UiComponents.h"
#include "game/anim/SoldierMotions.h"
#include "game/audio/CueKinds.h"
#include "menus/MenuComponents.h"
#include "menus/SceneFlow.h"
#include "mission/GameController.h"
#include "player/FPSPlayer.h"
#include "player/LongShotRegistration.h"

using namespace hf;
namespace fs = std::filesystem;

namespace {

fs::path g_scratch;                         // a copy of the content and a data folder
std::map<std::string, std::string> g_files;  // path inside content/ -> shipped text

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }

void RemoveScratch() {
    std::error_code ec;
    if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // HF_FUZZ_LOG=1 keeps the game's log, to see what an input did.
    if (!getenv("HF_FUZZ_LOG")) Log::SetSink([](LogLevel, const std::string&) {});
    std::string pattern = (fs::temp_directory_path() / "hf_fuzz_content_XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    g_scratch = pattern;
    atexit(RemoveScratch);
    const fs::path shipped = fs::path(HOLDFAST_SOURCE_DIR) / "content";
    fs::copy(shipped, g_scratch / "content", fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(shipped))
        if (e.is_regular_file() && e.path().extension() == ".json")
            g_files[fs::relative(e.path(), shipped).generic_string()] = Read(e.path());
    // The pause panel and the account popups are the screens this target cannot link.
    {
        const fs::path gameplay = g_scratch / "content/scenes/gameplay.json";
        nlohmann::json scene = nlohmann::json::parse(Read(gameplay));
        auto& objects = scene["objects"];
        for (auto it = objects.begin(); it != objects.end();)
            if (it->value("template", "") == "PausePanel" || it->value("template", "") == "AccountScreen")
                it = objects.erase(it);
            else
                ++it;
        Write(gameplay, scene.dump(1));
        g_files.erase("scenes/gameplay.json");
    }
    Content::SetRoot(g_scratch / "content");
    if (!Prefs::Open(g_scratch / "data")) abort();
    RegisterPhysicsComponents();
    RegisterNavComponents();
    RegisterAnimComponents();
    RegisterSoldierMotions();
    RegisterFxComponents();
    RegisterAudioComponents();
    RegisterCueKinds();
    RegisterInputComponents();
    RegisterRenderComponents();
    RegisterUiComponents();
    RegisterKitComponents();
    RegisterSceneFlowComponents();
    RegisterMenuComponents();
    RegisterMissionComponents();
    RegisterEnemyComponents();
    RegisterPlayerComponents();
    RegisterLongShotComponents();
    NavMesh::SetAutoBuild(true);
    // The shipped meshes serve every level whose geometry is unchanged; a changed one is built.
    NavMesh::SetCacheDirectory(g_scratch / "navmesh");
    NavMesh::SetSharedCacheDirectory(g_scratch / "content/navcache");
    // Each run builds one mission; a fan-out of templates stops far sooner than in the game.
    Content::SetObjectBudget(20000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    if (newline == std::string::npos) return 0;
    const auto file = g_files.find(input.substr(0, newline));
    if (file == g_files.end()) return 0;
    const fs::path path = g_scratch / "content" / file->first;
    Write(path, input.substr(newline + 1));
    Prefabs::ClearCache();
    ClearBulletProfiles();

    // As at start: a layer table that does not load stops the game before any mission.
    LayerMask::ResetNames();
    const bool layersLoad = LayerMask::LoadNames((g_scratch / "content/physics/layers.json").string());
    if (layersLoad) {
        app::Options o;
        o.headless = true;
        o.autoplay = true;
        o.mode = static_cast<int>(size % 4);
        o.level = 0;
        o.seed = 1;
        o.frameTime = 1.0 / 30;
        o.maxSeconds = 6;
        app::RunMission(o);
    }

    Write(path, file->second);
    return 0;
}
