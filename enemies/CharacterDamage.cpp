/*
 * Keeps a character's hit points and turns the hit that empties them into a death. Hits on body
 * parts come in through LocationDamage, which scales the player's damage and passes it to the
 * CharacterDamage above it. ApplyDamage may turn the AI on its attacker, subtracts the damage and,
 * at zero, chooses by the number of rigid bodies between a ragdoll and a replacement corpse. The
 * ragdoll death only sets flags and stores the hit; PhysicsSwitch, run from Update, later makes
 * the body limp with it. CollectParts therefore has to run before the first hit.
 */
#include "enemies/CharacterDamage.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Ragdoll.h"
#include "engine/physics/Rigidbody.h"
#include "enemies/EnemySeams.h"
#include "enemies/Riders.h"
#include "engine/kit/BodyRemover.h"
#include "engine/kit/NavigationMarkers.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/WeaponPickup.h"
#include "enemies/RemoveTag.h"
#include "mission/DataController.h"
#include "mission/EnemySettings.h"
#include "mission/InGameController.h"
#include "mission/PlayJournal.h"
#include "mission/MissionStats.h"
#include "mission/Seams.h"

namespace hf {

// Works on the table in place, so calls compound: {100, 200} with a factor of 1.5 becomes {150,
// 300}, and {225, 450} after a second call.
void DamageScriptable::Multiplier() {
    for (float& v : damageValue) v *= ValueToMultiply;
}

namespace {
IPlayerVitals* PlayerVitals() { return FindObjectOfType<IPlayerVitals>(); }

void StartBulletTime(float duration) {
    if (IPlayerVitals* p = PlayerVitals()) p->ActivateBulletTime(duration);
}

// Prefers the capsule the AI already holds and searches by tag only without one. The result can be
// null, so callers test it before use.
Collider* PlayerCapsule(NpcAI* ai) {
    if (ai)
        if (CapsuleCollider* c = ai->FPSWalkerCapsule.get()) return c;
    GameObject* player = GameObject::FindWithTag("Player");
    return player ? player->GetComponentInChildren<CapsuleCollider>() : nullptr;
}

// The cast gives null both for a missing component and for one that is no IPlayerWeapons; either
// way the answer is no swing.
bool PlayerMeleeSwinging(NpcAI& ai) {
    auto* weapons = dynamic_cast<IPlayerWeapons*>(ai.PlayerWeaponsComponent.get());
    return weapons && weapons->meleeSwinging();
}

// Uses the AI's own list when it has entries, leaving out colliders that are gone. Only an absent
// AI or an empty list leads to a search of the children.
std::vector<Collider*> Colliders(NpcAI* ai, Component& self) {
    if (!ai || ai->colliders.empty()) return self.GetComponentsInChildren<Collider>(true);
    std::vector<Collider*> out;
    for (auto& c : ai->colliders)
        if (c) out.push_back(c.get());
    return out;
}

// Upper bounds are exclusive: 14.9 m counts as 0_15, while exactly 15 m counts as 15_30.
const char* KillRangeKind(float metres) {
    if (metres < 15) return "kill_range:0_15";
    if (metres < 30) return "kill_range:15_30";
    if (metres < 50) return "kill_range:30_50";
    if (metres < 100) return "kill_range:50_100";
    return "kill_range:100_up";
}

// Leaves the NPC registry and, when an NPC spawner made it, the spawner (which counts the kill).
void LeaveRegistry(NpcAI& ai) {
    if (NpcRegistry* r = ai.NPCRegistryComponent.get()) r->Unregister(ai);
    if (ai.spawned)
        if (NpcSpawner* s = ai.NPCSpawnerComponent.get()) s->UnregisterSpawn(ai);
}
}  // namespace

// ---- CharacterDamage ---------------------------------------------------------------------------------

void CharacterDamage::OnEnable() {
    // Without a data controller or with an empty table the hit points stay as the template set
    // them. The emptiness test also keeps the last index at 0 or above, which the clamp needs.
    if (hf::DataController::instance() && !hitPointValues.damageValue.empty()) {
        int level = hf::DataController::instance()->lastDamageLevel();
        int last = static_cast<int>(hitPointValues.damageValue.size()) - 1;
        if (level < 0 || level > last) {
            // A saved upgrade past the table (a table shortened in an update) takes its top entry.
            Log::Warning("CharacterDamage: damage level " + std::to_string(level) + " is outside the hit-point table of '" +
                         gameObject().name() + "'");
            // With five entries, level 7 becomes 4 and level -1 becomes 0.
            level = std::clamp(level, 0, last);
        }
        hitPoints = hitPointValues.damageValue[static_cast<size_t>(level)];
    }
    // The remover stays off while the character lives; LeaveBodyRemover switches it on at death.
    if (removeBody)
        if (auto* remover = GetComponent<BodyRemover>()) remover->SetEnabled(false);
    if (!_ai) _ai = Ref<NpcAI>(GetComponent<NpcAI>());
    // The level's enemies: tougher or frailer, quicker or slower to fire. Only enemies of the
    // player; the player's own infantry stays as its template makes it.
    if (NpcAI* ai = _ai.get(); ai && ai->IsHostileToPlayer()) {
        const EnemySettings& level = CurrentEnemySettings();
        hitPoints *= level.HitPoints;
        // A negative reaction time means the level has no say, and the template's value stays.
        if (level.ReactionTime >= 0) ai->reactionTime = level.ReactionTime;
        _coverNoted = ai->tookCover.Subscribe([](NpcAI&) { PlayJournal::Count("took_cover"); });
    }
    // Taken after the table and the level's factor, so hitPoints / initialHitPoints starts at 1.
    // The retarget threshold and the health bar both rely on that ratio.
    initialHitPoints = hitPoints;
    // The bodies are needed by the death path; taken now so that a kill in the first moments
    // after spawning picks the right death, and again after start once poses are built.
    CollectParts();
}

void CharacterDamage::Start() { StartCoroutine(CollectLater()); }

Routine CharacterDamage::CollectLater() {
    co_await Wait(0.1);
    CollectParts();
}

// Both lists are rebuilt from nothing, so the second pass replaces the first instead of doubling
// it. The size of bodies matters beyond this method: it decides which death is used.
void CharacterDamage::CollectParts() {
    TagLocationDamages.clear();
    for (auto* t : GetComponentsInChildren<TagLocationDamage>(true)) TagLocationDamages.emplace_back(t);
    bodies.clear();
    for (auto* rb : GetComponentsInChildren<Rigidbody>(true)) bodies.emplace_back(rb);
}

// One enabled rider component is enough. PhysicsSwitch asks this before it takes over the pose of
// a living character.
bool CharacterDamage::RiderActive() const {
    for (RiderBase* r : GetComponents<RiderBase>())
        if (r->enabled()) return true;
    return false;
}

void CharacterDamage::ApplyDamage(float damage, const Vector3& attackDir, const Vector3& attackerPos, Transform* attacker,
                                  bool isPlayer, bool isExplosion, Rigidbody* hitBody, float bodyForce) {
    // Hits on the dead end here, which is why a kill is counted once however many bullets follow.
    if (hitPoints <= 0) return;
    NpcAI* ai = AIComponent();
    if (ai) {
        NpcAI& s = *ai;
        // The ratio is taken before this hit is subtracted. From 100 points, a first hit of 40 is
        // judged at 1.0 and changes nothing; the next is judged at 0.6, below 0.65, and turns the
        // AI on its attacker. Setting damaged then keeps later hits from choosing again.
        if (!s.damaged && !s.huntPlayer && hitPoints / initialHitPoints < 0.65f && attacker && !isExplosion) {
            if (isPlayer) {
                if (!s.ignoreFriendlyFire) {
                    GameObject* player = ai->playerObj.get();
                    s.target = Ref<GameObject>(player);
                    Collider* capsule = PlayerCapsule(ai);
                    auto* cap = dynamic_cast<CapsuleCollider*>(capsule);
                    // A quarter of the capsule's height, so 0.5 for the fallback height of 2.
                    s.targetEyeHeight = (cap ? cap->height : 2.0f) * 0.25f;
                    // The player has no NpcAI, so a reference left from an earlier NPC target must
                    // not stay beside the new target.
                    s.TargetAIComponent.Reset();
                    s.playerAttacked = true;
                    s.damaged = true;
                }
            } else {
                // The attacker may be a child object such as a weapon, so the AI is sought
                // upwards. Attackers of the same faction are ignored.
                NpcAI* other = attacker->gameObject().GetComponentInParent<NpcAI>();
                if (other && other->factionNum != s.factionNum) {
                    s.target = Ref<GameObject>(&attacker->gameObject());
                    s.TargetAIComponent = Ref<NpcAI>(other);
                    s.damaged = true;
                    s.targetEyeHeight = other->eyeHeight;
                }
            }
        }
    }
    if (hitPoints - damage > 0) {
        if (ai && ai->playerIsBehind && PlayerMeleeSwinging(*ai)) {
            // This can go below zero although the plain damage would not have killed: 100 points
            // and damage 10 leave -220. The tests for death therefore compare with zero by order,
            // not by equality.
            hitPoints -= damage * 32;
            if (sloMoBackstab) StartBulletTime(sloMoBackstabTime);
        } else {
            hitPoints -= damage;
            // Only survivable hits move the bar; OnDeathCall destroys it on a kill.
            if (GameObject* bar = HealthBar.get())
                if (auto* p = bar->GetComponent<IProgressBar>()) p->SetProgress(hitPoints / initialHitPoints, 3);
        }
    } else {
        hitPoints = 0;
    }
    // Kept in members because Die() takes no arguments and aims its push from them.
    attackerPos2 = attackerPos;
    attackDir2 = attackDir;
    explosionCheck = isExplosion;
    if (ai) ai->attackedTime = Time::time();
    // Everything below belongs to the killing hit alone.
    if (hitPoints > 0) return;

    if (ai)
        if (AudioSource* voice = ai->vocalFx.get()) voice->Stop();
    if (isPlayer && sloMoDeathChance >= Random::value()) {
        StartBulletTime(sloMoDeathTime);
        PlayJournal::Count("slowmo_kill");
    }
    if (isPlayer) {
        MissionStats::Get().kills += 1;
        // How far the fights happen: a mission where every kill falls at one range is a gallery.
        PlayJournal::Count(KillRangeKind(Vector3::Distance(attackerPos, transform().position())));
    }
    // PhysicsSwitch applies these when the body goes limp, after this call has returned.
    _lastHitBody = Ref<Rigidbody>(hitBody);
    _lastForce = attackDir * bodyForce;
    // One body or none means there is nothing to go limp, so a replacement is used. PhysicsSwitch
    // draws the line at the same place (fewer than 2), and the two must stay in step.
    if (bodies.size() <= 1) Die();
    else if (!ragdollActive) RagDollDie(hitBody, bodyForce);
    // Die() may already have passed this object to Destroy, so the call relies on destruction
    // being deferred. The isdead flag keeps the events to one round.
    if (!isdead) OnDeathCall();
}

// Used on the character itself for a ragdoll and on the new object for a replacement. With
// removeBody off, an existing remover is disabled and the corpse stays.
void CharacterDamage::LeaveBodyRemover(GameObject& corpse) {
    auto* remover = corpse.GetComponent<BodyRemover>();
    if (remover) {
        if (removeBody) remover->bodyStayTime = bodyStayTime;
        remover->SetEnabled(removeBody);
    } else if (removeBody) {
        // Without the kit's remover the corpse still goes after its stay.
        Destroy(&corpse, bodyStayTime);
    }
}

// The arguments are unused, since ApplyDamage has already stored the hit body and the force for
// PhysicsSwitch.
void CharacterDamage::RagDollDie(Rigidbody*, float) {
    deathKind = 1;
    if (dieSound)
        if (auto* sound = FindObjectOfType<IGameplaySound>()) sound->playFromPool("DeathSolider");
    NpcAI* ai = AIComponent();
    if (ai) LeaveRegistry(*ai);
    Animator* anim = ai && ai->AnimatorComponent ? ai->AnimatorComponent.get() : GetComponentInChildren<Animator>();
    // A running animator would go on writing the bones' pose against the physics.
    if (anim) anim->SetEnabled(false);
    // From here the next Update takes the limp branch of PhysicsSwitch instead of the living one.
    ragdollActive = true;
    if (anim && ai)
        if (Component* gun = ai->NPCAttackComponent.get()) gun->SetEnabled(false);
    if (ai) {
        // Stops the brain's coroutines only. DeadPose is started on this component, so it is not
        // affected.
        ai->StopAllCoroutines();
        if (NavMeshAgent* agent = ai->agent.get()) agent->SetEnabled(false);
        ai->SetEnabled(false);
    } else if (auto* agent = GetComponent<NavMeshAgent>()) {
        agent->SetEnabled(false);
    }
    StartCoroutine(DeadPose());
    LeaveBodyRemover(gameObject());
    // The qualified name is needed because RemoveTag alone would mean this class's method.
    if (auto* tag = GetComponent<hf::RemoveTag>()) Destroy(tag);
}

Routine CharacterDamage::DeadPose() {
    NpcAI* ai = AIComponent();
    // A rider's brain may never have started (and so never found its animator).
    Animator* a = ai && ai->AnimatorComponent ? ai->AnimatorComponent.get() : GetComponentInChildren<Animator>(true);
    if (a) a->SetInteger("AnimState", -1);
    co_await Wait(0.02);
}

// Sets a parent before its children, because moving it afterwards would carry them off their
// copied world positions. Children are matched by name, the first match winning; one without a
// match keeps its place relative to its parent, and its subtree is not visited.
void CharacterDamage::CopyTransformsRecurse(Transform& src, Transform& dst) {
    dst.SetPositionAndRotation(src.position(), src.rotation());
    for (Transform* child : dst.children()) {
        for (Transform* s : src.children())
            if (s->gameObject().name() == child->gameObject().name()) {
                CopyTransformsRecurse(*s, *child);
                break;
            }
    }
}

void CharacterDamage::Die() {
    deathKind = 2;
    Transform& me = transform();
    if (dieSound) AudioSource::PlayClipAtPoint(dieSound, me.position(), 1, 1, 1, 1, 500);
    NpcAI* ai = AIComponent();
    if (ai) {
        LeaveRegistry(*ai);
        // The agent is halted rather than disabled as in the ragdoll death, because this object is
        // normally destroyed at the end of the method.
        if (NavMeshAgent* agent = ai->agent.get()) agent->isStopped = true;
        ai->StopAllCoroutines();
    } else if (auto* agent = GetComponent<NavMeshAgent>()) {
        agent->isStopped = true;
    }
    if (!deadReplacement) return;  // stays where it is, inert

    GameObject* corpse = Instantiate(deadReplacement, me.position(), me.rotation());
    PlayJournal::Count("replacement_death");
    if (!corpse) return;
    dead = Ref<GameObject>(corpse);
    CopyTransformsRecurse(me, corpse->transform());
    // Keeps the corpse from blocking or being kicked by the player's capsule.
    if (Collider* capsule = PlayerCapsule(ai))
        for (Collider* c : corpse->GetComponentsInChildren<Collider>(true)) Physics::IgnoreCollision(*c, *capsule);
    // The corpse was created and posed just now; without this the cast below could test its
    // colliders at their old places.
    Physics::SyncTransforms();
    RaycastHit hit;
    // Repeats the killing shot as a thin sphere to find the body it struck. A miss takes the
    // fallback below, and so does a direction whose x is exactly 0, such as the zero vector from
    // the kill zone.
    if (Physics::SphereCast(attackerPos2, 0.2f, attackDir2, hit, 750, raymask) && hit.rigidbody && attackDir2.x != 0) {
        hit.rigidbody->AddForce(attackDir2 * 10, ForceMode::Impulse);
    } else {
        for (Rigidbody* rb : corpse->GetComponentsInChildren<Rigidbody>(true)) {
            if (explosionCheck) {
                // The origin is lowered by 2.5 so that the blast also lifts. With attacker and
                // victim 3 apart on level ground the direction is (3, 2.5), or about (0.77, 0.64)
                // once normalized. The strength is drawn anew for each body.
                Vector3 from = attackerPos2 + Vector3{0, -2.5f, 0};
                rb->AddForce((me.position() - from).normalized() * Random::Range(4.5f, 7.5f), ForceMode::Impulse);
            } else if (rb->gameObject().name() == "Chest") {
                // Other kills push only the body named "Chest"; a corpse without one simply drops.
                rb->AddForce((me.position() - attackerPos2).normalized() * 10, ForceMode::Impulse);
            }
        }
    }
    // The replacement gets the stay time, as this object is handed to Destroy right after.
    LeaveBodyRemover(*corpse);
    GameObject* gone = &gameObject();
    // With notParent set, the enclosing object goes too, so no empty holder is left; without a
    // parent the flag has no effect.
    if (notParent && transform().parent()) gone = &transform().parent()->gameObject();
    hf::Destroy(gone);
}

void CharacterDamage::OnDeathCall() {
    // Set before the events, so handlers that read it already see the character as dead.
    isdead = true;
    onDie.Raise();
    onDeathEvent.Raise();
    RemoveTag();
    if (CountableEnemy)
        if (InGameController* hud = InGameController::instance()) hud->CheckEnemies();
    for (NavigationMarker* m : GetComponentsInChildren<NavigationMarker>(true)) Destroy(m);
    if (GameObject* bar = HealthBar.get()) hf::Destroy(bar);
}

void CharacterDamage::RemoveTag() {
    // Components may have gone on their own since they were collected, hence the test. Clearing
    // the list makes a second call harmless.
    for (auto& t : TagLocationDamages)
        if (t) Destroy(t.get());
    TagLocationDamages.clear();
}

void CharacterDamage::Update() { PhysicsSwitch(); }

// Runs every frame but makes each change once: a living character is set up for animation, a dead
// one goes limp. Characters with a single body are left to Die().
void CharacterDamage::PhysicsSwitch() {
    if (bodies.size() < 2) return;
    NpcAI* ai = AIComponent();
    Animator* anim = ai && ai->AnimatorComponent ? ai->AnimatorComponent.get() : GetComponentInChildren<Animator>(true);
    if (!ragdollActive) {
        // A rider's pose belongs to its vehicle until it gets off.
        if (ragdollState || RiderActive()) return;
        // Kinematic bodies follow the animated bones instead of falling under gravity.
        for (auto& b : bodies)
            if (b) b->isKinematic = true;
        if (anim) anim->SetEnabled(true);
        if (GameObject* gun = gunObj.get()) gun->SetActive(true);
        if (GameObject* inst = gunInst.get()) hf::Destroy(inst);
        // True records that the living set-up is done, so later frames return early; it does not
        // mean that the body is limp.
        ragdollState = true;
        return;
    }
    // A soldier killed while riding goes limp as well: riders keep their component for life, so
    // waiting for it to be switched off would leave the corpse standing.
    if (_wentLimp) return;
    {
        if (anim) anim->SetEnabled(false);
        // Collected once and used twice, against the player's capsule and against the dropped
        // weapon.
        std::vector<Collider*> mine = Colliders(ai, *this);
        Collider* capsule = PlayerCapsule(ai);
        if (capsule && capsule->gameObject().activeInHierarchy())
            for (Collider* c : mine) Physics::IgnoreCollision(*c, *capsule);
        // The ragdoll goes limp from the pose the animator left and takes the killing hit.
        Rigidbody* hit = _lastHitBody.get();
        if (auto* ragdoll = GetComponent<Ragdoll>()) {
            // When the struck body is unknown or gone, the force is applied at the character's own
            // position.
            ragdoll->Activate(_lastForce, hit ? hit->position() : transform().position());
        } else {
            // The bodies must be released first, because a kinematic body ignores the force added
            // below.
            for (auto& b : bodies)
                if (b) b->isKinematic = false;
            if (hit) hit->AddForce(_lastForce, ForceMode::Impulse);
        }
        // A weapon is dropped only when both the carried object and a pick-up template exist.
        if (GameObject* gun = gunObj.get(); gun && gunItem) {
            gun->SetActive(false);
            GameObject* pickup = Instantiate(gunItem, gun->transform().position(), gun->transform().rotation());
            if (pickup) {
                gunInst = Ref<GameObject>(pickup);
                // The pick-up appears inside the soldier's hands, where overlapping colliders
                // would otherwise throw it and the body apart.
                for (Collider* pc : pickup->GetComponentsInChildren<Collider>(true))
                    for (Collider* c : mine) Physics::IgnoreCollision(*c, *pc);
                pickup->transform().Rotate(gunItemRotation);
                // Moved in world space along the soldier's forward axis, since the rotation just
                // applied would turn a local offset elsewhere.
                pickup->transform().Translate(transform().forward() * 0.45f, Space::World);
                // A stay time of 0 or less leaves the weapon lying there.
                if (gunStayTime > 0)
                    if (auto* wp = pickup->GetComponent<WeaponPickup>()) wp->DestroyWeapon(gunStayTime);
            }
        }
        ragdollState = false;
        _wentLimp = true;
    }
}

// ---- LocationDamage ----------------------------------------------------------------------------------

CharacterDamage* LocationDamage::Owner() const {
    // The soldier's AI sits on the root; the damage component beside it.
    return GetComponentInParent<CharacterDamage>();
}

void LocationDamage::OnEnable() {
    // Lets the head-shot sound play again after the part is re-enabled.
    headShotState = false;
    if (!thisRigidBody) thisRigidBody = Ref<Rigidbody>(GetComponentInParent<Rigidbody>());
}

void LocationDamage::ReceiveHit(const HitInfo& hit) {
    // The attacker may no longer exist. A null transform still does damage, but the AI then has
    // nobody to turn on.
    GameObject* by = hit.attacker.get();
    ApplyDamage(hit.damage, hit.direction, hit.attackerPosition, by ? &by->transform() : nullptr, hit.isPlayer, hit.isExplosion);
}

void LocationDamage::ApplyDamage(float damage, const Vector3& attackDir, const Vector3& attackerPos, Transform* attacker,
                                 bool isPlayer, bool isExplosion) {
    CharacterDamage* owner = Owner();
    if (!owner) {
        Log::Warning("<color=red>LocationDamage:</color> NPC body part hit without reference to its main AI script component, "
                     "please set reference in inspector.");
        return;
    }
    if (!isPlayer) {
        // Hits that are not the player's go through at face value, without the multiplier or the
        // head-shot handling.
        owner->ApplyDamage(damage, attackDir, attackerPos, attacker, false, isExplosion, thisRigidBody.get(), damageForce);
        return;
    }
    NpcAI* ai = owner->AIComponent();
    // The player cannot hurt characters marked this way, and no damage or force reaches them.
    if (ai && ai->ignoreFriendlyFire) return;
    // Noted before the damage so that only the hit that kills counts as a head shot, not later
    // hits on the corpse. A part is treated as a head when it has a headShot sound.
    bool wasAlive = owner->hitPoints > 0;
    owner->ApplyDamage(damageMultiplier * damage, attackDir, attackerPos, attacker, true, isExplosion, thisRigidBody.get(),
                       damageForce);
    if (headShot && wasAlive && owner->hitPoints <= 0 && !isExplosion) MissionStats::Get().headshots += 1;
    // Sound and slow motion need a range under 15, and headShotState allows them once until the
    // part is enabled again.
    if (headShot && !headShotState && owner->hitPoints <= 0 && Vector3::Distance(transform().position(), attackerPos) < 15 &&
        !isExplosion) {
        AudioSource::PlayClipAtPoint(headShot, transform().position(), 0.6f, 0, 1, 1, 500);
        if (sloMoKillChance >= Random::value()) StartBulletTime(sloMoTime);
        headShotState = true;
    }
}

void LocationDamage::OnCollisionEnter(const Collision& collision) {
    CharacterDamage* owner = Owner();
    NpcAI* ai = owner ? owner->AIComponent() : nullptr;
    if (!ai || !ai->enabled() || !collision.collider) return;
    auto* other = collision.collider->GetComponent<LocationDamage>();
    CharacterDamage* otherOwner = other ? other->Owner() : nullptr;
    NpcAI* otherAi = otherOwner ? otherOwner->AIComponent() : nullptr;
    // A disabled AI stands for a dead soldier, as RagDollDie disables it. Only a living part
    // touching a dead one goes on, and that pair of colliders then stops colliding, so the living
    // walk through corpses.
    if (!otherAi || otherAi->enabled()) return;
    if (auto* mine = GetComponent<Collider>()) Physics::IgnoreCollision(*mine, *collision.collider);
}

// ---- registration --------------------------------------------------------------------------------------

void RegisterDamageComponents() {
    Registry::RegisterStruct<DamageScriptable>("DamageScriptable")
        .Field("damageValue", &DamageScriptable::damageValue)
        .Field("DamageEffect", &DamageScriptable::DamageEffect)
        .Field("RadioChatter", &DamageScriptable::RadioChatter)
        .Field("ValueToMultiply", &DamageScriptable::ValueToMultiply);
    Registry::Register<TagLocationDamage>("TagLocationDamage");
    using C = CharacterDamage;
    // Only settings are registered. State such as initialHitPoints, bodies and ragdollActive is
    // worked out at run time.
    auto c = Registry::Register<C>("CharacterDamage");
    c.Field("hitPoints", &C::hitPoints).Range(0, 1e9).Field("hitPointValues", &C::hitPointValues).Range(0, 1e9);
    c.Field("HealthBar", &C::HealthBar);
    c.Field("attackForce", &C::attackForce).Field("gunItem", &C::gunItem).Field("gunObj", &C::gunObj);
    c.Field("gunItemRotation", &C::gunItemRotation).Field("deadReplacement", &C::deadReplacement);
    c.Field("dieSound", &C::dieSound).Field("notParent", &C::notParent).Field("removeBody", &C::removeBody);
    c.Field("bodyStayTime", &C::bodyStayTime).Field("gunStayTime", &C::gunStayTime);
    c.Field("sloMoDeathChance", &C::sloMoDeathChance).Field("sloMoBackstab", &C::sloMoBackstab);
    c.Field("sloMoDeathTime", &C::sloMoDeathTime).Field("sloMoBackstabTime", &C::sloMoBackstabTime);
    c.Field("CountableEnemy", &C::CountableEnemy).Field("raymask", &C::raymask);
    using L = LocationDamage;
    // The part's rigid body is not listed because OnEnable finds it among the parents.
    Registry::Register<L>("LocationDamage")
        .Field("damageMultiplier", &L::damageMultiplier)
        .Field("damageForce", &L::damageForce)
        .Field("headShot", &L::headShot)
        .Field("sloMoKillChance", &L::sloMoKillChance)
        .Field("sloMoTime", &L::sloMoTime);
}

}  // namespace hf
