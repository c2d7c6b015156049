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
