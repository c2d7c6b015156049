#pragma once
// Settings beyond the three of the data store: how look input is scaled per device and look
// inversion. Stored in the settings store under their own keys and read by the player's aiming
// code (the graphics choices are in menus/GraphicsSettings.h).
#include <string_view>

namespace hf {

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

}  // namespace hf
