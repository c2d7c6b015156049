// Gamepad and touch paths: both feed the same named axes and buttons, with synthetic SDL
// events standing in for the devices.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TouchControls.h"
#include "tests/input/InputTestUtil.h"

using namespace hf;
using namespace hf::test;

namespace {

// Equal to the reference size passed to LayoutScale further down, where the scale is 1. Layout
// units and pixels therefore coincide, and positions can be written without scaling.
constexpr Vector2 kScreen{1280, 720};
// No test here feeds a device-added event; a button or axis event carrying a new id is enough for
// the pad to take part.
constexpr SDL_JoystickID kPad = 7;

// The anchor is a fraction of the screen and the position an offset from it in layout units, y up.
// The control name picks the axes: "Move" drives "Joystick Move X" and "Joystick Move Y". Call it
// while a World is alive, as the tests here do.
TouchStick* AddStick(const char* name, Vector2 anchor, Vector2 position, float radius = 100) {
    auto* s = GameObject::Create(std::string(name) + " stick")->AddComponent<TouchStick>();
    s->control = name;
    s->anchor = anchor;
    s->position = position;
    s->radius = radius;
    return s;
}

// Placed like a stick, but size is the full width and height, so the default reaches 50 units to
// each side of the centre.
TouchButton* AddButton(const char* name, Vector2 anchor, Vector2 position, Vector2 size = {100, 100}) {
    auto* b = GameObject::Create(std::string(name) + " button")->AddComponent<TouchButton>();
    b->control = name;
    b->anchor = anchor;
    b->position = position;
    b->size = size;
    return b;
}

// The shipped layout in miniature: move stick bottom-left, look stick bottom-right, jump above it.
struct TouchLayout {
    TouchStick* move = AddStick("Move", {0, 0}, {200, 200});
    TouchStick* look = AddStick("Look", {1, 0}, {-200, 200});
    TouchButton* jump = AddButton("Jump", {1, 0}, {-200, 420});
    // The resulting centres in pixels on kScreen. The look stick, for example, is anchored at the
    // right edge: 1280 - 200 = 1080.
    Vector2 moveAt{200, 200}, lookAt{1080, 200}, jumpAt{1080, 420};
};

// One axis reached in two ways: a pad value and a finger offset that must both read as the
// expected value. The pad's y sign is the opposite of the expected one, while the finger's y sign
// agrees with it.
struct PathCase {
    const char* axis;
    SDL_GameControllerAxis padAxis;
    float padValue;  // as SDL reports it (stick y grows downward)
    // Chooses which stick centre the finger lands on.
    bool look;
    Vector2 fingerOffset;  // pixels from the stick centre, y up
    float expected;
};

TEST(InputPaths, GamepadAndTouchFeedTheSameNames) {
    const PathCase cases[] = {
        {"Joystick Move X", SDL_CONTROLLER_AXIS_LEFTX, 0.6f, false, {60, 0}, 0.6f},
        {"Joystick Move X", SDL_CONTROLLER_AXIS_LEFTX, -1.0f, false, {-300, 0}, -1.0f},  // past the rim
        {"Joystick Move Y", SDL_CONTROLLER_AXIS_LEFTY, -0.6f, false, {0, 60}, 0.6f},     // pushed up
        {"Joystick Look X", SDL_CONTROLLER_AXIS_RIGHTX, 0.25f, true, {25, 0}, 0.25f},
        {"Joystick Look Y", SDL_CONTROLLER_AXIS_RIGHTY, 0.5f, true, {0, -50}, -0.5f},    // pulled down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        {
            // Pad and touch each get their own World, so neither reading has to share the axis
            // with the other device.
            World world;
            Feed(PadAxis(kPad, c.padAxis, c.padValue));
            world.Step();
            // The tolerance absorbs the conversion to SDL's 16-bit range: 0.6 * 32767 = 19660.2 is
            // cut to 19660, which comes back slightly under 0.6.
            EXPECT_NEAR(Input::GetAxis(c.axis), c.expected, 1e-4);
            EXPECT_NEAR(Input::GetAxisRaw(c.axis), c.expected, 1e-4);
        }
        {
            World world;
            TouchLayout layout;
            Vector2 centre = c.look ? layout.lookAt : layout.moveAt;
            Feed(FingerAt(SDL_FINGERDOWN, 1, centre, kScreen));
            // The finger lands on the centre and then moves, so the offset divided by the radius
            // of 100 is the value: 60 pixels give 0.6, and -300 is clamped to -1. Both events
            // arrive before the one Step and must both count in that frame.
            Feed(FingerAt(SDL_FINGERMOTION, 1, centre + c.fingerOffset, kScreen));
            world.Step();
            EXPECT_NEAR(Input::GetAxis(c.axis), c.expected, 1e-4);
            EXPECT_NEAR(Input::GetAxisRaw(c.axis), c.expected, 1e-4);
        }
    }
}

TEST(InputPaths, StickDeadZoneDropsRestingNoiseOnly) {
    World world;
    Feed(PadAxis(kPad, SDL_CONTROLLER_AXIS_LEFTX, 0.03f));  // below the default 0.05
    Feed(PadAxis(kPad, SDL_CONTROLLER_AXIS_RIGHTX, 0.19f));
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move X"), 0.0f);
    // Above it the value passes unchanged, so the player's own dead zone sees true values.
    EXPECT_NEAR(Input::GetAxis("Joystick Look X"), 0.19f, 1e-4);
}

TEST(InputPaths, TriggerActsAsFireWithHysteresis) {
    World world;
    // Each call starts from the state the previous one left, so the order of the checks matters.
    // 0.3 does not press from rest, 0.6 presses, 0.45 keeps the button held and 0.3 releases it. A
    // finger resting near the pressing point therefore does not fire again and again.
    auto fireAfter = [&](float trigger) {
        Feed(PadAxis(kPad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, trigger));
        world.Step();
        return ButtonProbe::Read("Fire");
    };
    EXPECT_EQ(fireAfter(0.3f), "---");
    EXPECT_EQ(fireAfter(0.6f), "HD-");
    EXPECT_EQ(fireAfter(0.45f), "H--");  // eased off a little: still held
    EXPECT_EQ(fireAfter(0.3f), "--U");
    // The thresholds shape only the button; the axis still reports the trigger's real position
    // after Fire has been released.
    EXPECT_NEAR(Input::GetGamepadAxis(GamepadAxis::RightTrigger), 0.3f, 1e-4);
}

TEST(InputPaths, DpadIsAnAxisOfMinusOneZeroOne) {
    World world;
    // Changes one button and leaves the other as it was, so the checks run as a sequence: right
    // gives 1, right and left give 0, letting go of right leaves -1.
    auto dpadAfter = [&](SDL_GameControllerButton b, bool down) {
        Feed(PadButton(kPad, b, down));
        world.Step();
        return Input::GetAxis("Xbox Dpad X");
    };
    EXPECT_EQ(dpadAfter(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true), 1.0f);
    EXPECT_EQ(dpadAfter(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true), 0.0f);  // both: cancel
    EXPECT_EQ(dpadAfter(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false), -1.0f);
    EXPECT_EQ(dpadAfter(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), 0.0f);
    Feed(PadButton(kPad, SDL_CONTROLLER_BUTTON_DPAD_UP, true));
    world.Step();
    EXPECT_EQ(Input::GetAxis("Xbox Dpad Y"), 1.0f);
}

TEST(InputPaths, TwoPadsMergeAndAnUnpluggedPadLetsGo) {
    World world;
    LogCapture log;
    Feed(PadButton(1, SDL_CONTROLLER_BUTTON_A, true));
    Feed(PadAxis(2, SDL_CONTROLLER_AXIS_LEFTX, -0.8f));
    // Pad 1's smaller value arrives last, so the expected -0.8 shows that neither the latest event
    // wins nor the two are added, which would give -0.5.
    Feed(PadAxis(1, SDL_CONTROLLER_AXIS_LEFTX, 0.3f));
    world.Step();
    EXPECT_EQ(Input::gamepadCount(), 2);
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_NEAR(Input::GetAxis("Joystick Move X"), -0.8f, 1e-4);  // the larger deflection

    // No button-up event was sent for A; removing the pad must release Jump by itself, or the
    // player would be stuck jumping.
    Feed(PadRemoved(1));
    world.Step();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_EQ(Input::gamepadCount(), 1);
    Feed(PadRemoved(2));
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move X"), 0.0f);
    EXPECT_EQ(log.Count("Gamepad disconnected"), 2);
}

TEST(InputTouch, ThreeFingersWorkThreeControlsAtOnce) {
    World world;
    TouchLayout layout;
    // Each finger belongs to the control it lands on, so three ids can work both sticks and a
    // button in the same frame. The moves that follow are 100 and 50 pixels against a radius of
    // 100, giving 1.0 and -0.5.
    Feed(FingerAt(SDL_FINGERDOWN, 10, layout.moveAt, kScreen));
    Feed(FingerAt(SDL_FINGERDOWN, 11, layout.lookAt, kScreen));
    Feed(FingerAt(SDL_FINGERDOWN, 12, layout.jumpAt, kScreen));
    Feed(FingerAt(SDL_FINGERMOTION, 10, layout.moveAt + Vector2{0, 100}, kScreen));
    Feed(FingerAt(SDL_FINGERMOTION, 11, layout.lookAt + Vector2{-50, 0}, kScreen));
    world.Step();
    EXPECT_NEAR(Input::GetAxis("Joystick Move Y"), 1.0f, 1e-4);
    EXPECT_NEAR(Input::GetAxis("Joystick Look X"), -0.5f, 1e-4);
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_EQ(Input::touchCount(), 3);

    // The move finger lifts; the others carry on.
    Feed(FingerAt(SDL_FINGERUP, 10, layout.moveAt + Vector2{0, 100}, kScreen));
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move Y"), 0.0f);
    EXPECT_NEAR(Input::GetAxis("Joystick Look X"), -0.5f, 1e-4);
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButtonDown("Jump"));

    // A finger that went down on the look stick stays its own even when it slides across
    // the move stick; a finger landing where nothing is moves nothing.
    Feed(FingerAt(SDL_FINGERMOTION, 11, layout.moveAt + Vector2{30, 0}, kScreen));
    Feed(FingerAt(SDL_FINGERDOWN, 13, {640, 600}, kScreen));
    world.Step();
    // The move stick is free by now, so if fingers were matched by where they are, this one would
    // push it to 0.3.
    EXPECT_EQ(Input::GetAxis("Joystick Move X"), 0.0f);
    // The finger is now 850 pixels left of the look stick's centre and level with it, so the value
    // is clamped to exactly -1.
    EXPECT_NEAR(Input::GetAxis("Joystick Look X"), -1.0f, 1e-4);
}

TEST(InputTouch, ButtonsTakePrecedenceInsideAStickReach) {
    World world;
    auto* stick = AddStick("Move", {0, 0}, {200, 200});
    // The button centre is 120 pixels from the stick centre, inside the stick's reach of 150, so
    // both controls could claim the finger.
    AddButton("Crouch", {0, 0}, {320, 200}, {60, 60});  // within 1.5 radii of the stick
    Feed(FingerAt(SDL_FINGERDOWN, 1, {320, 200}, kScreen));
    world.Step();
    EXPECT_TRUE(Input::GetButton("Crouch"));
    // A finger goes to one control only: the stick must not start as well.
    EXPECT_FALSE(stick->active());
}

TEST(InputTouch, ATapOnAButtonWithinOneFrameIsPressedThenReleased) {
    World world;
    TouchLayout layout;
    auto* probe = GameObject::Create("probe")->AddComponent<ButtonProbe>();
    probe->button = "Jump";
    Feed(FingerAt(SDL_FINGERDOWN, 5, layout.jumpAt, kScreen));
    // Down and up are both queued before the first frame. The press shows in that frame and the
    // release is held over to the next, so a quick tap is not lost to code that polls once per
    // frame.
    Feed(FingerAt(SDL_FINGERUP, 5, layout.jumpAt, kScreen));
    world.Run(3);
    EXPECT_EQ(probe->frames, (std::vector<std::string>{"HD-", "--U", "---"}));
}

TEST(InputTouch, TouchPhasesDeltasAndFingerIds) {
    World world;
    // Takes a position in the touch list, not a finger id. The two agree at first but part once a
    // touch has ended.
    auto phaseOf = [](int i) { return Input::GetTouch(i).phase; };
    Feed(FingerAt(SDL_FINGERDOWN, 100, {10, 10}, kScreen));
    Feed(FingerAt(SDL_FINGERDOWN, 200, {50, 50}, kScreen));
    world.Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(phaseOf(0), TouchPhase::Began);
    // SDL's ids 100 and 200 are replaced by small ids counted from 0.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);

    Feed(FingerAt(SDL_FINGERMOTION, 200, {60, 40}, kScreen));
    world.Step();
    EXPECT_EQ(phaseOf(0), TouchPhase::Stationary);
    EXPECT_EQ(phaseOf(1), TouchPhase::Moved);
    // From (50, 50) to (60, 40) is 10 to the right and 10 down, and down is negative because y
    // grows upward.
    EXPECT_NEAR(Input::GetTouch(1).deltaPosition.x, 10.0f, 1e-3);
    EXPECT_NEAR(Input::GetTouch(1).deltaPosition.y, -10.0f, 1e-3);
    EXPECT_NEAR(Input::GetTouch(1).position.y, 40.0f, 1e-3);  // origin bottom-left

    Feed(FingerAt(SDL_FINGERUP, 100, {10, 10}, kScreen));
    world.Step();
    // An ended touch stays in the list for one frame so that its phase can be read; the Step after
    // this removes it.
    EXPECT_EQ(phaseOf(0), TouchPhase::Ended);
    world.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    // The remaining touch moves to the front of the list but keeps its id, so code following a
    // finger must compare fingerId and not the index.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    // The freed id is the next one handed out.
    Feed(FingerAt(SDL_FINGERDOWN, 300, {90, 90}, kScreen));
    world.Step();
    EXPECT_EQ(Input::GetTouch(1).fingerId, 0);

    LogCapture log;
    // An index past the end returns a touch with fingerId -1 and logs a message.
    EXPECT_EQ(Input::GetTouch(5).fingerId, -1);
    EXPECT_TRUE(log.Contains("out of range"));
}

TEST(InputTouch, FocusLossCancelsTouchesAndLetsGoOfControls) {
    World world;
    TouchLayout layout;
    Feed(FingerAt(SDL_FINGERDOWN, 1, layout.jumpAt, kScreen));
    world.Step();
    ASSERT_TRUE(Input::GetButton("Jump"));
    // No finger-up event follows, so losing focus has to end the touch and release the button
    // itself.
    Feed(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    world.Step();
    // Like an ended touch, a cancelled one can still be read in the frame where it happens.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
}

TEST(InputTouch, DeactivatedControlsLetGoAndIgnoreFingers) {
    World world;
    TouchLayout layout;
    Feed(FingerAt(SDL_FINGERDOWN, 1, layout.jumpAt, kScreen));
    world.Step();
    ASSERT_TRUE(Input::GetButton("Jump"));
    // The controls' root switched off under the finger (pause screen).
    layout.jump->gameObject().SetActive(false);
    world.Step();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    // Back on: the old finger does not count, a new one does.
    layout.jump->gameObject().SetActive(true);
    // The old finger is still on the button's spot. Taking it up again would press Jump on leaving
    // the pause screen without a new touch.
    world.Step();
    EXPECT_FALSE(Input::GetButton("Jump"));
    Feed(FingerAt(SDL_FINGERDOWN, 2, layout.jumpAt, kScreen));
    world.Step();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
}

TEST(InputTouch, FloatingStickCentresWhereTheFingerLands) {
    World world;
    auto* stick = AddStick("Move", {0, 0}, {200, 200});
    stick->floating = true;
    // About 360 pixels from the drawn stick, well beyond its usual reach. The first reading is 0
    // because the centre moves to the finger; 50 pixels further right then give 0.5.
    Feed(FingerAt(SDL_FINGERDOWN, 1, {400, 500}, kScreen));  // left half, far from the drawn stick
    world.Step();
    EXPECT_EQ(Input::GetAxis("Joystick Move X"), 0.0f);
    Feed(FingerAt(SDL_FINGERMOTION, 1, {450, 500}, kScreen));
    world.Step();
    EXPECT_NEAR(Input::GetAxis("Joystick Move X"), 0.5f, 1e-4);
    // The right half is not its area.
    Feed(FingerAt(SDL_FINGERUP, 1, {450, 500}, kScreen));
    // The right half starts at x = 640, so a new finger at 900 must leave the stick idle.
    Feed(FingerAt(SDL_FINGERDOWN, 2, {900, 500}, kScreen));
    world.Run(2);
    EXPECT_FALSE(stick->active());
}

TEST(InputTouchLayout, ScaleAcrossResolutions) {
    struct Case {
        Vector2 screen;
        // Weighs the width ratio (0) against the height ratio (1). For 1920x720 against 1280x720
        // these are 1.5 and 1. Halfway is their geometric mean, about 1.2247, where a plain
        // average would give 1.25.
        float match;
        float scale;
    };
    const Case cases[] = {
        {{1280, 720}, 0.5f, 1.0f},
        {{2560, 1440}, 0.5f, 2.0f},
        {{1920, 720}, 0.0f, 1.5f},                // follows the width
        {{1920, 720}, 1.0f, 1.0f},                // follows the height
        {{1920, 720}, 0.5f, 1.22474487f},          // geometric blend: sqrt(1.5 * 1)
    };
    for (const auto& c : cases)
        EXPECT_NEAR(touch::LayoutScale(c.screen, {1280, 720}, c.match), c.scale, 1e-5)
            << c.screen.x << "x" << c.screen.y << " match " << c.match;
}

TEST(InputTouchLayout, AnchoredControlsKeepTheirCornerAndHitAreaAtEveryResolution) {
    World world;
    TouchButton* b = AddButton("Jump", {1, 0}, {-200, 200});
    for (Vector2 screen : {Vector2{1280, 720}, Vector2{2560, 1440}}) {
        Input::SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        // Both screens have the reference's 16:9 shape, so the height ratio alone is the scale.
        float s = screen.y / 720.0f;
        // The offset from the bottom-right corner grows with the scale: at 2560x1440 the scale is
        // 2, so the centre lies at (2160, 400).
        Vector2 centre{screen.x - 200 * s, 200 * s};
        EXPECT_NEAR(b->ScreenCenter(screen).x, centre.x, 1e-3);
        EXPECT_NEAR(b->ScreenCenter(screen).y, centre.y, 1e-3);
        // 100-unit button: a finger 45 units off centre hits, 55 misses.
        EXPECT_TRUE(b->Accepts(centre + Vector2{45 * s, 0}, screen));
        EXPECT_FALSE(b->Accepts(centre + Vector2{55 * s, 0}, screen));
    }
}

TEST(InputTouchLayout, StickValueClampsAndDeadZone) {
    struct Case {
        Vector2 finger;
        float deadZone;
        Vector2 expected;
    };
    const Case cases[] = {
        {{30, 40}, 0.0f, {0.3f, 0.4f}},
        {{300, 400}, 0.0f, {0.6f, 0.8f}},  // beyond the rim: direction kept, length 1
        {{10, 0}, 0.2f, {0, 0}},           // inside the dead zone
        {{30, 0}, 0.2f, {0.3f, 0}},        // outside it: unchanged
    };
    for (const auto& c : cases) {
        // The finger's offset is divided by the radius, then limited to length 1: (300, 400)
        // becomes (3, 4) and then (0.6, 0.8). Outside the dead zone the value is not stretched, so
        // 0.3 with a dead zone of 0.2 stays 0.3.
        Vector2 v = touch::StickValue({0, 0}, 100, c.deadZone, c.finger);
        EXPECT_NEAR(v.x, c.expected.x, 1e-5);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5);
    }
}

}  // namespace

namespace {

// Through SDL's own queue with a real (dummy-driver) video subsystem: what the window's pump
// does, including starting the pad subsystem on the first event.
TEST(InputSdl, EventsPumpedFromSdlReachTheNames) {
    // SDL reads this hint while starting the video subsystem, so it has to be set before the call
    // below. The dummy driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    {
        // The inner scope destroys the World, and its pump with it, before SDL is shut down.
        World world;
        SDL_Event down = Key(true, SDL_SCANCODE_SPACE);
        ASSERT_EQ(SDL_PushEvent(&down), 1);
        // Draining the queue at the start of the frame lets the same Step already see the pushed
        // key.
        world.AddSystem(SystemPhase::FrameStart, "pump", [](const FrameTimes&) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) Input::HandleSdlEvent(e);
        });
        world.Step();
        EXPECT_TRUE(Input::GetButtonDown("Jump"));
        EXPECT_EQ(Input::gamepadCount(), 0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

}  // namespace


namespace {

// A failed read is recorded as a test failure with the reason, and the text is still returned, so
// the caller's own check decides whether to stop.
std::string ReadText(const std::string& path) {
    std::string text, err;
    EXPECT_TRUE(Content::ReadText(path, text, &err)) << err;
    return text;
}

// The shipped layout: every on-screen button, pressed at its centre on two screen sizes,
// drives the name it is meant to, and nothing else.
TEST(ShippedTouchLayout, EachControlDrivesItsBindingOnPhoneAndTabletScreens) {
    // Done before the prefab is read and instantiated, since the layout is made of these input
    // components.
    RegisterInputComponents();
    std::string error;
    Prefab layout = Prefabs::FromJsonText(
        "touch_controls", ReadText(std::string(HOLDFAST_SOURCE_DIR) + "/content/templates/TouchControls.json"), &error);
    ASSERT_TRUE(layout) << error;
    // The control's name in the layout, then the binding it must drive. They differ for Grenade,
    // so one cannot stand in for the other.
    const std::pair<const char*, const char*> buttons[] = {
        {"Fire", "Fire"}, {"Reload", "Reload"}, {"Jump", "Jump"}, {"Crouch", "Crouch"},
        {"Use", "Use"}, {"Grenade", "Throw Grenade"}, {"Pause", "Pause"},
    };
    // A wide 20:9 screen and a 4:3 one, so the layout is tried at two quite different shapes.
    for (Vector2 screen : {Vector2{2400, 1080}, Vector2{2048, 1536}}) {
        World world;
        // Has to agree with the size given to FingerAt, which normalises by it; otherwise the
        // finger would land somewhere other than the control's centre.
        Input::SetScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
        GameObject* root = Instantiate(layout);
        ASSERT_NE(root, nullptr);
        std::vector<TouchButton*> all = root->GetComponentsInChildren<TouchButton>();
        // A button added to the shipped layout fails here until it gets a row in the table above.
        ASSERT_EQ(all.size(), std::size(buttons));
        SDL_FingerID finger = 1;
        for (auto [control, name] : buttons) {
            SCOPED_TRACE(std::string(control) + " at " + std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
            TouchButton* b = nullptr;
            for (auto* c : all)
                if (c->control == control) b = c;
            ASSERT_NE(b, nullptr);
            Vector2 at = b->ScreenCenter(screen);
            // The centre must lie on the screen, or the player could not reach the button.
            ASSERT_TRUE(at.x > 0 && at.x < screen.x && at.y > 0 && at.y < screen.y);
            Feed(FingerAt(SDL_FINGERDOWN, finger, at, screen));
            world.Step();
            EXPECT_TRUE(Input::GetButtonDown(name));
            // Checks all the buttons, so two whose areas overlap at this centre would show up.
            for (auto* other : all) EXPECT_EQ(other->held(), other == b) << other->control;
            EXPECT_EQ(Input::GetAxisRaw("Joystick Look X"), 0.0f);
            // The up event uses the same id as the down event, and the increment then gives the
            // next press a fresh finger. The Step that follows lets the release take effect before
            // another control is tried.
            Feed(FingerAt(SDL_FINGERUP, finger++, at, screen));
            world.Step();
        }
        // Both sticks: a push to the right from where the finger lands.
        for (const char* stick : {"Move", "Look"}) {
            TouchStick* s = nullptr;
            for (auto* c : root->GetComponentsInChildren<TouchStick>())
                if (c->control == stick) s = c;
            ASSERT_NE(s, nullptr);
            Vector2 at = s->ScreenCenter(screen);
            Feed(FingerAt(SDL_FINGERDOWN, finger, at, screen));
            // The radius is in layout units and the finger moves in pixels, so it is scaled first.
            // A push of one full radius must read as 1.
            Feed(FingerAt(SDL_FINGERMOTION, finger, at + Vector2{s->radius * s->Scale(screen), 0}, screen));
            world.Step();
            EXPECT_NEAR(Input::GetAxis(std::string("Joystick ") + stick + " X"), 1.0f, 1e-4) << stick;
            Feed(FingerAt(SDL_FINGERUP, finger++, at, screen));
            world.Step();
        }
    }
}

}  // namespace
