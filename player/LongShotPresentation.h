#pragma once
// Shows a bullet-time replay: the scope steps aside, the bullet-time camera rides behind the
// bullet with a tracer trailing it, then circles the target once the bullet arrives, and the
// scope comes back at the end. Also keeps the scope's read-out on the current zero distance.
//
// SniperScope is the kit's scope view as the player's aim toggle reaches it.
#include "engine/core/Event.h"
#include "engine/kit/ScopeView.h"
#include "player/PlayerSeams.h"

namespace hf {

class BulletTimeCamera;
class TracerRenderer;

class SniperScope : public ScopeView, public IScopeView {
public:
    void SetScope(bool on, float delay) override { ScopeView::SetScope(on, delay); }
    void ShowZoomSlider(bool show) override { ScopeView::ShowZoomSlider(show); }
    void StepZoom(int steps) override { ScopeView::StepZoom(steps); }
    void CycleZoom() override { ScopeView::CycleZoom(); }
};

class LongShotPresentation : public Component {
public:
    Ref<BulletTimeCamera> bulletTimeCamera;
    Ref<TracerRenderer> tracer;
    Ref<ScopeView> scope;  // found in the scene when absent

    void OnEnable() override;
    void OnDisable() override;

private:
    ScopeView* Scope();
    void RefreshZeroText();
    Ref<GameObject> _target;
    Connection _started, _finished, _ended, _zero;
};

}  // namespace hf
