/*
 * Drives the scope, camera and tracer from the ballistics system's static events. OnEnable
 * subscribes, and the started, finished and ended handlers carry one replay through in that order,
 * sharing _target. OnDisable drops the subscriptions, whose handlers capture this.
 */
#include "player/LongShotPresentation.h"

#include <cmath>
#include <string>

#include "engine/kit/BulletTimeCamera.h"
#include "engine/core/World.h"
#include "engine/kit/TracerRenderer.h"
#include "mission/PlayJournal.h"
#include "player/SniperAndBallisticsSystem.h"

namespace hf {

// The search is repeated on each call until a scope is found, then the stored reference is used.
ScopeView* LongShotPresentation::Scope() {
    if (!scope) scope = Ref<ScopeView>(FindObjectOfType<ScopeView>());
    return scope.get();
}

void LongShotPresentation::RefreshZeroText() {
    ScopeView* s = Scope();
    auto* system = SniperAndBallisticsSystem::instance();
    if (!s || !system) return;
    const float d = system->CurrentZeroDistance();
    // A distance of 149.6 reads "Zero 150 m"; 0 or less empties the text.
    s->infoText = d > 0 ? "Zero " + std::to_string(static_cast<int>(std::lround(d))) + " m" : "";
}

void LongShotPresentation::OnEnable() {
    using S = SniperAndBallisticsSystem;
    _started = S::EBulletTimeStarted.Subscribe([this](Transform* bullet, Transform* target, std::vector<BulletPoint>&, float) {
        // Kept because the path-finished event carries no target; with a null target the orbit is
        // skipped.
        _target = target ? Ref<GameObject>(&target->gameObject()) : Ref<GameObject>();
        PlayJournal::Count("replay");
        if (ScopeView* s = Scope()) s->SetSuspended(true);
        if (BulletTimeCamera* c = bulletTimeCamera.get()) c->Follow(bullet);
        if (TracerRenderer* t = tracer.get()) {
            t->realTime = true;
            t->Trail(bullet);
        }
    });
    _finished = S::EBulletTimePathFinished.Subscribe([this] {
        if (BulletTimeCamera* c = bulletTimeCamera.get())
            if (GameObject* t = _target.get()) c->Orbit(&t->transform());
        if (TracerRenderer* t = tracer.get()) t->Release();
    });
    _ended = S::EBulletTimeEnded.Subscribe([this] {
        if (BulletTimeCamera* c = bulletTimeCamera.get()) c->Stop();
        if (TracerRenderer* t = tracer.get()) t->Release();
        if (ScopeView* s = Scope()) s->SetSuspended(false);
        _target.Reset();
    });
    _zero = S::EZeroDistanceChanged.Subscribe([this] { RefreshZeroText(); });
    // The event reports changes alone, so the current distance is fetched once here.
    RefreshZeroText();
}

void LongShotPresentation::OnDisable() {
    _started.Disconnect();
    _finished.Disconnect();
    _ended.Disconnect();
    _zero.Disconnect();
}

}  // namespace hf
