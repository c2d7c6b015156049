// The busiest headless frame of a scripted mission against Bullet's own step of that scene.
//
// The mission plays as `holdfast --headless --mode M --level L --kill-all-after 20` does (same
// seed, same virtual clock). A first pass finds the busiest frame: the one with the most awake
// simulated bodies plus contact manifolds in Bullet (freshly killed ragdolls). Each benchmark
// then replays the mission to that frame in a world of its own and times a window of frames
// from there: a whole World::Step, and btDiscreteDynamicsWorld::stepSimulation alone for one
// fixed step of the same scene. The last lines print their ratio, one line a mission. Run:
//   build/bench/mission/bench_mission            (every shipped mission)
//   HOLDFAST_BENCH_MODE=1 HOLDFAST_BENCH_LEVEL=0 build/bench/mission/bench_mission   (one)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Bot.h"
#include "app/Game.h"
#include "app/MissionRun.h"
#include "app/Options.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/detail/PhysicsWorld.h"
#include "engine/settings/Prefs.h"
#include "mission/GameController.h"
#include "mission/GameTypes.h"
#include "mission/MissionStats.h"

using namespace hf;

namespace {

constexpr double kKillEvery = 20;  // as --kill-all-after 20
constexpr int kWindow = 30;        // frames timed from the busiest one on

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// One mission on the virtual clock, played frame by frame as the headless run plays it.
class Mission {
public:
    Mission(int mode, int level) : _world(std::make_unique<VirtualClock>(1.0 / 60.0)) {
        AudioSystem::UseSilentDevice(true);
        Random::InitState(1);
        MissionStats::Reset();
        GameController::_gameStatus = GameStatus::INGAME;
        app::Options o;
        o.mode = mode;
        o.level = level;
        app::ApplyMissionSelection(o);
        _endConn = GameController::gameEnded.Subscribe([this] { _ended = true; });
        std::string err;
        if (!SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err))
            Log::Error("bench_mission: cannot load the gameplay scene: " + err);
    }
    // One frame, and the kill switch when its time has come. False once the mission ended.
    bool Frame() {
        if (!_world.Step()) return false;
        ++_frames;
        // The tutorial's cards freeze game time until read, as the headless run reads them.
        app::ReadTutorialCard(_cardSince);
        if (Time::timeAsDouble() >= _nextKill) {
            app::KillAllEnemies();
            _nextKill += kKillEvery;
        }
        // The headless run's caps: game time, and the clock's own time for a mission frozen for good.
        return !_ended && Time::timeAsDouble() < 900 && Time::unscaledTime() < 900 * 2 + 60;
    }
    int frames() const { return _frames; }
    World& world() { return _world; }

    // How busy Bullet is right now: awake simulated bodies plus contact manifolds.
    static int Load() {
        PhysicsWorld* p = PhysicsWorld::Existing();
        if (!p) return 0;
        btDiscreteDynamicsWorld& d = p->dynamics();
        int awake = 0;
        btCollisionObjectArray& objs = d.getCollisionObjectArray();
        for (int i = 0; i < objs.size(); ++i)
            if (!objs[i]->isStaticOrKinematicObject() && objs[i]->isActive()) ++awake;
        return awake + d.getDispatcher()->getNumManifolds();
    }

private:
    World _world;
    Connection _endConn;
    bool _ended = false;
    int _frames = 0;
    double _nextKill = kKillEvery;
    double _cardSince = -1;
};

// One shipped mission's figures.
struct Case {
    int mode, level;
    int busiestFrame = -1;
    double frameNs = 0, bulletNs = 0;
};
// Every shipped mission: the campaign's three levels and the first level of each other mode.
std::vector<Case> g_cases;

int BusiestFrame(Case& c) {
    if (c.busiestFrame >= 0) return c.busiestFrame;
    Mission m(c.mode, c.level);
    int best = 0, bestLoad = -1;
    while (m.Frame()) {
        if (int load = Mission::Load(); load > bestLoad) {
            bestLoad = load;
            best = m.frames();
        }
    }
    std::fprintf(stderr, "mode %d level %d: busiest frame %d (awake bodies + manifolds: %d) of %d\n", c.mode, c.level,
                 best, bestLoad, m.frames());
    c.busiestFrame = std::max(1, best - kWindow / 2);
    return c.busiestFrame;
}

void BM_MissionFrame(benchmark::State& state, Case* c) {
    const int start = BusiestFrame(*c);
    Mission m(c->mode, c->level);
    while (m.frames() < start) m.Frame();
    double ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        m.Frame();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    c->frameNs = ns / static_cast<double>(state.iterations());
}

void BM_BulletStep(benchmark::State& state, Case* c) {
    const int start = BusiestFrame(*c);
    Mission m(c->mode, c->level);
    while (m.frames() < start) m.Frame();
    btDiscreteDynamicsWorld& d = PhysicsWorld::Existing()->dynamics();
    const float dt = Time::fixedDeltaTime();
    double ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        d.stepSimulation(dt, 0, dt);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    c->bulletNs = ns / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    const int mode = EnvInt("HOLDFAST_BENCH_MODE", -1), level = EnvInt("HOLDFAST_BENCH_LEVEL", 0);
    if (mode >= 0) g_cases.push_back({mode, level});
    else g_cases = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}, {3, 0}};
    // A throw-away store, as a headless mission run without --data-dir uses.
    std::string tmpl = (std::filesystem::temp_directory_path() / "holdfast-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::filesystem::path scratch = tmpl;
    Prefs::Open(scratch);
    NavMesh::SetCacheDirectory(scratch / "navmesh");
    app::RegisterAllComponents();
    for (Case& c : g_cases) {
        const std::string tag = "/mode:" + std::to_string(c.mode) + "/level:" + std::to_string(c.level);
        benchmark::RegisterBenchmark(("BM_MissionFrame" + tag).c_str(), BM_MissionFrame, &c)
            ->Iterations(kWindow)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_BulletStep" + tag).c_str(), BM_BulletStep, &c)
            ->Iterations(kWindow)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const Case& c : g_cases)
        if (c.frameNs > 0 && c.bulletNs > 0)
            std::printf("mode %d level %d: busiest frame %.1f us, Bullet step %.1f us, ratio %.2fx\n", c.mode, c.level,
                        c.frameNs / 1000, c.bulletNs / 1000, c.frameNs / c.bulletNs);
    Prefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
