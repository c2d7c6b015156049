// The input mapping: named buttons and axes into the player's flags, dead zones, clamping,
// pad latches and the fire flags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/settings/Prefs.h"
#include "player/PlayerSettings.h"
#include "tests/player/PlayerFixture.h"
#include "tests/support/TempDir.h"

namespace hf::test {
namespace {

// The expected lengths follow (length - 0.2) / (1 - 0.2): a stick at 0.6 gives 0.4 / 0.8 = 0.5,
// 0.19 lies inside the zone and gives 0, and {0.6, 0.8} already has length 1 and stays there. The
// zone works on the length of the stick vector, not on each axis alone.
TEST(InputMath, RadialDeadZoneRescalesAndLookIsQuadratic) {
    struct Case { Vector2 stick; float magnitude; };
    const Case cases[] = {{{0.19f, 0}, 0}, {{0.6f, 0}, 0.5f}, {{0, -0.6f}, 0.5f}, {{1, 0}, 1}, {{0.6f, 0.8f}, 1}, {{0, 0}, 0}};
    for (const Case& c : cases) {
        Vector2 v = InputControl::ApplyDeadzone(c.stick, 0.2f);
        EXPECT_NEAR(v.magnitude(), c.magnitude, 1e-5f) << c.stick.x << "," << c.stick.y;
        if (c.magnitude > 0) {
            // Compares v.x / |v| with stick.x / |stick| in cross-multiplied form, so nothing is
            // divided.
            EXPECT_NEAR(v.x * c.stick.magnitude(), c.stick.x * v.magnitude(), 1e-5f) << "direction kept";
        }
    }
    // a·|a| at 60 frames a second.
    EXPECT_NEAR(InputControl::AccelerateLook(0.5f, 1.0f / 60), 0.25f, 1e-6f);
    // The sign survives the squaring: -1 times |-1| is -1, where a plain square would turn the
    // look the other way.
    EXPECT_NEAR(InputControl::AccelerateLook(-1, 1.0f / 60), -1, 1e-6f);
    // A frame twice as long turns twice as far, 1 · 1 · (60 / 30) = 2, so the turn per second does
    // not depend on the frame rate.
    EXPECT_NEAR(InputControl::AccelerateLook(1, 1.0f / 30), 2, 1e-6f);
}

TEST_F(VitalsTest, ButtonsCancelAndSticksAddUpToOne) {
    script().Press("Left");
    script().Press("Right");
    script().Press("Forward");
    script().Press("Back");
    Frames(1);
    EXPECT_EQ(input->moveXButton, 0);
    EXPECT_EQ(input->moveYButton, 0);
    script().Release("Left");
    script().Release("Back");
    script().SetAxis("Joystick Move X", 0.6f);
    Frames(1);
    // Right is still held from the first half while Left is gone, so the buttons alone now give 1.
    // The stick at 0.6 adds the 0.5 left after the dead zone.
    EXPECT_EQ(input->moveXButton, 1);
    EXPECT_EQ(input->moveX, 1) << "1 + 0.5 is clamped";
    EXPECT_EQ(input->moveY, 1);
    EXPECT_FLOAT_EQ(walker->inputX, 1) << "the walker gets the mapped values";
}

TEST_F(VitalsTest, FireHeldKeepsPressTrueEveryFrameAndPadPressesOnce) {
    script().Press("Fire");
    for (int i = 0; i < 3; ++i) {
        Frames(1);
        // Unlike the pad's press flag below, firePress is no one-frame edge: it stays true as long
        // as the button is held.
        EXPECT_TRUE(input->firePress);
        EXPECT_TRUE(input->fireHold);
    }
    script().Release("Fire");
    Frames(1);
    EXPECT_FALSE(input->firePress);

    script().SetAxis("Xbox Dpad X", 1);
    Frames(1);
    EXPECT_TRUE(input->xboxDpadRightPress);
    EXPECT_TRUE(input->xboxDpadRightHold);
    Frames(1);
    EXPECT_FALSE(input->xboxDpadRightPress);
    EXPECT_TRUE(input->xboxDpadRightHold);
    // Jumps from right to left without a frame at 0 between, so a single frame must both end the
    // right hold and raise the left press.
    script().SetAxis("Xbox Dpad X", -1);
    Frames(1);
    EXPECT_TRUE(input->xboxDpadLeftPress);
    EXPECT_FALSE(input->xboxDpadRightHold);
    script().SetAxis("Xbox Dpad X", 0);
    Frames(1);
    EXPECT_FALSE(input->xboxDpadLeftHold);
    script().SetAxis("Xbox Dpad X", 1);
    Frames(1);
    EXPECT_TRUE(input->xboxDpadRightPress) << "the latch clears when the direction ends";
}

TEST_F(VitalsTest, ZoomButtonTogglesAndRestartingClearsOnlyTheFireFlag) {
    input->ZoomBtnClicked();
    EXPECT_TRUE(input->zoomHold);
    input->ZoomBtnClicked();
    EXPECT_FALSE(input->zoomHold);

    script().Press("Jump");
    script().Press("Crouch");
    Frames(1);
    ASSERT_TRUE(input->jumpHold);
    // Both flags are set by hand so that the restart has something to clear and something to
    // leave. Jump is released afterwards, yet jumpHold must stay true: the mapping no longer
    // follows the buttons once the map is restarting.
    input->fireHold = input->firePress = true;
    player->RestartMap();
    script().Release("Jump");
    Frames(2);
    EXPECT_FALSE(input->fireHold);
    EXPECT_TRUE(input->firePress);
    EXPECT_TRUE(input->jumpHold) << "other flags keep their last values";
    EXPECT_TRUE(input->crouchHold);
}

TEST_F(VitalsTest, PointerEventsOfTheScreenFireButton) {
    input->myButtons = InputControl::ButtonsType::Fire;
    input->OnPointerDown();
    EXPECT_TRUE(input->fireHold);
    input->OnPointerUp();
    EXPECT_FALSE(input->fireHold);
    // With another button type, the same pointer event must leave the fire flag alone.
    input->myButtons = InputControl::ButtonsType::Reload;
    input->OnPointerDown();
    EXPECT_FALSE(input->fireHold);
    // Only the flip is checked, so the test holds whichever way auto-fire starts.
    bool before = player->_autofire;
    input->TurnAutoFire();
    EXPECT_NE(player->_autofire, before);
}

}  // namespace
}  // namespace hf::test

namespace hf::test {
namespace {

// The player's look settings: per-device sensitivity and inversion, and the zoom scaling that
// keeps a flick the same share of the screen through a scope.
TEST_F(VitalsTest, LookFollowsTheDeviceSettingsAndTheZoom) {
    hf::test::TempDir scratch{"hf_look"};
    std::filesystem::path dir = scratch / "data";
    ASSERT_TRUE(Prefs::Open(dir));
    PlayerSettings::SetSensitivity(LookSource::Mouse, 2.0f);
    PlayerSettings::SetInvertLook(true);
    Frames(60);  // the view settles at its default field of view
    script().SetAxis("Mouse X", 1.0f);
    script().SetAxis("Mouse Y", 1.0f);
    Frames(1);
    EXPECT_NEAR(input->lookX, 2.0f, 1e-4f);
    EXPECT_NEAR(input->lookY, -2.0f, 1e-4f) << "inverted";

    // A scoped view, held there: the camera control would ease it back otherwise.
    control->SetEnabled(false);
    camera->fieldOfView = 20.0f;
    Frames(1);
    // The factor is computed from the field of view the frame really used; the full-view result of
    // 2 must then shrink by just that factor.
    const float k = PlayerSettings::ZoomScale(camera->fieldOfView, control->defaultFieldOfView);
    EXPECT_LT(k, 0.4f) << "zoomed in: " << camera->fieldOfView;
    EXPECT_NEAR(input->lookX, 2.0f * k, 1e-3f);
    // The preferences are closed before the directory they were opened on is deleted.
    Prefs::Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hf::test
