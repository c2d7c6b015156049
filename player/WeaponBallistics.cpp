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
    Transform* origin = nullptr;
    if (GameObject* o = shotOrigin.get()) origin = &o->transform();
    else if (Weapon* w = _weapon.get(); w && w->muzzle) origin = &w->muzzle->transform();
    else origin = &transform();
    Transform* bullet = bulletTimeBullet ? &bulletTimeBullet->transform() : nullptr;
    system->FireBallisticsBullet(_profile, origin, bullet);
}

}  // namespace hf
