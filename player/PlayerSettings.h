#pragma once
// Settings beyond the three of the data store: how look input is scaled per device, look
// inversion, and the graphics choices. Stored in the settings store under their own keys and
// read by the player's aiming code and by the window at start.
#include <string_view>

namespace hf {

class Window;

enum class LookSource { Mouse = 0, Stick = 1, Touch = 2 };

class PlayerSettings {
public:
    // Range of the per-device sensitivities (1 = the shipped feel).
    static constexpr float kMinSensitivity = 0.1f;
    static constexpr float kMaxSensitivity = 3.0f;

    static float Sensitivity(LookSource source);
    static void SetSensitivity(LookSource source, float value);  // clamped to the range
    static bool invertLook();
    static void SetInvertLook(bool invert);

    // Look delta after the per-device sensitivity, the inversion and the zoom: at a narrower
    // field of view the same hand movement turns the view by as much of the screen as it
    // does unzoomed (the ratio of the tangents of the half angles), so aim feels the same
    // through a scope. Degrees in, degrees out; fieldOfView and baseFieldOfView vertical.
    static void ScaleLook(LookSource source, float fieldOfView, float baseFieldOfView, float& yaw, float& pitch);
    // The zoom factor alone (1 when the view is not zoomed).
    static float ZoomScale(float fieldOfView, float baseFieldOfView);
};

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
