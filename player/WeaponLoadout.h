#pragma once
// The rifle the player chose in the Armory, as the player holds it in the mission. Sits on the
// player's rifle beside its Weapon, whose authored tuning is that of the reference slot (the
// starter rifle). At start it takes the stored selection (the weapon slot and the selected
// item's upgrade level) and scales the weapon by the chosen rifle's stats at that level
// against the reference's base stats:
//
//   damage × D/D0; spread × A0/A; range × R/R0; time between shots × F0/F; reload time and
//   recoil × H0/H   (D damage, A accuracy, R range, F rate of fire, H handling)
//
// Each slot also names the rifle's own model, shown in the player's hands.
//
// The stat table is the Armory's own (the inventory items' upgrade assets, in slot order).
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "mission/Inventory.h"

namespace hf {

class Weapon;

class WeaponLoadout : public Component {
public:
    struct Slot {
        std::string name;
        UpgradeScriptable Upgrades;
        std::string model;  // the mesh this rifle is drawn with in the player's hands
    };
    std::vector<Slot> slots;  // by weapon slot: slots[0] is slot 1
    int referenceSlot = 1;    // the slot the weapon's authored tuning belongs to
    std::string modelPath = "Receiver";  // the child whose MeshFilter shows the chosen rifle

    void Start() override;
    // Scales weapon for the rifle in `slot` at upgrade `level` (tools and tests); false when the
    // slot is not in the table (the weapon is then left as authored).
    bool Apply(Weapon& weapon, int slot, int level) const;
    // Shows the model of the rifle in `slot` on the child at modelPath; false when the slot,
    // its model or the child's MeshFilter is missing (the authored model stays).
    bool ShowModel(int slot);
    int appliedSlot() const { return _applied; }

private:
    int _applied = 0;
};

void RegisterWeaponLoadout();

}  // namespace hf
