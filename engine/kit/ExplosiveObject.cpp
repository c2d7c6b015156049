/*
 * Counts down hit points and, when they run out, explodes once, either at once or after a delay.
 * Detonate can also be called directly. It tells listeners first, then plays effect and sound,
 * gathers what is in range, deals damage, pushes bodies and may finally destroy its own object.
 * That order matters, since listeners and receivers can run code that changes the scene or comes
 * back here.
 */
#include "engine/kit/ExplosiveObject.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/data/Content.h"
#include "engine/fx/Effects.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf {

// Damage falls off linearly: 100 damage with a 5 m radius gives 60 at 2 m and none from 5 m on.
// With no radius, only distance zero is hurt.
float ExplosiveObject::DamageAt(float distance) const {
    if (explosionRadius <= 0) return distance <= 0 ? explosionDamage : 0;
    float k = 1.0f - distance / explosionRadius;
    return k > 0 ? explosionDamage * std::min(k, 1.0f) : 0;
}

void ExplosiveObject::ApplyDamage(float damage, float delay) {
    // Hits during the delay are ignored, so they neither restart the countdown nor set off the
    // explosion early.
    if (_exploded || _pending) return;
    hitPoints -= damage;
    if (hitPoints > 0) return;
    if (delay > 0) {
        _pending = true;
        Invoke("Detonate", delay, &ExplosiveObject::Detonate);
        return;
    }
    Detonate();
}

void ExplosiveObject::Detonate() {
    if (_exploded) return;
    // Set before any outside code is called, so a listener or a chain explosion that leads back
    // here stops at the check above.
    _exploded = true;
    _pending = false;
    // A direct call may come with hit points left; listeners should see the object as spent.
    if (hitPoints > 0) hitPoints = 0;
    exploding.Raise(*this);
    anyExploding.Raise(*this);

    const Vector3 centre = transform().position();
    if (explosionEffect) {
        if (GameObject* fx = Instantiate(explosionEffect, centre, transform().rotation())) {
            if (auto* ps = fx->GetComponent<ParticleSystem>()) ps->Play();
            if (effectLifetime > 0) hf::Destroy(fx, effectLifetime);
        }
    } else {
        // Fireball, smoke, debris and a flash of light, removed once played out.
        Effects::Spawn("explosion", centre);
    }
    if (explosionSound) AudioSource::PlayClipAtPoint(explosionSound, centre, soundVolume);

    // Gather first and hurt afterwards: a receiver may destroy objects (its own death, a
    // chain explosion), which must not pull colliders out from under the loop.
    struct Victim {
        IHitReceiver* receiver;
        // The raw receiver pointer may be used only while this reference still holds.
        Ref<Component> owner;
        float distance;
        Vector3 position;
        Ref<Rigidbody> body;
    };
    std::vector<Victim> victims;
    std::vector<Ref<Rigidbody>> bodies;
    for (Collider* c : Physics::OverlapSphere(centre, explosionRadius, damageMask)) {
        if (&c->gameObject() == &gameObject() || c->transform().IsChildOf(transform())) continue;
        // Measured to the nearest surface, so a large object is not spared because its centre is
        // far away.
        float d = Vector3::Distance(centre, c->ClosestPoint(centre));
        Rigidbody* rb = c->attachedRigidbody();
        // Listed once per body, or one with several colliders would be pushed several times.
        // Bodies without a receiver are kept too, so loose props fly.
        if (rb && std::find(bodies.begin(), bodies.end(), Ref<Rigidbody>(rb)) == bodies.end()) bodies.emplace_back(rb);
        IHitReceiver* r = FindHitReceiver(c->gameObject());
        if (!r) continue;
        auto* owner = dynamic_cast<Component*>(r);
        // A receiver with many colliders takes one hit, from its closest: parts at 1 m and 2 m
        // count as 1 m.
        auto it = std::find_if(victims.begin(), victims.end(), [&](const Victim& v) { return v.receiver == r; });
        if (it == victims.end()) victims.push_back({r, Ref<Component>(owner), d, c->worldCenter(), Ref<Rigidbody>(rb)});
        else if (d < it->distance) {
            it->distance = d;
            it->position = c->worldCenter();
            it->body = Ref<Rigidbody>(rb);
        }
    }
    for (auto& v : victims) {
        if (!v.owner) continue;  // gone during an earlier victim's hit
        float dmg = DamageAt(v.distance);
        if (dmg <= 0) continue;
        HitInfo hit;
        hit.damage = dmg;
        hit.direction = (v.position - centre).normalized();
        hit.attackerPosition = centre;
        hit.attacker = Ref<GameObject>(&gameObject());
        hit.isPlayer = damageIsPlayer;
        hit.isExplosion = true;
        hit.hitBody = v.body;
        // The impulse shrinks with the damage, so 60 of 100 damage carries 60% of the force.
        hit.force = explosionRadius > 0 ? explosionForce * (dmg / std::max(explosionDamage, 1e-6f)) : explosionForce;
        v.receiver->ReceiveHit(hit);
    }
    // Push after the damage, so bodies a death has just let go of are thrown as well.
    for (auto& b : bodies)
        if (Rigidbody* rb = b.get(); rb && !rb->isKinematic)
            rb->AddExplosionForce(explosionForce, centre, explosionRadius, upwardsModifier, ForceMode::Impulse);

    // Comes last because the steps above still use this object as the attacker and the centre.
    if (destroyOnExplode) hf::Destroy(&gameObject());
}

}  // namespace hf
