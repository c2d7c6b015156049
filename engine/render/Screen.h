#pragma once
// What game code asks about the screen: the render resolution, fullscreen, target frame rate
// and vsync. With a window these act on it; headless runs keep a virtual screen (1280 x 720
// unless set), so layout and GUI code behaves the same in tests and on the bot.
namespace hf {

struct Resolution {
    int width = 0, height = 0;
    int refreshRate = 0;
};

class Screen {
public:
    // Pixels of the image the game renders (what UI and GUI coordinates are measured in).
    static int width();
    static int height();
    static bool fullScreen();
    static void SetFullScreen(bool fullscreen);
    // Renders at width x height. Fullscreen keeps the display's own mode and scales the
    // image to it (how phones run at a fraction of their native resolution); windowed
    // resizes the window to that size.
    static void SetResolution(int width, int height, bool fullscreen);
    // The display's current mode (the desktop size when headless: the virtual screen).
    static Resolution currentResolution();
    static float dpi();

    // Frames per second the loop aims for; -1 runs as fast as vsync allows.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    // 0 off, 1 every vertical blank (default).
    static int vSyncCount();
    static void SetVSyncCount(int count);

    // Fraction of the window's size the scene is rendered at (0.1 .. 1); SetResolution sets it.
    static float resolutionScale();
    static void SetResolutionScale(float scale);
};

}  // namespace hf
