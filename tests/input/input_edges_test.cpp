// Frame semantics of named buttons and axes: edges over frames from the scripted source and
// the keyboard and mouse, axis ramps, and which events reach which names.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/input/Bindings.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/window/EventPump.h"
#include "tests/input/InputTestUtil.h"

using namespace hf;
using namespace hf::test;

namespace {

class InputEdges : public ::testing::Test {
protected:
    World world;
    ButtonProbe* probe = nullptr;

    void SetUp() override { probe = GameObject::Create("probe")->AddComponent<ButtonProbe>(); }
    // Runs one frame after `between` was done, returning what Update saw.
    template <typename F>
    std::string Frame(F&& between) {
        between();
        world.Step();
        return probe->frames.back();
    }
    std::string Frame() {
        return Frame([] {});
    }
};

TEST_F(InputEdges, ScriptedPressHoldRelease) {
    auto& s = Input::scripted();
    EXPECT_EQ(Frame(), "---");
    EXPECT_EQ(Frame([&] { s.Press("Fire"); }), "HD-");
    EXPECT_EQ(Frame(), "H--");
    EXPECT_EQ(Frame(), "H--");
    EXPECT_EQ(Frame([&] { s.Release("Fire"); }), "--U");
    EXPECT_EQ(Frame(), "---");
    // LateUpdate of each frame saw the same as Update.
    EXPECT_EQ(probe->late, probe->frames);
}

TEST_F(InputEdges, TapsInsideOneFrameAreHeldForThatFrameAndReleasedOnTheNext) {
    // Keyboard: down and up between two frames.
    probe->button = "Jump";
    EXPECT_EQ(Frame([] {
                  Feed(Key(true, SDL_SCANCODE_SPACE));
                  Feed(Key(false, SDL_SCANCODE_SPACE));
              }),
              "HD-");
    EXPECT_EQ(Frame(), "--U");
    EXPECT_EQ(Frame(), "---");
    // Scripted taps of one and of three frames.
    EXPECT_EQ(Frame([] { Input::scripted().Tap("Jump"); }), "HD-");
    EXPECT_EQ(Frame(), "--U");
    EXPECT_EQ(Frame([] { Input::scripted().Tap("Jump", 3); }), "HD-");
    EXPECT_EQ(Frame(), "H--");
    EXPECT_EQ(Frame(), "H--");
    EXPECT_EQ(Frame(), "--U");
}

TEST_F(InputEdges, NamedButtonEdgesFollowTheNameNotEachSource) {
    // Fire is bound to the left mouse button and to Left Ctrl: pressing the second while the
    // first is held is no new press, and releasing one of two is no release.
    EXPECT_EQ(Frame([] { Feed(MouseButton(true, SDL_BUTTON_LEFT)); }), "HD-");
    EXPECT_EQ(Frame([] { Feed(Key(true, SDL_SCANCODE_LCTRL)); }), "H--");
    EXPECT_EQ(Frame([] { Feed(MouseButton(false, SDL_BUTTON_LEFT)); }), "H--");
    EXPECT_EQ(Frame([] { Feed(Key(false, SDL_SCANCODE_LCTRL)); }), "--U");
}

// The window's pump runs in the Pump phase; a press it delivers is seen in that very
// frame whether the pump was installed before or after input was first used.
class PumpOrder : public InputEdges, public ::testing::WithParamInterface<bool> {};

TEST_P(PumpOrder, PressFromThePumpIsSeenInThatFrame) {
    bool inputFirst = GetParam();
    if (inputFirst) (void)Input::GetButton("Jump");
    EventPump& pump = EventPump::Of(world);
    if (!inputFirst) (void)Input::GetButton("Jump");
    probe->button = "Jump";
    world.Run(2);
    pump.Post(Key(true, SDL_SCANCODE_SPACE));  // arrives between frames 2 and 3
    world.Run(2);
    EXPECT_EQ(probe->frames, (std::vector<std::string>{"---", "---", "HD-", "H--"}));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, PumpOrder, ::testing::Bool(), [](const auto& i) { return i.param ? "InputFirst" : "PumpFirst"; });

TEST_F(InputEdges, EventsArrivingMidFrameWaitForTheNextFrame) {
    // A press delivered during Update, after the probe has read, must neither show up in the
    // same frame's LateUpdate nor be swallowed: it is next frame's press.
    struct LatePresser : Component {
        bool fire = false;
        void Update() override {
            if (fire) Feed(Key(true, SDL_SCANCODE_SPACE));
            fire = false;
        }
    };
    probe->button = "Jump";
    auto* presser = GameObject::Create("presser")->AddComponent<LatePresser>();
    world.Step();
    presser->fire = true;
    world.Step();
    world.Step();
    EXPECT_EQ(probe->frames, (std::vector<std::string>{"---", "---", "HD-"}));
    EXPECT_EQ(probe->late, probe->frames);
}

TEST_F(InputEdges, KeyRepeatIsNoNewPressAndFocusLossReleasesEverything) {
    probe->button = "Forward";
    EXPECT_EQ(Frame([] { Feed(Key(true, SDL_SCANCODE_W)); }), "HD-");
    EXPECT_EQ(Frame([] { Feed(Key(true, SDL_SCANCODE_W, /*repeat=*/true)); }), "H--");
    Feed(MouseButton(true, SDL_BUTTON_LEFT));
    world.Step();
    ASSERT_TRUE(Input::GetButton("Fire"));
    // Alt-tab away: the key-up events go to the other window, so focus loss lets go.
    EXPECT_EQ(Frame([] { Feed(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)); }), "--U");
    EXPECT_FALSE(Input::GetButton("Fire"));
    EXPECT_TRUE(Input::GetButtonUp("Fire"));
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
}

TEST_F(InputEdges, RawKeysAndMouseButtons) {
    Feed(Key(true, SDL_SCANCODE_RIGHT));
    Feed(MouseButton(true, SDL_BUTTON_RIGHT));
    Feed(MouseButton(true, SDL_BUTTON_MIDDLE));
    world.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::RightArrow));
    EXPECT_TRUE(Input::GetKey(KeyCode::RightArrow));
    EXPECT_FALSE(Input::GetKey(KeyCode::LeftArrow));
    // Game code numbers buttons 0 left, 1 right, 2 middle; SDL numbers middle 2, right 3.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButtonDown(2));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::anyKeyDown());
    Feed(Key(false, SDL_SCANCODE_RIGHT));
    world.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::RightArrow));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::RightArrow));
    EXPECT_FALSE(Input::GetMouseButtonDown(1));
    EXPECT_TRUE(Input::GetMouseButton(1));
}

TEST_F(InputEdges, MouseMotionIsRawMouseXYForOneFrameWithYUp) {
    Input::SetScreenSize(800, 600);
    Feed(MouseMotion(300, 100, 10, 4));
    Feed(MouseMotion(305, 98, 5, -2));
    world.Step();
    // 15 and -2 pixels (y up) times the default 0.1.
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse X"), 1.5f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse Y"), -0.2f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.5f);  // no ramp on mouse motion
    EXPECT_EQ(Input::mousePosition(), (Vector2{305, 502}));  // origin bottom-left
    world.Step();
    EXPECT_EQ(Input::GetAxisRaw("Mouse X"), 0.0f);

    Feed(Wheel(2));
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Scroll Wheel"), 0.2f);
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 2}));
    Feed(Wheel(1, /*flipped=*/true));
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Scroll Wheel"), -0.1f);
}

TEST_F(InputEdges, MouseEventsMadeFromTouchesDoNotFeedBindings) {
    // On a phone a finger on the move stick also arrives as a left click; it must not fire.
    Feed(MouseButton(true, SDL_BUTTON_LEFT, 10, 10, SDL_TOUCH_MOUSEID));
    Feed(MouseMotion(40, 10, 30, 0, SDL_TOUCH_MOUSEID));
    world.Step();
    EXPECT_TRUE(Input::GetMouseButton(0));  // the UI still gets its pointer
    EXPECT_FALSE(Input::GetButton("Fire"));
    EXPECT_EQ(Input::GetAxisRaw("Mouse X"), 0.0f);
}

TEST_F(InputEdges, KeyAxesRampBySensitivityAndGravityAndSnapOnReversal) {
    Binding b;
    b.name = "Strafe";
    b.keys = {KeyCode::D};
    b.negativeKeys = {KeyCode::A};
    b.sensitivity = 6;  // 0.1 per 1/60 s frame
    b.gravity = 3;      // 0.05 per frame
    Input::system().SetBinding(b);
    auto& s = Input::scripted();

    s.PressKey(KeyCode::D);
    world.Step();
    EXPECT_NEAR(Input::GetAxis("Strafe"), 0.1f, 1e-5);
    EXPECT_EQ(Input::GetAxisRaw("Strafe"), 1.0f);
    world.Run(12);
    EXPECT_EQ(Input::GetAxis("Strafe"), 1.0f);  // capped at full

    s.ReleaseKey(KeyCode::D);
    world.Step();
    EXPECT_NEAR(Input::GetAxis("Strafe"), 0.95f, 1e-5);
    EXPECT_EQ(Input::GetAxisRaw("Strafe"), 0.0f);

    // Reversing jumps through zero rather than gliding back across it.
    s.PressKey(KeyCode::A);
    world.Step();
    EXPECT_NEAR(Input::GetAxis("Strafe"), -0.1f, 1e-5);
    EXPECT_EQ(Input::GetAxisRaw("Strafe"), -1.0f);

    // Both directions at once cancel.
    s.PressKey(KeyCode::D);
    world.Step();
    EXPECT_EQ(Input::GetAxisRaw("Strafe"), 0.0f);
}

TEST_F(InputEdges, RampsRunOnRealTimeSoAPausedGameStillReadsKeys) {
    Time::SetTimeScale(0.0f);
    Input::scripted().PressKey(KeyCode::D);
    world.Run(30);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    Time::SetTimeScale(1.0f);
}

TEST_F(InputEdges, InvertFlipsEverySourceAndAnalogWinsWhenLarger) {
    Binding b;
    b.name = "Look";
    b.keys = {KeyCode::UpArrow};
    b.mouseAxis = MouseAxis::Y;
    b.scale = 0.1f;
    b.invert = true;
    Input::system().SetBinding(b);
    Feed(MouseMotion(0, 0, 0, -30));  // 30 pixels up
    Input::scripted().PressKey(KeyCode::UpArrow);
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Look"), -3.0f);  // mouse 3.0 beats the key's 1
    world.Step();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Look"), -1.0f);  // no motion: the key alone
}

TEST_F(InputEdges, ScriptedAxesAndUnboundScriptedNames) {
    auto& s = Input::scripted();
    world.Step();
    s.SetAxis("Joystick Move Y", 0.75f);
    s.Press("Bot Only");
    EXPECT_EQ(Input::GetAxis("Joystick Move Y"), 0.0f);  // not before the next frame
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move Y"), 0.75f);
    EXPECT_TRUE(Input::GetButtonDown("Bot Only"));
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move Y"), 0.75f);  // stays until changed
    EXPECT_FALSE(Input::GetButtonDown("Bot Only"));
    s.ReleaseAll();
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move Y"), 0.0f);
    EXPECT_TRUE(Input::GetButtonUp("Bot Only"));
}

TEST_F(InputEdges, UnknownNamesReadAsReleasedAndAreLoggedOnce) {
    LogCapture log;
    world.Step();
    EXPECT_FALSE(Input::GetButton("Fier"));
    EXPECT_FALSE(Input::GetButtonDown("Fier"));
    EXPECT_EQ(Input::GetAxis("Fier"), 0.0f);
    EXPECT_EQ(log.Count("\"Fier\""), 1);
}

TEST(InputWithoutWorld, TurnsOnlyWhenAskedAndEachWorldStartsClean) {
    {
        World w;
        Feed(Key(true, SDL_SCANCODE_W));
        w.Step();
        EXPECT_TRUE(Input::GetKey(KeyCode::W));
    }
    World fresh;
    fresh.Step();
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
}

}  // namespace
