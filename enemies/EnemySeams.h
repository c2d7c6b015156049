#pragma once
// What the enemies need of features that are not written yet or live in other folders, as small
// interfaces that the real components implement. Every one of them is optional: an enemy
// without it skips that part. (The shooter kit's pieces are used directly.)

namespace hf {

// The player's weapon manager, as a back-stab sees it.
class IPlayerWeapons {
public:
    virtual ~IPlayerWeapons() = default;
    // The current weapon is mid melee swing (its swing delay is running or the swing is active).
    virtual bool meleeSwinging() const = 0;
};

// A floating health bar.
class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual void SetProgress(float fraction, float speed) = 0;
};

// Things the test tools can damage.
class IDamageable {
public:
    virtual ~IDamageable() = default;
    virtual void OnTakeDamage(int Damage) = 0;
};

}  // namespace hf

namespace hf {

class Collider;
class GameObject;
class Transform;
class AudioSource;
struct Vector3;

// The player as an enemy's gun sees it (the player's vitals implement it, on the player object).
class IPlayerTarget {
public:
    virtual ~IPlayerTarget() = default;
    // A hit by an enemy: damage points, the shooter (or null), whether it was a melee blow.
    virtual void ApplyDamage(float damage, Transform* attacker, bool isMeleeAttack) = 0;
    // Crouched or prone: enemies then aim at the body, not above it.
    virtual bool lowStance() const = 0;
    // The collider object the player leans with, when leaning; null otherwise.
    virtual GameObject* leanObject() const = 0;
};

// The gameplay sound controller's list of effect sources, whose volume follows the effects
// setting.
class IEffectSources {
public:
    virtual ~IEffectSources() = default;
    virtual void AddEffectSource(AudioSource& source) = 0;
    virtual void RemoveEffectSource(AudioSource& source) = 0;
};

}  // namespace hf
