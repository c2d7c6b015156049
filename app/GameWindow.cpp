/*
 * Opens a window wired to input, rendering and UI, and builds the screenshot run on that same
 * opening, so a picture goes through the setup that play uses. The run fixes the render size,
 * steps the world with drawing off, then switches drawing and capture on just before the last
 * step. Pixels and statistics are read back before the window closes, and the PNG is written after
 * that.
 */
#include "app/GameWindow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiSystem.h"
#include "engine/window/Window.h"

namespace hf::app {

Window* OpenGameWindow(World& world, const WindowSettings& settings) {
    WindowSettings s = settings;
    if (s.title.empty()) s.title = Platform::productName();
    Window* w = Window::Open(world, s);
    // Input, rendering and UI are set up after this check, so a failed open attaches none of them.
    if (!w) return nullptr;
    Input::system();  // listens to the window's events from the first frame
    RenderPipeline::Of(world).Install(world);
    InstallUi(world);
    return w;
}

int RunScreenshot(World& world, const std::string& file, int frames, int width, int height) {
    WindowSettings s;
    s.title = Platform::productName() + " screenshot";
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.hidden = true;
    s.resizable = false;
    s.vSyncCount = 0;
    Window* w = OpenGameWindow(world, s);
    if (!w) {
        std::fprintf(stderr, "screenshot: no window could be opened (is there a display?)\n");
        return 1;
    }
    // The image is exactly the size asked for, whatever size the display gave the window.
    w->SetRenderResolution(s.width, s.height);
    RenderPipeline& pipeline = RenderPipeline::Of(world);
    frames = std::max(1, frames);
    int ran = 0;
    // Frames before the last are simulated with the screen's real size but nothing drawn.
    pipeline.SetDrawing(false);
    for (int i = 1; i <= frames; ++i) {
        if (i == frames) {
            pipeline.SetDrawing(true);
            pipeline.RequestCapture();
        }
        // A step that returns false is not counted: if the third one stops the world, ran stays 2.
        if (!world.Step()) break;
        ++ran;
    }
    // An early stop leaves the loop with drawing still off.
    pipeline.SetDrawing(true);
    std::vector<uint8_t> rgba;
    int cw = 0, ch = 0;
    const bool captured = pipeline.TakeCapture(rgba, cw, ch);
    const RenderStats stats = pipeline.stats();
    const int drawn = pipeline.framesDrawn();
    // The pixels, statistics and draw count are in locals by now, so the report below needs
    // neither window nor pipeline.
    Window::Close(world);
    if (!captured) {
        std::fprintf(stderr, "screenshot: the world stopped after %d of %d frames; nothing captured\n", ran, frames);
        return 1;
    }
    if (!WritePng(file, cw, ch, rgba)) {
        std::fprintf(stderr, "screenshot: cannot write %s\n", file.c_str());
        return 2;
    }
    std::printf("screenshot: %s (%dx%d) frame %d (%d drawn)\nrender stats: %s\n", file.c_str(), cw, ch, frames, drawn,
                stats.ToString().c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace hf::app
