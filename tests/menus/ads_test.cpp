/*
 * Drives rewarded ads from a button click through AdsController and LocalAdNetwork to the payout,
 * in a world built by hand rather than from a scene. The fixture wires controller and network onto
 * one object and shortens the card's times. A test then calls Watch to start an ad, RunToEnd or
 * Skip to finish it, and steps the world once more, because the reward arrives a frame after the
 * card goes. Fakes behind the mission and buy-panel interfaces show what the payout touched, while
 * balances are read from DataController and EnergySystem.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiComponents.h"
#include "menus/Ads.h"
#include "menus/MenuComponents.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/EnergySystem.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Two fields count calls, but reloads keeps the last value it was handed, so a test can check the
// amount itself.
struct FakeMission : Component, IMissionRewards {
    int perkRefreshes = 0, doubled = 0, reloads = 0;
    void SetPerkValues() override { ++perkRefreshes; }
    void SetCurrentReloads(int r) override { reloads = r; }
    void DoubleReward() override { ++doubled; }
};

// An open buy panel: it froze the game, and closing it unfreezes it.
struct FakeBuyPanel : Component, IBuyPanel {
    void Close() override {
        Time::SetTimeScale(1);
        gameObject().SetActive(false);
    }
};

// Flattens each callback into one string in order of arrival, so a test can compare a whole
// sequence at once. Error texts are dropped and only the placement is kept.
struct Recorder : Component, IAdsListener {
    std::vector<std::string> calls;
    void OnInitializationComplete() override { calls.push_back("init"); }
    void OnInitializationFailed(const std::string&) override { calls.push_back("init failed"); }
    void OnAdLoaded(const std::string& p) override { calls.push_back("loaded " + p); }
    void OnAdFailedToLoad(const std::string& p, const std::string&) override { calls.push_back("load failed " + p); }
    void OnShowFailure(const std::string& p, const std::string&) override { calls.push_back("show failed " + p); }
    void OnShowStart(const std::string& p) override { calls.push_back("start " + p); }
    void OnShowComplete(const std::string& p, ShowCompletionState s) override {
        calls.push_back("complete " + p + (s == ShowCompletionState::COMPLETED ? " completed" : " skipped"));
    }
};

class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUiComponents();
        RegisterMenuComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        data = GameObject::Create("Data")->AddComponent<DataController>();
        GameObject* a = GameObject::Create("Ads");
        // Inactive while it is put together, so the components come alive with the game id and the
        // short card times already set.
        a->SetActive(false);
        net = a->AddComponent<LocalAdNetwork>();
        // At 60 frames per second the card lasts 120 frames and may be skipped after 60; the frame
        // counts in the tests below rest on these two values.
        net->cardSeconds = 2.0f;
        net->skipAfterSeconds = 1.0f;
        ads = a->AddComponent<AdsController>();
        ads->adIds.gameId = "holdfast-test";
        ads->requireReachability = false;
        a->SetActive(true);
        world.Run(32);  // initialised 0.5 s in, placements loaded the frame after
    }
    // The time scale outlives the world, so a test that froze the game must not pass that on to
    // the next. The store is closed before its directory is deleted.
    void TearDown() override {
        Time::SetTimeScale(1);
        Prefs::Close();
        Content::SetRoot({});
        std::filesystem::remove_all(dir);
    }
    // Starts the rewarded ad from a reward button, as the player would.
    void Watch(RewardTriggers trigger) {
        // Each call makes a new button, so one test can watch several ads. A failed ASSERT in here
        // leaves only this helper, and the calling test carries on.
        auto* btn = GameObject::Create("RewardButton")->AddComponent<RewardedBtnClicked>();
        btn->Triggers = trigger;
        btn->Clicked();
        ASSERT_TRUE(net->isShowing());
    }
    // Runs until the card is gone (watched to the end).
    void RunToEnd() {
        // The limit of 600 frames is 10 seconds, five times the card's length, so a card that
        // never ends fails the test instead of hanging it. The loop stops in the very step that
        // removes the card, before anything is paid.
        for (int i = 0; i < 600 && net->isShowing(); ++i) world.Step();
        ASSERT_FALSE(net->isShowing());
    }

    hf::test::TempDir scratch{"hf_ads"};
    std::filesystem::path dir;
    World world;  // 60 frames per second
    DataController* data = nullptr;
    LocalAdNetwork* net = nullptr;
    AdsController* ads = nullptr;
};

}  // namespace

TEST_F(AdsTest, NetworkReportsInitialisationLoadsAndUnknownPlacements) {
    EXPECT_TRUE(net->isInitialized());
    EXPECT_EQ(net->gameId(), "holdfast-test");
    EXPECT_TRUE(net->testMode());
    GameObject* g = GameObject::Create("Other");
    auto* rec = g->AddComponent<Recorder>();
    auto* other = g->AddComponent<LocalAdNetwork>();
    // Both calls are answered by the time one step has run, and in the order they were made: the
    // early load fails first, then the initialisation with its empty game id.
    other->Load("Rewarded_Android", rec);  // before initialisation
    other->Initialize("", false, rec);
    world.Step();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"load failed Rewarded_Android", "init failed"}));
    rec->calls.clear();
    // A failed initialisation can be repeated on the same network. The load that follows needs no
    // step in between, and the interstitial fails to show as it was not loaded here.
    other->Initialize("g", true, rec);
    other->Load("Rewarded_Android", rec);
    other->Load("Banner_iOS", rec);
    other->Show("Interstitial_Android", rec);
    world.Step();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"init", "loaded Rewarded_Android", "load failed Banner_iOS",
                                                    "show failed Interstitial_Android"}));
}

TEST_F(AdsTest, TheCardPromotesAModeAndOffersSkipOnlyAfterItsDelay) {
    Watch(RewardTriggers::Airdrop);
    GameObject* card = net->card();
    ASSERT_NE(card, nullptr);
    Text* title = card->transform().Find("Panel/Title")->gameObject().GetComponent<Text>();
    EXPECT_EQ(title->text, "SNIPER MODE");
    GameObject* skip = &card->transform().Find("Panel/Skip")->gameObject();
    world.Run(30);
    EXPECT_FALSE(skip->activeSelf());
    net->Skip();
    EXPECT_TRUE(net->isShowing()) << "no skipping before the button shows";
    // 30 + 31 = 61 frames, just past the one-second delay.
    world.Run(31);
    EXPECT_TRUE(skip->activeSelf());
    skip->GetComponent<Button>()->Press();
    EXPECT_FALSE(net->isShowing());
}

TEST_F(AdsTest, AirdropAdPaysOneFrameAfterItEndsAndClosesTheBuyPanel) {
    auto* mission = GameObject::Create("InGame")->AddComponent<FakeMission>();
    auto* panel = GameObject::Create("AirdropPanel")->AddComponent<FakeBuyPanel>();
    Time::SetTimeScale(0);  // the open panel froze the game; the ad runs on real time
    Watch(RewardTriggers::Airdrop);
    RunToEnd();
    EXPECT_EQ(DataController::Airdrop(), 1) << "nothing is paid in the frame of the report";
    world.Step();
    EXPECT_EQ(DataController::Airdrop(), 2);
    EXPECT_EQ(mission->perkRefreshes, 1);
    EXPECT_FALSE(panel->gameObject().activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    // Ten more frames would expose a reward that is paid again on later frames.
    world.Run(10);
    EXPECT_EQ(DataController::Airdrop(), 2) << "paid once";
}

TEST_F(AdsTest, ASkippedAdPaysNothingAndTheNextOneCanStillBeWatched) {
    auto* mission = GameObject::Create("InGame")->AddComponent<FakeMission>();
    auto* panel = GameObject::Create("AirdropPanel")->AddComponent<FakeBuyPanel>();
    Time::SetTimeScale(0);
    Watch(RewardTriggers::Airdrop);
    // One frame beyond the 60-frame delay; any earlier and Skip would be ignored, as the card test
    // shows.
    world.Run(61);
    net->Skip();
    world.Run(10);
    EXPECT_EQ(DataController::Airdrop(), 1);
    EXPECT_EQ(mission->perkRefreshes, 0);
    EXPECT_TRUE(panel->gameObject().activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    Watch(RewardTriggers::Airdrop);
    RunToEnd();
    world.Step();
    EXPECT_EQ(DataController::Airdrop(), 2);
}

TEST_F(AdsTest, EnergyAdFillsToSixOnlyFromFiveOrFewer) {
    auto* energy = GameObject::Create("Energy")->AddComponent<EnergySystem>();
    world.Step();
    // The ad fills up to 6 rather than adding a fixed amount: 3 gains three and 5 gains one. The 7
    // proves that a total above 6 is not cut down.
    for (auto [before, after] : {std::pair{3, 6}, std::pair{5, 6}, std::pair{6, 6}, std::pair{7, 7}}) {
        SCOPED_TRACE(before);
        energy->totalEnergy = before;
        Watch(RewardTriggers::RefillEnergy);
        RunToEnd();
        world.Step();
        EXPECT_EQ(energy->totalEnergy, after);
    }
}

TEST_F(AdsTest, DoubleRewardAndMissionOnlyRewardsOutsideAMission) {
    Watch(RewardTriggers::DoubleReward);
    LogCapture log;
    RunToEnd();
    world.Step();
    EXPECT_TRUE(log.Contains("the double reward needs a mission")) << "paid in the menu: nothing happens";
    // Added long after the controller started, yet the next payout reaches it.
    auto* mission = GameObject::Create("InGame")->AddComponent<FakeMission>();
    Watch(RewardTriggers::DoubleReward);
    RunToEnd();
    world.Step();
    EXPECT_EQ(mission->doubled, 1);
    Watch(RewardTriggers::ExtraReload);
    RunToEnd();
    world.Step();
    EXPECT_EQ(mission->reloads, 5);
}

TEST_F(AdsTest, OnlyTheFirstControllerSurvives) {
    // Held in a Ref because the object is destroyed during the step; the Ref then tests false,
    // where a raw pointer would dangle.
    Ref<GameObject> second(GameObject::Create("Ads2"));
    second->AddComponent<AdsController>();
    world.Step();
    EXPECT_EQ(AdsController::instance(), ads);
    EXPECT_FALSE(second) << "a later controller removes its own object";
}
