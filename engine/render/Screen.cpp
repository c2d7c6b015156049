/*
 * Answers screen queries from the current window when there is one, and otherwise from a static
 * virtual screen. The single-value setters store into the virtual screen and also forward to the
 * window, so the value remains when no window is left; SetResolution stores the size only when
 * headless. The window is looked up on each call and not kept.
 */
#include "engine/render/Screen.h"

#include <algorithm>

#include "engine/window/Window.h"

namespace hf {

namespace {
struct VirtualScreen {
    int width = 1280, height = 720;
    bool fullscreen = false;
    int targetFrameRate = -1;
    int vSync = 1;
    float scale = 1.0f;
};
// The function-local static is constructed on first use, so it does not depend on static
// initialisation order.
VirtualScreen& State() {
    static VirtualScreen s;
    return s;
}
}  // namespace

int Screen::width() {
    if (Window* w = Window::current()) return w->renderWidth();
    return State().width;
}

int Screen::height() {
    if (Window* w = Window::current()) return w->renderHeight();
    return State().height;
}

bool Screen::fullScreen() {
    if (Window* w = Window::current()) return w->fullscreen();
    return State().fullscreen;
}

void Screen::SetFullScreen(bool fullscreen) {
    State().fullscreen = fullscreen;
    if (Window* w = Window::current()) w->SetFullscreen(fullscreen);
}

void Screen::SetResolution(int width, int height, bool fullscreen) {
    // Raises zero and negative sizes to one pixel: 0 x 720 becomes 1 x 720.
    width = std::max(1, width);
    height = std::max(1, height);
    VirtualScreen& s = State();
    s.fullscreen = fullscreen;
    Window* w = Window::current();
    if (!w) {
        s.width = width;
        s.height = height;
        return;
    }
    if (fullscreen) {
        if (!w->fullscreen()) w->SetFullscreen(true);
        w->SetRenderResolution(width, height);
    } else {
        // Leaves fullscreen first, so that SetSize below acts on an ordinary window.
        if (w->fullscreen()) w->SetFullscreen(false);
        w->SetRenderResolution(0, 0);
        w->SetSize(width, height);
    }
}

Resolution Screen::currentResolution() {
    // The refresh rate is a fixed 60 with or without a window, not a value read from the display.
    if (Window* w = Window::current()) return {w->displayWidth(), w->displayHeight(), 60};
    return {State().width, State().height, 60};
}

float Screen::dpi() {
    if (Window* w = Window::current()) return w->displayDpi();
    // The usual desktop density stands in when there is no display to ask.
    return 96.0f;
}

int Screen::targetFrameRate() {
    if (Window* w = Window::current()) return w->targetFrameRate();
    return State().targetFrameRate;
}

void Screen::SetTargetFrameRate(int fps) {
    State().targetFrameRate = fps;
    if (Window* w = Window::current()) w->SetTargetFrameRate(fps);
}

int Screen::vSyncCount() {
    if (Window* w = Window::current()) return w->vSyncCount();
    return State().vSync;
}

void Screen::SetVSyncCount(int count) {
    State().vSync = count;
    if (Window* w = Window::current()) w->SetVSyncCount(count);
}

float Screen::resolutionScale() {
    if (Window* w = Window::current()) return w->resolutionScale();
    return State().scale;
}

void Screen::SetResolutionScale(float scale) {
    State().scale = std::clamp(scale, 0.1f, 1.0f);
    if (Window* w = Window::current()) w->SetResolutionScale(scale);
}

}  // namespace hf
