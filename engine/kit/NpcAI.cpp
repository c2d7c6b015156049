/*
 * Runs a soldier as a four-state machine: Patrol, Chase, Attack and Search. At intervals
 * LookForTargets drops or picks a target, tests whether it is seen and chooses the state; between
 * those checks Update keeps running the current state's behaviour, which walks, turns or fires.
 * The two halves meet in target, lastVisibleTargetPosition and _state. A squad order replaces the
 * walking in Patrol, Chase and Search, but not the stand in Attack.
 */
#include "engine/kit/NpcAI.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/kit/KitConfig.h"

namespace hf {

namespace {
constexpr float kFeelDistance = 3.0f;  // m: closer than this a target is noticed whatever the view cone
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
float FlatDistance(const Vector3& a, const Vector3& b) { return Vector3::Distance(Flat(a), Flat(b)); }
}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

void NpcAI::Awake() {
    if (!agent) agent = Ref<NavMeshAgent>(GetComponent<NavMeshAgent>());
    // Takes the first living component that offers the weapon interface, and only when none was
    // assigned beforehand; the vitals lookup below works the same way.
    if (!NPCAttackComponent)
        for (auto& c : gameObject().components())
            if (c->alive() && c.get() != this && dynamic_cast<INpcWeapon*>(c.get())) {
                NPCAttackComponent = Ref<Component>(c.get());
                break;
            }
    if (!vocalFx) vocalFx = Ref<AudioSource>(GetComponent<AudioSource>());
    if (!CharacterDamageComponent)
        for (auto& c : gameObject().components())
            if (c->alive() && dynamic_cast<INpcVitals*>(c.get())) {
                CharacterDamageComponent = Ref<Component>(c.get());
                break;
            }
}

bool NpcAI::dead() const {
    // The cast gives null for a missing component as well, so a soldier without vitals counts as
    // alive.
    auto* vitals = dynamic_cast<INpcVitals*>(CharacterDamageComponent.get());
    return vitals && vitals->isDead();
}

void NpcAI::OnEnable() {
    // Whoever switches a dead soldier's brain on (a rider getting off, a script) switches nothing.
    if (dead()) {
        SetEnabled(false);
        return;
    }
    RegisterWithRegistry();
    // A point far outside the level stands for "no destination yet": it is more than 1 m from
    // wherever MoveTo is sent next, which forces a new path request even to the same spot.
    _lastDestination = {1e9f, 1e9f, 1e9f};
    _nextSightCheck = Time::time();
}

void NpcAI::Start() {
    if (!playerObj)
        if (GameObject* p = FindPlayer()) playerObj = Ref<GameObject>(p);
    if (!FPSWalkerCapsule && playerObj)
        FPSWalkerCapsule = Ref<CapsuleCollider>(playerObj->GetComponentInChildren<CapsuleCollider>(true));
    if (!objectWithAnims) objectWithAnims = Ref<GameObject>(&gameObject());
    if (!AnimatorComponent && objectWithAnims)
        AnimatorComponent = Ref<Animator>(objectWithAnims->GetComponentInChildren<Animator>(true));
    colliders.clear();
    for (Collider* c : GetComponentsInChildren<Collider>(true)) colliders.emplace_back(c);
    // Stagger the sight checks of many soldiers over the interval, without drawing from
    // the game's random sequence.
    _nextSightCheck = Time::time() + sightInterval * static_cast<float>(instanceId() % 8) / 8.0f;
}

void NpcAI::OnDisable() {
    if (NavMeshAgent* a = agent.get(); a && a->isActiveAndEnabled()) a->isStopped = true;
}

// The registry is left here and not in OnDisable, so a soldier that is merely switched off can
// still be listed. LookForTargets therefore skips entries that are not active and enabled.
void NpcAI::OnDestroy() {
    if (NpcRegistry* r = NPCRegistryComponent.get()) r->Unregister(*this);
}

void NpcAI::RegisterWithRegistry() {
    if (!NPCRegistryComponent)
        if (NpcRegistry* r = NpcRegistry::instance()) NPCRegistryComponent = Ref<NpcRegistry>(r);
    if (NpcRegistry* r = NPCRegistryComponent.get()) r->Register(*this);
}

// ---- queries --------------------------------------------------------------------------------

INpcWeapon* NpcAI::weapon() const { return dynamic_cast<INpcWeapon*>(NPCAttackComponent.get()); }

// A weapon's own range takes precedence; attackRange counts only without one.
float NpcAI::EffectiveAttackRange() const {
    INpcWeapon* w = weapon();
    return w ? w->AttackRange() : attackRange;
}

// Walks the hits along the eye-to-eye line, passes over its own colliders and lets the first other
// hit decide: seen if it belongs to the target or a child of it, blocked otherwise. This relies on
// the hits coming nearest first.
bool NpcAI::CanSee(const GameObject& other, float otherEyeHeight) const {
    Vector3 from = transform().position() + Vector3::up() * eyeHeight;
    Vector3 to = other.transform().position() + Vector3::up() * otherEyeHeight;
    Vector3 d = to - from;
    float dist = d.magnitude();
    // Also keeps the division by dist below away from zero.
    if (dist < 1e-4f) return true;
    for (const RaycastHit& h : Physics::RaycastAll(from, d / dist, dist, searchMask, QueryTriggerInteraction::Ignore)) {
        Transform* t = &h.collider->transform();
        if (t == &transform() || t->IsChildOf(transform())) continue;  // its own body and gun
        return t == &other.transform() || t->IsChildOf(other.transform());
    }
    // Nothing foreign on the line means a clear view, so a target with no collider in searchMask
    // can still be seen.
    return true;
}

Vector3 NpcAI::TargetAimPoint() const {
    return target ? target->transform().position() : lastVisibleTargetPosition;
}

// ---- targets --------------------------------------------------------------------------------

void NpcAI::SetTarget(GameObject* other, NpcAI* otherAI, float eyeHeightOfOther) {
    if (!other) {
        ClearTarget();
        return;
    }
    target = Ref<GameObject>(other);
    TargetAIComponent = Ref<NpcAI>(otherAI);
    targetEyeHeight = eyeHeightOfOther;
    // Gives Chase somewhere to go before the first sight check, which is made due at once. Attack
    // and Chase are left as they are until that check picks the state for the new target.
    lastVisibleTargetPosition = other->transform().position();
    _targetVisible = false;
    _nextSightCheck = Time::time();
    if (_state == NpcState::Patrol || _state == NpcState::Search) SetState(NpcState::Chase);
}

// Leaves lastVisibleTargetPosition and the state alone, so TargetAimPoint still has an answer and
// the caller decides what comes next.
void NpcAI::ClearTarget() {
    target.Reset();
    TargetAIComponent.Reset();
    _targetVisible = false;
}

// Restarts at the first point and reopens a finished route. A waypoint pause already running is
// not cut short.
void NpcAI::SetRoute(WaypointGroup* group) {
    waypointGroup = Ref<WaypointGroup>(group);
    _waypointIndex = 0;
    _routeDone = false;
    _lastDestination = {1e9f, 1e9f, 1e9f};
}

void NpcAI::Stop() {
    if (NavMeshAgent* a = agent.get(); a && a->isActiveAndEnabled()) a->isStopped = true;
}

void NpcAI::FollowLeader(GameObject* who) {
    if (!who) {
        CancelOrder();
        return;
    }
    _order = SquadOrder::Follow;
    _leader = Ref<GameObject>(who);
    _lastDestination = {1e9f, 1e9f, 1e9f};
}

void NpcAI::MoveToPoint(const Vector3& point) {
    _order = SquadOrder::MoveTo;
    _orderPoint = point;
    _lastDestination = {1e9f, 1e9f, 1e9f};
}

void NpcAI::CancelOrder() {
    _order = SquadOrder::None;
    _leader.Reset();
    _lastDestination = {1e9f, 1e9f, 1e9f};
}

// True means the order has dealt with movement for this frame and the caller must not move the
// soldier as well. When the leader is gone or inactive the order is cancelled and false lets the
// caller's own behaviour go on in the same frame.
bool NpcAI::FollowOrder() {
    if (_order == SquadOrder::Follow) {
        GameObject* l = _leader.get();
        if (!l || !l->activeInHierarchy()) {
            CancelOrder();
            return false;
        }
        float d = FlatDistance(transform().position(), l->transform().position());
        // With followDistance 4 the soldier stands at 3 m, walks at 6 m and runs at 13 m, being
        // past 12.
        if (d > followDistance) MoveTo(l->transform().position(), d > followDistance * 3 ? runSpeed : walkSpeed);
        else Stop();
        return true;
    }
    if (_order == SquadOrder::MoveTo) {
        NavMeshAgent* a = agent.get();
        // The agent halts stoppingDistance short of the point, so arrival must allow at least that
        // much; 0.6 m is the floor for small or absent values.
        float reach = std::max(a ? a->stoppingDistance : 0.0f, 0.6f);
        // Held once reached: the point is where it was told to stand.
        if (FlatDistance(transform().position(), _orderPoint) > reach) MoveTo(_orderPoint, runSpeed);
        else Stop();
        return true;
    }
    return false;
}

void NpcAI::SetState(NpcState s) {
    // Repeating the current state has no effect: the search timer is not restarted, the path is
    // kept and listeners hear nothing.
    if (s == _state) return;
    NpcState old = _state;
    _state = s;
    _lastDestination = {1e9f, 1e9f, 1e9f};
    if (s == NpcState::Search) _searchUntil = Time::time() + searchTime;
    // Raised last, so a listener already finds the new state and its timer in place.
    stateChanged.Raise(old, s);
}

// Works in a fixed order: note where the player is, drop a lost target, pick one if there is none,
// then derive the state from what is visible. Later steps rely on the target left by earlier ones.
void NpcAI::LookForTargets() {
    const Vector3 pos = transform().position();
    const Vector3 fwd = Flat(transform().forward()).normalized();
    GameObject* player = playerObj.get();
    const bool playerUsable = player && player->activeInHierarchy();
    auto playerEye = [&] {
        CapsuleCollider* cap = FPSWalkerCapsule.get();
        // A quarter of the scaled capsule height above the object's origin: 1.8 m at scale 1 gives
        // 0.45, the same as the fallback.
        return cap ? cap->height * cap->transform().lossyScale().y * 0.25f : 0.45f;
    };
    if (playerUsable) {
        Vector3 to = Flat(player->transform().position() - pos);
        // A dot product below -0.3 means more than about 107 degrees away from straight ahead.
        playerIsBehind = to.sqrMagnitude() > 1e-6f && Vector3::Dot(fwd, to.normalized()) < -0.3f;
    } else {
        playerIsBehind = false;
    }

    // A target is lost when it goes away, is switched off, or is an NPC whose brain is off
    // (a corpse).
    if (target) {
        bool lost = !target->activeInHierarchy();
        // Asks the object itself for its brain, so this also works when SetTarget was given no
        // NpcAI.
        if (NpcAI* ai = target->GetComponent<NpcAI>(); ai && !ai->isActiveAndEnabled()) lost = true;
        if (lost) ClearTarget();
    }

    // Judged on the ground plane, ignoring height. A fieldOfView of 120 accepts up to 60 degrees
    // to either side, and a target within kFeelDistance passes without the angle test.
    auto inView = [&](const Vector3& p) {
        Vector3 to = Flat(p - pos);
        float d = to.magnitude();
        if (d > sightRange) return false;
        if (d <= kFeelDistance || fwd.sqrMagnitude() < 1e-6f) return true;
        return Vector3::Angle(fwd, to) <= fieldOfView * 0.5f;
    };

    // A target once held is not weighed against others; a nearer enemy is considered only after it
    // has been cleared.
    if (!target) {
        GameObject* best = nullptr;
        NpcAI* bestAI = nullptr;
        float bestEye = 0, bestDist = 1e30f;
        if (playerUsable && IsHostileToPlayer()) {
            Vector3 p = player->transform().position();
            // huntPlayer skips both view tests, yet a visible hostile NPC closer than the player
            // still wins below.
            if (huntPlayer || (inView(p) && CanSee(*player, playerEye()))) {
                best = player;
                bestEye = playerEye();
                bestDist = Vector3::Distance(p, pos);
            }
        }
        if (NpcRegistry* reg = NPCRegistryComponent.get()) {
            for (NpcAI* other : reg->HostilesNear(factionNum, pos, sightRange)) {
                if (other == this || !other->isActiveAndEnabled()) continue;
                Vector3 p = other->transform().position();
                float d = Vector3::Distance(p, pos);
                // The raycast comes last, so it is spent only on candidates that are nearer than
                // the best so far and in view.
                if (d >= bestDist || !inView(p) || !CanSee(other->gameObject(), other->eyeHeight)) continue;
                best = &other->gameObject();
                bestAI = other;
                bestEye = other->eyeHeight;
                bestDist = d;
            }
        }
        if (best) SetTarget(best, bestAI, bestEye);
    }

    if (!target) {
        _targetVisible = false;
        // A running Search is left to end on its own timer.
        if (_state != NpcState::Patrol && _state != NpcState::Search) SetState(NpcState::Patrol);
        return;
    }

    const bool hunting = huntPlayer && target.get() == player;
    // The view cone is not applied to a target already held: turning away does not lose it, only a
    // blocked line or distance does.
    _targetVisible = CanSee(*target, targetEyeHeight) && Vector3::Distance(target->transform().position(), pos) <= sightRange;
    // While hunting, the position is refreshed even unseen, so the chase follows the player behind
    // walls.
    if (_targetVisible || hunting) lastVisibleTargetPosition = target->transform().position();
    float dist = Vector3::Distance(lastVisibleTargetPosition, pos);
    // With an attack range of 20 and a sightRange of 40, a target seen at 15 m is attacked and one
    // seen at 30 m is chased; one hidden behind a wall is searched for unless it is the hunted
    // player.
    if (_targetVisible && dist <= EffectiveAttackRange()) SetState(NpcState::Attack);
    else if (_targetVisible || hunting) SetState(NpcState::Chase);
    else if (_state != NpcState::Search) SetState(NpcState::Search);
}

// ---- behaviour ------------------------------------------------------------------------------

void NpcAI::Update() {
    // Death can come while the brain is running, so OnEnable's check alone is not enough.
    if (dead()) {
        SetEnabled(false);
        return;
    }
    const float now = Time::time();
    // The small tolerance absorbs rounding in the time sum. Looking comes before the switch, so a
    // newly chosen state acts in this same frame.
    if (now + 1e-6f >= _nextSightCheck) {
        LookForTargets();
        _nextSightCheck = now + std::max(sightInterval, 0.01f);
    }
    switch (_state) {
        case NpcState::Patrol: Patrol(); break;
        case NpcState::Chase: Chase(); break;
        case NpcState::Attack: AttackTarget(); break;
        case NpcState::Search: Search(); break;
    }
    if (Animator* anim = AnimatorComponent.get(); anim && anim->HasParameter("Speed")) {
        NavMeshAgent* a = agent.get();
        anim->SetFloat("Speed", a && a->isActiveAndEnabled() ? a->velocity().magnitude() : 0.0f);
    }
}

// Made to be called each frame. A path is requested only when the point lies over 1 m from the
// last accepted one or the agent has no path: a leader who moved 0.5 m causes no request, 1.2 m
// does. A refused destination is not stored, so the next call tries again.
void NpcAI::MoveTo(const Vector3& point, float speed) {
    NavMeshAgent* a = agent.get();
    if (a && a->isActiveAndEnabled()) {
        a->speed = speed;
        a->isStopped = false;
        if (Vector3::Distance(point, _lastDestination) > 1.0f || (!a->hasPath() && !a->pathPending())) {
            if (a->SetDestination(point)) _lastDestination = point;
        }
        return;
    }
    if (a) return;  // an agent that is switched off holds the soldier where it is
    // Without an agent (a soldier on no mesh), walk straight there.
    Vector3 to = Flat(point - transform().position());
    float step = speed * Time::deltaTime();
    // The last step lands on the point instead of overshooting and swinging back; the soldier's
    // own height is kept.
    if (to.magnitude() <= step) transform().SetPosition({point.x, transform().position().y, point.z});
    else transform().Translate(to.normalized() * step, Space::World);
    if (to.sqrMagnitude() > 1e-6f) FaceTowards(point);
}

// Turns about the vertical only, by at most turnSpeed times the frame time: 360 degrees per second
// at 0.02 s is 7.2 degrees a call.
void NpcAI::FaceTowards(const Vector3& point) {
    Vector3 to = Flat(point - transform().position());
    if (to.sqrMagnitude() < 1e-6f) return;
    Quaternion want = Quaternion::LookRotation(to.normalized());
    transform().SetRotation(Quaternion::RotateTowards(transform().rotation(), want, turnSpeed * Time::deltaTime()));
}

// Order of precedence: squad order, then the route, then advancing on the player, then standing
// still.
void NpcAI::Patrol() {
    if (FollowOrder()) return;
    WaypointGroup* route = waypointGroup.get();
    if (!route || route->pointCount() == 0 || _routeDone) {
        GameObject* player = playerObj.get();
        if (advanceOnPlayer && IsHostileToPlayer() && player && player->activeInHierarchy()) MoveTo(player->transform().position(), walkSpeed);
        else Stop();
        return;
    }
    const float now = Time::time();
    if (now < _waitUntil) {
        Stop();
        return;
    }
    int n = route->pointCount();
    // The group can hold fewer points than when the index was last moved, so it is brought back
    // into range before use.
    if (_waypointIndex >= n) _waypointIndex = 0;
    Vector3 p = route->Point(_waypointIndex);
    NavMeshAgent* a = agent.get();
    float reach = std::max(a ? a->stoppingDistance : 0.0f, 0.6f);
    // With three points the index runs 0, 1, 2 and then 3, which either wraps to 0 or ends the
    // route until SetRoute is called. An ended route returns before the pause is set.
    if (FlatDistance(transform().position(), p) <= reach) {
        ++_waypointIndex;
        if (_waypointIndex >= n) {
            if (route->loop) _waypointIndex = 0;
            else {
                _routeDone = true;
                Stop();
                return;
            }
        }
        if (waypointPause > 0) _waitUntil = now + waypointPause;
        // Without this a next point within 1 m of the old one could be taken for the same
        // destination.
        _lastDestination = {1e9f, 1e9f, 1e9f};
        return;
    }
    MoveTo(p, walkSpeed);
}

void NpcAI::Chase() {
    // The target can vanish between two sight checks, so its presence is tested again here.
    if (!target) {
        SetState(NpcState::Patrol);
        return;
    }
    // An ordered soldier does not run off after what it glimpsed; it fights what it sees.
    if (FollowOrder()) return;
    MoveTo(lastVisibleTargetPosition, runSpeed);
}

void NpcAI::AttackTarget() {
    if (!target) {
        SetState(NpcState::Patrol);
        return;
    }
    Stop();
    FaceTowards(lastVisibleTargetPosition);
    const float now = Time::time();
    Vector3 to = Flat(lastVisibleTargetPosition - transform().position());
    // Within 20 degrees counts as facing; standing on the spot does too, since no direction exists
    // there.
    bool facing = to.sqrMagnitude() < 1e-6f || Vector3::Angle(Flat(transform().forward()), to) <= 20.0f;
    INpcWeapon* w = weapon();
    if (w && w->IsAttacking()) {
        // Pushed forward each frame of the burst: with attackPause 1 and a burst ending at 5.0 s,
        // the next attack comes at about 6.0 s.
        _nextAttack = now + attackPause;  // the pause counts from the end of the burst
        return;
    }
    // While still turning, no attack is made and no pause is spent, so it fires as soon as it
    // faces the target.
    if (facing && now + 1e-6f >= _nextAttack) {
        Attack();
        _nextAttack = now + attackPause;
    }
}

void NpcAI::Attack() {
    INpcWeapon* w = weapon();
    if (w && NPCAttackComponent->isActiveAndEnabled()) w->StartAttack(*this);
    // Raised even without a usable weapon, so listeners can carry out the attack themselves.
    onAttack.Raise(*this);
}

// The target is kept during the search, which lets LookForTargets return to Chase or Attack on
// seeing it again. Time is tested before orders, so an ordered soldier gives up as well.
void NpcAI::Search() {
    if (Time::time() >= _searchUntil) {
        ClearTarget();
        SetState(NpcState::Patrol);
        return;
    }
    if (FollowOrder()) return;
    if (FlatDistance(transform().position(), lastVisibleTargetPosition) > 1.0f) MoveTo(lastVisibleTargetPosition, runSpeed);
    else Stop();
}

}  // namespace hf
