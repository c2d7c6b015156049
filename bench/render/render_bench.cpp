// The busiest view of a mission (by default campaign level 3 at the sampled frame with the most
// triangles, as `holdfast --mode 0 --level 2 --frames F --kill-all-after 20 --screenshot` draws
// it; a first pass plays the mission, drawing every 60th frame, to find F) against the raw triangle
// throughput of the same GL driver, in the same window and context of one run, so the two
// read as a ratio:
//
//   build/bench/render/bench_render
//   HOLDFAST_BENCH_QUALITY=low|medium|high  HOLDFAST_BENCH_MODE / _LEVEL / _FRAME   (defaults medium, 0, 2, the busiest)
//
// Every timed iteration ends with glFinish and a one-pixel readback, so what is timed is work
// the GPU has done, not commands queued. The raw case checks once that its triangles really
// reached the image: a draw that silently fails (a vertex array unbound behind its back) costs
// nothing and would otherwise report an impossible rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Bot.h"
#include "app/Game.h"
#include "app/GameWindow.h"
#include "app/MissionRun.h"
#include "app/Options.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/Quality.h"
#include "engine/render/Renderer.h"
#include "engine/render/detail/Gl.h"
#include "engine/settings/Prefs.h"
#include "engine/window/Window.h"
#include "mission/GameController.h"
#include "mission/GameTypes.h"
#include "mission/MissionStats.h"
#include "tests/render/TestDisplay.h"

using namespace hf;
namespace gl = hf::detail::gl;

namespace {

constexpr int kW = 960, kH = 540;  // the size the render budgets are stated at
constexpr double kKillEvery = 20;  // as --kill-all-after 20

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// Waits until the GPU has drawn everything so far: glFinish, then a pixel read back (some
// drivers return from glFinish before the last tile is written).
void Sync() {
    gl::Finish();
    unsigned char px[4];
    gl::ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
}

// The mission played to the frame of its busiest view, with its window open; shared by the
// benchmarks so both measure one context.
class MissionView {
public:
    // Frames sampled when looking for the busiest view; the replay draws the same ones, so both
    // passes play the same mission.
    static constexpr int kSampleEvery = 60;

    // Plays to `frame` and draws it; with frame < 0, plays the whole mission instead and keeps
    // the sampled frame that drew the most triangles (busiest()).
    explicit MissionView(int frame) : _world(std::make_unique<VirtualClock>(1.0 / 60.0)) {
        AudioSystem::UseSilentDevice(true);
        Random::InitState(1);
        MissionStats::Reset();
        GameController::_gameStatus = GameStatus::INGAME;
        app::Options o;
        o.mode = EnvInt("HOLDFAST_BENCH_MODE", 0);
        o.level = EnvInt("HOLDFAST_BENCH_LEVEL", 2);
        app::ApplyMissionSelection(o);
        bool ended = false;
        Connection endConn = GameController::gameEnded.Subscribe([&] { ended = true; });
        std::string err;
        if (!SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) {
            _error = "cannot load the gameplay scene: " + err;
            return;
        }
        hf::test::EnsureDisplay();
        WindowSettings s;
        s.width = kW;
        s.height = kH;
        s.hidden = true;
        s.resizable = false;
        s.vSyncCount = 0;
        _window = app::OpenGameWindow(_world, s);
        if (!_window) {
            _error = "no display or GL context";
            return;
        }
        _window->SetRenderResolution(kW, kH);
        RenderPipeline& pipeline = RenderPipeline::Of(_world);
        const bool scan = frame < 0;
        double nextKill = kKillEvery;
        double bestTriangles = -1;
        double cardSince = -1;
        for (int i = 1; scan || i < frame; ++i) {
            const bool sample = i % kSampleEvery == 0;
            pipeline.SetDrawing(sample);
            if (!_world.Step() || ended || Time::timeAsDouble() >= 900) {
                if (scan) break;
                _error = "the mission ended after " + std::to_string(i) + " frames";
                return;
            }
            if (scan && sample && pipeline.stats().triangles > bestTriangles) {
                bestTriangles = pipeline.stats().triangles;
                _busiest = i;
            }
            app::ReadTutorialCard(cardSince);
            if (Time::timeAsDouble() >= nextKill) {
                app::KillAllEnemies();
                nextKill += kKillEvery;
            }
        }
        if (scan) {
            std::fprintf(stderr, "busiest sampled frame %d (%.0f triangles)\n", _busiest, bestTriangles);
            _ok = _busiest > 0;
            return;
        }
        pipeline.SetDrawing(true);
        _world.Step();  // the view's own frame, drawn: buffers, glyphs and programs warm
        Sync();
        _ok = true;
    }
    int busiest() const { return _busiest; }
    ~MissionView() {
        if (_window) Window::Close(_world);
    }
    bool ok() const { return _ok; }
    const std::string& error() const { return _error; }
    World& world() { return _world; }
    Window& window() { return *_window; }

private:
    World _world;
    Window* _window = nullptr;
    int _busiest = -1;
    bool _ok = false;
    std::string _error;
};

std::unique_ptr<MissionView> g_view;
MissionView& View() {
    if (!g_view) {
        int frame = EnvInt("HOLDFAST_BENCH_FRAME", -1);
        if (frame < 0) {
            MissionView scan(-1);
            frame = scan.ok() ? scan.busiest() : 1;
        }
        g_view = std::make_unique<MissionView>(frame);
    }
    return *g_view;
}

// Per repetition: the view's frame time; per raw case: its rates. The summary takes medians,
// so --benchmark_repetitions sharpens it (the library's own mean/median rows are not runs).
std::vector<double> g_frameSeconds;
double g_frameTriangles = 0;
std::map<double, std::vector<double>> g_rawRates;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The same view drawn again and again (the world does not step, so every frame has the same
// work): shadow map, scene, effects, HUD, resolve.
void BM_MissionView(benchmark::State& state) {
    MissionView& v = View();
    if (!v.ok()) {
        state.SkipWithError(v.error().c_str());
        return;
    }
    RenderPipeline& pipeline = RenderPipeline::Of(v.world());
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pipeline.RenderFrame(v.world());
        Sync();
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        seconds += dt;
    }
    const RenderStats& s = pipeline.stats();
    g_frameSeconds.push_back(seconds / static_cast<double>(state.iterations()));
    g_frameTriangles = s.triangles;
    state.counters["tris_per_frame"] = s.triangles;
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["tris_per_s"] =
        benchmark::Counter(static_cast<double>(s.triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(GraphicsQuality::Name(GraphicsQuality::level())) + " on " + v.window().rendererName());
}

// Small triangles (about 4.5 pixels each, scattered over the screen) in one draw with a flat
// colour: the most this driver pushes through, into the target the game draws to.
void BM_RawTriangles(benchmark::State& state) {
    MissionView& v = View();
    if (!v.ok()) {
        state.SkipWithError(v.error().c_str());
        return;
    }
    RenderPipeline& pipeline = RenderPipeline::Of(v.world());
    // First: the pipeline's own set-up binds vertex arrays of its own.
    if (!pipeline.BindTarget()) {
        state.SkipWithError("no render target");
        return;
    }
    const auto triangles = static_cast<int>(state.range(0));
    const char* vs = "layout(location = 0) in vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
    const char* fs = "out vec4 c;\nvoid main() { c = vec4(0.8, 0.5, 0.2, 1.0); }\n";
    GLuint program = gl::BuildProgram("raw", vs, fs);
    if (!program) {
        state.SkipWithError("the raw program does not build");
        return;
    }
    std::vector<float> verts;
    verts.reserve(static_cast<size_t>(triangles) * 6);
    Random::InitState(1234);
    const float sx = 6.0f / kW, sy = 6.0f / kH;  // 3 pixels in clip space
    for (int i = 0; i < triangles; ++i) {
        float x = Random::Range(-1.0f, 1.0f), y = Random::Range(-1.0f, 1.0f);
        verts.insert(verts.end(), {x, y, x + sx, y, x, y + sy});
    }
    GLuint vao = 0, vbo = 0;
    gl::GenVertexArrays(1, &vao);
    gl::GenBuffers(1, &vbo);
    gl::BindVertexArray(vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STATIC_DRAW);
    gl::EnableVertexAttribArray(0);
    gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    auto draw = [&] {
        gl::Viewport(0, 0, kW, kH);
        gl::Disable(GL_DEPTH_TEST);
        gl::Disable(GL_CULL_FACE);
        gl::Disable(GL_BLEND);
        gl::Disable(GL_SCISSOR_TEST);
        gl::UseProgram(program);
        gl::BindVertexArray(vao);
        gl::ClearColor(0, 0, 0, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT);
        gl::DrawArrays(GL_TRIANGLES, 0, triangles * 3);
    };
    // Did the triangles land? A tenth of the screen's pixels at least for a million.
    draw();
    gl::Finish();
    std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    long lit = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) lit += rgba[i] > 100;
    const long expected = std::min<long>(static_cast<long>(kW) * kH / 10, triangles);
    if (lit < expected) {
        state.SkipWithError(("the raw draw reached only " + std::to_string(lit) + " pixels").c_str());
    } else {
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            draw();
            Sync();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        const double rate = static_cast<double>(triangles) * static_cast<double>(state.iterations());
        state.counters["tris_per_s"] = benchmark::Counter(rate, benchmark::Counter::kIsRate);
        state.counters["lit_pixels"] = static_cast<double>(lit);
        state.SetItemsProcessed(state.iterations());
    }
    gl::BindVertexArray(0);
    gl::DeleteBuffers(1, &vbo);
    gl::DeleteVertexArrays(1, &vao);
    gl::DeleteProgram(program);
}

// Keeps each raw case's rate for the comparison printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.benchmark_name();
            if (r.run_type != Run::RT_Iteration || name.find("BM_RawTriangles/") != 0 || r.error_occurred) continue;
            if (auto it = r.counters.find("tris_per_s"); it != r.counters.end())
                g_rawRates[std::atof(name.c_str() + 16)].push_back(static_cast<double>(it->second));
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_MissionView)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(BM_RawTriangles)->Arg(60000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char** argv) {
    // A throw-away store, as a headless mission run without --data-dir uses.
    std::string tmpl = (std::filesystem::temp_directory_path() / "holdfast-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::filesystem::path scratch = tmpl;
    Prefs::Open(scratch);
    NavMesh::SetCacheDirectory(scratch / "navmesh");
    app::RegisterAllComponents();
    QualityLevel q = QualityLevel::Medium;
    if (const char* e = std::getenv("HOLDFAST_BENCH_QUALITY"); e && !GraphicsQuality::Parse(e, &q))
        std::fprintf(stderr, "HOLDFAST_BENCH_QUALITY: '%s' is not low, medium or high; using medium\n", e);
    GraphicsQuality::SetLevel(q);
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_view.reset();
    if (!g_frameSeconds.empty() && !g_rawRates.empty()) {
        const double frameSeconds = Median(g_frameSeconds);
        std::printf("%s: the mission view takes %.2f ms for %.0f triangles\n", GraphicsQuality::Name(q), frameSeconds * 1000,
                    g_frameTriangles);
        for (const auto& [count, rates] : g_rawRates) {
            const double rate = Median(rates);
            const double rawSeconds = g_frameTriangles / rate;
            std::printf("  raw draws of %.0f triangles: %.1f M/s, the view's triangles in %.2f ms: the frame costs %.1fx that\n",
                        count, rate / 1e6, rawSeconds * 1000, frameSeconds / rawSeconds);
        }
    }
    Prefs::Close();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
