#include "engine/kit/WeaponPickup.h"

#include "engine/core/Time.h"

namespace hf {

bool WeaponPickup::PickUp(GameObject* user) {
    if (_taken) return false;
    _taken = true;
    pickedUp.Raise(*this, user);
    if (removeOnUse) Destroy(&gameObject());
    return true;
}

void WeaponPickup::PickUpItem() { PickUp(nullptr); }

void WeaponPickup::DestroyWeapon(float delay) {
    if (delay < 0) delay = 0;
    double at = Time::timeAsDouble() + delay;
    if (_destroyAt >= 0 && _destroyAt <= at) return;  // an earlier removal is already due
    _destroyAt = at;
    // The engine's own delayed destruction runs whether or not the pickup is enabled.
    Destroy(&gameObject(), delay);
}

}  // namespace hf
