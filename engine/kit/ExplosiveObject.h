#pragma once
// Something that blows up (a barrel, a vehicle): hit points, damage, and a detonation that
// hurts what is near (falling off linearly with distance to the collider's surface),
// pushes bodies away, and plays its effect and sound.
//
// Damage that takes hitPoints to 0 or below detonates it, after `delay` seconds when one is
// given (chain reactions ripple instead of going off in one frame). It detonates once; hits
// after that do nothing.
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/kit/Damage.h"

namespace hf {

class AudioClip;

class ExplosiveObject : public Component, public IHitReceiver {
public:
    float hitPoints = 100.0f;
    float explosionRadius = 8.0f;   // m
    float explosionDamage = 200.0f; // at the centre; 0 at the radius
    float explosionForce = 1500.0f; // N·s at the centre, for bodies in the radius
    float upwardsModifier = 1.0f;   // m: lifts bodies as they are thrown
    int damageMask = -1;            // layers hurt and pushed
    Prefab explosionEffect;         // made at the detonation point (particles), optional
    float effectLifetime = 5.0f;    // s before the effect object is removed (0 keeps it)
    std::shared_ptr<AudioClip> explosionSound;
    float soundVolume = 1.0f;
    bool destroyOnExplode = true;   // removes the object itself after the blast
    bool damageIsPlayer = false;    // the blast counts as the player's (a player's rocket)

    // Lowers hit points; at 0 detonates (after delay seconds if delay > 0).
    void ApplyDamage(float damage, float delay = 0.0f);
    // Blows up now, whatever the hit points.
    void Detonate();
    bool exploded() const { return _exploded; }

    // Hits from the kit's dealers (chain explosions) come in here. One the player dealt makes
    // the blast the player's as well (a truck blown up by the player's rocket kills for them).
    void ReceiveHit(const HitInfo& hit) override {
        if (hit.isPlayer && hit.damage > 0 && !_exploded) damageIsPlayer = true;
        ApplyDamage(hit.damage, hit.isExplosion ? 0.1f : 0.0f);
    }

    // Raised at the detonation, before anything is hurt.
    Event<ExplosiveObject&> exploding;
    // Every detonation anywhere, after `exploding` (what shakes a camera standing near).
    static inline Event<ExplosiveObject&> anyExploding;

    // Damage at `distance` metres from the centre.
    float DamageAt(float distance) const;

private:
    bool _exploded = false;
    bool _pending = false;
};

}  // namespace hf
