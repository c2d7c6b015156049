/*
 * Keeps three display choices in Prefs and turns them into window calls. The getters repair what
 * they read, so Apply can rely on a valid cap and scale even if the stored values were edited. The
 * setters only store; a change reaches the window at the next Apply.
 */
#include "menus/GraphicsSettings.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Log.h"
#include "engine/settings/Prefs.h"
#include "engine/window/Window.h"

namespace hf {

int GraphicsSettings::frameRateCap() {
    int v = Prefs::GetInt("frameRateCap", 60);
    // A stored value outside the three choices, such as 45, reads as 60, the same as a missing
    // one.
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
    // NaN must be caught before the clamp, which would let it through.
    return std::isfinite(v) ? std::clamp(v, 0.5f, 1.0f) : 1.0f;
}
void GraphicsSettings::SetResolutionScale(float scale) {
    Prefs::SetFloat("resolutionScale", std::isfinite(scale) ? std::clamp(scale, 0.5f, 1.0f) : 1.0f);
}

void GraphicsSettings::Apply(Window* window) {
    if (!window) return;
    // Switches the mode only on a difference, so applying another setting does not toggle the
    // window again.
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
