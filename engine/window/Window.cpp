/*
 * Opens and runs the process's single SDL window and its GL context, which are owned by a service
 * of the world. Open tries the context profiles in turn, applies vsync and scale, publishes the
 * window and then announces its drawable size through the EventPump. From there PumpEvents turns
 * SDL events into calls on the world, and SwapBuffers presents a frame and hands over to Pace.
 * Pace first times the driver to learn whether vsync waits, and sleeps to a frame rate if it does
 * not.
 */
#include "engine/window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/window/EventPump.h"

namespace hf {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Keeps pause and resume paired: a maximize without an earlier minimize must not send a
    // resume.
    bool minimized = false;
    // Pacing, in performance-counter ticks.
    uint64_t nextFrame = 0;
    // Zero means there is no earlier swap to measure from.
    uint64_t lastSwap = 0;
    uint64_t measuredTicks = 0;
    int measuredFrames = 0;
    // Set once it is settled who does the waiting; vsyncEffective has a meaning only from then on.
    bool vsyncJudged = false;
    bool vsyncEffective = false;
};

namespace {

Window* g_window = nullptr;
// Moves on when a window is published and again when its context is deleted, so a GL object noted
// under an older number belongs to a context that is gone.
std::uint64_t g_generation = 1;

// The world owns its window; the window goes with it.
struct WindowHost {
    std::unique_ptr<Window> window;
};

// Frames timed before deciding whether a claimed vsync really waits for the display.
constexpr int kVsyncProbeFrames = 30;

}  // namespace

Window::Window() : _impl(std::make_unique<Impl>()) {}

Window* Window::current() { return g_window; }
std::uint64_t Window::contextGeneration() { return g_generation; }
bool Window::contextLive() { return g_window && g_window->_impl->context; }
void* Window::GetProcAddress(const char* name) { return contextLive() ? SDL_GL_GetProcAddress(name) : nullptr; }

// The world owns the result; callers get a plain pointer that dies with Close or the world. The
// one-window limit holds across worlds, because g_window is global.
Window* Window::Open(World& world, const WindowSettings& s) {
    if (g_window) {
        Log::Error("Window: one is already open");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        Log::Error(std::string("Window: no display (") + SDL_GetError() + ")");
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    Impl& impl = *w->_impl;

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (s.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int width = std::max(1, s.width), height = std::max(1, s.height);

    // Desktop GL 3.3 core first; an ES 3.0 context serves the same renderer where that is all there is.
    struct Attempt {
        int profile, major, minor;
    };
    const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0}};
    std::string lastError;
    for (const Attempt& a : attempts) {
        // SDL reads these attributes while creating the window and context, so they must be set
        // before both. For the same reason a window whose context failed is destroyed instead of
        // being reused for the next profile.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        impl.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (!impl.window) {
            lastError = SDL_GetError();
            continue;
        }
        impl.context = SDL_GL_CreateContext(impl.window);
        if (impl.context) {
            w->_gles = a.profile == SDL_GL_CONTEXT_PROFILE_ES;
            break;
        }
        lastError = SDL_GetError();
        SDL_DestroyWindow(impl.window);
        impl.window = nullptr;
    }
    if (!impl.context) {
        Log::Error("Window: cannot create an OpenGL 3.3 or ES 3.0 context (" + lastError + ")");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    SDL_GL_MakeCurrent(impl.window, impl.context);
    // The renderer loads its entry points itself; refuse a driver that lacks what it cannot do without.
    for (const char* needed : {"glGetString", "glBlitFramebuffer", "glDrawElementsInstanced", "glVertexAttribDivisor"}) {
        if (!SDL_GL_GetProcAddress(needed)) {
            Log::Error(std::string("Window: the OpenGL driver lacks ") + needed);
            SDL_GL_DeleteContext(impl.context);
            SDL_DestroyWindow(impl.window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return nullptr;
        }
    }
    using GetStringFn = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
    // glGetString may return null, from which a std::string must not be built.
    auto str = [&](unsigned int e) {
        const unsigned char* v = getString(e);
        return v ? std::string(reinterpret_cast<const char*>(v)) : std::string("?");
    };
    w->_rendererName = str(0x1F01);  // GL_RENDERER
    w->_glVersion = str(0x1F02);     // GL_VERSION
    w->_fullscreen = s.fullscreen;
    w->_targetFps = s.targetFrameRate;
    w->_world = &world;
    // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
    w->SetVSyncCount(s.vSyncCount);
    w->SetResolutionScale(s.resolutionScale);

    // Taken before the move below empties w. The window is global and owned by the world before
    // RefreshDrawableSize raises its event, so a listener can already reach it through current().
    Window* raw = w.get();
    g_window = raw;
    ++g_generation;
    world.Service<WindowHost>().window = std::move(w);
    EventPump::Of(world);
    raw->RefreshDrawableSize();
    Log::Info("Window: " + std::to_string(raw->_width) + "x" + std::to_string(raw->_height) + " on " + raw->_rendererName +
              ", OpenGL " + raw->_glVersion);
    return raw;
}

// Does nothing for a world without a window. The host stays behind empty, so a window can be
// opened again later.
void Window::Close(World& world) {
    if (WindowHost* host = world.FindService<WindowHost>()) host->window.reset();
}

Window::~Window() {
    // The context goes before the window it was made for. Clearing the pointer turns contextLive
    // false at once, even while g_window is still set.
    if (_impl->context) {
        SDL_GL_MakeCurrent(_impl->window, _impl->context);
        SDL_GL_DeleteContext(_impl->context);
        _impl->context = nullptr;
        ++g_generation;
    }
    if (_impl->window) SDL_DestroyWindow(_impl->window);
    if (g_window == this) g_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Sizes are in pixels, which can exceed the window's own units on a high-DPI display, and are kept
// at 1 or more. The event goes out on each call, even when the numbers are unchanged.
void Window::RefreshDrawableSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(_impl->window, &w, &h);
    _width = std::max(1, w);
    _height = std::max(1, h);
    if (_world) EventPump::Of(*_world).drawableResized.Raise(_width, _height);
}

int Window::renderWidth() const {
    if (_fixedW > 0) return _fixedW;
    return std::max(1, static_cast<int>(std::lround(_width * _scale)));
}

int Window::renderHeight() const {
    if (_fixedH > 0) return _fixedH;
    return std::max(1, static_cast<int>(std::lround(_height * _scale)));
}

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(_impl->window, std::max(1, width), std::max(1, height));
    RefreshDrawableSize();
}

void Window::SetFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(_impl->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("Window: fullscreen switch failed (") + SDL_GetError() + ")");
        // The old flag and size stay, as the window did not change mode.
        return;
    }
    _fullscreen = fullscreen;
    RefreshDrawableSize();
}

// Counts above 1 are treated as 1. The probe starts over, because times measured under the old
// interval say nothing about the new one.
void Window::SetVSyncCount(int count) {
    _vSync = count > 0 ? 1 : 0;
    Impl& i = *_impl;
    i.vsyncJudged = false;
    i.vsyncEffective = false;
    i.measuredFrames = 0;
    i.measuredTicks = 0;
    i.lastSwap = 0;
    if (SDL_GL_SetSwapInterval(_vSync) != 0 && _vSync) {
        Log::Info("Window: vsync not available on this display; pacing the frames instead");
        i.vsyncJudged = true;  // not there: pace from the first frame
    } else if (!_vSync) {
        // Judged but not effective makes pacedFrameRate return a real rate from the next frame.
        i.vsyncJudged = true;
    }
}

// Zero means do not sleep, the driver waits. That also holds during the probe, where sleeping
// would falsify the measurement.
int Window::pacedFrameRate() const {
    const Impl& i = *_impl;
    if (_vSync && (!i.vsyncJudged || i.vsyncEffective)) return 0;
    return _targetFps > 0 ? _targetFps : kDefaultFrameRate;
}

// NaN and infinity become 1 before the clamp; 2.0 ends as 1.0 and 0 as 0.1.
void Window::SetResolutionScale(float scale) { _scale = Mathf::Clamp(std::isfinite(scale) ? scale : 1.0f, 0.1f, 1.0f); }

// Both sides are set or both cleared, so width and height never mix a fixed value with a scaled
// one; (1280, 0) returns to the scale.
void Window::SetRenderResolution(int width, int height) {
    _fixedW = width > 0 && height > 0 ? width : 0;
    _fixedH = width > 0 && height > 0 ? height : 0;
}

// The copy supplies the terminating zero that SDL needs and a string_view may lack.
void Window::SetTitle(std::string_view title) { SDL_SetWindowTitle(_impl->window, std::string(title).c_str()); }

int Window::displayWidth() const {
    SDL_DisplayMode m;
    return SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(_impl->window), &m) == 0 ? m.w : _width;
}

int Window::displayHeight() const {
    SDL_DisplayMode m;
    return SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(_impl->window), &m) == 0 ? m.h : _height;
}

float Window::displayDpi() const {
    float d = 0;
    return SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_impl->window), &d, nullptr, nullptr) == 0 && d > 0 ? d : 96.0f;
}

int Window::displayRefreshRate() const {
    SDL_DisplayMode m;
    // SDL reports 0 for an unknown rate, which must not reach Pace as a divisor.
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(_impl->window), &m) == 0 && m.refresh_rate > 0)
        return m.refresh_rate;
    return kDefaultFrameRate;
}

void Window::MakeCurrent() { SDL_GL_MakeCurrent(_impl->window, _impl->context); }

void Window::PumpEvents(EventPump& pump) {
    World& world = *_world;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Listeners see each event before the window acts on it, including those of other windows;
        // the ID check below limits only the window's own handling.
        pump.sdlEvent.Raise(e);
        if (e.type == SDL_QUIT) {
            world.Quit();
        } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(_impl->window)) {
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: world.Quit(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: world.SendApplicationFocus(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: world.SendApplicationFocus(false); break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!_impl->minimized) world.SendApplicationPause(true);
                    _impl->minimized = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (_impl->minimized) world.SendApplicationPause(false);
                    _impl->minimized = false;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED: RefreshDrawableSize(); break;
                default: break;
            }
        }
    }
}

void Window::SwapBuffers(bool pace) {
    SDL_GL_SwapWindow(_impl->window);
    if (!pace) {
        // Forgetting both times keeps an unpaced stretch out of the probe and out of the sleep
        // schedule.
        _impl->nextFrame = 0;
        _impl->lastSwap = 0;
        return;
    }
    Pace();
}

void Window::Pace() {
    Impl& i = *_impl;
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t now = SDL_GetPerformanceCounter();
    // A driver may accept a swap interval and still not wait (software GL on a virtual
    // display): time the first frames and pace ourselves when they run well ahead of the display.
    if (!i.vsyncJudged) {
        // The first swap only sets the starting point, so 30 intervals take 31 paced swaps.
        if (i.lastSwap) {
            i.measuredTicks += now - i.lastSwap;
            if (++i.measuredFrames >= kVsyncProbeFrames) {
                const double mean = static_cast<double>(i.measuredTicks) / i.measuredFrames / static_cast<double>(freq);
                // At 60 Hz the limit is 0.8 / 60, about 13.3 ms: a mean of 16.7 ms counts as
                // waiting, one of 2 ms does not.
                i.vsyncEffective = mean >= 0.8 / displayRefreshRate();
                i.vsyncJudged = true;
                if (!i.vsyncEffective)
                    Log::Info("Window: vsync does not pace this display; sleeping to " + std::to_string(pacedFrameRate()) +
                              " frames per second");
            }
        }
        i.lastSwap = now;
    }
    // Asked after the verdict, so the frame that ends the probe can already be slept off.
    const int fps = pacedFrameRate();
    if (fps <= 0) {
        i.nextFrame = 0;
        return;
    }
    // Sleep off what is left of the frame (never spin).
    const uint64_t period = freq / static_cast<uint64_t>(fps);
    if (i.nextFrame == 0 || now > i.nextFrame + period) i.nextFrame = now;  // first frame, or fell behind
    // Counting from the previous target rather than from now keeps rounding and late wake-ups from
    // adding up. With 1,000,000 ticks a second and 60 fps the period is 16666: target 100000 and
    // now 105000 give a new target of 116666 and a sleep of 11 ms.
    i.nextFrame += period;
    // The ticks are unsigned, so the subtraction is done only when the target lies ahead.
    if (i.nextFrame > now) {
        auto ms = static_cast<Uint32>((i.nextFrame - now) * 1000 / freq);
        if (ms > 0) SDL_Delay(ms);
    }
}

}  // namespace hf
