#pragma once
// Soldiers that arrive riding: a rider component on the soldier's root dresses it with a random
// body model, keeps its brain, gun and navigation off while it rides, and brings it to life when
// it gets off (a boat or quad-bike seat, a helicopter rope, a parachute landing, a truck's
// tailgate). All of them drive the body's animator through "AnimState": 4 riding, 5 getting off,
// 1 on foot.
#include <vector>

#include "enemies/RouteKinds.h"
#include "engine/anim/AnimatorController.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"

namespace hf {

class Animator;
class InGameController;
class NavMeshAgent;
class NpcAI;
class Rigidbody;
class WaypointGroup;

// The fields and the dressing that the four riders share. While one is enabled on a soldier,
// the soldier's per-frame ragdoll switch is left alone.
class RiderBase : public Component {
public:
    Ref<Animator> AnimatorComponent;
    Ref<NpcAI> AIComponent;
    Ref<Component> NPCComponent;  // the soldier's gun
    Ref<NavMeshAgent> NavMeshAgentComponent;
    AnimatorController EnemyAnimator;
    std::vector<Prefab> EnemyPrefab;
    Ref<GameObject> Enemy;  // the body model created

    void Start() override;

    // Sets "AnimState" on the body's animator, when there is one.
    void SetAnimState(int value);
    // Switches the soldier's brain, gun and navigation on, unless it died riding; false then.
    bool ComeAlive();
    // Killed while riding (or getting off).
    bool killed() const;
    // Done dressing (the animator is known).
    bool dressed() const { return _dressed; }

protected:
    virtual Routine Dress();
    // Parachutists become countable at this point of the dressing.
    virtual void OnDressed() {}
    // The on-foot pose after the getting-off one, a second later, for a soldier still alive.
    Routine StandUp();

private:
    bool _dressed = false;
};

// Boat and quad-bike seats: jumps off facing the shore or the water.
class OnBoatController : public RiderBase {
public:
    void DeployingSolider(int i);
    Routine DeploySolider(bool Rot);
};

// Slides down a rope from a hovering helicopter.
class OnHelicopterController : public RiderBase {
public:
    void DeployingSolider();
    Routine DeploySolider();
};

// Rides in a truck; the truck gets it off.
class OnTruckController : public RiderBase {};

// Falls under a parachute and lands when ground tagged "Dirt" comes within Height.
class OnParachuteController : public RiderBase {
public:
    Ref<GameObject> Parachute;  // the parachute rig, known once landed
    int Height = 7;
    bool onground = false;
    Ref<InGameController> _inGameController;

    void FixedUpdate() override;
    void DeployingSolider();

protected:
    void OnDressed() override;
};

// Steers a parachute rig toward a landing zone picked from the "Plane" waypoint groups.
class ParaTrooper : public Component {
public:
    Ref<GameObject> target;
    std::vector<Ref<WaypointGroup>> Waypoints;
    Ref<Rigidbody> _rigidbody;
    float speed = 2;

    void Awake() override;
    void Update() override;
};

void RegisterRiderComponents();

}  // namespace hf
