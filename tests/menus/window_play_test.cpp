// The whole loop a player goes through, in a real window and through the game's own input:
// mouse clicks posted to the window's event pump, routed by the UI like a player's. From the
// splash to the main menu, a weapon bought and chosen in the armory, campaign level 1 picked
// and played (enemies killed by the test switch), the win overlay's home button, and back in
// the menus with the reward, the unlock and the energy accounted for.
//
// The virtual clock steps 1/10 s per frame so the 40-odd seconds of the mission take a few
// seconds of wall time; the window draws every frame all the same.
#include <SDL.h>
#include <gtest/gtest.h>

#include "player/FPSPlayer.h"
#include "mission/Level.h"
#include "mission/InGameController.h"
#include "mission/GameController.h"

#include <filesystem>
#include <functional>

#include "app/Game.h"
#include "app/GameWindow.h"
#include "app/MissionRun.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/window/EventPump.h"
#include "engine/input/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/window/Window.h"
#include "mission/DataController.h"
#include "mission/EnergySystem.h"
#include "mission/MissionStats.h"
#include "tests/render/TestDisplay.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Every live enemy dies through the damage path every two seconds of game time.
class TestKillSwitch : public Component {
public:
    double next = 2.0;
    void Update() override {
        // As the command line's kill switch: the run is about the menus, not surviving the fire.
        if (FPSPlayer* p = FPSPlayer::instance()) p->invulnerable = true;
        if (Time::timeAsDouble() < next) return;
        app::KillAllEnemies();
        next = Time::timeAsDouble() + 2.0;
    }
};

GameObject* Find(const std::string& path) {
    Scene* scene = SceneManager::GetActiveScene();
    if (!scene) return nullptr;
    const std::string head = path.substr(0, path.find('/'));
    for (GameObject* root : scene->GetRootGameObjects()) {
        if (root->name() != head) continue;
        if (head.size() == path.size()) return root;
        if (Transform* t = root->transform().Find(path.substr(head.size() + 1))) return &t->gameObject();
    }
    return nullptr;
}

// The display is shared: the pointer sits wherever the last program left it, and other
// programs' windows open over this one. Their pointer and focus events would move the game's
// pointer off the button between the test's move and its click, or drop the press. Only the
// events the test posts itself (they never enter SDL's queue) may steer the game.
int DropRealPointerAndFocusEvents(void*, SDL_Event* e) {
    switch (e->type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return 0;
        case SDL_WINDOWEVENT:
            switch (e->window.event) {
                case SDL_WINDOWEVENT_ENTER:
                case SDL_WINDOWEVENT_LEAVE:
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_TAKE_FOCUS: return 0;
                default: return 1;
            }
        default: return 1;
    }
}

int ActiveScene() {
    Scene* s = SceneManager::GetActiveScene();
    return s ? s->buildIndex() : -1;
}

class WindowPlay : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        AudioSystem::UseSilentDevice(true);
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }

    // Steps frames until `done` holds; false when `frames` ran out first.
    bool RunUntil(const std::function<bool()>& done, int frames) {
        for (int k = 0; k < frames; ++k) {
            if (done()) return true;
            if (!world.Step()) return false;
        }
        return done();
    }

    // Moves the mouse onto the element and clicks it, as SDL would report a player's click.
    void Click(const std::string& path) {
        GameObject* g = Find(path);
        ASSERT_NE(g, nullptr) << path;
        ASSERT_TRUE(g->activeInHierarchy()) << path << " is not on screen";
        auto* rt = g->GetComponent<RectTransform>();
        ASSERT_NE(rt, nullptr) << path;
        Rect r = rt->screenRect();
        const int x = static_cast<int>(r.x + r.width / 2);
        const int y = Window::current()->height() - static_cast<int>(r.y + r.height / 2);  // SDL: top-left origin
        EventPump& pump = EventPump::Of(world);
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        pump.Post(e);
        world.Step();
        e = SDL_Event{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = x;
        e.button.y = y;
        pump.Post(e);
        world.Step();
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        pump.Post(e);
        world.Step();
        world.Step();  // panels open and fade in on the frame after the click
    }

    hf::test::TempDir scratch{"hf_window_play"};
    std::filesystem::path dir;
    World world{std::make_unique<VirtualClock>(0.1)};
};

TEST_F(WindowPlay, SplashToMenuToAWonMissionAndBackWithTheRewardTheUnlockAndOneEnergySpent) {
    // A player who has won campaign level 0 and saved up for the carbine.
    Prefs::SetInt("M0levelUnlocked1", 1);
    Prefs::SetInt("coins", 2000);
    WindowSettings ws;
    ws.width = 480;
    ws.height = 270;
    Window* window = app::OpenGameWindow(world, ws);
    HF_REQUIRE_WINDOW(window);
    SDL_SetEventFilter(&DropRealPointerAndFocusEvents, nullptr);  // set once SDL is up

    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Splash), LoadSceneMode::Single, &err)) << err;
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == static_cast<int>(Scenes::Mainmenu); }, 200)) << "the splash moves on";
    world.Run(10);
    ASSERT_EQ(EnergySystem::instance()->totalEnergy, 10);

    // The armory: buy the carbine and take it.
    Click("Home/Buttons/Armory");
    Click("Inventory/List/Item1");
    EXPECT_FALSE(Find("Inventory/Deploy")->activeSelf()) << "a locked item cannot be taken";
    Click("Inventory/Buy");
    EXPECT_EQ(DataController::instance()->coins(), 500);
    Click("Inventory/Deploy");

    // Campaign, then its mission 2 (level 1), then deploy.
    Click("ModeSelect/Cards/Viewport/Content/Mode0");
    world.Run(6);  // the tab opens
    Click("ModeSelect/Tabs/Tab0/Frame/Play");
    Click("Levels/List/Viewport/Content/Level1");
    EXPECT_EQ(ApplicationController::SelectedLevel, 1);
    Click("Levels/Play");
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == static_cast<int>(Scenes::Gameplay); }, 100)) << "the level loads";
    EXPECT_EQ(DataController::totalEnergy(), 9);
    EXPECT_EQ(ApplicationController::SelectedInventoryItem(), 1);

    GameObject::Create("Test kill switch")->AddComponent<TestKillSwitch>();
    ASSERT_TRUE(RunUntil(
        [] {
            GameObject* home = Find("Overlays/GameWin/Canvas/Panel/Home");
            return home && home->activeInHierarchy();
        },
        2400))
        << "the mission is won; status " << static_cast<int>(GameController::gameStatus()) << " time scale "
        << Time::timeScale() << " game time " << Time::time() << " enemies "
        << (InGameController::instance() ? InGameController::instance()->CurrentEnemies : -1) << " wave "
        << (LevelController::instance() ? LevelController::instance()->currentWave : -1);
    const int reward = MissionStats::Get().reward;
    EXPECT_GE(reward, 1000);
    // Signed out, a win also offers the sign-in for the reward: a card beside the results that
    // leaves their buttons free, not the account's prompt over them.
    world.Run(3);  // the results have been up a moment, as for a player; the mouse is free again
    EXPECT_FALSE(Input::mouseCaptured()) << "the results show the cursor";
    GameObject* card = Find("Overlays/GameWin/Canvas/SignInCard");
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->activeInHierarchy());
    EXPECT_FALSE(Find("AccountScreen/Popups/LoginScreen")->activeInHierarchy());
    {
        const Rect r = Find("Overlays/GameWin/Canvas/Panel/Home")->GetComponent<RectTransform>()->screenRect();
        GameObject* top = EventSystem::current()->RaycastTop(r.center());
        EXPECT_TRUE(top && top->transform().IsChildOf(Find("Overlays/GameWin/Canvas/Panel/Home")->transform()))
            << "the results' buttons are free: " << (top ? top->name() : "nothing");
    }
    Click("Overlays/GameWin/Canvas/SignInCard/Close");
    EXPECT_FALSE(card->activeInHierarchy()) << "the card closes with its own button";
    Click("Overlays/GameWin/Canvas/Panel/Home");
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == static_cast<int>(Scenes::Mainmenu); }, 200)) << "home again";
    world.Run(10);

    DataController* data = DataController::instance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->coins(), 500 + reward);
    data->SetLastSelectedGameMode(0);
    EXPECT_TRUE(data->GetUnlockLevel(2)) << "winning level 1 opens level 2";
    EXPECT_EQ(EnergySystem::instance()->totalEnergy, 9);
    EXPECT_EQ(ApplicationController::SelectedInventoryItem(), 1) << "the chosen weapon is still chosen";
    auto* count = Find("Home/Energy/Count")->GetComponent<Text>();
    EXPECT_EQ(count->text, "9") << "above the cap of 6 the count stands alone";
    // The coin counter in its corner shows the new balance.
    EXPECT_EQ(Find("SharedDisplay/Coins/Text")->GetComponent<Text>()->text, std::to_string(500 + reward));
}

}  // namespace
