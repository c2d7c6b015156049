/*
 * Drives the tutorial overlay through a simulated World, frame by frame, and checks when it opens,
 * what it freezes and how a second card queues behind the first. The fixture builds the object
 * tree by hand and wires it into the controller's references; Play then picks a mode and level,
 * lets time pass and activates the root. Time scale, selected level and Prefs are global state, so
 * TearDown resets the first two and closes Prefs before deleting its folder.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/settings/Prefs.h"
#include "mission/DataController.h"
#include "mission/Seams.h"
#include "mission/TutorialController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Records the last ShowIndicatorPanel call so tests can read it back. It starts true, so a false
// can only come from a call.
struct FakeMarkers : Component, INavigationMarkers {
    bool panel = true;
    void SetOffscreenIndicators(bool) override {}
    void ShowIndicatorPanel(bool show) override { panel = show; }
};

// The tutorial object as the gameplay scene holds it: inactive until the in-level controller
// switches it on three seconds into campaign level 0.
class TutorialTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        markers = GameObject::Create("Markers")->AddComponent<FakeMarkers>();
        root = GameObject::Create("Tutorial");
        // Inactive before the controller is added, so its timing counts from the SetActive(true)
        // in Play.
        root->SetActive(false);
        tut = root->AddComponent<TutorialController>();
        overlay = GameObject::Create("TutorialGo", &root->transform());
        aim = GameObject::Create("AimTutorial", &overlay->transform());
        shoot = GameObject::Create("ShootTutorial", &overlay->transform());
        overlay->SetActive(false);
        shoot->SetActive(false);
        tut->TutorialGo = Ref<GameObject>(overlay);
        tut->AimTutorial = Ref<GameObject>(aim);
        tut->ShootTutorial = Ref<GameObject>(shoot);
        tut->_hudNavigationCanvas = Ref<GameObject>(&markers->gameObject());
    }
    void TearDown() override {
        Time::SetTimeScale(1);
        ApplicationController::SelectedLevel = 0;
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    void Play(int mode, int level) {
        DataController::SetLastSelectedGameMode(mode);
        ApplicationController::SelectedLevel = level;
        world.Run(180);
        root->SetActive(true);
    }

    hf::test::TempDir scratch{"hf_tut"};
    std::filesystem::path dir;
    World world;  // 60 frames per second
    FakeMarkers* markers = nullptr;
    GameObject *root = nullptr, *overlay = nullptr, *aim = nullptr, *shoot = nullptr;
    TutorialController* tut = nullptr;
};

}  // namespace

TEST_F(TutorialTest, CampaignLevelZeroShowsTheOverlayFourSecondsIn) {
    Play(0, 0);
    // 180 frames in Play plus 59 make 239, or 3.98 s; two more make 241, just past 4 s.
    world.Run(59);
    EXPECT_FALSE(overlay->activeSelf()) << "at 3.98 s";
    world.Run(2);
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_TRUE(aim->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_FALSE(markers->panel);
}

TEST_F(TutorialTest, OtherLevelsAndModesNeverShowIt) {
    struct Case {
        int mode, level;
    };
    for (Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{3, 4}}) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.level));
        // Switched off again so that each Play turns the root from inactive to active.
        root->SetActive(false);
        Play(c.mode, c.level);
        world.Run(600);
        EXPECT_FALSE(overlay->activeSelf());
        EXPECT_EQ(Time::timeScale(), 1.0f);
    }
}

TEST_F(TutorialTest, ACardQueuedBehindAnOpenOneWaitsForFiveSecondsOfPlay) {
    Play(0, 0);
    world.Run(61);
    ASSERT_TRUE(overlay->activeSelf());
    tut->FireTutorialGo(5);
    // Ten seconds of frames, twice the card's delay, pass at time scale 0.
    world.Run(600);
    EXPECT_FALSE(shoot->activeSelf()) << "the delay does not run while the game is frozen";

    tut->TutorialOffByName("AimTutorial");
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_FALSE(aim->activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(markers->panel);
    // 299 frames are 4.98 s of the five; the next two cross the mark.
    world.Run(299);
    EXPECT_FALSE(shoot->activeSelf());
    world.Run(2);
    EXPECT_TRUE(shoot->activeSelf());
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_FALSE(markers->panel);
}
