// Frames per second of the render test scene at 1280x720 next to the raw triangle throughput
// of the same GL driver, measured in one run so the two can be compared as a ratio.
//
//   bench_render --benchmark_counters_tabular=true
//
// Both draw into the same 1280x720 off-screen target and wait for the GPU every iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/Renderer.h"
#include "engine/render/detail/Gl.h"
#include "engine/ui/UiComponents.h"
#include "engine/ui/UiSystem.h"
#include "engine/window/Window.h"
#include "tests/render/TestDisplay.h"

using namespace hf;

namespace {

constexpr int kW = 1280, kH = 720;

Window* OpenHidden(World& world) {
    hf::test::EnsureDisplay();
    WindowSettings s;
    s.width = kW;
    s.height = kH;
    s.hidden = true;
    s.vSyncCount = 0;
    Window* w = Window::Open(world, s);
    if (w) {
        RenderPipeline::Of(world).Install(world);
        InstallUi(world);
    }
    if (w) w->SetRenderResolution(kW, kH);
    return w;
}

void BM_TestSceneFrame(benchmark::State& state) {
    RegisterRenderComponents();
    RegisterUiComponents();
    World world;
    std::string error;
    if (!SceneManager::LoadSceneFile(std::filesystem::path(HOLDFAST_SOURCE_DIR) / "content/test/render_test.json", 0,
                                     LoadSceneMode::Single, &error)) {
        state.SkipWithError(("scene: " + error).c_str());
        return;
    }
    Window* w = OpenHidden(world);
    if (!w) {
        state.SkipWithError("no display or GL context");
        return;
    }
    for (int i = 0; i < 5; ++i) world.Step();  // warm caches, glyphs, GPU buffers
    RenderPipeline::Of(world).Finish();
    for (auto _ : state) {
        world.Step();
        RenderPipeline::Of(world).Finish();
    }
    const RenderStats& s = RenderPipeline::Of(world).stats();
    state.SetItemsProcessed(state.iterations());  // items per second = frames per second
    state.counters["tris_per_frame"] = s.triangles;
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["tris_per_s"] =
        benchmark::Counter(static_cast<double>(s.triangles) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(w->rendererName());
    Window::Close(world);
}

// Many small triangles in one draw with a flat colour: what the driver can push at best.
void BM_RawTriangles(benchmark::State& state) {
    World world;
    Window* w = OpenHidden(world);
    if (!w) {
        state.SkipWithError("no display or GL context");
        return;
    }
    const auto triangles = static_cast<int>(state.range(0));
    const char* vs = "layout(location = 0) in vec2 aPos;\nvoid main() { gl_Position = vec4(aPos, 0.0, 1.0); }\n";
    const char* fs = "out vec4 c;\nvoid main() { c = vec4(0.8, 0.5, 0.2, 1.0); }\n";
    GLuint program = gl::BuildProgram("raw", vs, fs);
    std::vector<float> verts;
    verts.reserve(static_cast<size_t>(triangles) * 6);
    Random::InitState(1234);
    // About 12 pixels each at 1280x720, scattered over the screen.
    const float sx = 6.0f / kW, sy = 6.0f / kH;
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
    RenderPipeline::Of(world).BindTarget();
    gl::Viewport(0, 0, kW, kH);
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_SCISSOR_TEST);
    gl::UseProgram(program);
    for (auto _ : state) {
        gl::Clear(GL_COLOR_BUFFER_BIT);
        gl::DrawArrays(GL_TRIANGLES, 0, triangles * 3);
        RenderPipeline::Of(world).Finish();
    }
    state.counters["tris_per_s"] = benchmark::Counter(static_cast<double>(triangles) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());
    gl::DeleteBuffers(1, &vbo);
    gl::DeleteVertexArrays(1, &vao);
    gl::DeleteProgram(program);
    Window::Close(world);
}

}  // namespace

BENCHMARK(BM_TestSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RawTriangles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK_MAIN();
