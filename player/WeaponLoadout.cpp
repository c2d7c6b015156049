/*
 * Turns the weapon on this object into the rifle last selected in the inventory. On start, the
 * selected slot's stats and upgrade level rescale the Weapon's existing values relative to a
 * reference slot, then the slot's model replaces the displayed mesh. Stats come first: if they are
 * refused, the mesh, the applied slot and the journal count are left alone.
 */
#include "player/WeaponLoadout.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/data/Registry.h"
#include "engine/kit/Weapon.h"
#include "engine/render/MeshRenderer.h"
#include "mission/DataController.h"
#include "mission/PlayJournal.h"

namespace hf {

namespace {
// The empty check must precede the clamp, whose upper bound would otherwise be -1. With three
// entries, level 7 reads index 2 and level -1 reads index 0.
float Multiplier(const UpgradeScriptable& u, int level) {
    if (u.UpgradeLevel.empty()) return 1.0f;
    level = std::clamp(level, 0, static_cast<int>(u.UpgradeLevel.size()) - 1);
    return u.UpgradeLevel[static_cast<size_t>(level)].statsValueMultiplier;
}
// a / b for stats that must be positive; 1 (no change) for a missing one.
float Ratio(float a, float b) { return a > 0 && b > 0 ? a / b : 1.0f; }
}  // namespace

// Slots count from 1, and both are checked before anything is written, so false means the weapon
// is unchanged. Factors multiply the current values, so a second call on the same weapon compounds
// them.
bool WeaponLoadout::Apply(Weapon& w, int slot, int level) const {
    const int n = static_cast<int>(slots.size());
    if (slot < 1 || slot > n || referenceSlot < 1 || referenceSlot > n) return false;
    const UpgradeScriptable& ref = slots[static_cast<size_t>(referenceSlot - 1)].Upgrades;
    const UpgradeScriptable& u = slots[static_cast<size_t>(slot - 1)].Upgrades;
    const float m = Multiplier(u, level);
    w.weaponName = slots[static_cast<size_t>(slot - 1)].name;
    // The level multiplier scales only the chosen slot: damage 50 with stats 60 against 40 and
    // multiplier 1.5 becomes 50 * 90 / 40 = 112.5.
    w.damage *= Ratio(u.Damage * m, ref.Damage);
    // Inverted, so that better accuracy shrinks all four spreads alike: 50 against 80 * 1.25
    // halves them.
    const float tighter = Ratio(ref.Accuracy, u.Accuracy * m);
    w.baseSpread *= tighter;
    w.moveSpread *= tighter;
    w.shotSpread *= tighter;
    w.maxSpread *= tighter;
    w.range *= Ratio(u.Range * m, ref.Range);
    // Also inverted: a higher RateOfFire stat lowers fireRate.
    w.fireRate *= Ratio(ref.RateOfFire, u.RateOfFire * m);
    const float handier = Ratio(ref.Handling, u.Handling * m);
    w.reloadTime *= handier;
    w.recoilUp *= handier;
    w.recoilSide *= handier;
    return true;
}

bool WeaponLoadout::ShowModel(int slot) {
    if (slot < 1 || slot > static_cast<int>(slots.size())) return false;
    const std::string& model = slots[static_cast<size_t>(slot - 1)].model;
    if (model.empty()) return false;
    Transform* t = modelPath.empty() ? &transform() : transform().Find(modelPath);
    MeshFilter* filter = t ? t->gameObject().GetComponent<MeshFilter>() : nullptr;
    if (!filter) {
        Log::Warning("WeaponLoadout on '" + gameObject().name() + "': no MeshFilter at '" + modelPath + "'");
        return false;
    }
    filter->mesh = model;
    return true;
}

void WeaponLoadout::Start() {
    Weapon* w = GetComponent<Weapon>();
    if (!w) {
        Log::Warning("WeaponLoadout on '" + gameObject().name() + "': no Weapon beside it");
        return;
    }
    const int slot = DataController::lastSelectedWeaponIndex();
    DataController* data = DataController::instance();
    const int level = data ? data->upgradeLevel(DataController::lastSelectedInventoryItem()) : 0;
    if (!Apply(*w, slot, level)) {
        Log::Warning("WeaponLoadout: no rifle in slot " + std::to_string(slot) + "; the starter rifle is carried");
        return;
    }
    _applied = slot;
    // The result is ignored, so a slot without a model keeps its new stats under the old mesh.
    ShowModel(slot);
    PlayJournal::Count("rifle_equipped:" + std::to_string(slot));
}

void RegisterWeaponLoadout() {
    RegisterInventoryComponents();  // the Armory's stat records the table is made of
    Registry::RegisterStruct<WeaponLoadout::Slot>("WeaponLoadoutSlot")
        .Field("name", &WeaponLoadout::Slot::name)
        .Field("Upgrades", &WeaponLoadout::Slot::Upgrades)
        .Field("model", &WeaponLoadout::Slot::model);
    Registry::Register<WeaponLoadout>("WeaponLoadout")
        .Field("slots", &WeaponLoadout::slots)
        .Field("referenceSlot", &WeaponLoadout::referenceSlot)
        .Field("modelPath", &WeaponLoadout::modelPath);
}

}  // namespace hf
