// A mission in a real window, played with the desktop's own mouse and keys: xdotool moves the
// X server's pointer and presses its buttons and keys, as a player's hands would, so what is
// tested is what SDL and the game make of real device input (the captured pointer included).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/Game.h"
#include "app/GameWindow.h"
#include "app/MissionRun.h"
#include "app/Options.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/ScopeView.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/window/Window.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/MissionStats.h"
#include "player/Crosshair.h"
#include "player/FPSPlayer.h"
#include "tests/render/TestDisplay.h"

using namespace hf;

namespace {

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

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

class DesktopPlay : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        AudioSystem::UseSilentDevice(true);
        dir = std::filesystem::temp_directory_path() / ("hf_desktop_play_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(Prefs::Open(dir));
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }

    // Runs an xdotool command and lets the window's event queue take what it produced: frames
    // run until `done` holds (at most a second of them), or two frames without a condition.
    void Xdo(const std::string& args, const std::function<bool()>& done = {}) {
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
        usleep(30000);
        world.Step();
        world.Step();
        if (done) RunUntil(done, 60);
    }

    bool RunUntil(const std::function<bool()>& done, int frames) {
        for (int k = 0; k < frames; ++k) {
            if (done()) return true;
            if (!world.Step()) return false;
        }
        return done();
    }

    // The middle of a UI element in X screen coordinates.
    std::string ScreenPointOf(const std::string& path) {
        GameObject* g = Find(path);
        if (!g) return "0 0";
        const Rect r = g->GetComponent<RectTransform>()->screenRect();
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
        const int x = wx + static_cast<int>(r.x + r.width / 2);
        const int y = wy + Window::current()->height() - static_cast<int>(r.y + r.height / 2);
        return std::to_string(x) + " " + std::to_string(y);
    }

    float Yaw() {
        FPSPlayer* p = FPSPlayer::instance();
        MouseLook* look = p ? p->mouseLook.get() : nullptr;
        return look ? look->yaw : 0.0f;
    }

    std::filesystem::path dir;
    World world{std::make_unique<VirtualClock>(1.0 / 60.0)};
};

TEST_F(DesktopPlay, CapturedPlayHudClicksDuringThePauseTheScopeOnAimAndCrouchingBehindTheBags) {
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed (tools/install-deps)";
    // The X server's one pointer and keyboard are this test's alone: a display of its own, not
    // one that other windowed tests share.
    test::PrivateDisplay();
    WindowSettings ws;
    ws.width = 640;
    ws.height = 360;
    Window* window = app::OpenGameWindow(world, ws);
    HF_REQUIRE_WINDOW(window);
    // Campaign level 2: no tutorial cards; the soldiers' fire cannot end the run.
    app::Options o;
    o.mode = 0;
    o.level = 1;
    app::ApplyMissionSelection(o);
    DataController::SetRepairKit(0);
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) << err;
    ASSERT_TRUE(RunUntil([] { return GameController::gameStatus() == GameStatus::INGAME; }, 400));
    FPSPlayer* player = FPSPlayer::instance();
    ASSERT_NE(player, nullptr);
    player->invulnerable = true;
    world.Run(5);

    // Play holds the mouse: the cursor is hidden and the motion keeps coming at the edges.
    ASSERT_TRUE(Input::mouseCaptured());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    // 40 moves of 20 pixels right: 800 pixels, over twice the way from the middle to the edge.
    // The yaw is summed move by move, as it wraps at half a turn.
    float turned = 0, turnedAtEdge = 0, last = Yaw();
    for (int i = 0; i < 40; ++i) {
        Xdo("mousemove_relative -- 20 0");
        float step = Yaw() - last;
        if (step > 180) step -= 360;
        if (step < -180) step += 360;
        turned += step;
        last = Yaw();
        if (i == 15) turnedAtEdge = turned;  // 320 pixels: where a free cursor meets the edge
    }
    EXPECT_GT(turnedAtEdge, 1.0f) << "the view turns with the mouse";
    EXPECT_GT(turned, turnedAtEdge * 2.2f) << "the view keeps turning past the window's edge: " << turnedAtEdge << " then "
                                           << turned;

    // Escape pauses and frees the pointer; a click there lands on the pause panel, not a shot.
    const int shots0 = MissionStats::Get().shots;
    Xdo("key Escape", [] { return GameController::gameStatus() == GameStatus::PAUSED; });
    ASSERT_EQ(GameController::gameStatus(), GameStatus::PAUSED);
    EXPECT_FALSE(Input::mouseCaptured());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    // During the pause the HUD's buttons take the cursor: OBJ shows or hides the objectives,
    // and Repair with no kit left brings its buy panel over the pause, whose Close goes back
    // to the pause, not to play.
    InGameController* hud = InGameController::instance();
    ASSERT_NE(hud, nullptr);
    const bool trayPaused = hud->ObjTrayStatus;
    Xdo("mousemove " + ScreenPointOf("HUD/Canvas/ObjectiveButton") + " click 1",
        [&] { return hud->ObjTrayStatus != trayPaused; });
    EXPECT_NE(hud->ObjTrayStatus, trayPaused) << "the OBJ button took the click during the pause";
    Xdo("mousemove " + ScreenPointOf("HUD/Canvas/RepairKitBtn") + " click 1",
        [] { return Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy(); });
    ASSERT_TRUE(Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy()) << "Repair took the click during the pause";
    EXPECT_FALSE(Find("PausePanel/Canvas")->activeInHierarchy()) << "the buy panel has the screen";
    Xdo("mousemove " + ScreenPointOf("HUD/Canvas/Panels/RepairKitPanel/Close") + " click 1",
        [] { return !Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy(); });
    EXPECT_TRUE(Find("PausePanel/Canvas")->activeInHierarchy()) << "closing the buy panel comes back to the pause";
    ASSERT_NE(FindObjectOfType<Crosshair>(), nullptr);
    EXPECT_FALSE(FindObjectOfType<Crosshair>()->gamevisible) << "the pause shows no crosshair";
    EXPECT_EQ(GameController::gameStatus(), GameStatus::PAUSED);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_FALSE(Input::mouseCaptured());
    // A click on the dimmed battlefield, away from every button, is no shot either.
    Xdo("mousemove " + ScreenPointOf("PausePanel/Canvas/Frame/Heading") + " mousemove_relative -- 0 -140 click 1");
    EXPECT_EQ(MissionStats::Get().shots, shots0) << "clicks during the pause fired";
    // Resume from the panel's own button: play takes the mouse again, and no round went off.
    Xdo("mousemove " + ScreenPointOf("PausePanel/Canvas/Frame/Resume") + " click 1",
        [] { return GameController::gameStatus() == GameStatus::INGAME && Input::mouseCaptured(); });
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_TRUE(Input::mouseCaptured());
    EXPECT_EQ(MissionStats::Get().shots, shots0) << "clicks on the pause panel fired";

    // The repair key with no kit left opens its buy panel: time stands, the cursor is back, and
    // a HUD button is reached by it without a shot (today's fault: Repair fired a round).
    Xdo("key F2", [] { return Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy(); });
    ASSERT_TRUE(Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy());
    EXPECT_FALSE(Input::mouseCaptured());
    const bool trayBefore = hud->ObjTrayStatus;
    Xdo("mousemove " + ScreenPointOf("HUD/Canvas/ObjectiveButton") + " click 1",
        [&] { return hud->ObjTrayStatus != trayBefore; });
    EXPECT_NE(hud->ObjTrayStatus, trayBefore) << "the OBJ button took the click";
    Xdo("mousemove " + ScreenPointOf("HUD/Canvas/Panels/RepairKitPanel/Close") + " click 1",
        [] { return !Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy() && Input::mouseCaptured(); });
    EXPECT_FALSE(Find("HUD/Canvas/Panels/RepairKitPanel")->activeInHierarchy());
    EXPECT_TRUE(Input::mouseCaptured());
    EXPECT_EQ(MissionStats::Get().shots, shots0) << "clicks on HUD buttons fired";

    // In captured play a click is a shot.
    Xdo("click 1", [&] { return MissionStats::Get().shots > shots0; });
    EXPECT_GT(MissionStats::Get().shots, shots0) << "a click in play fires";

    // The aim button opens the rifle's scope; the wheel steps its magnification; the HUD the
    // scope covers goes.
    ScopeView* scope = FindObjectOfType<ScopeView>();
    ASSERT_NE(scope, nullptr);
    Xdo("click 3");
    ASSERT_TRUE(RunUntil([&] { return scope->applied(); }, 60)) << "the scope comes up";
    EXPECT_FLOAT_EQ(scope->magnification(), 4.0f);
    const float fov4 = Camera::main()->fieldOfView;
    EXPECT_FALSE(Find("HUD/Canvas/RepairKitBtn")->activeSelf()) << "the call-in buttons are under the scope's mask";
    EXPECT_TRUE(Find("HUD/Canvas/Ammo")->activeSelf());
    Xdo("click 4", [&] { return scope->magnification() == 8.0f; });
    EXPECT_FLOAT_EQ(scope->magnification(), 8.0f);
    world.Run(2);
    EXPECT_LT(Camera::main()->fieldOfView, fov4 * 0.6f);
    Xdo("click 5", [&] { return scope->magnification() == 4.0f; });
    EXPECT_FLOAT_EQ(scope->magnification(), 4.0f);
    Xdo("click 3", [&] { return !scope->applied(); });
    EXPECT_FALSE(scope->applied()) << "a second press of aim closes the scope";
    EXPECT_TRUE(Find("HUD/Canvas/RepairKitBtn")->activeSelf());

    // C crouches behind the sandbags: the eyes go down and the body with them, so a soldier's
    // shot at the middle of the body (where soldiers aim) meets the bags and only the top of the
    // head still shows; a second press stands up into the line of fire.
    PlayerWalker* walker = player->FPSWalker.get();
    ASSERT_NE(walker, nullptr);
    Collider* head = walker->leanObj ? walker->leanObj->GetComponent<Collider>() : nullptr;
    ASSERT_NE(head, nullptr);
    const Vector3 feet = player->transform().position();
    // A rifleman 15 m out in front of the player's position, eyes at 1.6 m.
    const Vector3 soldier = feet + Vector3(0, 1.6f, 15.0f);
    auto firstHit = [&](const Vector3& target) -> std::string {
        const Vector3 to = target - soldier;
        RaycastHit hit;
        if (!Physics::Raycast(soldier, to.normalized(), hit, to.magnitude() + 0.5f, -1, QueryTriggerInteraction::Collide))
            return "nothing";
        return hit.collider ? hit.collider->gameObject().name() : "?";
    };
    const float eyesStanding = Camera::main()->transform().position().y;
    EXPECT_NE(firstHit(head->transform().position()), "Sandbags") << "standing, the head shows over the bags";
    Xdo("key c", [&] { return walker->height() <= walker->crouchHeight + 0.01f; });
    EXPECT_TRUE(walker->crouched);
    EXPECT_LT(Camera::main()->transform().position().y, eyesStanding - 0.6f) << "the view goes down with the body";
    world.Run(2);
    EXPECT_EQ(firstHit(feet + Vector3(0, walker->height() * 0.5f, 0)), "Sandbags") << "crouched, the bags cover the body";
    Xdo("key c", [&] { return walker->height() >= walker->standingHeight - 0.01f; });
    EXPECT_FALSE(walker->crouched);
    EXPECT_NEAR(Camera::main()->transform().position().y, eyesStanding, 0.02f);
}

}  // namespace
