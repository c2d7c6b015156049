#pragma once
// What the player needs of features that live in other folders, as small interfaces their
// components implement. Each is optional: without it that part of the feedback is skipped.

namespace hf {

// The crosshair of the current weapon (on the weapon's object).
class ICrosshair {
public:
    virtual ~ICrosshair() = default;
    virtual void ShowHitEffect() = 0;
    virtual void Visible(bool visible) = 0;
};

// The scope view of scoped weapons (one in the scene).
class IScopeView {
public:
    virtual ~IScopeView() = default;
    // Switches the scope on (after delay seconds) or off.
    virtual void SetScope(bool on, float delay) = 0;
    virtual void ShowZoomSlider(bool show) = 0;
    // Magnification: steps up or down, held at the ends (the wheel), or on round (a button).
    virtual void StepZoom(int steps) = 0;
    virtual void CycleZoom() = 0;
};

}  // namespace hf
