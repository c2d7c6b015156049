/*
 * Drives one gameplay scene through its life: the starting countdown, pause and resume, defeat,
 * victory, and the ways out to another scene. SetUp builds the scene in code and subscribes to the
 * five static events of GameController, which land in one list as name and frame number. Tests run
 * an exact number of frames at 60 per second and then look at that list, the status and the
 * overlays. Scene changes are recognised by a marker object, since each scene file on disk holds
 * just one. SetUp runs again inside two tests, because an exit destroys the controller.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "menus/SceneFlow.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/Level.h"
#include "mission/Seams.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Keeps the order in which ads are shown. The hide calls and ShowVideo leave no entry, so an
// expected list names only banners and interstitials.
struct FakeAds : Component, IAdPlacement {
    std::vector<std::string> calls;
    void ShowBanner() override { calls.push_back("banner"); }
    void ShowLargeBanner() override { calls.push_back("large"); }
    void HideBanner() override {}
    void HideLargeBanner() override {}
    void ShowMenuInterstitial() override { calls.push_back("menu"); }
    void ShowGameInterstitial() override { calls.push_back("game"); }
    void ShowVideo() override {}
};

struct FakeClaim : Component, IRewardClaimScreen {
    int opened = 0;
    void OpenClaimReward() override { ++opened; }
};

struct FakeMarkers : Component, INavigationMarkers {
    bool offscreen = false, panel = false;
    void SetOffscreenIndicators(bool on) override { offscreen = on; }
    void ShowIndicatorPanel(bool show) override { panel = show; }
};

// A gameplay scene in code: the controller, both overlays and a loading screen.
class GameControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSceneFlowComponents();
        RegisterMissionComponents();
        dir = scratch / "data";
        std::filesystem::create_directories(dir / "scenes");
        // A scene's place in this list is its build index: 1 stands for the main menu and 2 for
        // gameplay, so finding Marker1 or Marker2 tells which one was loaded.
        std::ofstream(dir / "scenes/build.json") << R"({"scenes": ["s0.json", "s1.json", "s2.json"]})";
        for (int i = 0; i < 3; ++i)
            std::ofstream(dir / ("scenes/s" + std::to_string(i) + ".json"))
                << R"({"name": "Scene)" << i << R"(", "objects": [{"name": "Marker)" << i << R"("}]})";
        Content::SetRoot(dir);
        ASSERT_TRUE(Prefs::Open(dir / "data"));
        // The status is static and outlives a test. Starting from INGAME, the STARTING that the
        // first test sees before any frame has run must come from the newly created controller.
        GameController::_gameStatus = GameStatus::INGAME;
        ApplicationController::SelectedLevel = 0;

        // Index 2 matches the gameplay entry in the build list. The scene is made active before
        // the objects are created, so that loading another scene takes the controller away with
        // it.
        world.SetActiveScene(world.CreateScene("Gameplay", 2));
        data = GameObject::Create("Data")->AddComponent<DataController>();
        overCanvas = GameObject::Create("OverCanvas");
        overCanvas->SetActive(false);
        winCanvas = GameObject::Create("WinCanvas");
        winCanvas->SetActive(false);
        over = GameObject::Create("Over")->AddComponent<GameOverController>();
        over->containerGO = Ref<GameObject>(overCanvas);
        win = GameObject::Create("Win")->AddComponent<GameWinController>();
        win->containerGO = Ref<GameObject>(winCanvas);
        loading = GameObject::Create("Loading")->AddComponent<LoadingController>();
        loaderObj = GameObject::Create("Loader");
        loaderObj->AddComponent<SceneMngmtController>();

        for (auto* ev : {&GameController::gamePaused, &GameController::gameResumed, &GameController::gameStarted,
                         &GameController::gameEnded, &GameController::gameRestarted}) {
            std::string name = ev == &GameController::gamePaused    ? "paused"
                               : ev == &GameController::gameResumed ? "resumed"
                               : ev == &GameController::gameStarted ? "started"
                               : ev == &GameController::gameEnded   ? "ended"
                                                                     : "restarted";
            // An entry reads like "started@180". The name is copied into the callback because the
            // loop variable ends with each pass, while the fixture is captured by pointer.
            conns.push_back(ev->Subscribe([this, name] { events.push_back(name + "@" + std::to_string(Time::frameCount())); }));
        }
        gc = GameObject::Create("GameController")->AddComponent<GameController>();
    }
    void TearDown() override {
        // The events are static and the callbacks point at this fixture, so the subscriptions must
        // go before it does. The content root and time scale are global too and are put back for
        // the next test.
        conns.clear();
        Prefs::Close();
        Content::SetRoot({});
        Time::SetTimeScale(1);
        std::filesystem::remove_all(dir);
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& e : events)
            if (e.rfind(name + "@", 0) == 0) ++n;
        return n;
    }

    hf::test::TempDir scratch{"hf_gc"};
    std::filesystem::path dir;
    World world;  // 60 frames per second
    DataController* data = nullptr;
    GameObject *overCanvas = nullptr, *winCanvas = nullptr, *loaderObj = nullptr;
    GameOverController* over = nullptr;
    GameWinController* win = nullptr;
    LoadingController* loading = nullptr;
    GameController* gc = nullptr;
    std::vector<Connection> conns;
    std::vector<std::string> events;
};

}  // namespace

TEST_F(GameControllerTest, StartsAndBecomesInGameAfterThreeSeconds) {
    auto* markers = GameObject::Create("Markers")->AddComponent<FakeMarkers>();
    gc->_hudNavigationSystem = Ref<GameObject>(&markers->gameObject());
    EXPECT_EQ(GameController::gameStatus(), GameStatus::STARTING);
    // Three seconds are 180 frames, so after 179 the countdown must still be running.
    world.Run(179);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::STARTING);
    EXPECT_EQ(Count("started"), 0);
    world.Step();
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_EQ(events, (std::vector<std::string>{"started@180"}));
    world.Run(200);
    EXPECT_EQ(Count("started"), 1);
    EXPECT_TRUE(markers->offscreen);
    EXPECT_TRUE(markers->panel);
}

TEST_F(GameControllerTest, PauseDuringCountdownFreezesItAndResumeRaisesAtOnce) {
    // Sixty of the 180 countdown frames are used up here. The 600 paused frames still raise the
    // frame number, hence "resumed@660", but not the countdown, which needs its remaining 120
    // frames after the resume. The status is INGAME from the resume on, before "started" is
    // raised.
    world.Run(60);
    gc->GamePaused();
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::PAUSED);
    world.Run(600);
    EXPECT_EQ(Count("started"), 0) << "the countdown does not advance while paused";
    gc->GameResumed();
    EXPECT_EQ(events.back(), "resumed@660");
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    world.Run(119);
    EXPECT_EQ(Count("started"), 0);
    world.Step();
    EXPECT_EQ(Count("started"), 1);
}

TEST_F(GameControllerTest, ResumeWhileNotPausedOnlySetsTheTimeScale) {
    world.Run(200);
    // The 200 frames have already recorded "started", which would hide whether the resume raised
    // something of its own.
    events.clear();
    Time::SetTimeScale(0.3f);
    gc->GameResumed();
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
}

TEST_F(GameControllerTest, LostOverlayTwoSecondsAfterDeath) {
    auto* ads = GameObject::Create("Ads")->AddComponent<FakeAds>();
    // Runs past the 180-frame countdown first, so that the two seconds, 120 frames, are measured
    // in a game under way.
    world.Run(200);
    gc->displayGameOver(2);
    world.Run(119);
    EXPECT_FALSE(overCanvas->activeSelf());
    world.Step();
    EXPECT_TRUE(overCanvas->activeSelf());
    EXPECT_FALSE(winCanvas->activeSelf());
    EXPECT_EQ(GameController::gameStatus(), GameStatus::GAMEOVER);
    EXPECT_EQ(Count("ended"), 1);
    EXPECT_EQ(ads->calls, (std::vector<std::string>{"large", "banner", "game"}));
}

TEST_F(GameControllerTest, WinUnlocksTheNextLevelOfTheModeAndOffersTheClaim) {
    auto* claim = GameObject::Create("SSO")->AddComponent<FakeClaim>();
    DataController::SetLastSelectedGameMode(1);
    ApplicationController::SelectedLevel = 3;
    world.Run(200);
    // This 3 is the delay in seconds, not the level. The level comes from SelectedLevel and the
    // mode from the store: mode 1 and level 3 unlock level 4 under the key M1levelUnlocked4.
    gc->displayGameWin(3);
    world.Run(179);  // three seconds are 180 frames: nothing shows before them
    EXPECT_FALSE(winCanvas->activeSelf());
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_EQ(claim->opened, 0);
    world.Step();
    EXPECT_TRUE(winCanvas->activeSelf());
    EXPECT_FALSE(overCanvas->activeSelf());
    EXPECT_EQ(GameController::gameStatus(), GameStatus::GAMEOVER);
    EXPECT_TRUE(Prefs::HasKey("M1levelUnlocked4"));
    EXPECT_EQ(claim->opened, 1);
}

TEST_F(GameControllerTest, WinWithoutDataStoreOrAccountScreenStillEnds) {
    Destroy(&data->gameObject());
    // The frames finish the countdown and also let the destruction take effect, which the next
    // line confirms. GameWin is then called directly, without the delay of displayGameWin, so the
    // overlay shows at once.
    world.Run(200);
    ASSERT_EQ(DataController::instance(), nullptr);
    gc->GameWin();
    EXPECT_TRUE(winCanvas->activeSelf());
    EXPECT_FALSE(Prefs::HasKey("M0levelUnlocked1"));
}

TEST_F(GameControllerTest, NextGoesOnToTheModesNextLevelOrBackToTheLevelMenuAfterItsLast) {
    struct Case {
        int levelsInMode;  // 0: no environment in the scene (ten levels are assumed)
        int level;
        bool onToNext;
    };
    // Levels count from 0, so there is a next one while level + 1 is below the number of levels.
    // With three levels, 1 goes on to 2, but 2 is the last and leads to the menu; with the assumed
    // ten, 9 is the last.
    for (Case c : {Case{0, 8, true}, Case{0, 9, false}, Case{3, 1, true}, Case{3, 2, false}, Case{1, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.levelsInMode) + " levels, from level " + std::to_string(c.level));
        if (c.levelsInMode > 0) {
            auto* manager = GameObject::Create("LevelManager")->AddComponent<LevelManager>();
            for (int i = 0; i < c.levelsInMode; ++i) manager->Levels.emplace_back(GameObject::Create("Level"));
            GameObject::Create("Environment")->AddComponent<ModeController>()->LevelManagers = Ref<LevelManager>(manager);
        }
        Prefs::SetInt("M0lastSelectedLevel", c.level);
        ApplicationController::SelectedLevel = c.level;
        ApplicationController::ReturnToLevelMenu = false;
        // Each pass works on the controller of the scene just built, as the earlier one went away
        // with its scene.
        GameController* g = GameController::instance();
        ASSERT_NE(g, nullptr);
        g->Next();
        EXPECT_EQ(Time::timeScale(), 1.0f);
        world.Step();
        // Never a selection of a level that does not exist.
        EXPECT_EQ(Prefs::GetInt("M0lastSelectedLevel", -1), c.onToNext ? c.level + 1 : c.level);
        EXPECT_NE(GameObject::Find(c.onToNext ? "Marker2" : "Marker1"), nullptr) << "gameplay again, or the main menu";
        EXPECT_EQ(ApplicationController::ReturnToLevelMenu, !c.onToNext);
        ApplicationController::ReturnToLevelMenu = false;
        // Back to a gameplay scene with a controller for the next case.
        SetUp();
    }
}

TEST_F(GameControllerTest, RestartAndHomeGoThroughTheLoadingScreen) {
    struct Exit {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*go)(GameController&);
        const char* scene;  // the marker object of the scene it loads
        int restarted;      // gameRestarted raised
    };
    const Exit exits[] = {
        {"GameRestart", [](GameController& g) { g.GameRestart(); }, "Marker2", 1},
        {"Home", [](GameController& g) { g.Home(); }, "Marker1", 0},
    };
    for (const Exit& e : exits) {
        SCOPED_TRACE(e.name);
        auto* quotes = GameObject::Create("Quotes")->AddComponent<LoadingQoutes>();
        // With a single quote to choose from, the text shown is known in advance.
        quotes->qoutes = {"Hold the line."};
        GameObject* loadingCanvas = GameObject::Create("LoadingCanvas");
        loadingCanvas->SetActive(false);
        loading->containerGO = Ref<GameObject>(loadingCanvas);
        loading->Message = Ref<Text>(GameObject::Create("Quote", &loadingCanvas->transform())->AddComponent<Text>());
        world.Run(10);
        events.clear();
        // Exits are also used from a frozen game. A scale left at 0 would carry over into the next
        // scene, so each exit has to set it back to 1 itself.
        Time::SetTimeScale(0);
        e.go(*gc);
        EXPECT_EQ(Time::timeScale(), 1.0f);
        EXPECT_EQ(Count("restarted"), e.restarted);
        EXPECT_TRUE(loadingCanvas->activeSelf());
        EXPECT_EQ(loading->shownQuote, "Hold the line.");
        EXPECT_EQ(loading->Message->text, "Hold the line.");
        // The load is carried out in this frame. The checks on the loading screen come before it
        // because they follow pointers into the old scene; after it, objects are only looked up by
        // name.
        world.Step();
        EXPECT_NE(GameObject::Find(e.scene), nullptr);
        EXPECT_EQ(GameObject::Find("GameController"), nullptr) << "every exit reloads a scene";
        EXPECT_NE(GameObject::Find("Loader"), nullptr) << "the scene loader survives";
        // Back to a gameplay scene with a controller for the next exit.
        conns.clear();
        // Old subscriptions are dropped first, or the next pass would record each event twice.
        // SetUp also points gc at the new controller, which the next exit is called on.
        SetUp();
    }
}
