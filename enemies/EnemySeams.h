#pragma once
// What the enemies need of the shooter kit and of other features, as small interfaces that the
// real components implement. Every one of them is optional: an enemy without it skips that part.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {

class Animator;
class AudioSource;
class Collider;
class NavMeshAgent;
struct Prefab;

// The soldier's brain state that damage reads and writes.
struct NpcAIState {
    bool damaged = false;
    bool huntPlayer = false;
    bool ignoreFriendlyFire = false;
    bool playerAttacked = false;
    int factionNum = 2;
    Ref<GameObject> target;
    Ref<Component> TargetAIComponent;
    float targetEyeHeight = 0;
    float eyeHeight = 1.6f;
    float attackedTime = 0;
    bool spawned = false;
};

// The kit's NPC AI, as seen from damage and death.
class INpcAI {
public:
    virtual ~INpcAI() = default;
    virtual NpcAIState& npcState() = 0;
    // The player stands behind this soldier.
    virtual bool playerIsBehind() const = 0;
    // The player's current weapon is mid melee swing.
    virtual bool playerMeleeSwinging() const = 0;
    virtual GameObject* playerObj() const = 0;
    // The player walker's capsule (its height sets where a provoked soldier aims).
    virtual Collider* playerCapsule() const = 0;
    virtual std::vector<Collider*> colliders() const = 0;
    virtual AudioSource* vocalFx() const = 0;
    virtual Animator* AnimatorComponent() const = 0;
    virtual NavMeshAgent* agent() const = 0;
    // The soldier's gun (enemy fire).
    virtual Component* NPCAttackComponent() const = 0;
    // Leaves the NPC registry and, when spawned by one, its spawner (which counts the kill).
    virtual void UnregisterFromRegistry() = 0;
    // Stops the brain's routines; the ragdoll death also disables its agent and itself.
    virtual void StopRoutines() = 0;
    virtual Component& component() = 0;
};

// Joined limbs that go limp from the animated pose, pushed by the killing hit.
class IRagdoll {
public:
    virtual ~IRagdoll() = default;
    virtual void Activate(const Vector3& force, const Vector3& point) = 0;
};

// Removes a corpse some seconds after it was enabled.
class IBodyRemover {
public:
    virtual ~IBodyRemover() = default;
    virtual void SetBodyStayTime(float seconds) = 0;
    virtual Component& component() = 0;
};

// A dropped gun that can take itself away later.
class IWeaponPickup {
public:
    virtual ~IWeaponPickup() = default;
    virtual void DestroyWeapon(float delay) = 0;
};

// A floating health bar.
class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual void SetProgress(float fraction, float speed) = 0;
};

// An on-screen navigation marker carried by an enemy (goes with its death).
class INavigationMarker {
public:
    virtual ~INavigationMarker() = default;
};

// A rider component (boat, helicopter, parachute, truck): while one is enabled the soldier's
// physics switch is left alone.
class IRider {
public:
    virtual ~IRider() = default;
};

// Things the test tools can damage.
class IDamageable {
public:
    virtual ~IDamageable() = default;
    virtual void OnTakeDamage(int Damage) = 0;
};

// The kit's NPC spawner, as the warm-up wave driver sets it up.
class INpcSpawner {
public:
    virtual ~INpcSpawner() = default;
    virtual void Configure(const Prefab& npcPrefab, int NpcsToSpawn, int maxActiveNpcs, float spawnDelay) = 0;
    virtual void SetPauseSpawning(bool pause) = 0;
    virtual void ResetSpawned() = 0;  // spawnedNpcAmt = 0
    virtual void SetHuntPlayer(bool hunt) = 0;
    virtual void SetUnlimitedSpawning(bool unlimited) = 0;
    virtual int NpcsToSpawn() const = 0;
    virtual Component& component() = 0;
};

}  // namespace hf
