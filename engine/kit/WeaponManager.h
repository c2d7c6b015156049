#pragma once
// The player's weapons: the list, the current one and switching between them. Switching
// lowers the current weapon for half of switchTime, then shows the next one and arms it
// after the other half; no weapon fires while a switch runs.
//
// It is also the aiming component: `zoomed` (set by the game's aim toggle) is copied to the
// current weapon, the walker and the mouse look, and turns the camera's field of view to the
// weapon's zoom field of view.
//
// weaponPrefabs are instantiated under weaponRoot (this object when absent) at Awake and
// appended to `weapons`; weapons already in the list, or found among the children, are kept.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"

namespace hf {

class CameraControl;
class MouseLook;
class PlayerWalker;
class Weapon;

class WeaponManager : public Component {
public:
    std::vector<Ref<Weapon>> weapons;
    std::vector<Prefab> weaponPrefabs;
    Ref<GameObject> weaponRoot;
    int firstWeapon = 0;
    float switchTime = 0.5f;  // s
    int zoomMode = 2;         // how the game's aim button behaves: 0 tap toggles, 1 hold, 2 both
    Ref<PlayerWalker> walker;
    Ref<MouseLook> mouseLook;
    Ref<CameraControl> cameraControl;  // found on the aim origin when absent
    Ref<GameObject> aimOrigin;         // the camera object; the main camera's when absent
    Ref<Component> FPSPlayerComponent; // the game's player, set by it
    bool readInput = true;             // next, previous and per-slot inputs (KitConfig.h)

    // ---- inputs --------------------------------------------------------------------------
    bool zoomed = false;
    bool selectNextPress = false;
    bool selectPrevPress = false;
    int selectIndexPress = -1;   // a list index asked for this frame, -1 for none
    bool holdingObject = false;  // the player carries something: no weapon use

    // ---- state ---------------------------------------------------------------------------
    int currentWeaponIndex = -1;
    bool switching = false;

    Event<WeaponManager&, int> weaponChanged;  // the new index, once it is shown

    Weapon* CurrentWeapon() const;
    int weaponCount() const { return static_cast<int>(weapons.size()); }
    // Starts a switch to `index`; false when it is out of range or already current.
    bool SelectWeapon(int index);
    bool SelectNext();
    bool SelectPrevious();
    // The current weapon is reloading.
    bool reloading() const;
    // Adds a weapon (a pickup); returns its index.
    int AddWeapon(Weapon* weapon);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void ReadInput();
    void Show(int index);
    void Wire(Weapon& w);
    int _pendingIndex = -1;
    float _switchStart = 0;
    bool _swapped = false;
};

}  // namespace hf
