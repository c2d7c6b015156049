// The busiest headless frame of a scripted mission against Bullet's own step of that scene.
//
// The mission plays as `holdfast --headless --mode M --level L --kill-all-after 20` does (same
// seed, same virtual clock). A first pass finds the busiest frame: the one with the most awake
// simulated bodies plus contact manifolds in Bullet (freshly killed ragdolls). Each benchmark
// then replays the mission to that frame in a world of its own and times a window of frames
// from there: a whole World::Step, and btDiscreteDynamicsWorld::stepSimulation alone for one
// fixed step of the same scene. The last line prints their ratio. Run:
//   build/bench/mission/bench_mission            (campaign level 3: mode 0, level 2)
//   HOLDFAST_BENCH_MODE=1 HOLDFAST_BENCH_LEVEL=0 build/bench/mission/bench_mission
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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
        if (Time::timeAsDouble() >= _nextKill) {
            app::KillAllEnemies();
            _nextKill += kKillEvery;
        }
        return !_ended && Time::timeAsDouble() < 900;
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
};

int g_mode = 0, g_level = 2;
int g_busiestFrame = -1;
double g_frameNs = 0, g_bulletNs = 0;

int BusiestFrame() {
    if (g_busiestFrame >= 0) return g_busiestFrame;
    Mission m(g_mode, g_level);
    int best = 0, bestLoad = -1;
    while (m.Frame()) {
        if (int load = Mission::Load(); load > bestLoad) {
            bestLoad = load;
            best = m.frames();
        }
    }
    std::fprintf(stderr, "busiest frame %d (awake bodies + manifolds: %d) of %d\n", best, bestLoad, m.frames());
    g_busiestFrame = std::max(1, best - kWindow / 2);
    return g_busiestFrame;
}

void BM_MissionFrame(benchmark::State& state) {
    const int start = BusiestFrame();
    Mission m(g_mode, g_level);
    while (m.frames() < start) m.Frame();
    double ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        m.Frame();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    g_frameNs = ns / static_cast<double>(state.iterations());
}

void BM_BulletStep(benchmark::State& state) {
    const int start = BusiestFrame();
    Mission m(g_mode, g_level);
    while (m.frames() < start) m.Frame();
    btDiscreteDynamicsWorld& d = PhysicsWorld::Existing()->dynamics();
    const float dt = Time::fixedDeltaTime();
    double ns = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        d.stepSimulation(dt, 0, dt);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    g_bulletNs = ns / static_cast<double>(state.iterations());
}

BENCHMARK(BM_MissionFrame)->Iterations(kWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStep)->Iterations(kWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    g_mode = EnvInt("HOLDFAST_BENCH_MODE", 0);
    g_level = EnvInt("HOLDFAST_BENCH_LEVEL", 2);
    // A throw-away store, as a headless mission run without --data-dir uses.
    std::string tmpl = (std::filesystem::temp_directory_path() / "holdfast-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::filesystem::path scratch = tmpl;
    Prefs::Open(scratch);
    NavMesh::SetCacheDirectory(scratch / "navmesh");
    app::RegisterAllComponents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_frameNs > 0 && g_bulletNs > 0)
        std::printf("mode %d level %d: busiest frame %.1f us, Bullet step %.1f us, ratio %.2fx\n", g_mode, g_level,
                    g_frameNs / 1000, g_bulletNs / 1000, g_frameNs / g_bulletNs);
    Prefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
