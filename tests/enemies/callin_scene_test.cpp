// The shipped gameplay scene's HUD buttons reach the call-in controllers, and what they bring
// does its work on the battlefield.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/ui/Graphic.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/NpcAI.h"
#include "engine/settings/Prefs.h"
#include "enemies/CallIns.h"
#include "enemies/Turrets.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Perks.h"
#include "mission/TutorialController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Presses the call-in buttons of the gameplay scene's HUD by calling their handlers, then steps
// the world and counts what appears on the battlefield. Stocks of call-ins are set through
// DataController before a press, and the press either spends one or, with none left, opens the
// panel that sells it. Time comes from a virtual clock at 60 steps a second, so durations in the
// tests are numbers of steps. Every test starts from a freshly loaded scene, already 3.5 seconds
// into the mission.
class CallInSceneTest : public ::testing::Test {
protected:
    // The order matters: the store is opened and the component types registered before the mission
    // is selected and the scene loaded. The HUD is fetched only once the scene is there.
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
        if (auto* hud = InGameController::instance()) hud->Tutorial.Reset();
        if (auto* tutorial = FindObjectOfType<TutorialController>()) tutorial->gameObject().SetActive(false);
        Run(3.5);
        hud = InGameController::instance();
        ASSERT_TRUE(hud);
    }
    // The second test stops time by opening a panel; should it end before the panel closes, the
    // time scale of 0 would carry over to the next test. The store is closed before its directory
    // is deleted.
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
        Time::SetTimeScale(1);
    }
    void Run(double seconds) {
        // Adding a half rounds to the nearest step, so a product that lands just under a whole
        // number does not lose one: 3.5 seconds are 210 steps.
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_callin"};
    std::filesystem::path dir;
    InGameController* hud = nullptr;
};

TEST_F(CallInSceneTest, TheAirstrikeButtonSendsABomberWhoseBombsBlowUpOnTheGround) {
    DataController::SetAirstrike(1);
    int blasts = 0;
    std::vector<Connection> watch;
    hud->AirstrikeBtn();
    EXPECT_EQ(DataController::Airstrike(), 0);
    ASSERT_TRUE(FindObjectOfType<BomberController>()) << "the bomber is on its way";
    // Bombs appear in the course of the run, so each of the 1500 steps looks for new ones first.
    // The listener check keeps a bomb from being subscribed to twice, which would count its blast
    // twice, and the ImpactFuse check leaves out other explosives.
    for (int i = 0; i < 60 * 25; ++i) {
        for (ExplosiveObject* e : FindObjectsOfType<ExplosiveObject>())
            if (e->GetComponent<ImpactFuse>() && !e->exploded() && e->exploding.listenerCount() == 0)
                watch.push_back(e->exploding.Subscribe([&](ExplosiveObject&) { ++blasts; }));
        world.Step();
    }
    EXPECT_EQ(blasts, 8) << "every bomb of the run goes off";
    EXPECT_FALSE(FindObjectOfType<BomberController>()) << "the bomber leaves at the end of its path";
}

TEST_F(CallInSceneTest, TheOtherCallInsAndABuyPanelWorkFromTheirButtons) {
    DataController::SetAirdrop(1);
    DataController::SetInfantry(1);
    DataController::SetHelicopter(1);
    // The level's own power-ups are breakables too; only new ones came out of crates.
    std::set<uint64_t> placed;
    for (BreakableObject* b : FindObjectsOfType<BreakableObject>()) placed.insert(b->gameObject().instanceId());
    hud->AirdropBtn();
    hud->InfantryBtn();
    hud->HelicopterBtn();
    // Counted before the world takes another step, so the units must exist as soon as the buttons
    // return.
    auto friends = FindObjectsOfType<NpcAI>();
    int ours = 0;
    for (NpcAI* ai : friends) ours += ai->factionNum == NpcAI::kPlayerFaction;
    EXPECT_EQ(ours, 4) << "three soldiers and the helicopter on the player's side";
    // Every crate the supply plane lets go, and every pick-up an opened crate leaves, over the
    // drop (a crate is gone three seconds after it opens).
    std::set<uint64_t> crates, pickups;
    // Ids are collected rather than pointers because objects vanish during these 840 steps; the
    // sets count each one once however many steps it is seen in.
    for (int i = 0; i < 14 * 60; ++i) {
        for (AirDropBox* box : FindObjectsOfType<AirDropBox>()) crates.insert(box->gameObject().instanceId());
        for (BreakableObject* b : FindObjectsOfType<BreakableObject>())
            if (!placed.count(b->gameObject().instanceId())) pickups.insert(b->gameObject().instanceId());
        world.Step();
    }
    EXPECT_EQ(crates.size(), 3u) << "the supply plane drops three crates";
    EXPECT_EQ(pickups.size(), 3u) << "each crate opens on the ground and leaves its pick-up";

    // An empty counter opens its panel; buying there closes it and adds the unit.
    DataController::SetAirstrike(0);
    DataController* data = DataController::instance();
    // Gives the purchase below coins to draw on; the panel opens because the stock is 0.
    data->AddCoins(1000);
    hud->AirstrikeBtn();
    ASSERT_TRUE(hud->AirStrike && hud->AirStrike->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    auto* perk = hud->AirStrike->GetComponent<PerkController>();
    ASSERT_TRUE(perk);
    EXPECT_EQ(perk->PriceText->text, std::to_string(perk->Price));
    // Sent by name to the panel object with an int, which reaches CoinBuy only through a
    // registered handler.
    hud->AirStrike->SendMessage("CoinBuy", 4);
    EXPECT_EQ(DataController::Airstrike(), 1);
    EXPECT_FALSE(hud->AirStrike->activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

}  // namespace
