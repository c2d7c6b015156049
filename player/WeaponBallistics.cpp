#include "player/WeaponBallistics.h"

#include "engine/core/Log.h"
#include "engine/kit/BulletProfile.h"
#include "engine/kit/Damage.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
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
    if (!w) return;
    if (_wired) return;
    // Asked before the shot's rays, along the same aim (the recoil comes after the shot).
    w->flyShot = [self = Ref<WeaponBallistics>(this)](Weapon& weapon) {
        WeaponBallistics* me = self.get();
        return me && weapon.actionCamera && me->isActiveAndEnabled() && me->FlyShot();
    };
    _wired = true;
}

void WeaponBallistics::OnDisable() {
    if (Weapon* w = _weapon.get()) w->flyShot = nullptr;
    _wired = false;
}

void WeaponBallistics::BulletHit(const BulletPoint& point) {
    Weapon* w = _weapon.get();
    GameObject* struck = point.m_hitCollider.get();
    if (!w || !struck) return;
    IHitReceiver* receiver = FindHitReceiver(*struck);
    if (!receiver) return;
    Transform* shooter = transform().root();
    if (WeaponManager* m = w->manager.get())
        if (PlayerWalker* walker = m->walker.get()) shooter = &walker->transform();
    HitInfo info;
    info.damage = w->damage;
    info.direction = point.m_direction.normalized();
    info.attackerPosition = shooter ? shooter->position() : point.m_origin;
    info.attacker = shooter ? Ref<GameObject>(&shooter->gameObject()) : Ref<GameObject>();
    info.isPlayer = true;
    // Heard as the rays' hits are: what was met, then (after the damage) that it was reached.
    WeaponHit wh;
    wh.receiver = receiver;
    wh.damage = w->damage;
    wh.direction = info.direction;
    wh.hit.point = point.m_endPoint;
    wh.hit.collider = Ref<Collider>(struck->GetComponent<Collider>());
    w->hitSomething.Raise(*w, wh);
    receiver->ReceiveHit(info);
    w->targetHit.Raise(*w, wh);
}

bool WeaponBallistics::FlyShot() {
    auto* system = SniperAndBallisticsSystem::instance();
    if (!system || !_profile) return false;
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
    auto onHit = [self = Ref<WeaponBallistics>(this)](const BulletPoint& p) {
        if (WeaponBallistics* me = self.get()) me->BulletHit(p);
    };
    return system->FireBallisticsBullet(_profile, origin, bullet, onHit) == SniperAndBallisticsSystem::ShotFlown::Replayed;
}

}  // namespace hf
