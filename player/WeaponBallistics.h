#pragma once
// Flies a weapon's shots as simulated bullets: sits next to the kit's Weapon and, on every
// shot of a weapon whose action camera is on, hands the shot to the scene's
// SniperAndBallisticsSystem with the weapon's bullet profile, its muzzle and its bullet-time
// bullet.
//
// The profile (content/bullets/<bulletProfile>.json) is loaded and its zero table prepared
// once, when the weapon starts; weapons sharing a profile share that work. A scene whose
// ballistics object names no fire transform gets this weapon's aim origin on the first shot.
//
// The weapon's instant ray does the damage of a shot, except a replayed one: the ray (with the
// weapon's spread) and the flown bullet (on its zeroed arc) can part at long range, and the
// replay shows the bullet striking its target, so that hit deals the shot's damage instead
// of the ray's (the weapon asks this component to fly each shot before its rays).
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

struct BulletProfile;
class Weapon;

class WeaponBallistics : public Component {
public:
    std::string bulletProfile = "rifle";
    Ref<GameObject> bulletTimeBullet;  // shown during a replay; none: this weapon never replays
    Ref<GameObject> shotOrigin;        // where the replayed bullet leaves; the weapon's muzzle when absent

    const std::shared_ptr<BulletProfile>& profile() const { return _profile; }
    // Flies one shot now (the weapon asks before each shot when its action camera is on);
    // true when it became a replay, whose hit then deals the shot's damage.
    bool FlyShot();
    // The replayed bullet's hit: the shot's damage to whatever takes it there.
    void BulletHit(const struct BulletPoint& point);

    void Start() override;
    void OnEnable() override { Wire(); }
    void OnDisable() override;

private:
    void Wire();
    std::shared_ptr<BulletProfile> _profile;
    Ref<Weapon> _weapon;
    bool _wired = false;
};

}  // namespace hf
