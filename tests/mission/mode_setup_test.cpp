// The shipped gameplay scene's mode-dependent setup and HUD services, loaded as the game loads
// a mission: the survival body, the on-screen controls and their layouts, the screen guard,
// the objective tray, the call-in buttons' backgrounds, shot sounds and the enemy markers.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/NavigationMarkers.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "menus/HudWidgets.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Level.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "mission/TutorialController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

class ModeSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir));
        app::RegisterAllComponents();
        // A device with plenty of memory: the screen guard leaves the resolution alone.
        ScreenResolution::memoryOverrideMB = 8192;
    }
    void TearDown() override {
        ScreenResolution::memoryOverrideMB = -1;
        Prefs::Close();
    }
    void Load(int mode, int level) {
        GameController::_gameStatus = GameStatus::INGAME;
        app::Options o;
        o.mode = mode;
        o.level = level;
        app::ApplyMissionSelection(o);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err)) << err;
    }
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) world.Step();
    }
    static GameObject* At(const std::string& path) {
        std::string head = path.substr(0, path.find('/'));
        GameObject* root = GameObject::Find(head);
        if (!root || head.size() == path.size()) return root;
        Transform* t = root->transform().Find(path.substr(head.size() + 1));
        return t ? &t->gameObject() : nullptr;
    }
    static bool Shown(const std::string& path) {
        GameObject* g = At(path);
        EXPECT_NE(g, nullptr) << path;
        return g && g->activeSelf();
    }

    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_mode_setup"};
    std::filesystem::path dir = scratch.path();
};

// Per mode: the third-person body only in survival, the controls' layout of the mode, and the
// on-screen controls held back until the start countdown is over.
TEST_F(ModeSetupTest, EachModeGetsItsBodyAndControlsLayout) {
    struct Case {
        int mode, level;
        bool body, autoFire, infantry, move;
    };
    const Case cases[] = {{0, 1, false, true, true, true},
                          {1, 0, false, false, true, false},
                          {2, 0, false, true, true, true},
                          {3, 0, true, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        Load(c.mode, c.level);
        Run(1.0);
        ASSERT_NE(PlayerController::instance(), nullptr);
        GameObject* body = At("Player/Eyes/Survival Body");
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->activeInHierarchy(), c.body);
        if (c.body) {
            // A real body: meshes to see, nothing for a bullet to stop on.
            EXPECT_GE(body->GetComponentsInChildren<MeshRenderer>().size(), 10u);
            EXPECT_TRUE(body->GetComponentsInChildren<Collider>(true).empty());
        }
        EXPECT_FALSE(Shown("HUD/OnScreenControls")) << "not before play begins";
        EXPECT_EQ(Shown("HUD/Canvas/AutoFire"), c.autoFire);
        EXPECT_EQ(Shown("HUD/Canvas/InfantryBtn"), c.infantry);
        EXPECT_EQ(Shown("HUD/OnScreenControls/Move"), c.move);
        EXPECT_TRUE(Shown("HUD/Canvas/Zoom"));
        Run(2.5);
        EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
        EXPECT_TRUE(Shown("HUD/OnScreenControls"));
    }
}

// The survival body walks when the player walks and stands when the player stops.
TEST_F(ModeSetupTest, SurvivalBodyWalksWithThePlayer) {
    Load(3, 0);
    Run(3.5);
    Animator* body = At("Player/Eyes/Survival Body")->GetComponent<Animator>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->GetCurrentAnimatorStateInfo().IsName("Idle"));
    Input::scripted().Press("Back");  // away from the sandbags in front
    Run(1.0);
    EXPECT_TRUE(body->GetCurrentAnimatorStateInfo().IsName("Walk"))
        << body->GetCurrentAnimatorStateInfo().name << " " << body->GetFloat("Speed") << " " << body->isActiveAndEnabled();
    Input::scripted().Release("Back");
    Run(1.0);
    EXPECT_TRUE(body->GetCurrentAnimatorStateInfo().IsName("Idle"));
}

// The guard is made once per process: the gameplay scene's own copy, loaded again, destroys
// itself; and it keeps a frame-rate cap that was chosen before it.
TEST_F(ModeSetupTest, ScreenGuardIsMadeOnceAndKeepsAChosenRate) {
    Screen::SetTargetFrameRate(30);
    Load(1, 0);
    Run(0.1);
    ScreenResolution* first = ScreenResolution::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Screen::targetFrameRate(), 30);
    Load(1, 0);
    Run(0.1);
    EXPECT_EQ(ScreenResolution::instance(), first) << "the first one survives the load";
    EXPECT_EQ(FindObjectsOfType<ScreenResolution>().size(), 1u);
    EXPECT_EQ(At("ScreenGuard"), &first->gameObject());
    Destroy(&first->gameObject());
    Run(0.1);
    Screen::SetTargetFrameRate(-1);
    Load(1, 0);
    Run(0.1);
    EXPECT_EQ(Screen::targetFrameRate(), 60) << "no rate chosen: the guard paces at 60";

    // A 2 GB device renders at 70 % and stays in the window the player chose.
    Destroy(&ScreenResolution::instance()->gameObject());
    Run(0.1);
    ScreenResolution::memoryOverrideMB = 2048;
    Screen::SetResolution(1280, 720, false);
    Load(1, 0);
    Run(0.1);
    EXPECT_EQ(Screen::width(), 896);
    EXPECT_EQ(Screen::height(), 503) << "720 x 0.7 is a hair under 504 in doubles, truncated";
    EXPECT_FALSE(Screen::fullScreen());
    Screen::SetResolution(1280, 720, false);
}

// The tray slides in at the start and out again from its button; the call-in buttons show the
// normal background while stocked and the alert one when empty, by their place in the row.
TEST_F(ModeSetupTest, ObjectiveTraySlidesAndCallInButtonsShowTheirStock) {
    DataController::SetRepairKit(0);
    DataController::SetInfantry(2);
    DataController::SetAirdrop(0);
    DataController::SetAirstrike(1);
    Load(1, 0);
    Run(0.05);
    auto x = [] { return At("HUD/Canvas/ObjectiveTray/Panel")->GetComponent<RectTransform>()->anchoredPosition.x; };
    Animator* tray = At("HUD/Canvas/ObjectiveTray")->GetComponent<Animator>();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->GetCurrentAnimatorStateInfo().IsName("ObjectiveTrayOn"));
    EXPECT_LT(x(), 0.0f) << "still sliding in";
    Run(0.6);
    EXPECT_FLOAT_EQ(x(), 230.0f);
    // The objective lines live in the sliding panel.
    EXPECT_FALSE(At("HUD/Canvas/ObjectiveTray/Panel/Objective0")->GetComponent<Text>()->text.empty());
    At("HUD/Canvas/ObjectiveButton")->GetComponent<Button>()->Press();
    Run(0.6);
    EXPECT_TRUE(tray->GetCurrentAnimatorStateInfo().IsName("ObjectiveTrayOff"));
    EXPECT_LT(x(), -200.0f);

    auto sprite = [](const char* button) {
        auto s = At(std::string("HUD/Canvas/") + button)->GetComponent<Image>()->sprite;
        return s ? s->name : std::string("<none>");
    };
    EXPECT_EQ(sprite("RepairKitBtn"), "PerkLeftAlert");
    EXPECT_EQ(sprite("InfantryBtn"), "PerkRight");
    EXPECT_EQ(sprite("AirdropBtn"), "PerkMidAlert");
    EXPECT_EQ(sprite("AirStrikeBtn"), "PerkMid");
}

// A fill bar made in the mission goes under the world-space health-bar canvas, which the scene
// marks (a world bar under the screen-space HUD would be drawn flat on the screen).
TEST_F(ModeSetupTest, FillBarsMoveUnderTheHealthBarCanvas) {
    Load(1, 0);
    Run(0.1);
    ASSERT_NE(CanvasFinder::instance(), nullptr);
    EXPECT_EQ(&CanvasFinder::instance()->gameObject(), At("HealthBars"));
    ASSERT_TRUE(At("HealthBars")->GetComponent<Canvas>());
    EXPECT_EQ(At("HealthBars")->GetComponent<Canvas>()->renderMode, RenderMode::WorldSpace);
    GameObject* bar = GameObject::Create("Health Bar");
    auto* img = bar->AddComponent<Image>();
    img->type = ImageType::Filled;
    auto* pb = bar->AddComponent<ProgressBar>();
    pb->ProgressImage = Ref<Image>(img);
    Run(0.1);
    EXPECT_EQ(bar->transform().parent(), &At("HealthBars")->transform());
}

// Every shot of the player's rifle plays the FireShot cue, and the rifle no longer plays a
// clip of its own beside it.
TEST_F(ModeSetupTest, EveryShotPlaysTheFireShotCue) {
    Load(1, 0);
    Run(3.5);
    ASSERT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    Input::scripted().Press("Fire");
    Run(2.0);
    Input::scripted().Release("Fire");
    Run(0.2);
    const int shots = MissionStats::Get().shots;
    EXPECT_GE(shots, 5);
    EXPECT_EQ(PlayJournal::CountOf("sound:FireShot"), shots);
}

// The first mission's hint cards hide the enemy markers while a card is up and show them
// again when it is closed; the mission itself switches them on when play begins.
TEST_F(ModeSetupTest, TutorialCardsHideTheEnemyMarkers) {
    Load(0, 0);
    auto* markers = FindObjectOfType<NavigationMarkerDisplay>();
    ASSERT_NE(markers, nullptr);
    Run(0.5);
    EXPECT_FALSE(markers->panelVisible) << "hidden through the start countdown";
    Run(3.0);
    EXPECT_TRUE(markers->panelVisible) << "shown when play begins";
    EXPECT_TRUE(markers->offscreenIndicators);
    Run(0.8);
    auto* tutorial = FindObjectOfType<TutorialController>();
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(tutorial->cardShown());
    EXPECT_FALSE(markers->panelVisible);
    EXPECT_EQ(PlayJournal::CountOf("nav_markers_hidden"), 1);
    At("Tutorial/TutorialGo/AimTutorial/GotIt")->GetComponent<Button>()->Press();
    EXPECT_TRUE(markers->panelVisible);
    EXPECT_EQ(PlayJournal::CountOf("nav_markers_shown"), 1);
    EXPECT_EQ(PlayJournal::CountOf("sound:ButtonClick"), 1) << "the card's button clicks";
}

}  // namespace

// A wave's groups arrive one after another: the second group of campaign level 2's first wave
// waits for its delay, and the wave is not over while it is owed, even with nobody on the field.
TEST_F(ModeSetupTest, GroupsOfAWaveArriveAfterTheirDelays) {
    Load(0, 1);
    Run(4.0);
    LevelController* level = LevelController::instance();
    ASSERT_NE(level, nullptr);
    ASSERT_GE(level->Waveses.size(), 1u);
    const auto& first = level->Waveses[0].Enemies;
    ASSERT_EQ(first.size(), 2u);
    ASSERT_GT(first[1].SpawnDelay, 5.0f);
    EXPECT_EQ(level->spawned.size(), 1u);
    EXPECT_EQ(level->PendingSpawns(), 1);
    InGameController* hud = InGameController::instance();
    ASSERT_NE(hud, nullptr);
    hud->CheckEnemies();
    Run(first[1].SpawnDelay);
    EXPECT_EQ(level->currentWave, 0) << "the owed group keeps the wave going";
    EXPECT_EQ(level->spawned.size(), 2u);
    EXPECT_EQ(level->PendingSpawns(), 0);
}
