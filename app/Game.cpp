#include "app/Game.h"

#include "app/MissionRun.h"
#include "app/ShotTrigger.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "account/screen/AccountComponents.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/audio/AudioSystem.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Physics.h"
#include "engine/input/TouchControls.h"
#include "engine/kit/Kit.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "engine/window/Window.h"
#include "app/GameWindow.h"
#include "app/MenuShot.h"
#include "app/TestControl.h"
#include "menus/MenuScreens.h"
#include "menus/GraphicsSettings.h"
#include "menus/SceneFlow.h"
#include "menus/MenuComponents.h"
#include "mission/GameController.h"
#include "player/LongShotRegistration.h"
#include "enemies/Waves.h"
#include "player/FPSPlayer.h"
#include "game/anim/SoldierMotions.h"
#include "game/audio/CueKinds.h"

namespace hf::app {

void RegisterAllComponents() {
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
    RegisterMenuScreenComponents();
    RegisterMissionComponents();
    RegisterEnemyComponents();
    RegisterPlayerComponents();
    RegisterLongShotComponents();
    Quarlo::RegisterAccountComponents();
    // Every scene load rebuilds the navigation mesh from the static colliders then loaded.
    NavMesh::SetAutoBuild(true);
}

void LoadInputBindings(const std::filesystem::path& dataDir) {
    Input::LoadBindings(Content::Path("input/bindings.json").string(), (dataDir / "input.json").string());
}

namespace {

// "0 splash, 1 mainmenu, 2 gameplay, ..." from the build list.
std::string BuildSceneList() {
    std::string out;
    const int n = SceneManager::sceneCountInBuildSettings();
    for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += std::to_string(i) + " " + std::filesystem::path(SceneManager::ScenePathByBuildIndex(i)).stem().string();
    }
    return out;
}

// The scene a run starts with: a file given on the command line, else a build number. On
// failure *err names what was asked for (the file, or the number with the valid ones).
Scene* LoadStartScene(const Options& o, int defaultScene, std::string* err) {
    std::string why;
    if (!o.sceneFile.empty()) {
        Scene* s = SceneManager::LoadSceneFile(o.sceneFile, -1, LoadSceneMode::Single, &why);
        if (!s) *err = "cannot load the scene file " + o.sceneFile.string() + ": " + why;
        return s;
    }
    const int scene = o.scene >= 0 ? o.scene : defaultScene;
    const int count = SceneManager::sceneCountInBuildSettings();
    if (scene >= count) {
        *err = "there is no scene " + std::to_string(scene) + "; the scenes are " + BuildSceneList();
        return nullptr;
    }
    Scene* s = SceneManager::LoadSceneNow(scene, LoadSceneMode::Single, &why);
    if (!s) *err = "cannot load scene " + std::to_string(scene) + ": " + why;
    return s;
}

}  // namespace

int RunScreenshotMode(const Options& o) {
    World world(std::make_unique<VirtualClock>(o.frameTime));
    Random::InitState(o.seed);
    std::string err;
    // A picture of the splash's black screen helps no one: without --scene, the gameplay scene.
    if (!LoadStartScene(o, static_cast<int>(Scenes::Gameplay), &err)) {
        Log::Error(err);
        return 1;
    }
    if (!o.menu.empty() && !OpenMenuForScreenshot(world, o.menu, &err)) {
        Log::Error(err);
        return 1;
    }
    ArmShotTrigger(o);
    return RunScreenshot(world, o.screenshot, o.frames > 0 ? o.frames : 1, o.width, o.height);
}

int RunWindowed(const Options& o) {
    // A driven test may ask for the virtual clock, to play a mission faster than real time.
    std::unique_ptr<Clock> clock = std::make_unique<WallClock>();
    if (o.testControl && o.frameTimeSet) clock = std::make_unique<VirtualClock>(o.frameTime);
    World world(std::move(clock));
    Random::InitState(o.seed);
    WindowSettings settings;
    settings.width = o.width;
    settings.height = o.height;
    settings.targetFrameRate = o.targetFrameRate;
    settings.fullscreen = GraphicsSettings::fullscreen();
    settings.resolutionScale = GraphicsSettings::resolutionScale();
    Window* window = OpenGameWindow(world, settings);
    if (!window) {
        Log::Warning("No window could be opened; playing headless instead");
        return RunHeadless(o);
    }
    // The stored frame-rate cap, unless the command line asked for a rate.
    if (o.targetFrameRate <= 0) GraphicsSettings::Apply(window);
    std::string err;
    ApplyMissionSelection(o);
    // A player's game starts at the title screen; --mode and --level open that mission directly.
    if (!LoadStartScene(o, static_cast<int>(o.mode >= 0 ? Scenes::Gameplay : Scenes::Splash), &err)) {
        Log::Error(err);
        return 1;
    }
    if (o.mode >= 0) PrepareMission(o);
    if (o.testControl) InstallTestControl(o);
    if (o.frames >= 0) world.Run(o.frames);
    else
        while (world.Step()) {
        }
    return 0;
}

int RunHeadless(const Options& o) {
    // Sounds must end on the virtual clock, not a real device's, for runs to replay exactly.
    AudioSystem::UseSilentDevice(true);
    World world(std::make_unique<VirtualClock>(o.frameTime));
    Random::InitState(o.seed);
    int scene = o.scene >= 0 ? o.scene : static_cast<int>(Scenes::Gameplay);

    // Status transitions with their game times; the mission prints through these.
    Connection statusLog = GameController::statusChanged.Subscribe([](GameStatus from, GameStatus to) {
        std::printf("[%8.2fs] status %s -> %s\n", Time::time(), ToString(from), ToString(to));
    });
    struct Named {
        Event<>* ev;
        const char* name;
    };
    std::vector<Connection> eventLog;
    for (Named n : {Named{&GameController::gameStarted, "gameStarted"}, Named{&GameController::gamePaused, "gamePaused"},
                    Named{&GameController::gameResumed, "gameResumed"}, Named{&GameController::gameEnded, "gameEnded"},
                    Named{&GameController::gameRestarted, "gameRestarted"}})
        eventLog.push_back(n.ev->Subscribe([name = n.name] { std::printf("[%8.2fs] event %s\n", Time::time(), name); }));

    auto wallStart = std::chrono::steady_clock::now();
    std::string err;
    if (!LoadStartScene(o, scene, &err)) {
        Log::Error(err);
        return 1;
    }
    std::printf("[%8.2fs] scene %d '%s' loaded (seed %llu)\n", Time::time(), SceneManager::GetActiveScene()->buildIndex(),
                SceneManager::GetActiveScene()->name().c_str(), static_cast<unsigned long long>(o.seed));
    int frames = o.frames >= 0 ? o.frames : 600;
    int ran = world.Run(frames);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The wall time goes to stderr so that stdout replays identically from run to run.
    std::printf("[%8.2fs] %d frames simulated; final status %s; state hash %016llx\n", Time::time(), ran,
                ToString(GameController::gameStatus()), static_cast<unsigned long long>(world.StateHash()));
    std::fprintf(stderr, "simulated %.2f s in %.3f s of wall time\n", Time::time(), wall);
    return 0;
}

}  // namespace hf::app
