/*
 * Turns a soldier's brain target into gunfire and melee blows, and bursts a rocket on contact.
 * StartAttack opens a burst with one shot, then Update goes on calling Fire until the shot limit
 * is reached or the target is no longer live; Fire spaces the shots and FireOneShot aims, casts
 * the ray and hands the hit to ApplyHit. ApplyHit picks the damage path from the struck object's
 * layer. The burst state (shooting, doneShooting, shotsFired) is shared by those steps, and
 * OnEnable has to settle the settings before the first shot. The gun and the melee attack both
 * multiply damage by NPCAttack::damageScale.
 */
#include "enemies/NPCAttack.h"

#include "mission/PlayJournal.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/fx/Effects.h"
#include "engine/kit/Damage.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/WeaponEffects.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "enemies/CharacterDamage.h"
#include "enemies/EnemySeams.h"
#include "mission/DataController.h"
#include "mission/EnemySettings.h"
#include "mission/PlayJournal.h"
#include "mission/GameController.h"
#include "mission/Seams.h"

namespace hf {

namespace {
// Searched afresh on each call, so callers test the result and go on without a sound controller.
IEffectSources* EffectSources() { return FindObjectOfType<IEffectSources>(); }
}  // namespace

// ---- CollisionParticle ----------------------------------------------------------------------

void CollisionParticle::Awake() {
    // References that are already assigned are kept; only empty ones fall back to this object.
    if (!rigid) rigid = Ref<Rigidbody>(GetComponent<Rigidbody>());
    if (!myTransform) myTransform = Ref<GameObject>(&gameObject());
}

// Trigger and solid contacts share one path, so the rocket bursts whichever kind of collider it
// meets.
void CollisionParticle::OnTriggerEnter(Collider&) { Explode(); }
void CollisionParticle::OnCollisionEnter(const Collision&) { Explode(); }

void CollisionParticle::Explode() {
    // CanExplode is set by the first contact, so a second callback returns here and cannot spawn
    // another explosion or play the sound twice.
    if (CanExplode) return;
    CanExplode = true;
    if (explosionPrefab) {
        GameObject* fx = Instantiate(explosionPrefab, transform().position(), transform().rotation());
        // The explosion is an object of its own, so it outlives the rocket and needs its own
        // five-second removal.
        if (fx) Destroy(fx, 5.0f);
    }
    if (auto* sound = FindObjectOfType<IGameplaySound>()) sound->playFromPool("PlayerHitByMissile");
    // The rocket itself is spent.
    Destroy(&gameObject());
}

// ---- NPCAttack: lifecycle --------------------------------------------------------------------

void NPCAttack::OnEnable() {
    // isDead() is also true at zero or fewer hit points, so a soldier whose isdead flag is not yet
    // set is refused too.
    if (auto* cd = GetComponent<CharacterDamage>(); cd && cd->isDead()) {
        SetEnabled(false);  // a corpse's gun stays off whoever switches it on
        return;
    }
    // References already held are kept, so switching the gun on again searches only for what is
    // still empty. The player comes from the brain first and from the "Player" tag otherwise; the
    // impact effects are then looked up under that player, which is why this order matters.
    if (!AIComponent) AIComponent = Ref<NpcAI>(GetComponent<NpcAI>());
    if (!playerObj) {
        if (NpcAI* ai = AIComponent.get(); ai && ai->playerObj) playerObj = ai->playerObj;
        else if (GameObject* p = GameObject::FindWithTag("Player")) playerObj = Ref<GameObject>(p);
    }
    if (!impactEffects && playerObj)
        impactEffects = Ref<WeaponEffects>(playerObj->GetComponentInChildren<WeaponEffects>(true));
    if (!aSource) aSource = Ref<AudioSource>(GetComponent<AudioSource>());
    if (AudioSource* src = aSource.get()) {
        if (auto* list = EffectSources()) list->AddEffectSource(*src);
        if (DataController* data = DataController::instance()) src->volume = data->sfxVolume();
    }
    shootStartTime = -2.0f * fireRate;  // the first shot is not held back
    // The level's enemies shoot straighter or wilder, harder or softer, in longer or shorter
    // bursts; once per soldier, however often its gun is switched on.
    if (!_levelSettingsTaken && AIComponent && AIComponent->IsHostileToPlayer()) {
        // The flag is needed because damage is scaled in place: a damage of 10 at a level factor
        // of 1.5 becomes 15, and a second pass would make it 22.5. It is set only for a soldier
        // hostile to the player, so one that is not hostile yet can still take the settings at a
        // later enable. A negative Accuracy or a BurstLength below 1 leaves the soldier's own
        // value in place.
        _levelSettingsTaken = true;
        const EnemySettings& level = CurrentEnemySettings();
        if (level.Accuracy >= 0) inaccuracy = EnemySettings::Inaccuracy(level.Accuracy);
        damage *= level.Damage;
        if (level.BurstLength >= 1) burstShots = level.BurstLength;
    }
    // The attack kind is searched for under the animated model when the brain names one, else
    // under this object. This comes after the level settings, so a Bazooka soldier's inaccuracy
    // and burstShots replace the level's, while its damage keeps the level's factor.
    GameObject* model = AIComponent && AIComponent->objectWithAnims ? AIComponent->objectWithAnims.get() : &gameObject();
    if (auto* kind = model->GetComponentInChildren<GetAttackType>(true); kind && kind->AttackType == AttackType::Bazooka) {
        fireRate = 1;
        // With burstShots and randomShots both 0 the test in Update is 0 < 0, so Update adds no
        // shots and each rocket needs its own StartAttack.
        burstShots = 0;
        randomShots = 0;
        force = 100;
        isBazookaAI = true;
        range = 1000;
        inaccuracy = 0;
        projSpawnForwardAmt = 5;
    }
}

// Undoes the registration made in OnEnable, so the list does not keep the source of a gun that is
// switched off.
void NPCAttack::OnDisable() {
    if (AudioSource* src = aSource.get())
        if (auto* list = EffectSources()) list->RemoveEffectSource(*src);
}

void NPCAttack::Start() { StartCoroutine(FindMuzzle()); }

Routine NPCAttack::FindMuzzle() {
    // The muzzle is looked up a moment after the start, and only if none was assigned. Until it is
    // found, shots use the ray origin for the flash and this transform for the rocket.
    co_await Wait(0.1f);
    if (!muzzleFlashTransform)
        if (auto* m = GetComponentInChildren<MuzzlePosition>(true)) muzzleFlashTransform = Ref<GameObject>(&m->gameObject());
}

// ---- bursts ----------------------------------------------------------------------------------

bool NPCAttack::TargetIsPlayer() const {
    // No brain or no target counts as not the player, and FireOneShot then aims without the
    // eye-height offset. While the player leans, the brain's target may be the lean collider's
    // object rather than the player object, so that is compared as well.
    NpcAI* ai = AIComponent.get();
    if (!ai || !ai->target) return false;
    GameObject* t = ai->target.get();
    if (playerObj && t == playerObj.get()) return true;
    if (playerObj)
        if (auto* p = playerObj->GetComponent<IPlayerTarget>(); p && p->leanObject() == t) return true;
    // A target carrying the player's vitals is the player whatever object the brain chose.
    return t->GetComponentInParent<IPlayerTarget>() != nullptr;
}

void NPCAttack::StartAttack(NpcAI& ai) {
    if (GameController::gameStatus() == GameStatus::PAUSED || GameController::gameStatus() == GameStatus::GAMEOVER)
        return;
    if (!AIComponent) AIComponent = Ref<NpcAI>(&ai);
    // Clearing doneShooting is what lets Update carry the burst on. If Fire refuses this call
    // because the last shot is too recent, Update tries again on later frames while the target is
    // live.
    doneShooting = false;
    Fire();
}

void NPCAttack::Update() {
    GameStatus status = GameController::gameStatus();
    if (status == GameStatus::PAUSED || status == GameStatus::GAMEOVER) return;
    float now = Time::time();
    // fireRate is the gap between shots in seconds, so a larger value fires more slowly. Clearing
    // the flag before Fire is called below lets the next shot go in this same frame.
    if (now > shootStartTime + fireRate) shooting = false;
    NpcAI* ai = AIComponent.get();
    bool targetLive = false;
    if (ai) {
        // The player counts as live by being the target; another soldier counts only while its
        // brain is active and enabled, so a burst at it ends once that brain is switched off.
        if (TargetIsPlayer()) targetLive = true;
        else if (NpcAI* other = ai->TargetAIComponent.get(); other && other->isActiveAndEnabled()) targetLive = true;
    }
    // With burstShots 3 and randShotsAmt 2 the burst runs while shotsFired is 0 to 4, five shots
    // in all, the one from StartAttack included.
    if (!doneShooting && shotsFired < burstShots + randShotsAmt && targetLive) {
        Fire();
        // The random extra is drawn once per burst; without the flag the limit would change from
        // frame to frame.
        if (!randBurstState) {
            randShotsAmt = randomShots > 0 ? Random::Range(0, randomShots) : 0;
            randBurstState = true;
        }
    } else {
        // Reached when the burst is complete, the target is lost or no attack is under way. The
        // counter returns to 0 and doneShooting holds fire until the next StartAttack.
        shotsFired = 0;
        doneShooting = true;
        randBurstState = false;
    }
}

void NPCAttack::Fire() {
    // A reload drops the attempt without counting a shot, so the burst keeps its remaining shots.
    if (reloading) {
        shooting = false;
        return;
    }
    float now = Time::time();
    if (shooting) {
        // An expired gap only clears the flag here; the shot itself waits for the next call.
        if (shootStartTime + fireRate < now) shooting = false;
        return;
    }
    FireOneShot();
    shootStartTime = now;
    shooting = true;
    doneShooting = false;
}

// ---- one shot --------------------------------------------------------------------------------

void NPCAttack::FireOneShot() {
    NpcAI* ai = AIComponent.get();
    if (!ai) {
        Log::Warning("NPCAttack on '" + gameObject().name() + "' has no NPC brain; shot skipped");
        return;
    }
    // A corpse's gun must never go off; the journal keeps count so that a run shows it never does.
    if (auto* cd = GetComponent<CharacterDamage>(); cd && cd->isDead()) PlayJournal::Count("shots_by_dead");
    Transform& me = transform();
    Vector3 last = ai->lastVisibleTargetPosition;
    // The distance is measured to the last place the target was seen, not to where it is now.
    float d = Vector3::Distance(me.position(), last);
    bool atPlayer = TargetIsPlayer();
    // Each axis is drawn on its own, so an inaccuracy of 0.5 moves the aim point by up to 0.5
    // along x, y and z. The offset is in world units, so the same value is a wider angle at short
    // range.
    auto scatter = [this] {
        return Vector3(Random::Range(-inaccuracy, inaccuracy), Random::Range(-inaccuracy, inaccuracy),
                       Random::Range(-inaccuracy, inaccuracy));
    };
    if (isBazookaAI) {
        // Against the player the rocket does the work; the damage ray keeps its earlier aim.
        if (!atPlayer) targetPos = last;
    } else if (d <= 2.5f) {
        // Within 2.5 units the aim is exact, with neither scatter nor eye-height offset.
        targetPos = last;
    } else if (!atPlayer) {
        targetPos = last + scatter();
    } else {
        IPlayerTarget* player = playerObj ? playerObj->GetComponent<IPlayerTarget>() : nullptr;
        bool low = player && player->lowStance();
        Vector3 up = playerObj ? playerObj->transform().up() : Vector3::up();
        // A standing player is aimed at targetEyeHeight above the last seen position, measured
        // along the player's own up direction; a crouched or prone one is aimed at without that
        // offset.
        targetPos = low ? last + scatter() : last + scatter() + up * ai->targetEyeHeight;
    }

    // The ray starts at the soldier's eye height rather than at the muzzle, so it can begin among
    // its own colliders; the loop over the hits skips those.
    rayOrigin = me.position() + Vector3::up() * ai->eyeHeight;
    Vector3 toTarget = targetPos - rayOrigin;
    float length = toTarget.magnitude();
    // An aim point practically on the ray origin gives a zero direction instead of a division by
    // almost nothing. The ray, flash and tracer are then skipped, but the shot still sounds and
    // counts.
    targetDir = length > 0.00001f ? toTarget / length : Vector3::zero();

    if (isBazookaAI && projectile) {
        Transform* muzzle = muzzleFlashTransform ? &muzzleFlashTransform->transform() : &me;
        // The rocket starts projSpawnForwardAmt ahead of the muzzle, 5 units for a Bazooka
        // soldier, which keeps it clear of the shooter since it bursts on contact.
        Vector3 at = muzzle->position() + muzzle->forward() * projSpawnForwardAmt;
        if (GameObject* rocket = Instantiate(projectile, at, me.rotation())) {
            PlayJournal::Count("bazooka_rocket");
            // VelocityChange ignores mass, so force is the speed gained: 100 units per second for
            // a Bazooka soldier. The rocket flies along the muzzle's forward direction, not along
            // targetDir.
            if (auto* body = rocket->GetComponent<Rigidbody>()) body->AddForce(muzzle->forward() * force, ForceMode::VelocityChange);
        }
    }

    hitObject = false;
    Vector3 shotEnd = rayOrigin + targetDir * length;
    if (targetDir != Vector3::zero()) {
        // The ray is only as long as the distance to targetPos, so nothing beyond the aim point is
        // hit. The brain's searchMask decides which layers can stop it.
        hits = Physics::RaycastAll(rayOrigin, targetDir, length, ai->searchMask);
        for (const RaycastHit& h : hits) {
            Collider* c = h.collider.get();
            if (!c) continue;
            // The soldier's own body parts are not in the way of its gun.
            if (c->transform().IsChildOf(me) || (h.transform() && h.transform()->IsChildOf(me))) continue;
            hitObject = true;
            shotEnd = h.point;
            // One shot damages one object: the loop ends at the first hit that is not part of the
            // soldier.
            ApplyHit(h);
            break;
        }
    } else {
        // Empties the list so that it does not still hold the previous shot's hits.
        hits.clear();
    }

    // The flash with its brief light at the muzzle, and a tracer to where the shot ended.
    if (targetDir != Vector3::zero()) {
        // The tracer is drawn from the muzzle although the ray began at eye height. It ends at the
        // hit point, or at the aim point when nothing was struck.
        const Vector3 muzzleAt = muzzleFlashTransform ? muzzleFlashTransform->transform().position() : rayOrigin;
        Effects::Spawn("muzzle_flash", muzzleAt, Quaternion::LookRotation(targetDir));
        if (!isBazookaAI) Effects::Tracer(muzzleAt, shotEnd);
    }
    PlayShot();
    shotsFired += 1;
    mFlashState = true;
    // Update has to run for the burst to continue, so a shot fired while the gun is switched off
    // switches it on.
    SetEnabled(true);
}

void NPCAttack::ApplyHit(const RaycastHit& hit) {
    // The push is divided by a hundred physics steps' time: at a step of 0.02 s that is 2, so a
    // force of 20 pushes with 10. A Bazooka soldier's ray gives no push.
    if (Rigidbody* body = hit.rigidbody.get(); body && !isBazookaAI)
        body->AddForceAtPosition(force * targetDir / (Time::fixedDeltaTime() * 100.0f), hit.point);
    Collider* c = hit.collider.get();
    if (!c) return;
    GameObject& obj = c->gameObject();
    int layer = obj.layer();
    if (layer != kPlayerLayer && layer != kPlayerLayer2)
        if (WeaponEffects* fx = impactEffects.get())
            fx->ImpactEffects(*c, hit.point, true, isMeleeAttack, hit.normal);
    // A damage of 10 at a damageScale of 1 lands between 10 and 20. The roll is made once here, so
    // whichever branch below applies uses the same amount.
    damageAmt = Random::Range(damage, 2.0f * damage) * damageScale;

    if (layer == kPropLayer) {
        // An explosive prop takes the amount directly; the hit receiver is tried only when there
        // is no ExplosiveObject.
        if (auto* bomb = obj.GetComponent<ExplosiveObject>()) {
            bomb->ApplyDamage(damageAmt, 0.0f);
        } else if (auto* receiver = FindHitReceiver(obj)) {
            // Crates, mines and other props that take the kit's hits.
            HitInfo info;
            info.damage = damageAmt;
            info.direction = targetDir;
            info.attackerPosition = transform().position();
            info.attacker = Ref<GameObject>(&gameObject());
            receiver->ReceiveHit(info);
        }
    } else if (layer == kPlayerLayer || layer == kPlayerLayer2) {
        // The vitals are searched for up through the parents, because the ray may strike a child
        // collider of the player.
        if (auto* player = obj.GetComponentInParent<IPlayerTarget>()) {
            player->ApplyDamage(damageAmt, &transform(), isMeleeAttack);
        } else if (auto* receiver = FindHitReceiver(obj)) {
            HitInfo info;  // the lean collider forwards to the player
            info.damage = damageAmt;
            info.attacker = Ref<GameObject>(&gameObject());
            receiver->ReceiveHit(info);
        }
    } else if (layer == kNpcLayer) {
        Vector3 from = transform().position();
        // Both lookups are on the struck object itself, so a body-part collider is reached through
        // its LocationDamage and a collider on the soldier's root through its CharacterDamage. The
        // attack direction is passed as zero and the hit is marked as not the player's.
        if (auto* cd = obj.GetComponent<CharacterDamage>())
            cd->ApplyDamage(damageAmt, Vector3::zero(), from, &transform(), false, false, nullptr, 0);
        if (auto* ld = obj.GetComponent<LocationDamage>())
            ld->ApplyDamage(damageAmt, Vector3::zero(), from, &transform(), false, false);
    }
}

void NPCAttack::PlayShot() {
    AudioSource* src = aSource.get();
    if (!src) return;
    src->clip = firesnd;
    src->pitch = Random::Range(fireFxRandPitch, 1.0f);
    // Heard at 0.8 whatever the effects volume; a muted effects volume silences it.
    if (src->volume > 0 && firesnd) src->PlayOneShot(firesnd, 0.8f / src->volume);
}

// ---- melee ---------------------------------------------------------------------------------------

void NPCMeleeAttack::OnEnable() {
    if (auto* cd = GetComponent<CharacterDamage>(); cd && cd->isDead()) {
        SetEnabled(false);
        return;
    }
    // As with the gun, damage is scaled in place and must be scaled only once, but here the
    // level's factor applies whether or not the soldier is hostile to the player.
    if (!_levelSettingsTaken) {
        _levelSettingsTaken = true;
        damage *= CurrentEnemySettings().Damage;
    }
    _swings = struck.Subscribe([](NpcMelee&, bool) { PlayJournal::Count("melee_swing"); });
}

void NPCMeleeAttack::DealBlow(GameObject& victim, float amount) {
    // Scaled before the victim is known, so the player, a soldier and the kit's own handling at
    // the end all get the same adjusted amount.
    amount *= NPCAttack::damageScale;
    // The player is looked for up through the parents, a soldier only on the victim object itself.
    // A victim that is neither goes to the base class and adds nothing to melee_hit here.
    if (auto* player = victim.GetComponentInParent<IPlayerTarget>()) {
        player->ApplyDamage(amount, &transform(), true);
        PlayJournal::Count("melee_hit");
        return;
    }
    if (auto* cd = victim.GetComponent<CharacterDamage>()) {
        cd->ApplyDamage(amount, Vector3::zero(), transform().position(), &transform(), false, false, nullptr, 0);
        PlayJournal::Count("melee_hit");
        return;
    }
    NpcMelee::DealBlow(victim, amount);
}

// ---- registration ----------------------------------------------------------------------------

void RegisterEnemyFireComponents() {
    // The strings are separate literals from the enumerators, so renaming an enumerator in code
    // does not change its registered name.
    Registry::RegisterEnum<AttackType>("AttackType", {{"Automatic", AttackType::Automatic}, {"Bazooka", AttackType::Bazooka}});
    {
        using E = GetAttackType::EnemyTypes;
        Registry::RegisterEnum<E>("EnemyTypes", {{"Heavy", E::Heavy}, {"Medium", E::Medium}, {"Light", E::Light}});
    }
    Registry::Register<GetAttackType>("GetAttackType")
        .Field("AttackType", &GetAttackType::AttackType)
        .Field("EnemyType", &GetAttackType::EnemyType);
    Registry::Register<MuzzlePosition>("MuzzlePosition");
    Registry::Register<CollisionParticle>("CollisionParticle")
        .Field("explosionPrefab", &CollisionParticle::explosionPrefab);
    using M = NPCMeleeAttack;
    // These fields are inherited from NpcMelee, and a pointer to one has the base class's type;
    // the casts turn them into members of the registered class.
    Registry::Register<M>("NPCMeleeAttack")
        .Field("reach", static_cast<float M::*>(&NpcMelee::reach)).Range(0, 100)
        .Field("damage", static_cast<float M::*>(&NpcMelee::damage)).Range(0, 1e6)
        .Field("strikeTime", static_cast<float M::*>(&NpcMelee::strikeTime)).Range(0, 60)
        .Field("recoverTime", static_cast<float M::*>(&NpcMelee::recoverTime)).Range(0, 60)
        .Field("arc", static_cast<float M::*>(&NpcMelee::arc)).Range(0, 180)
        .Field("strikeSound", static_cast<std::shared_ptr<AudioClip> M::*>(&NpcMelee::strikeSound));
    using A = NPCAttack;
    // For a Bazooka soldier the registered range, inaccuracy, fireRate, burstShots, randomShots,
    // force and projSpawnForwardAmt do not last: OnEnable overwrites them.
    Registry::Register<A>("NPCAttack")
        .Field("range", &A::range)
        .Field("inaccuracy", &A::inaccuracy)
        .Field("fireRate", &A::fireRate)
        .Field("burstShots", &A::burstShots)
        .Field("randomShots", &A::randomShots)
        .Field("force", &A::force)
        .Field("damage", &A::damage)
        .Field("isMeleeAttack", &A::isMeleeAttack)
        .Field("muzzleFlashTransform", &A::muzzleFlashTransform)
        .Field("firesnd", &A::firesnd)
        .Field("fireFxRandPitch", &A::fireFxRandPitch)
        .Field("projectile", &A::projectile)
        .Field("projSpawnForwardAmt", &A::projSpawnForwardAmt)
        .Field("attackType", &A::attackType);
}

}  // namespace hf
