#pragma once
// Soldiers' hit points, body zones and death. All damage to a soldier enters through
// CharacterDamage.ApplyDamage, directly or through a LocationDamage on a body-part collider.
// A soldier with two or more rigid bodies dies as a ragdoll (its own bodies go limp); one with
// one or none is swapped for a prepared dead body that the shot pushes.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/kit/Damage.h"
#include "engine/kit/NpcAI.h"

namespace hf {

class AudioClip;
class Rigidbody;
class NpcAI;

// Hit points per damage-upgrade level of the player's weapon.
struct DamageScriptable {
    std::vector<float> damageValue;
    std::string DamageEffect;
    std::string RadioChatter;
    float ValueToMultiply = 1;
    // Authoring aid: scales every entry in place.
    void Multiplier();
};

// Marks a live hit zone (auto-fire fires while the aim rests on one).
class TagLocationDamage : public Component {};

class CharacterDamage : public Component, public INpcVitals {
public:
    std::vector<Ref<TagLocationDamage>> TagLocationDamages;
    Event<> onDie;
    float hitPoints = 100;
    DamageScriptable hitPointValues;
    Ref<GameObject> HealthBar;
    float initialHitPoints = 0;
    float attackForce = 2.75f;
    Prefab gunItem;
    Ref<GameObject> gunObj;
    Ref<GameObject> gunInst;
    Vector3 gunItemRotation{0, 180, 180};
    std::vector<Ref<Rigidbody>> bodies;
    bool ragdollActive = false;
    bool ragdollState = false;
    bool isdead = false;
    Prefab deadReplacement;
    Ref<GameObject> dead;
    std::shared_ptr<AudioClip> dieSound;
    bool notParent = false;
    bool removeBody = true;
    float bodyStayTime = 15;
    float gunStayTime = -1;
    float sloMoDeathChance = 0;
    bool sloMoBackstab = true;
    float sloMoDeathTime = 0.9f;
    float sloMoBackstabTime = 0.9f;
    bool CountableEnemy = false;
    Vector3 attackerPos2, attackDir2;
    bool explosionCheck = false;
    int raymask = 1 << 13;

    // Raised at every soldier's death.
    static inline Event<> onDeathEvent;

    void OnEnable() override;
    void Start() override;
    void Update() override;

    void ApplyDamage(float damage, const Vector3& attackDir, const Vector3& attackerPos, Transform* attacker, bool isPlayer,
                     bool isExplosion, Rigidbody* hitBody = nullptr, float bodyForce = 0);
    bool isDead() const override { return isdead || hitPoints <= 0; }
    void RemoveTag();
    static void CopyTransformsRecurse(Transform& src, Transform& dst);
    // The soldier's brain (the kit's NPC AI), when it has one.
    NpcAI* AIComponent() const { return _ai.get(); }

    // Which death ran (tests and tools): 0 none, 1 ragdoll, 2 replacement.
    int deathKind = 0;

private:
    void CollectParts();
    void RagDollDie(Rigidbody* hitBody, float bodyForce);
    void Die();
    void OnDeathCall();
    void PhysicsSwitch();
    bool RiderActive() const;
    void LeaveBodyRemover(GameObject& corpse);
    Routine DeadPose();
    Routine CollectLater();

    Ref<NpcAI> _ai;
    Connection _coverNoted;
    Ref<Rigidbody> _lastHitBody;
    bool _wentLimp = false;
    Vector3 _lastForce;
};

class LocationDamage : public Component, public IHitReceiver {
public:
    float damageMultiplier = 1;
    float damageForce = 2.75f;
    std::shared_ptr<AudioClip> headShot;
    bool headShotState = false;
    float sloMoKillChance = 0;
    float sloMoTime = 0.9f;
    Ref<Rigidbody> thisRigidBody;

    void OnEnable() override;
    void OnCollisionEnter(const Collision& collision) override;
    void ApplyDamage(float damage, const Vector3& attackDir, const Vector3& attackerPos, Transform* attacker, bool isPlayer,
                     bool isExplosion);
    CharacterDamage* Owner() const;
    // The kit's weapons and explosives reach a body zone through this.
    void ReceiveHit(const HitInfo& hit) override;
};

void RegisterDamageComponents();

}  // namespace hf
