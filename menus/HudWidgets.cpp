/*
 * Animates a filled image from its current fill to a requested one and reports the steps through
 * events. SetProgress only records start, target and speed; Update then moves the fill, and Show
 * writes image and colour before raising OnProgress. Start disables a bar without a Filled image
 * and moves a valid one under the CanvasFinder's object when there is one.
 */
#include "menus/HudWidgets.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/ui/Graphic.h"

namespace hf {

CanvasFinder* CanvasFinder::instance() { return SceneSingleton<CanvasFinder>::Get(); }
void CanvasFinder::Awake() { SceneSingleton<CanvasFinder>::Register(this); }
void CanvasFinder::OnDestroy() { SceneSingleton<CanvasFinder>::Clear(this); }

void ProgressBar::Start() {
    if (!ProgressImage || ProgressImage->type != ImageType::Filled) {
        Log::Error(gameObject().name() +
                   "'s ProgressImage is not of type \"Filled\" so it cannot be used as a progress bar. Disabling this "
                   "Progress Bar.");
        SetEnabled(false);
        return;
    }
    if (!canvasFinder) canvasFinder = Ref<CanvasFinder>(CanvasFinder::instance());
    if (canvasFinder) transform().SetParent(&canvasFinder->transform(), true);
}

float ProgressBar::fill() const { return ProgressImage ? ProgressImage->fillAmount : 0.0f; }

void ProgressBar::SetProgress(float Progress) { SetProgress(Progress, DefaultSpeed); }

void ProgressBar::SetProgress(float Progress, float Speed) {
    if (!std::isfinite(Progress) || Progress < 0.0f || Progress > 1.0f) {
        Log::Warning("Invalid progress passed, expected value is between 0 and 1, got " + std::to_string(Progress) +
                     ". Clamping.");
        // Infinite or NaN input becomes 0, while finite values go to the nearer end: 1.3 becomes 1
        // and -0.2 becomes 0.
        Progress = std::isfinite(Progress) ? std::clamp(Progress, 0.0f, 1.0f) : 0.0f;
    }
    if (!ProgressImage || Progress == ProgressImage->fillAmount) return;
    // A bar that would never arrive (speed 0 or below) jumps to its value instead.
    _speed = std::isfinite(Speed) && Speed > 0.0f ? Speed : 0.0f;
    _start = ProgressImage->fillAmount;
    _target = Progress;
    _t = 0;
    _animating = true;
    // The next Update then takes its finishing branch at once, so a jump also raises OnProgress
    // and OnCompleted, and does so from Update rather than inside this call.
    if (_speed <= 0.0f) _t = 1.0f;
}

void ProgressBar::Show(float value) {
    ProgressImage->fillAmount = value;
    ProgressImage->color = ColorGradient.Evaluate(1.0f - value);
    OnProgress.Raise(value);
}

void ProgressBar::Update() {
    if (!_animating || !ProgressImage) return;
    // Finishing is a separate step that shows _target itself, so rounding in the interpolation
    // cannot leave the bar slightly off. The flag is cleared before the events, so a handler may
    // start a new animation.
    if (_t >= 1.0f) {
        _animating = false;
        Show(_target);
        OnCompleted.Raise();
        return;
    }
    // Halfway from 1.0 to 0.6 this shows 0.8. _t runs from 0 to 1 whatever the distance, so at
    // speed 2 a small change takes the same half second as a full one.
    Show(_start + std::clamp(_t, 0.0f, 1.0f) * (_target - _start));
    _t += Time::deltaTime() * _speed;
}

void RegisterHudWidgets() {
    RegisterCurveTypes();
    Registry::Register<CanvasFinder>("CanvasFinder");
    Registry::Register<ProgressBar>("ProgressBar")
        .Field("ProgressImage", &ProgressBar::ProgressImage)
        .Field("DefaultSpeed", &ProgressBar::DefaultSpeed)
        .Field("ColorGradient", &ProgressBar::ColorGradient)
        .Field("canvasFinder", &ProgressBar::canvasFinder);
}

}  // namespace hf
