/*
 * Scales look input per device from values in the settings store, which are read again on each
 * call, so a changed setting applies to the next look delta. Sensitivity and zoom multiply both
 * axes, while inversion flips pitch alone.
 */
#include "player/PlayerSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/settings/Prefs.h"

namespace hf {

namespace {
const char* SensitivityKey(LookSource s) {
    switch (s) {
        case LookSource::Mouse: return "mouseSensitivity";
        case LookSource::Stick: return "stickSensitivity";
        case LookSource::Touch: return "touchSensitivity";
    }
    return "mouseSensitivity";
}
constexpr float kPi = 3.14159265358979f;
}  // namespace

float PlayerSettings::Sensitivity(LookSource source) {
    float v = Prefs::GetFloat(SensitivityKey(source), 1.0f);
    // std::clamp lets NaN through, so a stored value that is not finite has to be replaced before
    // the clamp.
    if (!std::isfinite(v)) return 1.0f;
    return std::clamp(v, kMinSensitivity, kMaxSensitivity);
}

void PlayerSettings::SetSensitivity(LookSource source, float value) {
    if (!std::isfinite(value)) value = 1.0f;
    Prefs::SetFloat(SensitivityKey(source), std::clamp(value, kMinSensitivity, kMaxSensitivity));
}

bool PlayerSettings::invertLook() { return Prefs::GetInt("invertLook", 0) != 0; }
void PlayerSettings::SetInvertLook(bool invert) { Prefs::SetInt("invertLook", invert ? 1 : 0); }

float PlayerSettings::ZoomScale(float fieldOfView, float baseFieldOfView) {
    // The negated tests also catch NaN angles, and the upper limit keeps the half angle away from
    // 90 degrees, where the tangent has no bound.
    if (!(fieldOfView > 0.0f) || !(baseFieldOfView > 0.0f) || fieldOfView >= 179.0f || baseFieldOfView >= 179.0f)
        return 1.0f;
    const float rad = kPi / 360.0f;  // half angle in radians per degree
    // Zooming from 60 to 30 degrees gives tan 15 / tan 30 = 0.268 / 0.577, about 0.46.
    return std::tan(fieldOfView * rad) / std::tan(baseFieldOfView * rad);
}

void PlayerSettings::ScaleLook(LookSource source, float fieldOfView, float baseFieldOfView, float& yaw, float& pitch) {
    const float k = Sensitivity(source) * ZoomScale(fieldOfView, baseFieldOfView);
    yaw *= k;
    pitch *= k * (invertLook() ? -1.0f : 1.0f);
}

}  // namespace hf
