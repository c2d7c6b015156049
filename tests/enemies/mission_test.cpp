// A whole mission on the virtual clock: the shipped gameplay scene and campaign level 1 (three
// waves), with scripted kills through the soldiers' head zones.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "enemies/CharacterDamage.h"
#include "enemies/RemoveTag.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Level.h"
#include "mission/TutorialController.h"
#include "player/FPSPlayer.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

class MissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        app::RegisterAllComponents();
        app::Options o;
        o.mode = 0;
        o.level = 0;
        app::ApplyMissionSelection(o);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err)) << err;
        // The first mission's hint cards freeze play until read; this test is about the waves.
        if (auto* hud = InGameController::instance()) hud->Tutorial.Reset();
        if (auto* tutorial = FindObjectOfType<TutorialController>()) tutorial->gameObject().SetActive(false);
        // Kills may slow the world for a moment; this test counts seconds of the waves' own clock.
        if (auto* player = FPSPlayer::instance()) player->allowBulletTime = false;
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    void Run(double seconds) {
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    // Head shots on every live soldier, from the player's position.
    int KillAll() {
        std::vector<Ref<CharacterDamage>> live;
        for (RemoveTag* t : FindObjectsOfType<RemoveTag>()) live.emplace_back(t->GetComponent<CharacterDamage>());
        GameObject* player = GameObject::FindWithTag("Player");
        int n = 0;
        for (auto& cd : live) {
            if (!cd) continue;
            LocationDamage* head = cd->transform().Find("Body/Torso/Head/Head Mesh")->gameObject().GetComponent<LocationDamage>();
            head->ApplyDamage(1000, {0, 0, 1}, player->transform().position(), &player->transform(), true, false);
            n += cd->isDead();
        }
        return n;
    }
    // Steps until pred holds or the time runs out; true when it held.
    template <typename P>
    bool RunUntil(P pred, double maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60) && !pred(); ++i) world.Step();
        return pred();
    }
    std::string Text(const Ref<hf::Text>& t) { return t ? t->text : "<none>"; }

    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_mission_script"};
    std::filesystem::path dir;
};

TEST_F(MissionTest, WavesFollowKillsAndTheLastKillPaysAndWinsTheLevel) {
    Run(3.5);
    InGameController* hud = InGameController::instance();
    LevelController* level = LevelController::instance();
    ASSERT_TRUE(hud && level);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_EQ(Text(hud->CurrentWaveCountText), "1/3");
    EXPECT_EQ(Text(hud->CurrentLevelName), "CAMPAIGN - 1");
    // The wave's truck drives up and lets its four soldiers off the tailgate.
    EXPECT_EQ(hud->CurrentEnemies, 0);
    ASSERT_TRUE(RunUntil([&] { return hud->CurrentEnemies == 4; }, 20)) << hud->CurrentEnemies;

    EXPECT_EQ(KillAll(), 4);
    Run(4.9);
    EXPECT_EQ(level->currentWave, 0);
    Run(0.2);
    EXPECT_EQ(level->currentWave, 1);
    EXPECT_EQ(Text(hud->CurrentWaveCountText), "2/3");
    // A quad pair rides in at once; the truck's four follow.
    Run(0.1);
    EXPECT_EQ(hud->CurrentEnemies, 2);
    ASSERT_TRUE(RunUntil([&] { return hud->CurrentEnemies == 6; }, 20)) << hud->CurrentEnemies;

    EXPECT_EQ(KillAll(), 6);
    Run(5.2);
    EXPECT_EQ(Text(hud->CurrentWaveCountText), "3/3");
    Run(0.1);
    int tally = hud->TotalEnemies;
    EXPECT_EQ(tally, 3 + 6);  // a boat of four and a quad pair, all riding from the start
    int coins = hud->DataController->coins();

    EXPECT_EQ(KillAll(), 6);
    Run(6.9);
    EXPECT_EQ(hud->DataController->coins(), coins);
    Run(0.2);  // 5 s check + 2 s grace: paid at once
    EXPECT_EQ(hud->DataController->coins(), coins + 1000 + 10 * tally);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_FALSE(DataController::instance()->GetUnlockLevel(1));
    Run(3.0);  // the win overlay follows 3 s later
    EXPECT_EQ(GameController::gameStatus(), GameStatus::GAMEOVER);
    EXPECT_TRUE(GameWinController::instance()->containerGO->activeSelf());
    EXPECT_EQ(Text(hud->RewardGameCompleteEnd), std::to_string(1000 + 10 * tally));
    EXPECT_TRUE(DataController::instance()->GetUnlockLevel(1));
    EXPECT_TRUE(Prefs::HasKey("M0levelUnlocked1"));
}

}  // namespace
