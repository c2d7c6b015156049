#include "menus/PlayerSettings.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/settings/Prefs.h"
#include "engine/window/Window.h"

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
    if (!(fieldOfView > 0.0f) || !(baseFieldOfView > 0.0f) || fieldOfView >= 179.0f || baseFieldOfView >= 179.0f)
        return 1.0f;
    const float rad = kPi / 360.0f;  // half angle in radians per degree
    return std::tan(fieldOfView * rad) / std::tan(baseFieldOfView * rad);
}

void PlayerSettings::ScaleLook(LookSource source, float fieldOfView, float baseFieldOfView, float& yaw, float& pitch) {
    const float k = Sensitivity(source) * ZoomScale(fieldOfView, baseFieldOfView);
    yaw *= k;
    pitch *= k * (invertLook() ? -1.0f : 1.0f);
}

int GraphicsSettings::frameRateCap() {
    int v = Prefs::GetInt("frameRateCap", 60);
    return v == 30 || v == 60 || v == 0 ? v : 60;
}

void GraphicsSettings::SetFrameRateCap(int fps) {
    if (fps != 30 && fps != 60 && fps != 0) {
        Log::Warning("Graphics: no frame-rate cap of " + std::to_string(fps) + "; the choices are 30, 60 and unlimited");
        return;
    }
    Prefs::SetInt("frameRateCap", fps);
}

bool GraphicsSettings::fullscreen() { return Prefs::GetInt("fullscreen", 0) != 0; }
void GraphicsSettings::SetFullscreen(bool on) { Prefs::SetInt("fullscreen", on ? 1 : 0); }

float GraphicsSettings::resolutionScale() {
    float v = Prefs::GetFloat("resolutionScale", 1.0f);
    return std::isfinite(v) ? std::clamp(v, 0.5f, 1.0f) : 1.0f;
}
void GraphicsSettings::SetResolutionScale(float scale) {
    Prefs::SetFloat("resolutionScale", std::isfinite(scale) ? std::clamp(scale, 0.5f, 1.0f) : 1.0f);
}

void GraphicsSettings::Apply(Window* window) {
    if (!window) return;
    if (window->fullscreen() != fullscreen()) window->SetFullscreen(fullscreen());
    window->SetResolutionScale(resolutionScale());
    switch (frameRateCap()) {
        case 30:
            window->SetVSyncCount(0);
            window->SetTargetFrameRate(30);
            break;
        case 0:
            // Unlimited: no vsync; the window's pacing only keeps an idle loop from spinning.
            window->SetVSyncCount(0);
            window->SetTargetFrameRate(1000);
            break;
        default:
            window->SetVSyncCount(1);
            window->SetTargetFrameRate(60);
            break;
    }
}

}  // namespace hf
