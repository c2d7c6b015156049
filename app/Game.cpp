#include "app/Game.h"

#include <chrono>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "account/gaming_api/AccountComponents.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/input/TouchControls.h"
#include "menus/SceneFlow.h"
#include "mission/GameController.h"

namespace hf::app {

void RegisterAllComponents() {
    RegisterAnimComponents();
    RegisterFxComponents();
    RegisterAudioComponents();
    RegisterInputComponents();
    RegisterSceneFlowComponents();
    RegisterMissionComponents();
    Quarlo::RegisterAccountComponents();
}

int RunHeadless(const Options& o) {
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
    if (!SceneManager::LoadSceneNow(scene, LoadSceneMode::Single, &err)) {
        Log::Error("Cannot load scene " + std::to_string(scene) + ": " + err);
        return 1;
    }
    std::printf("[%8.2fs] scene %d '%s' loaded (seed %llu)\n", Time::time(), scene,
                SceneManager::GetActiveScene()->name().c_str(), static_cast<unsigned long long>(o.seed));
    int frames = o.frames >= 0 ? o.frames : 600;
    int ran = world.Run(frames);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    // The wall time goes to stderr so that stdout replays identically from run to run.
    std::printf("[%8.2fs] %d frames simulated; final status %s\n", Time::time(), ran, ToString(GameController::gameStatus()));
    std::fprintf(stderr, "simulated %.2f s in %.3f s of wall time\n", Time::time(), wall);
    return 0;
}

}  // namespace hf::app
