#pragma once
// The soldier's gun. The brain (the kit's NpcAI) decides when to attack and starts a burst;
// this component aims each shot at where the target was last seen, scattered by its
// inaccuracy, finds what it hits with one ray and hurts it, pushes loose bodies and plays the
// shot. A soldier whose model is marked as a bazooka carrier fires one rocket at a time instead.
//
// Aim: within 2.5 m a shot goes exactly where the target was seen; further away each axis is
// scattered by up to `inaccuracy` metres, and a standing player is aimed at eye height above
// their feet (crouched or prone, at the feet point itself).
//
// What a hit does depends on the collider's layer: 0 props (crates, explosives, mines),
// 11 and 20 the player, 13 soldiers; other layers take no damage.
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcMelee.h"
#include "engine/physics/Physics.h"

namespace hf {

class AudioClip;
class AudioSource;
class WeaponEffects;

enum class AttackType { Automatic = 0, Bazooka = 1 };

// Marker on a soldier's animated model: how it fights.
class GetAttackType : public Component {
public:
    hf::AttackType AttackType = hf::AttackType::Automatic;
    // The soldier's weight class (the waves' own EnemyType is another thing).
    enum class EnemyTypes { Heavy = 0, Medium = 1, Light = 2 };
    EnemyTypes EnemyType = EnemyTypes::Medium;
};

// Where a gun's muzzle is (the flash and rockets start here).
class MuzzlePosition : public Component {};

// A rocket: explodes once when it enters any trigger or touches anything.
class CollisionParticle : public Component {
public:
    Ref<Rigidbody> rigid;
    Prefab explosionPrefab;
    Ref<GameObject> myTransform;
    bool CanExplode = false;  // set once it has exploded

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(const Collision& collision) override;

private:
    void Explode();
};

class NPCAttack : public Component, public INpcWeapon {
public:
    // Layers the hit rules know.
    static constexpr int kPropLayer = 0, kPlayerLayer = 11, kPlayerLayer2 = 20, kNpcLayer = 13;

    Ref<NpcAI> AIComponent;
    Ref<WeaponEffects> impactEffects;  // the player's weapon effects (dust, sparks, blood)
    Ref<GameObject> playerObj;
    Vector3 targetPos;
    float range = 100;
    float inaccuracy = 0.5f;      // m, half-width of the scatter on each axis
    float fireRate = 0.097f;      // s between shots
    int burstShots = 0;
    int randomShots = 0;          // extra shots per burst: 0 .. randomShots-1
    float force = 20;             // push on a struck body; a rocket's launch speed (m/s)
    float damage = 10;            // each hit deals damage .. 2*damage
    bool isMeleeAttack = false;
    float damageAmt = 0;
    bool doneShooting = true;
    int shotsFired = 0;
    bool randBurstState = false;
    int randShotsAmt = 0;
    bool shooting = false, reloading = false, mFlashState = false;
    Ref<GameObject> muzzleFlashTransform;
    Vector3 rayOrigin, targetDir;
    std::vector<RaycastHit> hits;
    bool hitObject = false;
    std::shared_ptr<AudioClip> firesnd;
    float fireFxRandPitch = 0.86f;
    Ref<AudioSource> aSource;
    float shootStartTime = 0;
    bool isBazookaAI = false;
    Prefab projectile;
    float projSpawnForwardAmt = 0;
    int attackType = 0;

    // Test switch (--enemy-damage-scale): multiplies every soldier's damage.
    static inline float damageScale = 1.0f;

    // INpcWeapon
    float AttackRange() const override { return range; }
    bool IsAttacking() const override { return !doneShooting; }
    void StartAttack(NpcAI& ai) override;

    void Fire();
    void FireOneShot();
    // True when the brain's current target is the player (their object or lean collider).
    bool TargetIsPlayer() const;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    Routine FindMuzzle();
    bool _levelSettingsTaken = false;
    void ApplyHit(const RaycastHit& hit);
    void PlayShot();
};

// The undead's blow: the kit's melee swing, landing on the player as a melee hit (which a
// blocking weapon can stop) or on a soldier of another side; the level's damage scale applies.
class NPCMeleeAttack : public NpcMelee {
public:
    void OnEnable() override;

protected:
    void DealBlow(GameObject& victim, float amount) override;

private:
    bool _levelSettingsTaken = false;
    Connection _swings;
};

void RegisterEnemyFireComponents();

}  // namespace hf
