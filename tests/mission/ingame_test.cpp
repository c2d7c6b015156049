/*
 * Tests the in-game referee: when a wave counts as finished, when the level is won and what it
 * pays, and what the HUD buttons do. Enemies are mere entries in its register, and CheckEnemies
 * stands for the check that follows a death. That check takes several seconds, so tests run time
 * in between to place a second death or a late enemy inside it. Two plain tests cover the clock
 * text and the render size.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/settings/Prefs.h"
#include "menus/SceneFlow.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Level.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// The referee alone: a level of three waves without templates, fake enemies in the register.
class InGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSceneFlowComponents();
        RegisterMissionComponents();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        GameController::_gameStatus = GameStatus::INGAME;
        world.SetActiveScene(world.CreateScene("Gameplay", 2));
        data = GameObject::Create("Data")->AddComponent<DataController>();
        GameObject::Create("GC")->AddComponent<GameController>();
        hud = GameObject::Create("HUD")->AddComponent<InGameController>();
        GameObject* lv = GameObject::Create("Level");
        // The object stays inactive until the three waves are in place, because the level takes
        // its TotalWaves when it wakes; activated earlier, it would count none.
        lv->SetActive(false);
        level = lv->AddComponent<LevelController>();
        level->Waveses.resize(3);
        lv->SetActive(true);
        hud->levelController = Ref<LevelController>(level);
        Run(3.5);  // STARTING -> INGAME
        ASSERT_EQ(level->TotalWaves, 3);
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
        Time::SetTimeScale(1);
    }
    void Run(double seconds) {
        // Adding 0.5 before the cut rounds to the nearest frame: 3.5 seconds give 210 frames, past
        // the 180 of the starting countdown.
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    Component* Enemy() {
        auto* c = GameObject::Create("Enemy")->AddComponent<DataController>();  // any component serves as a tag
        hud->RegisterEnemy(c);
        return c;
    }
    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_igc"};
    std::filesystem::path dir;
    DataController* data = nullptr;
    InGameController* hud = nullptr;
    LevelController* level = nullptr;
};

TEST_F(InGameTest, TwoQuickDeathsAdvanceTheWaveOnce) {
    hud->CheckEnemies();
    Run(1);
    // The first check is still waiting at this point, so the second call must not start another
    // one that would advance the wave again.
    hud->CheckEnemies();
    Run(10);
    EXPECT_EQ(level->currentWave, 1);
    EXPECT_EQ(hud->waves, 1);
}

TEST_F(InGameTest, AnEnemyInTheGraceKeepsTheIndexAtTheEndAndTheNextDeathWinsOnce) {
    // Index 2 is the last of three waves, so the next finished wave ends the level.
    level->currentWave = 2;
    hud->TotalEnemies = 3 + 12;
    int wins = 0;
    Connection c = GameController::gameEnded.Subscribe([&] { ++wins; });
    int coins = data->coins();
    hud->CheckEnemies();
    Run(6);
    Component* late = Enemy();  // registers during the 2-s grace
    Run(2);
    // The index has moved past the last wave, but the living enemy holds back the win and its
    // coins. Later checks must leave the index at 3 and only decide the win.
    EXPECT_EQ(level->currentWave, 3);
    EXPECT_FALSE(hud->won());
    EXPECT_EQ(data->coins(), coins);

    hud->UnRegisterEnemy(late);
    hud->CheckEnemies();
    Run(1);
    hud->CheckEnemies();  // a second death during that check
    Run(10);
    EXPECT_EQ(level->currentWave, 3);
    EXPECT_TRUE(hud->won());
    EXPECT_EQ(wins, 1);
    EXPECT_EQ(data->coins(), coins + 1160);  // 16 x 10 + 1000: the late enemy counted too

    hud->DoubleReward();
    // Doubling pays the same 1160 once more on top of what the win already paid.
    EXPECT_EQ(data->coins(), coins + 2 * 1160);
    EXPECT_EQ(hud->_totalReward, 2320);
}

TEST_F(InGameTest, AWaveEndCheckWithEnemiesAliveEndsSilently) {
    Component* e = Enemy();
    hud->CheckEnemies();
    Run(6);
    EXPECT_EQ(level->currentWave, 0);
    // The check must be over although it changed nothing; were it still pending, the next death
    // could not begin a new one.
    EXPECT_FALSE(hud->checkPending());
    hud->UnRegisterEnemy(e);
    EXPECT_EQ(hud->CurrentEnemies, 0);
    EXPECT_EQ(hud->TotalEnemies, 4);
}

TEST_F(InGameTest, AnEmptyRepairStockOpensItsPanelAndFreezesTheClock) {
    GameObject* panel = GameObject::Create("RepairPanel");
    panel->SetActive(false);
    hud->RepairKit = Ref<GameObject>(panel);
    DataController::SetRepairKit(0);
    int paused = 0;
    // This event belongs to InGameController, not to GameController, whose status therefore stays
    // INGAME while the level timer stands still.
    Connection c = InGameController::gamePaused.Subscribe([&] { ++paused; });
    float before = hud->_timer;
    hud->RepairKitBtn();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(paused, 1);
    Run(2);
    EXPECT_FLOAT_EQ(hud->_timer, before);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
}

TEST_F(InGameTest, HelicopterAndReloadButtonsHoldBackWhenTheyShould) {
    GameObject* panel = GameObject::Create("HeliPanel");
    panel->SetActive(false);
    hud->Helicopter = Ref<GameObject>(panel);
    DataController::SetHelicopter(1);
    hud->HelicopterBtn();
    EXPECT_EQ(DataController::Helicopter(), 0);
    hud->HelicopterBtn();  // the support helicopter is already out: nothing
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);

    int reloads = hud->CurrentReloads;
    hud->ReloadBtn();  // no enemies: nothing
    EXPECT_EQ(hud->CurrentReloads, reloads);
    Enemy();
    hud->ReloadBtn();
    EXPECT_EQ(hud->CurrentReloads, reloads - 1);
}

TEST(InGameClockTest, MinutesAndSeconds) {
    struct {
        float t;
        // Fractions are cut off, so 59.9 shows 00:59. Minutes do not roll over into hours: 6000
        // seconds show as 100:00.
        const char* shown;
    } cases[] = {{0, "00:00"}, {7.5f, "00:07"}, {59.9f, "00:59"}, {60, "01:00"}, {754, "12:34"}, {6000, "100:00"}};
    for (auto& c : cases) EXPECT_EQ(InGameController::FormatClock(c.t), c.shown) << c.t;
}

TEST(ScreenResolutionTest, MemoryPicksTheRenderScale) {
    struct {
        int mb, w, h;
    } cases[] = {  // 720 x 0.7 is 503.99... in double precision, truncated
        {512, 640, 360}, {1024, 640, 360}, {1025, 896, 503}, {2048, 896, 503}, {2049, 1280, 720}};
    // The limits are inclusive: up to 1024 MB the size is halved, up to 2048 MB it is scaled by
    // 0.7, and above that it stays full.
    for (auto& c : cases) {
        int w = 0, h = 0;
        ScreenResolution::ScaledSize(c.mb, 1280, 720, w, h);
        EXPECT_EQ(w, c.w) << c.mb;
        EXPECT_EQ(h, c.h) << c.mb;
    }
    EXPECT_GT(ScreenResolution::SystemMemoryMB(), 0);
}

}  // namespace
