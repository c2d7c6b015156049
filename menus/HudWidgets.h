#pragma once
// HUD helpers of the gameplay scene: the animated fill bar used as enemy health bars, and the
// marker of the canvas such bars are moved under.
#include "engine/anim/Curve.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "enemies/EnemySeams.h"

namespace hf {

class Image;

class CanvasFinder : public Component {
public:
    static CanvasFinder* instance();
    void Awake() override;
    void OnDestroy() override;
};

// Implements the enemies' health bar seam, so their links find it without knowing this type.
class ProgressBar : public Component, public IProgressBar {
public:
    Ref<Image> ProgressImage;  // must be a Filled image
    float DefaultSpeed = 1.0f;  // full bars per second of game time
    Gradient ColorGradient;     // evaluated at 1 - fill: 0 = full, 1 = empty
    Event<float> OnProgress;
    Event<> OnCompleted;
    Ref<CanvasFinder> canvasFinder;

    void Start() override;
    void Update() override;

    void SetProgress(float Progress);
    void SetProgress(float Progress, float Speed) override;
    // The fill shown now (0 without an image).
    float fill() const;
    bool animating() const { return _animating; }

private:
    void Show(float value);
    bool _animating = false;
    float _t = 0, _start = 0, _target = 0, _speed = 1;
};

void RegisterHudWidgets();

}  // namespace hf
