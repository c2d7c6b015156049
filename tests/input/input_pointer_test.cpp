// A mouse press that the UI takes stays away from the named bindings: a click on a HUD button
// is not a shot. The UI's test is a stand-in here: everything left of x = 100 is a button.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "tests/input/InputTestUtil.h"

using namespace hf;
using namespace hf::test;

namespace {

class PointerTaken : public ::testing::Test {
protected:
    void SetUp() override {
        Input::SetScreenSize(1280, 720);
        Input::SetPointerTakenTest([](const Vector2& p) { return p.x < 100; });
    }
    void TearDown() override { Input::SetPointerTakenTest(nullptr); }
    // A left press at window x (SDL's top-left origin), one frame.
    void PressAt(int x) {
        Feed(MouseButton(true, SDL_BUTTON_LEFT, x, 300));
        world.Step();
    }
    void Release() {
        Feed(MouseButton(false, SDL_BUTTON_LEFT));
        world.Step();
    }
    World world;
};

TEST_F(PointerTaken, APressOnTheUiIsNoShotAPressElsewhereIs) {
    struct Case {
        int x;
        const char* fire;  // held, down, up in the press's frame
    };
    const Case cases[] = {{50, "---"}, {640, "HD-"}, {99, "---"}, {100, "HD-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        PressAt(c.x);
        EXPECT_EQ(ButtonProbe::Read("Fire"), c.fire);
        EXPECT_TRUE(Input::GetMouseButton(0)) << "the UI itself still sees the press";
        Release();
        EXPECT_FALSE(Input::GetButton("Fire"));
    }
}

TEST_F(PointerTaken, ATakenPressLeavesOtherFireSourcesAndTheNextPressAlone) {
    PressAt(50);
    // The fire key still fires while the mouse rests on a button.
    Feed(Key(true, SDL_SCANCODE_LCTRL));
    world.Step();
    EXPECT_TRUE(Input::GetButton("Fire"));
    Feed(Key(false, SDL_SCANCODE_LCTRL));
    world.Step();
    EXPECT_FALSE(Input::GetButton("Fire"));
    // Releasing the taken press fires nothing either; the next press in the world fires.
    Release();
    EXPECT_EQ(ButtonProbe::Read("Fire"), "---");
    PressAt(640);
    EXPECT_EQ(ButtonProbe::Read("Fire"), "HD-");
    Release();
    EXPECT_EQ(ButtonProbe::Read("Fire"), "--U");
}

TEST_F(PointerTaken, WithoutAWindowThereIsNothingToCapture) {
    Input::SetMouseCaptured(true);
    EXPECT_FALSE(Input::mouseCaptured());
    PressAt(50);
    EXPECT_EQ(ButtonProbe::Read("Fire"), "---") << "an uncaptured pointer on the UI is the UI's";
    Release();
    Input::SetMouseCaptured(false);
}

}  // namespace
