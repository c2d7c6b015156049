#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context (or OpenGL ES 3.0 where that is all
// there is). The window knows nothing of what is drawn in it: the render module draws into
// its context and calls SwapBuffers; its events go out through the world's EventPump
// (engine/window/EventPump.h), where input listens. Closing the window quits the world;
// focus and minimise reach components as OnApplicationFocus / OnApplicationPause.
//
// Frame pacing: with working vsync the swap waits for the display. Where vsync is not there
// (or has no effect, as under Xvfb) SwapBuffers sleeps off the rest of the frame at the target
// frame rate, 60 unless set, so an idle scene does not keep the cores busy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hf {

class World;
class EventPump;

struct WindowSettings {
    std::string title;  // the game names its window
    int width = 1280;
    int height = 720;
    bool fullscreen = false;  // desktop fullscreen (the display keeps its mode)
    bool resizable = true;
    bool hidden = false;  // for screenshots and benchmarks
    int vSyncCount = 1;
    int targetFrameRate = -1;  // -1: the display's pace with vsync, else 60
    float resolutionScale = 1.0f;
};

class Window {
public:
    // Frame rate the loop is paced to when vsync does not pace it and none was set.
    static constexpr int kDefaultFrameRate = 60;

    // Null (with the reason logged) when no display or no suitable OpenGL context is there,
    // or when a window is already open. The world owns the window from then on.
    static Window* Open(World& world, const WindowSettings& settings = {});
    static Window* current();
    // Closes the window of the world (if any); the world keeps running headless.
    static void Close(World& world);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    World* world() const { return _world; }

    // Drawable size of the window in pixels.
    int width() const { return _width; }
    int height() const { return _height; }
    // Size of the image the scene is rendered at: the window's size times the resolution
    // scale, or a fixed size (SetRenderResolution).
    int renderWidth() const;
    int renderHeight() const;

    void SetSize(int width, int height);
    bool fullscreen() const { return _fullscreen; }
    void SetFullscreen(bool fullscreen);
    int vSyncCount() const { return _vSync; }
    void SetVSyncCount(int count);
    int targetFrameRate() const { return _targetFps; }
    void SetTargetFrameRate(int fps) { _targetFps = fps; }
    // The rate SwapBuffers paces to now; 0 when the display's vsync paces the loop.
    int pacedFrameRate() const;
    float resolutionScale() const { return _scale; }
    void SetResolutionScale(float scale);
    // A fixed render size (0, 0 follows the window and its scale).
    void SetRenderResolution(int width, int height);
    void SetTitle(std::string_view title);
    // GL_RENDERER and GL_VERSION of the context ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& rendererName() const { return _rendererName; }
    const std::string& glVersion() const { return _glVersion; }
    bool isGles() const { return _gles; }
    int displayWidth() const;
    int displayHeight() const;
    float displayDpi() const;
    int displayRefreshRate() const;  // Hz; 60 when the display does not say

    // The GL context: current on the calling thread after this.
    void MakeCurrent();
    // Shows what was drawn; paces the frame when `pace` (wall-clock play).
    void SwapBuffers(bool pace);
    // Entry point of the context's GL driver, null when absent.
    static void* GetProcAddress(const char* name);
    // Bumped whenever a GL context is created or destroyed: GPU objects made under an older
    // generation went with their context.
    static std::uint64_t contextGeneration();
    static bool contextLive();

    // Drains the event queue into the pump (EventPump::Pump calls it).
    void PumpEvents(EventPump& pump);

    struct Impl;

private:
    Window();
    void RefreshDrawableSize();
    void Pace();
    std::unique_ptr<Impl> _impl;
    int _width = 0, _height = 0;
    bool _fullscreen = false;
    int _vSync = 1;
    int _targetFps = -1;
    float _scale = 1.0f;
    int _fixedW = 0, _fixedH = 0;
    bool _gles = false;
    std::string _rendererName, _glVersion;
    World* _world = nullptr;
};

}  // namespace hf
