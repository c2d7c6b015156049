#pragma once
// How the kit's damage dealers (explosives, weapons) reach whatever they hit. A component
// that can be hurt implements IHitReceiver; a dealer that hits a collider asks the nearest
// receiver on the collider's object or its ancestors, so a body part forwards to its owner
// simply by not being a receiver itself.
#include "engine/core/Object.h"

namespace hf {

class Rigidbody;

struct HitInfo {
    float damage = 0;
    Vector3 direction;        // unit direction of the hit (from the source towards the target), or zero
    Vector3 attackerPosition; // where the hit came from (the explosion's centre, the shooter)
    Ref<GameObject> attacker; // who dealt it, when known
    bool isPlayer = false;    // dealt by the player
    bool isExplosion = false;
    Ref<Rigidbody> hitBody;   // the body that was struck, when one was
    float force = 0;          // impulse the receiver may apply to hitBody, N·s
};

class IHitReceiver {
public:
    virtual ~IHitReceiver() = default;
    virtual void ReceiveHit(const HitInfo& hit) = 0;
};

// The nearest receiver on obj or an ancestor, else null.
IHitReceiver* FindHitReceiver(GameObject& obj);

}  // namespace hf
