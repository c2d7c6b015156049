/*
 * Loads the shipped prefabs and the menu scene from the source tree's content folder and checks
 * that the data in them is wired the way the code expects. Each test runs against its own World
 * and a fresh preferences store in a temporary folder, so no saved progress leaks in. The sound
 * and tutorial tests instantiate a single prefab, while the menu test loads the whole scene.
 * Components have to be registered and the content root set before any of these loads, which the
 * fixture does.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Selectable.h"
#include "menus/SoundPools.h"
#include "mission/Inventory.h"
#include "mission/TutorialController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {
class MenuContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration comes first because prefabs and scenes create their components from
        // registered types.
        app::RegisterAllComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        // The cache outlives a single test, so a prefab cached under another content root could
        // otherwise be handed out here.
        Prefabs::ClearCache();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
    }
    void TearDown() override {
        // The store is closed before its folder is deleted, so nothing is still using the files.
        Prefs::Close();
        Content::SetRoot({});
        std::filesystem::remove_all(dir);
    }
    hf::test::TempDir scratch{"hf_menu_content"};
    std::filesystem::path dir;
    World world;
};
}  // namespace

// Every cue the game's code asks for has a pool, and every clip the pools name resolves.
TEST_F(MenuContentTest, GameplaySoundHasAPoolForEveryRequestedCue) {
    std::string err;
    Prefab p = Prefabs::Load("GameplaySound", &err);
    ASSERT_TRUE(p) << err;
    // Capturing starts before the prefab is instantiated, so errors from its components waking up
    // are caught along with those from playing.
    LogCapture log;
    auto* sound = Instantiate(p)->GetComponent<GameplaySoundController>();
    ASSERT_NE(sound, nullptr);
    world.Step();
    for (AudioLibrary cue : {AudioLibrary::FireShot, AudioLibrary::ReadyPlayer, AudioLibrary::DeathSolider,
                             AudioLibrary::PlayerHitByMissile, AudioLibrary::PlayerHitByMissileRadio})
        EXPECT_GE(sound->playFromPool(cue), 0) << AudioLibraryName(cue);
    EXPECT_GE(sound->chatterSounds.size(), 3u);
    for (auto& c : sound->chatterSounds) ASSERT_NE(c, nullptr);
    for (auto& pool : sound->pool) EXPECT_EQ(pool.length, static_cast<int>(pool.clips.size())) << pool.name;
    for (auto& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    EXPECT_FALSE(log.Contains("no sound pool"));
}

TEST_F(MenuContentTest, MainMenuSellsFourRiflesWithAStarterAndShowsTwoLaunchers) {
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneNow(1, LoadSceneMode::Single, &err), nullptr) << err;
    world.Step();
    auto* inv = InventoryController::instance();
    ASSERT_NE(inv, nullptr);
    ASSERT_GE(inv->InventoryItems.size(), 4u);
    int starters = 0;
    for (auto& item : inv->InventoryItems) {
        // The condition adds 1 or 0: a free weapon counts as a starter even if it is not marked
        // unlocked.
        starters += item.unlockByDefault || item.price <= 0;
        EXPECT_GE(item.Upgrades.UpgradeLevel.size(), 2u) << item.nameOfInventory;
    }
    EXPECT_GE(starters, 1);
    // The two lists are matched by index, so a weapon without its entry in Items would shift or
    // miss its partner.
    ASSERT_EQ(inv->Items.size(), inv->InventoryItems.size());
    ASSERT_EQ(inv->MenuRockets.size(), 2u);
    GameObject* preview = inv->MenuItems[0].get();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->activeInHierarchy());
    ASSERT_NE(preview->GetComponent<PreviewTurntable>(), nullptr);
    // The rotation is compared over 30 steps, so more than 5 degrees in half a second is required.
    Quaternion before = preview->transform().rotation();
    world.Run(30);
    EXPECT_GT(Quaternion::Angle(before, preview->transform().rotation()), 5.0f) << "the preview turns";
}

TEST_F(MenuContentTest, TutorialCardsAreWiredInTurn) {
    std::string err;
    Prefab p = Prefabs::Load("TutorialCards", &err);
    ASSERT_TRUE(p) << err;
    GameObject* root = Instantiate(p);
    auto* tut = root->GetComponent<TutorialController>();
    ASSERT_NE(tut, nullptr);
    for (const Ref<GameObject>* card : {&tut->AimTutorial, &tut->ShootTutorial, &tut->InfantryTutorial,
                                        &tut->AirstrikeTutorial, &tut->RocketTutorial})
        ASSERT_TRUE(card->get());
    root->SetActive(true);
    // Just over a second, by which time the first card must be up.
    world.Run(61);
    ASSERT_TRUE(tut->cardShown());
    // The aim card's button closes it and asks for the shooting card four seconds later.
    tut->AimTutorial->transform().Find("GotIt")->gameObject().GetComponent<Button>()->Press();
    EXPECT_FALSE(tut->cardShown());
    // Four seconds are 240 steps; the five extra keep the check off the exact frame.
    world.Run(245);
    EXPECT_TRUE(tut->ShootTutorial->activeSelf());
}
