// The rifle bought and chosen in the Armory is the rifle the player holds in the mission: the
// shipped rifle template carries the Armory's own stat table, and the stored choice and its
// upgrade level tune the weapon in the shipped gameplay scene.
#include <fstream>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/settings/Prefs.h"
#include "mission/DataController.h"
#include "player/WeaponLoadout.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

// Walks the main menu scene depth first and returns the InventoryItems of the first
// InventoryController it meets. The result is a copy, so it outlives the parsed scene. With no
// such component it is null JSON of size 0, which the callers' checks for four entries turn into a
// failure.
nlohmann::json ArmoryItems() {
    std::ifstream in(Content::Path("scenes/mainmenu.json"));
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json scene = nlohmann::json::parse(text.str());
    // Holds pointers into the parsed scene, so the scene must not be modified during the walk.
    // Popping an entry leaves n valid, because n refers to the JSON node and not to the stack
    // slot.
    std::vector<const nlohmann::json*> stack;
    for (const auto& o : scene["objects"]) stack.push_back(&o);
    while (!stack.empty()) {
        const nlohmann::json& n = *stack.back();
        stack.pop_back();
        if (auto cs = n.find("components"); cs != n.end())
            for (const auto& c : *cs)
                if (c.value("type", "") == "InventoryController") return c["InventoryItems"];
        if (auto ch = n.find("children"); ch != n.end())
            for (const auto& c : *ch) stack.push_back(&c);
    }
    return {};
}

class LoadoutTest : public hf::testing::MissionSceneTest {
protected:
    // The item number 2 has to agree in the unlock key, the selected item and the upgrade key,
    // while the weapon index 3 is the slot, counted from 1.
    void BeforeLoad() override {
        // The Marksman Rifle (item 2, slot 3), owned and upgraded twice.
        Prefs::SetInt("InventoryItemUnlocked2", 1);
        DataController::SetLastSelectedInventoryItem(2);
        DataController::SetLastSelectedWeaponIndex(3);
        Prefs::SetInt("2UpgradeLevel", 2);
    }
};

TEST_F(LoadoutTest, TheRifleTemplateCarriesTheArmorysStats) {
    nlohmann::json items = ArmoryItems();
    ASSERT_EQ(items.size(), 4u);
    std::string err;
    Prefab rifle = Prefabs::Load("Rifle", &err);
    ASSERT_TRUE(rifle) << err;
    GameObject* r = Instantiate(rifle);
    auto* loadout = r->GetComponent<WeaponLoadout>();
    ASSERT_TRUE(loadout);
    ASSERT_EQ(loadout->slots.size(), items.size());
    for (const auto& item : items) {
        const int slot = item["WeaponIndex"].get<int>();
        SCOPED_TRACE(item["nameOfInventory"].get<std::string>());
        ASSERT_GE(slot, 1);
        ASSERT_LE(slot, 4);
        // WeaponIndex counts from 1 and the slots from 0, so index 3 reads slots[2]. The checks
        // above come first because an index of 0 would become a huge size_t here.
        const WeaponLoadout::Slot& s = loadout->slots[static_cast<size_t>(slot - 1)];
        EXPECT_EQ(s.name, item["nameOfInventory"].get<std::string>());
        const auto& u = item["Upgrades"];
        EXPECT_FLOAT_EQ(s.Upgrades.Damage, u["Damage"].get<float>());
        EXPECT_FLOAT_EQ(s.Upgrades.Accuracy, u["Accuracy"].get<float>());
        EXPECT_FLOAT_EQ(s.Upgrades.Handling, u["Handling"].get<float>());
        EXPECT_FLOAT_EQ(s.Upgrades.Range, u["Range"].get<float>());
        EXPECT_FLOAT_EQ(s.Upgrades.RateOfFire, u["RateOfFire"].get<float>());
        // Fatal on a mismatch, since the loop below indexes both lists with the same k.
        ASSERT_EQ(s.Upgrades.UpgradeLevel.size(), u["UpgradeLevel"].size());
        for (size_t k = 0; k < s.Upgrades.UpgradeLevel.size(); ++k)
            EXPECT_FLOAT_EQ(s.Upgrades.UpgradeLevel[k].statsValueMultiplier, u["UpgradeLevel"][k]["statsValueMultiplier"].get<float>());
    }
}

TEST_F(LoadoutTest, TheChosenRifleAtItsUpgradeLevelIsWhatThePlayerFires) {
    Run(0.5);
    auto* manager = FindObjectOfType<WeaponManager>();
    Weapon* w = manager ? manager->CurrentWeapon() : nullptr;
    ASSERT_TRUE(w);
    EXPECT_EQ(w->weaponName, "Marksman Rifle");
    // Against the starter (Scout Rifle: damage 40, accuracy 0.55, rate 0.5, handling 0.7) at
    // the Marksman's level-2 factor 1.25; the template's tuning is the starter's.
    const float m = 1.25f;
    // Damage grows with its stat, so the factor multiplies: 34 * 70 * 1.25 / 40 = 74.375. The
    // three values below shrink as their stat grows, so there the factor divides: reload time is
    // 2.2 * 0.7 / 0.625 = 2.464.
    EXPECT_NEAR(w->damage, 34.0f * 70 * m / 40, 1e-3f);
    EXPECT_NEAR(w->fireRate, 0.1f * 0.5f / (0.35f * m), 1e-4f);
    EXPECT_NEAR(w->baseSpread, 0.35f * 0.55f / (0.85f * m), 1e-4f);
    EXPECT_NEAR(w->reloadTime, 2.2f * 0.7f / (0.5f * m), 1e-4f);
}

// The mesh the rifle's receiver draws with, as the scene would resolve it.
std::string HeldModel(Weapon& w) {
    Transform* t = w.transform().Find("Receiver");
    MeshFilter* f = t ? t->gameObject().GetComponent<MeshFilter>() : nullptr;
    return f ? f->mesh : std::string("<none>");
}

TEST_F(LoadoutTest, EachArmoryRifleIsHeldAsTheModelItsArmoryPreviewShows) {
    std::string err;
    Prefab rifle = Prefabs::Load("Rifle", &err);
    ASSERT_TRUE(rifle) << err;
    std::set<std::string> seen;
    for (const auto& item : ArmoryItems()) {
        const std::string name = item["nameOfInventory"].get<std::string>();
        SCOPED_TRACE(name);
        // Preview templates are looked up by the name without its spaces: "Marksman Rifle" loads
        // "Preview_MarksmanRifle".
        std::string bare;
        for (char c : name)
            if (c != ' ') bare += c;
        Prefab preview = Prefabs::Load("Preview_" + bare, &err);
        ASSERT_TRUE(preview) << err;
        auto* shown = Instantiate(preview)->GetComponentInChildren<MeshFilter>();
        ASSERT_TRUE(shown);
        GameObject* r = Instantiate(rifle);
        auto* loadout = r->GetComponent<WeaponLoadout>();
        ASSERT_TRUE(loadout);
        // Each pass works on a fresh rifle and picks the model directly, so the stored choice
        // plays no part in the comparison.
        ASSERT_TRUE(loadout->ShowModel(item["WeaponIndex"].get<int>()));
        const std::string held = HeldModel(*r->GetComponent<Weapon>());
        EXPECT_EQ(held, shown->mesh);
        // Two equal names could both point at a mesh that does not exist, so the library is asked
        // as well.
        EXPECT_TRUE(MeshLibrary::Has(held));
        seen.insert(held);
    }
    // The set drops duplicates, so four entries need four different meshes. An empty item list,
    // which skips the loop, fails here too.
    EXPECT_EQ(seen.size(), 4u) << "two Armory rifles share a model";
}

TEST_F(LoadoutTest, TheChosenRifleIsTheModelInThePlayersHands) {
    Run(0.5);
    auto* manager = FindObjectOfType<WeaponManager>();
    Weapon* w = manager ? manager->CurrentWeapon() : nullptr;
    ASSERT_TRUE(w);
    EXPECT_EQ(HeldModel(*w), "rifle_marksman");
}

class UnknownRifleTest : public LoadoutTest {
protected:
    // Replaces the base setup without calling it, so no unlock or upgrade is stored here. Slot 9
    // lies outside the 1 to 4 that the Armory items use.
    void BeforeLoad() override { DataController::SetLastSelectedWeaponIndex(9); }
};

TEST_F(UnknownRifleTest, AStoredChoiceNoLongerOfferedKeepsTheStarterModel) {
    Run(0.5);
    auto* manager = FindObjectOfType<WeaponManager>();
    Weapon* w = manager ? manager->CurrentWeapon() : nullptr;
    ASSERT_TRUE(w);
    EXPECT_EQ(HeldModel(*w), "rifle_scout");
}

}  // namespace
