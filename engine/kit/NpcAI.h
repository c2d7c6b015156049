#pragma once
// The brain of a soldier: walks a route of waypoints, looks for targets of other factions
// (line of sight by ray), chases them on the navigation mesh and hands attacks to its gun.
//
// Factions: the player's side is faction 1 (kPlayerFaction). An NPC of any other faction is
// hostile to the player; two NPCs are hostile when their factionNum differ.
//
// States: Patrol (the route, or standing still without one) -> Chase (a target is known:
// walk towards where it was last seen) -> Attack (it is seen and within the gun's range:
// stand, turn to it, start bursts) -> Search (sight lost: go to where it was last seen,
// then back to the route after searchTime). One with advanceOnPlayer and no route left walks
// toward the player until it sees them. A hunting NPC (huntPlayer) always knows where
// the player is and goes for them.
//
// Sight is checked every sightInterval seconds of game time, not every frame: a hundred
// soldiers cost a hundred short ray casts four times a second.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

class Animator;
class AudioSource;
class CapsuleCollider;
class Collider;
class NavMeshAgent;
class NpcRegistry;
class NpcSpawner;
class NpcAI;
class WaypointGroup;

// The soldier's gun as the brain sees it. The game's gun component derives from this (and
// from Component); the brain finds it as NPCAttackComponent or on its own object.
class INpcWeapon {
public:
    virtual ~INpcWeapon() = default;
    // Metres within which the gun is used.
    virtual float AttackRange() const = 0;
    // True while a burst is under way (the brain waits for it to end before the next).
    virtual bool IsAttacking() const = 0;
    // Begins a burst at ai's current target (ai.lastVisibleTargetPosition).
    virtual void StartAttack(NpcAI& ai) = 0;
};

// The game's damage owner as the brain sees it (found as CharacterDamageComponent or on the
// brain's own object): a dead soldier's brain does not come back on.
class INpcVitals {
public:
    virtual ~INpcVitals() = default;
    virtual bool isDead() const = 0;
};

enum class NpcState { Patrol = 0, Chase = 1, Attack = 2, Search = 3 };

// Orders an ally of the player takes: follow a leader, or go to a point and hold it. An order
// replaces the route and the chase; a target in sight and range is still fought.
enum class SquadOrder { None = 0, Follow = 1, MoveTo = 2 };

class NpcAI : public Component {
public:
    static constexpr int kPlayerFaction = 1;

    // ---- data ----------------------------------------------------------------------------
    int factionNum = 2;
    bool huntPlayer = false;          // always knows where the player is
    // With no route left to walk (none given, or a route that does not loop walked to its end)
    // and nobody in sight, walk on toward the player's position instead of standing: an attacker
    // that has landed must come looking for the defender.
    bool advanceOnPlayer = false;
    bool ignoreFriendlyFire = false;  // hits from the player do nothing (allies of the player)
    Ref<WaypointGroup> waypointGroup; // the route; may be set before the NPC is switched on
    float walkSpeed = 2.0f;           // m/s on the route
    float runSpeed = 4.5f;            // m/s when chasing
    float waypointPause = 0.0f;       // seconds of rest at each route point
    float sightRange = 60.0f;         // m
    float fieldOfView = 160.0f;       // degrees, whole cone; targets within 3 m are felt anyway
    float sightInterval = 0.25f;      // seconds between sight checks
    float searchTime = 6.0f;          // seconds spent where the target was last seen
    float turnSpeed = 360.0f;         // degrees/s while standing and aiming
    float attackRange = 40.0f;        // m, used when there is no gun to ask
    float attackPause = 0.8f;         // seconds between the end of one burst and the next
    float eyeHeight = 1.5f;           // m above the object's origin: where it looks from
    int searchMask = -1;              // layers that block sight (and the gun's rays)
    Ref<GameObject> objectWithAnims;  // the body model with the animator
    bool followOnUse = false;         // the player's use button tells it to follow
    float followDistance = 3.0f;      // m from the leader at which a follower stops

    // ---- state and references the game reads or sets ------------------------------------
    Ref<GameObject> target;           // what it fights (the player's object or another NPC's)
    Ref<NpcAI> TargetAIComponent;     // the target's brain when the target is an NPC
    float targetEyeHeight = 1.5f;     // m above the target's origin to aim at
    Vector3 lastVisibleTargetPosition;
    bool damaged = false;             // provoked by a hit; the game sets it
    bool playerAttacked = false;      // the player provoked it
    bool playerIsBehind = false;      // the player stands behind it (back-stab test)
    float attackedTime = -1.0f;       // game time of the last hit
    bool Paratroopers = false;
    bool spawned = false;             // made by an NPC spawner
    Ref<NpcSpawner> NPCSpawnerComponent;
    Ref<NpcRegistry> NPCRegistryComponent;
    Ref<GameObject> playerObj;        // found by the game's player tag when not set
    Ref<Component> FPSWalker;         // the player's walker (the player side's type)
    Ref<CapsuleCollider> FPSWalkerCapsule;  // its capsule
    Ref<Component> PlayerWeaponsComponent;  // the player's weapon manager (the player side's type)
    Ref<NavMeshAgent> agent;
    Ref<Animator> AnimatorComponent;
    Ref<Component> NPCAttackComponent;      // the gun (an INpcWeapon)
    Ref<Component> CharacterDamageComponent;  // the game's damage owner on this soldier
    Ref<AudioSource> vocalFx;
    std::vector<Ref<Collider>> colliders;   // every collider of the soldier, found at start

    // Raised each time the brain starts an attack (with or without a gun to hand it to).
    Event<NpcAI&> onAttack;
    // Raised when the state changes (old, new).
    Event<NpcState, NpcState> stateChanged;

    // ---- operations ----------------------------------------------------------------------
    NpcState state() const { return _state; }
    // The gun, if NPCAttackComponent (or a component of this object) is one.
    INpcWeapon* weapon() const;
    // The soldier is dead by its damage owner (never, without one).
    bool dead() const;
    float EffectiveAttackRange() const;
    // Whether `other` stands in the line of sight from the eyes (no blocker on searchMask
    // between the eyes and other's aim point).
    bool CanSee(const GameObject& other, float otherEyeHeight) const;
    bool IsHostileTo(const NpcAI& other) const { return other.factionNum != factionNum; }
    bool IsHostileToPlayer() const { return factionNum != kPlayerFaction; }
    // Makes other the target at once (a provocation, a script).
    void SetTarget(GameObject* other, NpcAI* otherAI, float eyeHeightOfOther);
    void ClearTarget();
    // Starts the route from its first point.
    void SetRoute(WaypointGroup* group);
    // Stands where it is, keeping its target.
    void Stop();
    // Squad orders. FollowLeader(null) or CancelOrder() returns it to its route.
    void FollowLeader(GameObject* leader);
    void MoveToPoint(const Vector3& point);
    void CancelOrder();
    SquadOrder squadOrder() const { return _order; }
    GameObject* leader() const { return _leader.get(); }
    const Vector3& orderPoint() const { return _orderPoint; }

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    // Hands an attack to the gun. Override to fight in another way.
    virtual void Attack();

private:
    void SetState(NpcState s);
    void LookForTargets();
    void Patrol();
    void Chase();
    void AttackTarget();
    void Search();
    void FaceTowards(const Vector3& point);
    void MoveTo(const Vector3& point, float speed);
    Vector3 TargetAimPoint() const;
    void RegisterWithRegistry();
    // Carries out the standing order; false when there is none to carry out.
    bool FollowOrder();

    NpcState _state = NpcState::Patrol;
    int _waypointIndex = 0;
    float _nextSightCheck = 0;
    float _waitUntil = 0;
    float _searchUntil = 0;
    float _nextAttack = 0;
    bool _targetVisible = false;
    bool _registered = false;
    bool _routeDone = false;
    Vector3 _lastDestination{1e9f, 1e9f, 1e9f};
    SquadOrder _order = SquadOrder::None;
    Ref<GameObject> _leader;
    Vector3 _orderPoint;
};

}  // namespace hf
