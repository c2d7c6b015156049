#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context (the renderer keeps to what OpenGL ES
// 3.0 also offers). Opening it installs two systems on the world: at frame start the SDL
// event pump (every event goes to Input; closing the window quits the world; focus and
// minimise reach components as OnApplicationFocus / OnApplicationPause), and in the render
// phase the pipeline's frame, presented with vsync and paced to the target frame rate.
//
// The scene is rendered into an off-screen target at the render resolution (the window's
// size times the resolution scale, or a fixed size set through Screen::SetResolution) and
// scaled to the window, so a phone-style reduced resolution works on any window.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class World;

struct WindowSettings {
    std::string title = "Holdfast";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;  // desktop fullscreen (the display keeps its mode)
    bool resizable = true;
    bool hidden = false;  // for screenshots and benchmarks
    int vSyncCount = 1;
    int targetFrameRate = -1;
    float resolutionScale = 1.0f;
};

class Window {
public:
    // Null (with the reason logged) when no display or no suitable OpenGL context is there,
    // or when a window is already open.
    static Window* Open(World& world, const WindowSettings& settings = {});
    static Window* current();
    // Closes the window of the world (if any); the world keeps running headless.
    static void Close(World& world);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Drawable size of the window in pixels.
    int width() const { return _width; }
    int height() const { return _height; }
    // Size of the image the scene is rendered at.
    int renderWidth() const;
    int renderHeight() const;

    void SetSize(int width, int height);
    bool fullscreen() const { return _fullscreen; }
    void SetFullscreen(bool fullscreen);
    int vSyncCount() const { return _vSync; }
    void SetVSyncCount(int count);
    int targetFrameRate() const { return _targetFps; }
    void SetTargetFrameRate(int fps) { _targetFps = fps; }
    float resolutionScale() const { return _scale; }
    void SetResolutionScale(float scale);
    // A fixed render size (0, 0 follows the window and its scale).
    void SetRenderResolution(int width, int height);
    void SetTitle(std::string_view title);
    // GL_RENDERER and GL_VERSION of the context ("llvmpipe (LLVM 15.0.6, 256 bits)").
    const std::string& rendererName() const { return _rendererName; }
    const std::string& glVersion() const { return _glVersion; }
    int displayWidth() const;
    int displayHeight() const;
    float displayDpi() const;

    // Render target handling for the pipeline: bind before drawing, present after.
    void BeginFrame();
    // Reads the render target (RGBA8, rows top to bottom).
    void ReadRenderTarget(std::vector<unsigned char>& rgba, int& width, int& height);
    void Present(bool pace);
    // Blocks until the GPU has drawn everything submitted (benchmarks time whole frames with it).
    void Finish();

    struct Impl;

private:
    Window();
    void PumpEvents(World& world);
    void RefreshDrawableSize();
    std::unique_ptr<Impl> _impl;
    int _width = 0, _height = 0;
    bool _fullscreen = false;
    int _vSync = 1;
    int _targetFps = -1;
    float _scale = 1.0f;
    int _fixedW = 0, _fixedH = 0;
    std::string _rendererName, _glVersion;
    int _pumpSystem = 0;
    World* _world = nullptr;
};

}  // namespace hf
