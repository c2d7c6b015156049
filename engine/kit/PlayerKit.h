#pragma once
// The player side of the kit: walker, mouse look, camera control, weapons and their effects.
namespace hf {

// Registers PlayerWalker, MouseLook, CameraControl, Weapon, WeaponManager and WeaponEffects
// with the data registry (RegisterKitComponents calls it).
void RegisterPlayerKitComponents();

}  // namespace hf
