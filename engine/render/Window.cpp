/*
 * Opens an SDL window with a GL context and runs its frame cycle: events are pumped at frame
 * start, BeginFrame binds an offscreen target at the render size, and Present scales that target
 * onto the window, swaps and waits out the rest of the frame. Open hands the Window to the world's
 * RenderPipeline and keeps only a plain pointer in g_window, which limits the process to one
 * window. The render size and the window's drawable size are kept apart, and BeginFrame remakes
 * the target when the render size changes.
 */
#include "engine/render/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/internal/Gl.h"

#if HF_HAVE_INPUT && __has_include("engine/input/Input.h")
#define HF_FORWARD_INPUT 1
#include "engine/input/Input.h"
#else
#define HF_FORWARD_INPUT 0
#endif

namespace hf {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // The colour and depth attachments are renderbuffers: they can be drawn to, read and blitted,
    // but not sampled as textures.
    GLuint fbo = 0, color = 0, depth = 0;
    // Size the target was allocated at, which can lag behind renderWidth and renderHeight until
    // the next BeginFrame.
    int fboW = 0, fboH = 0;
    // Deadline used by Present; 0 means no schedule is running.
    uint64_t nextFrame = 0;  // performance-counter ticks
    // Remembers that a pause was sent, so that PumpEvents sends one resume for it.
    bool minimized = false;
};

namespace {
Window* g_window = nullptr;

// Needs the context current. Zeroing names and sizes makes a second call harmless and has
// BeginFrame build a new target.
void ReleaseTarget(Window::Impl& i) {
    if (i.fbo) gl::DeleteFramebuffers(1, &i.fbo);
    if (i.color) gl::DeleteRenderbuffers(1, &i.color);
    if (i.depth) gl::DeleteRenderbuffers(1, &i.depth);
    i.fbo = i.color = i.depth = 0;
    i.fboW = i.fboH = 0;
}
}  // namespace

Window::Window() : _impl(std::make_unique<Impl>()) {}

Window* Window::current() { return g_window; }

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
        // Clears what the previous attempt asked for. The attributes have to be set before the
        // window is created, because SDL picks its pixel format from them.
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
        if (impl.context) break;
        // Read before SDL_DestroyWindow, which could replace the message. The window goes too, so
        // the next profile starts with a new one.
        lastError = SDL_GetError();
        SDL_DestroyWindow(impl.window);
        impl.window = nullptr;
    }
    if (!impl.context) {
        Log::Error("Window: cannot create an OpenGL 3.3 or ES 3.0 context (" + lastError + ")");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // Entry points are looked up for the current context, so this precedes gl::Load.
    SDL_GL_MakeCurrent(impl.window, impl.context);
    const char* missing = nullptr;
    if (!gl::Load(&missing)) {
        Log::Error(std::string("Window: the OpenGL driver lacks ") + (missing ? missing : "an entry point"));
        SDL_GL_DeleteContext(impl.context);
        SDL_DestroyWindow(impl.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    // Raised only once the entry points are loaded; until then Texture::glHandle returns 0.
    gl::SetContextCurrent(true);
    auto str = [](GLenum e) {
        const GLubyte* v = gl::GetString(e);
        // GetString may return null, from which a std::string must not be built.
        return v ? std::string(reinterpret_cast<const char*>(v)) : std::string("?");
    };
    w->_rendererName = str(GL_RENDERER);
    w->_glVersion = str(GL_VERSION);
    w->_fullscreen = s.fullscreen;
    w->_targetFps = s.targetFrameRate;
    w->_world = &world;
    w->SetVSyncCount(s.vSyncCount);
    w->SetResolutionScale(s.resolutionScale);
    // Needed before the log line and the first frame. The drawable size can exceed the requested
    // one on a high-DPI display.
    w->RefreshDrawableSize();
    Log::Info("Window: " + std::to_string(w->_width) + "x" + std::to_string(w->_height) + " on " + w->_rendererName +
              ", OpenGL " + w->_glVersion);

    // Taken before w is moved into the pipeline, since w is empty afterwards.
    Window* raw = w.get();
    g_window = raw;
    RenderPipeline& pipeline = RenderPipeline::Of(world);
    pipeline.AttachWindow(std::move(w));
    // The callback holds a raw pointer to the window and a reference to the world, so it must be
    // removed before either goes away; Close does that.
    raw->_pumpSystem = world.AddSystem(SystemPhase::FrameStart, "window events", [raw, &world] { raw->PumpEvents(world); });
    pipeline.Install(world);
    return raw;
}

void Window::Close(World& world) {
    RenderPipeline* p = world.FindService<RenderPipeline>();
    if (p && p->window()) {
        // Comes before DetachWindow, both because the id is read from the window and because the
        // callback still points at it. A world without a pipeline or window is left alone.
        world.RemoveSystem(p->window()->_pumpSystem);
        p->DetachWindow();
    }
}

Window::~Window() {
    if (_impl->context) {
        // The order matters: the target can only be deleted while its context is current, and the
        // context goes before the window. Marking the context as gone then makes later
        // Texture::ReleaseGpu calls skip GL and just forget their names.
        SDL_GL_MakeCurrent(_impl->window, _impl->context);
        ReleaseTarget(*_impl);
        SDL_GL_DeleteContext(_impl->context);
        gl::SetContextCurrent(false);
    }
    if (_impl->window) SDL_DestroyWindow(_impl->window);
    if (g_window == this) g_window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::RefreshDrawableSize() {
    int w = 0, h = 0;
    // This is in pixels, not window units: on a display with a scale of 2, an 800x600 window gives
    // 1600x1200. The minimum of 1 keeps later sizes positive if SDL reports 0.
    SDL_GL_GetDrawableSize(_impl->window, &w, &h);
    _width = std::max(1, w);
    _height = std::max(1, h);
#if HF_FORWARD_INPUT
    Input::SetScreenSize(_width, _height);
#endif
}

int Window::renderWidth() const {
    // A fixed resolution wins over the scale. Otherwise 1920 at scale 0.5 gives 960, and a tiny
    // window still gets at least 1 pixel.
    if (_fixedW > 0) return _fixedW;
    return std::max(1, static_cast<int>(std::lround(_width * _scale)));
}

int Window::renderHeight() const {
    if (_fixedH > 0) return _fixedH;
    return std::max(1, static_cast<int>(std::lround(_height * _scale)));
}

void Window::SetSize(int width, int height) {
    SDL_SetWindowSize(_impl->window, std::max(1, width), std::max(1, height));
    // Refreshed at once, so callers see the new size without waiting for the resize event.
    RefreshDrawableSize();
}

void Window::SetFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(_impl->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning(std::string("Window: fullscreen switch failed (") + SDL_GetError() + ")");
        // On failure _fullscreen keeps describing the mode the window is really in.
        return;
    }
    _fullscreen = fullscreen;
    RefreshDrawableSize();
}

void Window::SetVSyncCount(int count) {
    // Any positive count becomes 1. A failure is only worth a warning when vsync was asked for.
    _vSync = count > 0 ? 1 : 0;
    if (SDL_GL_SetSwapInterval(_vSync) != 0 && _vSync) Log::Warning("Window: vsync not available on this display");
}

// Non-finite values are replaced first, since NaN can slip through a clamp built on comparisons.
void Window::SetResolutionScale(float scale) { _scale = Mathf::Clamp(std::isfinite(scale) ? scale : 1.0f, 0.1f, 1.0f); }

void Window::SetRenderResolution(int width, int height) {
    // Both sides must be positive or both are cleared, so a fixed width never pairs with a scaled
    // height. Passing 0, 0 goes back to the scaled size.
    _fixedW = width > 0 && height > 0 ? width : 0;
    _fixedH = width > 0 && height > 0 ? height : 0;
}

// A string_view need not end in a null character, so it is copied into a string for SDL.
void Window::SetTitle(std::string_view title) { SDL_SetWindowTitle(_impl->window, std::string(title).c_str()); }

int Window::displayWidth() const {
    SDL_DisplayMode m;
    // Falls back to the window's drawable width when SDL cannot report the desktop mode.
    return SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(_impl->window), &m) == 0 ? m.w : _width;
}

int Window::displayHeight() const {
    SDL_DisplayMode m;
    return SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(_impl->window), &m) == 0 ? m.h : _height;
}

float Window::displayDpi() const {
    float d = 0;
    // The diagonal DPI, or 96 when SDL fails or reports nothing usable.
    return SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(_impl->window), &d, nullptr, nullptr) == 0 && d > 0 ? d : 96.0f;
}

void Window::PumpEvents(World& world) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
#if HF_FORWARD_INPUT
        // Input sees each event first, including those handled below and those meant for other
        // windows.
        Input::HandleSdlEvent(e);
#endif
        if (e.type == SDL_QUIT) {
            world.Quit();
        } else if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(_impl->window)) {
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: world.Quit(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: world.SendApplicationFocus(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST: world.SendApplicationFocus(false); break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    // Repeated minimize events send a single pause.
                    if (!_impl->minimized) world.SendApplicationPause(true);
                    _impl->minimized = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    // Restored also arrives when a maximized window returns to normal size;
                    // without the flag that would send a resume with no pause before it.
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

void Window::BeginFrame() {
    Impl& i = *_impl;
    SDL_GL_MakeCurrent(i.window, i.context);
    const int w = renderWidth(), h = renderHeight();
    // Changes to the scale, fixed resolution or window size take effect here, at the start of the
    // next frame, and never in the middle of one.
    if (!i.fbo || i.fboW != w || i.fboH != h) {
        ReleaseTarget(i);
        gl::GenFramebuffers(1, &i.fbo);
        gl::GenRenderbuffers(1, &i.color);
        gl::GenRenderbuffers(1, &i.depth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, i.color);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl::BindRenderbuffer(GL_RENDERBUFFER, i.depth);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        gl::BindFramebuffer(GL_FRAMEBUFFER, i.fbo);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, i.color);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, i.depth);
        if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("Window: the " + std::to_string(w) + "x" + std::to_string(h) + " render target is incomplete");
        // Recorded even if the target is incomplete, so the error is logged once per size and not
        // every frame.
        i.fboW = w;
        i.fboH = h;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, i.fbo);
}

void Window::ReadRenderTarget(std::vector<unsigned char>& rgba, int& width, int& height) {
    Impl& i = *_impl;
    // The image has the render size, not the window's. Before the first BeginFrame that is 0 by 0
    // and rgba comes back empty.
    width = i.fboW;
    height = i.fboH;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, i.fbo);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom to top; images top to bottom.
    const size_t row = static_cast<size_t>(width) * 4u;
    std::vector<unsigned char> tmp(row);
    // Swaps rows from the outside in; the middle row of an odd height stays put. With 5 rows, 0
    // swaps with 4 and 1 with 3.
    for (int y = 0; y < height / 2; ++y) {
        unsigned char* a = rgba.data() + static_cast<size_t>(y) * row;
        unsigned char* b = rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
}

void Window::Finish() { gl::Finish(); }

void Window::Present(bool pace) {
    Impl& i = *_impl;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, i.fbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // At equal sizes nearest copies pixels one to one; otherwise linear smooths the scaling.
    const bool same = i.fboW == _width && i.fboH == _height;
    gl::BlitFramebuffer(0, 0, i.fboW, i.fboH, 0, 0, _width, _height, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(i.window);

    // Frame pacing for windowed play: sleep off what is left of the frame (never spin).
    if (!pace || _targetFps <= 0) {
        // Forgets the schedule, so that pacing starts afresh when it is turned on again.
        i.nextFrame = 0;
        return;
    }
    const uint64_t freq = SDL_GetPerformanceFrequency();
    const uint64_t period = freq / static_cast<uint64_t>(_targetFps);
    const uint64_t now = SDL_GetPerformanceCounter();
    // The deadline advances by whole periods instead of restarting from now, so a slightly late
    // frame is made up by a shorter wait. With a 16 ms period and a deadline of 100, now = 110
    // moves it to 116 and waits 6 ms. At now = 120, past 116, it restarts at 120 and waits until
    // 136, so a long stall is not followed by a burst of unpaced frames.
    if (i.nextFrame == 0 || now > i.nextFrame + period) i.nextFrame = now;  // first frame, or fell behind
    i.nextFrame += period;
    if (i.nextFrame > now) {
        // Cut to whole milliseconds, so 6.7 ms sleeps for 6. The remainder is not lost, because
        // the next deadline is counted from this one.
        auto ms = static_cast<Uint32>((i.nextFrame - now) * 1000 / freq);
        if (ms > 0) SDL_Delay(ms);
    }
}

}  // namespace hf
