#pragma once
// A weapon lying on the ground (a dropped gun). The player's use action sends it
// "PickUpItem" (or calls PickUp); the player side listens to pickedUp and gives the weapon.
// DestroyWeapon(t) removes it after t seconds so dropped guns do not pile up.
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

class WeaponPickup : public Component {
public:
    int weaponNumber = 0;   // which weapon of the player's list it gives
    int ammo = 30;          // rounds that come with it
    bool removeOnUse = true;

    // Raised when someone picks it up (the pickup, who took it).
    Event<WeaponPickup&, GameObject*> pickedUp;

    // False when already taken.
    bool PickUp(GameObject* user);
    // Destroys the pickup after delay seconds of game time (0: at the end of this frame).
    // A later call with a shorter delay wins; negative delays are taken as 0.
    void DestroyWeapon(float delay);
    bool taken() const { return _taken; }
    bool destroying() const { return _destroyAt >= 0; }

private:
    void PickUpItem();  // message handler
    friend void RegisterKitComponents();
    bool _taken = false;
    double _destroyAt = -1;
};

}  // namespace hf
