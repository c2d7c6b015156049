#pragma once
// The graphics choices of the settings screen: frame-rate cap, fullscreen and resolution scale.
// Stored in the settings store under their own keys and put on the window at start.

namespace hf {

class Window;

class GraphicsSettings {
public:
    // Frame-rate caps offered: 30 (battery), 60, 0 = unlimited.
    static int frameRateCap();
    static void SetFrameRateCap(int fps);  // anything but 30, 60 or 0 is refused with a warning
    static bool fullscreen();
    static void SetFullscreen(bool on);
    // Share of the window's pixels the scene is rendered at, 0.5 to 1.
    static float resolutionScale();
    static void SetResolutionScale(float scale);

    // Puts the stored choices on the window (null: nothing to do).
    static void Apply(Window* window);
};

}  // namespace hf
