#include "player/WeaponBallistics.h"

#include "engine/core/Log.h"
#include "engine/kit/BulletProfile.h"
#include "engine/kit/Weapon.h"
#include "player/SniperAndBallisticsSystem.h"

namespace hf {

void WeaponBallistics::Start() {
    _profile = LoadBulletProfile(bulletProfile);
    Weapon* w = GetComponent<Weapon>();
    if (!w) {
        Log::Warning("WeaponBallistics on '" + gameObject().name() + "': no Weapon on this object; shots are not flown.");
        return;
    }
    _weapon = Ref<Weapon>(w);
    // The replayed bullet flies in the world: left under the rig, it would ride along with
    // every turn of the player's view during the replay.
    if (GameObject* b = bulletTimeBullet.get(); b && b->transform().parent()) b->transform().SetParent(nullptr, true);
    if (_profile && !_profile->zeroCalculated)
        if (auto* system = SniperAndBallisticsSystem::instance()) system->ActivateBullet(*_profile);
    Wire();
}

void WeaponBallistics::Wire() {
    Weapon* w = _weapon.get();
    if (!w || _fired.connected()) return;
    _fired = w->fired.Subscribe([this](Weapon& weapon) {
        if (weapon.actionCamera && isActiveAndEnabled()) FlyShot();
    });
}

void WeaponBallistics::OnDisable() { _fired.Disconnect(); }

void WeaponBallistics::FlyShot() {
    auto* system = SniperAndBallisticsSystem::instance();
    if (!system || !_profile) return;
    // A rig placed in the scene by a template cannot be named by the scene's ballistics
    // object; the shot then starts where this weapon aims from (the player's camera).
    if (!system->FireTransform())
        if (Weapon* w = _weapon.get())
            if (GameObject* aim = w->aimOrigin.get()) system->SetFireTransform(&aim->transform());
    Transform* origin = nullptr;
    if (GameObject* o = shotOrigin.get()) origin = &o->transform();
    else if (Weapon* w = _weapon.get(); w && w->muzzle) origin = &w->muzzle->transform();
    else origin = &transform();
    Transform* bullet = bulletTimeBullet ? &bulletTimeBullet->transform() : nullptr;
    system->FireBallisticsBullet(_profile, origin, bullet);
}

}  // namespace hf
