/*
 * Checks the player's saved data against a real preference store: starting values, balances,
 * volumes, unlocks, upgrades and best results. The fixture opens a store in a scratch folder and
 * creates one live DataController; the tests call that object or the class's static functions,
 * then read the raw Prefs keys to see what was written. The key names are therefore under test
 * too, and renaming one in the game fails here. Steps within a test build on one another, so an
 * expectation often depends on the balance, selected mode or stored level that earlier lines left.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/settings/Prefs.h"
#include "mission/DataController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {
class DataControllerTest : public ::testing::Test {
protected:
    // The store is opened before the component exists, so whatever it reads comes from this test's
    // folder. If opening fails, the fatal assert ends SetUp and GoogleTest skips the test body, so
    // `data` is not used while null.
    void SetUp() override {
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        data = GameObject::Create("data")->AddComponent<DataController>();
    }
    void TearDown() override {
        // Closed first, so the folder is not deleted under an open store.
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // Members are destroyed in reverse order after TearDown: the world goes while Prefs is already
    // closed, and the scratch folder goes last.
    hf::test::TempDir scratch{"hf_data"};
    std::filesystem::path dir;
    World world;
    DataController* data = nullptr;
};
}  // namespace

TEST_F(DataControllerTest, FreshInstallDefaults) {
    EXPECT_EQ(data->coins(), 200);
    EXPECT_EQ(data->golds(), 100);
    EXPECT_EQ(DataController::totalEnergy(), 10);
    for (int v : {DataController::RepairKit(), DataController::Airdrop(), DataController::Infantry(),
                  DataController::Helicopter(), DataController::Airstrike()})
        EXPECT_EQ(v, 1);
    EXPECT_EQ(DataController::Rocket(), 5);
    EXPECT_FLOAT_EQ(data->sfxVolume(), 1.0f);
    EXPECT_FLOAT_EQ(data->musicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(data->Sensitivity(), 1.0f);
    // Unlike the other last selections, which start at 0 below, the weapon index starts at 1.
    EXPECT_EQ(DataController::lastSelectedWeaponIndex(), 1);
    for (int v : {DataController::lastSelectedGameMode(), DataController::lastSelectedLevel(),
                  DataController::lastSelectedInventoryItem(), DataController::lastTempSelectedInventoryItem(),
                  DataController::lastSelectedRocketIndex(), data->upgradeLevel(0), data->lastDamageLevel()})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(DataController::nextEnergyTime(), "");
    EXPECT_EQ(DataController::nextEnergyAddedTime(), "");
}

TEST_F(DataControllerTest, BalancesWriteThroughAndRaiseTheirEvents) {
    int coinEvents = 0, goldEvents = 0;
    Connection c1 = DataController::coinsChanged.Subscribe([&] { ++coinEvents; });
    Connection c2 = DataController::goldChanged.Subscribe([&] { ++goldEvents; });
    // From the default 200: adding 100 gives 300, and taking 400 stops at 0 instead of -100. Both
    // calls changed the balance, hence two coin events below.
    EXPECT_EQ(data->AddCoins(100), 300);
    EXPECT_EQ(data->RemoveCoins(400), 0) << "a balance stops at zero";
    EXPECT_EQ(data->RemoveGold(1), 99);
    EXPECT_EQ(Prefs::GetInt("coins", -1), 0);
    EXPECT_EQ(Prefs::GetInt("gold", 0), 99);
    EXPECT_EQ(coinEvents, 2);
    EXPECT_EQ(goldEvents, 1);
    // Reading keeps to the object's cache; a new object reads the store.
    data->AddCoins(150);
    // Writing the key behind the object's back separates cache from store: `data` still answers
    // 150, while an object created afterwards reads 42.
    Prefs::SetInt("coins", 42);
    EXPECT_EQ(data->coins(), 150);
    auto* other = GameObject::Create("other")->AddComponent<DataController>();
    EXPECT_EQ(other->coins(), 42);
}

TEST_F(DataControllerTest, VolumeSetToItsValueRaisesNothingAndWritesNothing) {
    std::vector<float> sfx, music, sens;
    Connection a = DataController::sfxVolumeChanged.Subscribe([&](float v) { sfx.push_back(v); });
    Connection b = DataController::musicVolumeChanged.Subscribe([&](float v) { music.push_back(v); });
    Connection c = DataController::sensitivityChanged.Subscribe([&](float v) { sens.push_back(v); });
    EXPECT_FLOAT_EQ(data->sfxVolume(), 1.0f);
    // Setting the default counts as no change, so the key stays absent and the value still comes
    // from the fallback.
    data->SetSfxVolume(1.0f);
    EXPECT_FALSE(Prefs::HasKey("sfx"));
    EXPECT_TRUE(sfx.empty());
    data->SetSfxVolume(0.25f);
    data->SetMusicVolume(0.5f);
    // The repeat is deliberate: only the first call may raise the event, so the list holds a
    // single 0.5.
    data->SetMusicVolume(0.5f);
    EXPECT_EQ(sfx, (std::vector<float>{0.25f}));
    EXPECT_EQ(music, (std::vector<float>{0.5f}));
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sfx", 0), 0.25f);
    EXPECT_FLOAT_EQ(data->Sensitivity(), 1.0f);
    data->SetSensitivity(1.0f);
    EXPECT_TRUE(sens.empty());
    data->SetSensitivity(2.0f);
    EXPECT_EQ(sens, (std::vector<float>{2.0f}));
}

TEST_F(DataControllerTest, UnlockChainFollowsTheSelectedMode) {
    // This must come before the first GetUnlockLevel(0), because that query itself writes the key.
    EXPECT_FALSE(Prefs::HasKey("M0levelUnlocked0"));
    EXPECT_TRUE(data->GetUnlockLevel(0));
    EXPECT_TRUE(Prefs::HasKey("M0levelUnlocked0")) << "asking about level 0 unlocks it";
    EXPECT_FALSE(data->GetUnlockLevel(1));
    // The argument is the level just won, and the one after it opens: 0 opens 1 here, and 3 writes
    // the key for 4 below.
    data->SetUnlockLevel(0);
    EXPECT_TRUE(data->GetUnlockLevel(1));

    // Unlocks are stored per mode, so level 1, just opened in mode 0, is still locked in mode 1.
    DataController::SetLastSelectedGameMode(1);
    EXPECT_FALSE(data->GetUnlockLevel(1));
    DataController::SetLastSelectedLevel(4);
    EXPECT_EQ(Prefs::GetInt("M1lastSelectedLevel", -1), 4);
    EXPECT_EQ(Prefs::GetInt("M0lastSelectedLevel", -1), -1);
    data->SetUnlockLevel(3);
    EXPECT_TRUE(Prefs::HasKey("M1levelUnlocked4"));
    // An explicit mode ignores the selection.
    EXPECT_TRUE(data->GetModeLevelInfo(0, 1));
    EXPECT_FALSE(data->GetModeLevelInfo(2, 1));
    EXPECT_TRUE(data->GetModeLevelInfo(2, 0));
    EXPECT_TRUE(Prefs::HasKey("M2levelUnlocked0"));
}

TEST_F(DataControllerTest, ItemsAndUpgradeLevels) {
    EXPECT_TRUE(data->GetUnlockInventoryItem(0));
    EXPECT_FALSE(data->GetUnlockInventoryItem(3));
    data->SetUnlockInventoryItem(3);
    EXPECT_TRUE(data->GetUnlockInventoryItem(3));
    EXPECT_EQ(Prefs::GetInt("InventoryItemUnlocked3", 0), 1);

    int events = 0;
    Connection c = DataController::upgradeLevelChanged.Subscribe([&] { ++events; });
    EXPECT_EQ(data->upgradeLevel(2), 0);
    // Two methods differ only in the case of their first letter: upgradeLevel reads, while
    // UpgradeLevel raises the item by one, stores it and returns the new level.
    EXPECT_EQ(data->UpgradeLevel(2), 1);
    EXPECT_EQ(data->upgradeLevel(2), 1);
    EXPECT_EQ(data->UpgradeLevel(2), 2);
    EXPECT_EQ(Prefs::GetInt("2UpgradeLevel", -1), 2);
    EXPECT_EQ(Prefs::GetInt("2lastDamageLevel", -1), 2);
    EXPECT_EQ(events, 2);
    DataController::SetLastSelectedInventoryItem(2);
    // lastDamageLevel takes no item: it answers for the selected inventory item, here item 2 at
    // level 2.
    EXPECT_EQ(data->lastDamageLevel(), 2);
}

TEST_F(DataControllerTest, UpgradeStartsFromTheItemsOwnStoredLevel) {
    struct Case {
        const char* name;
        int readFirst;  // item read with upgradeLevel() just before, -1 for none
        int expected;   // item 2's new level (it was stored at 1; item 5 at 4)
    };
    // Item 2 must go from 1 to 2 whatever was read before. If the level cached from item 5 were
    // used as the base, the second case would give 5.
    for (const Case& c : {Case{"after reading the same item", 2, 2}, Case{"after reading another item", 5, 2},
                          Case{"with nothing read before", -1, 2}}) {
        // Both levels are stored again on each pass, since the previous pass left item 2 at 2, and
        // a new object starts without the last one's cached reads.
        Prefs::SetInt("2UpgradeLevel", 1);
        Prefs::SetInt("5UpgradeLevel", 4);
        DataController* fresh = GameObject::Create("data")->AddComponent<DataController>();
        if (c.readFirst >= 0) fresh->upgradeLevel(c.readFirst);
        EXPECT_EQ(fresh->UpgradeLevel(2), c.expected) << c.name;
        EXPECT_EQ(Prefs::GetInt("2UpgradeLevel", -1), c.expected) << c.name;
        EXPECT_EQ(Prefs::GetInt("2lastDamageLevel", -1), c.expected) << c.name;
        EXPECT_EQ(Prefs::GetInt("5UpgradeLevel", -1), 4) << c.name << ": the other item is untouched";
    }
}

TEST_F(DataControllerTest, FacadeMapsToTheStoreAndKeepsMemoryOnlyValues) {
    ApplicationController::SetSelectedGameMode(3);
    EXPECT_EQ(DataController::lastSelectedGameMode(), 3);
    EXPECT_EQ(ApplicationController::_GameMode(), GameMode::survival);
    ApplicationController::SetSelectedRocketIndex(2);
    EXPECT_EQ(Prefs::GetInt("lastSelectedRocketIndex", 0), 2);
    ApplicationController::SetTempInventoryItem(4);
    EXPECT_EQ(Prefs::GetInt("lastTempSelectedInventoryItem", 0), 4);
    ApplicationController::RewardTrigger(RewardTriggers::DoubleReward);
    EXPECT_EQ(ApplicationController::_RewardTriggerValue, RewardTriggers::DoubleReward);
    ApplicationController::SelectedLevel = 7;
    // SelectedLevel is a plain static value, so assigning it leaves no key in the store, unlike
    // the setters above.
    EXPECT_FALSE(Prefs::HasKey("SelectedLevel"));
}

// Stars and survival records keep the best result: a worse run never lowers them, a stored
// value out of range (an edited save) reads as something the menu can show.
TEST_F(DataControllerTest, StarsAndSurvivalRecordsKeepTheBest) {
    EXPECT_EQ(DataController::LevelStars(1, 4), 0);
    EXPECT_EQ(DataController::RecordLevelStars(1, 4, 2), 2);
    EXPECT_EQ(DataController::RecordLevelStars(1, 4, 1), 2);
    EXPECT_EQ(DataController::RecordLevelStars(1, 4, 3), 3);
    EXPECT_EQ(DataController::LevelStars(1, 5), 0) << "per level";
    EXPECT_EQ(DataController::LevelStars(0, 4), 0) << "per mode";
    // The key counts levels from one, so level 0 of mode 2 is stored under 1. The stored 99 is
    // read as 3, the top rating.
    Prefs::SetInt("M2levelStars1", 99);
    EXPECT_EQ(DataController::LevelStars(2, 0), 3);

    EXPECT_TRUE(DataController::RecordSurvival(7, 250));
    EXPECT_FALSE(DataController::RecordSurvival(5, 200));
    // Wave and time are kept separately, and beating either returns true: wave 6 is below 7, but
    // 300 beats 250. The two bests below therefore come from different runs.
    EXPECT_TRUE(DataController::RecordSurvival(6, 300)) << "a longer time is a record of its own";
    EXPECT_EQ(DataController::SurvivalBestWave(), 7);
    EXPECT_FLOAT_EQ(DataController::SurvivalBestTime(), 300);
}
