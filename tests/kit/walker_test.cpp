// The player's body: walking speeds, walls and steps, jumps and falls, poses under low
// ceilings, lean, held breath, and the view turned by the mouse.
#include <gtest/gtest.h>

#include "tests/kit/PlayerRig.h"

namespace hf::test {
namespace {

class WalkerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        MakePlayer();
        Frames(5);  // settle on the ground
    }
    Vector3 feet() const { return body->transform().position(); }
};

TEST_F(WalkerTest, SpeedsFollowThePoseAndTheSpeedFactor) {
    ASSERT_TRUE(walker->grounded);
    struct Case {
        const char* what;
        const char* button;
        bool sprint;
        float factor;
        float expected;  // the chosen speed
    } cases[] = {
        {"walk", "Forward", false, 1, 4.0f},
        {"back", "Back", false, 1, 4.0f * 0.7f},
        {"sprint", "Forward", true, 1, 7.0f},
        {"sideways sprint is a walk", "Right", true, 1, 4.0f},
        {"slow motion factor", "Forward", false, 2, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        walker->Teleport({0, 0, 0});
        walker->speedFactor = c.factor;
        Frames(3);
        Vector3 start = feet();
        script().Press(c.button);
        if (c.sprint) script().PressKey(KeyCode::LeftShift);
        Frames(60);
        EXPECT_FLOAT_EQ(walker->currentSpeed, c.expected);
        EXPECT_EQ(walker->sprintActive, c.expected == 7.0f);
        // One second at full speed, less the ramp up (v² / 2a).
        float v = c.expected * c.factor, a = walker->acceleration * c.factor;
        float moved = Vector3::Distance(feet(), start);
        EXPECT_NEAR(moved, v - v * v / (2 * a), 0.1f);
        EXPECT_NEAR(feet().y, 0.0f, 0.03f);
        script().ReleaseAll();
        Frames(30);
        EXPECT_FLOAT_EQ(walker->currentSpeed, 0);
    }
    walker->speedFactor = 1;
    // Stopping a sprint is remembered (the game waits a moment before probing).
    EXPECT_GT(walker->lastSprintStopTime, 0);
}

TEST_F(WalkerTest, AWallStopsTheBodyAndItSlidesAlongIt) {
    Box("Wall", {0, 1.5f, 3}, {20, 3, 1});  // its near face at z = 2.5
    script().Press("Forward");
    Frames(120);
    EXPECT_LE(feet().z, 2.5f - walker->capsuleRadius + 0.01f);
    EXPECT_GT(feet().z, 2.5f - walker->capsuleRadius - 0.1f);
    // Into the wall at an angle: the part along it is kept.
    script().Press("Right");
    float x0 = feet().x;
    Frames(60);
    EXPECT_GT(feet().x - x0, 2.0f);
    EXPECT_LE(feet().z, 2.5f - walker->capsuleRadius + 0.01f);
}

TEST_F(WalkerTest, LowStepsAreClimbedAndLedgesAreNot) {
    Box("Step", {0, 0.125f, 4.5f}, {4, 0.25f, 6});  // 0.25 m high, from z = 1.5 to 7.5
    Box("Ledge", {10, 0.3f, 2.5f}, {4, 0.6f, 2});    // 0.6 m high
    script().Press("Forward");
    Frames(60);
    EXPECT_GT(feet().z, 1.8f);
    EXPECT_NEAR(feet().y, 0.25f, 0.05f);
    EXPECT_TRUE(walker->grounded);

    walker->Teleport({10, 0, 0});
    Frames(90);
    EXPECT_LT(feet().z, 1.5f);
    EXPECT_LT(feet().y, 0.05f);
}

TEST_F(WalkerTest, AJumpRisesFallsAndLandsOnceAndAFallFromALedgeLands) {
    int jumps = 0, landings = 0;
    Connection a = walker->jumped.Subscribe([&](PlayerWalker&) { ++jumps; });
    Connection b = walker->landed.Subscribe([&](PlayerWalker&, float) { ++landings; });
    script().Tap("Jump");
    float peak = 0;
    bool leftGround = false;
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        peak = std::max(peak, feet().y);
        if (!walker->grounded) leftGround = true;
        if (i == 20) script().Tap("Jump");  // in the air: no second jump
    }
    EXPECT_TRUE(leftGround);
    EXPECT_NEAR(peak, 5.0f * 5.0f / (2 * 20.0f), 0.08f);  // v² / 2g
    EXPECT_TRUE(walker->grounded);
    EXPECT_FALSE(walker->jumping);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(landings, 1);

    // Off a 2 m platform edge: falls and lands below.
    Box("Platform", {0, 1, 10}, {4, 2, 4});  // top at y = 2, from z = 8 to 12
    walker->Teleport({0, 2.0f, 11});
    Frames(10);
    ASSERT_TRUE(walker->grounded);
    EXPECT_NEAR(feet().y, 2.0f, 0.05f);
    script().Press("Forward");
    Frames(60);
    script().ReleaseAll();
    Frames(30);
    EXPECT_TRUE(walker->grounded);
    EXPECT_NEAR(feet().y, 0.0f, 0.05f);
    EXPECT_EQ(landings, 3);
}

TEST_F(WalkerTest, CrouchAndProneLowerTheBodyAndALowCeilingKeepsItDown) {
    const float standEyes = walker->eyes->transform().position().y;
    script().Tap("Crouch");
    Frames(60);
    EXPECT_TRUE(walker->crouched);
    EXPECT_NEAR(walker->height(), walker->crouchHeight, 1e-4f);
    EXPECT_NEAR(walker->eyes->transform().position().y, standEyes - (walker->standingHeight - walker->crouchHeight), 1e-3f);
    EXPECT_FLOAT_EQ(walker->capsule->height, walker->crouchHeight);

    script().Tap("Prone");
    Frames(60);
    EXPECT_TRUE(walker->prone);
    EXPECT_FALSE(walker->crouched);
    script().Press("Forward");
    Frames(2);
    EXPECT_TRUE(walker->proneMoving);
    EXPECT_TRUE(walker->hideWeapon);
    EXPECT_FLOAT_EQ(walker->currentSpeed, walker->proneSpeed);
    script().ReleaseAll();

    // Under a 1.4 m ceiling: prone → crouch is allowed, standing is not.
    Vector3 here = feet();
    Box("Ceiling", here + Vector3(0, 1.4f + 0.25f, 0), {4, 0.5f, 4});
    script().Tap("Crouch");
    Frames(60);
    EXPECT_TRUE(walker->crouched);
    script().Tap("Crouch");
    Frames(60);
    EXPECT_TRUE(walker->crouched) << "stood up into the ceiling";
    EXPECT_NEAR(walker->height(), walker->crouchHeight, 1e-4f);
    // Out from under it, the same press stands up.
    walker->Teleport(here + Vector3(10, 0, 0));
    Frames(5);
    script().Tap("Crouch");
    Frames(60);
    EXPECT_FALSE(walker->crouched);
    EXPECT_NEAR(walker->height(), walker->standingHeight, 1e-4f);
}

TEST_F(WalkerTest, LeaningMovesTheEyesSidewaysUnlessAWallIsThere) {
    const Vector3 rest = walker->eyes->transform().localPosition();
    script().Press("Lean Right");
    Frames(30);
    EXPECT_FLOAT_EQ(walker->lean, 1);
    EXPECT_NEAR(walker->eyes->transform().localPosition().x - rest.x, walker->leanDistance, 1e-4f);
    EXPECT_NE(walker->eyes->transform().localEulerAngles().z, 0.0f);
    script().ReleaseAll();
    Frames(30);
    EXPECT_FLOAT_EQ(walker->lean, 0);

    Box("Wall", {0.15f + 0.2f + 0.5f, 1.5f, 0}, {1, 3, 4});  // 0.2 m of room beside the eyes
    script().Press("Lean Right");
    Frames(30);
    EXPECT_LT(walker->lean, 0.5f);
}

TEST_F(WalkerTest, BreathIsHeldOnlyWhileAimingAndRunsOut) {
    script().PressKey(KeyCode::LeftShift);
    Frames(2);
    EXPECT_FALSE(walker->holdingBreath);  // not aiming
    walker->zoomed = true;
    manager->zoomed = true;
    Frames(2);
    EXPECT_TRUE(walker->holdingBreath);
    RunFor(walker->holdBreathTime + 0.1f);
    EXPECT_FALSE(walker->holdingBreath);
    EXPECT_LT(walker->breath, 0.05f);
    // Still held after running out: it does not come back until the key is pressed again.
    RunFor(2);
    EXPECT_FALSE(walker->holdingBreath);
    script().ReleaseAll();
    RunFor(walker->breathRecoverTime + 0.1f);
    EXPECT_FLOAT_EQ(walker->breath, 1.0f);
}

TEST_F(WalkerTest, TheGameCanDriveTheWalkerAndStopIt) {
    walker->readInput = false;
    walker->inputY = 1;
    Frames(30);
    EXPECT_GT(feet().z, 1.0f);
    walker->StopInput();
    walker->sprintHold = true;
    walker->inputY = 1;
    Frames(2);
    EXPECT_FALSE(walker->sprintActive);  // cancelled until the game clears it
}

TEST_F(WalkerTest, MouseLookTurnsTheBodyAndPitchesTheCameraWithinItsLimits) {
    look->sensitivity = 2;
    script().MoveMouse({100, 0});  // "Mouse X" scales pixels by 0.1: 10 units, 20 degrees
    Frames(1);
    EXPECT_NEAR(look->yaw, 20.0f, 1e-3f);
    EXPECT_NEAR(body->transform().eulerAngles().y, 20.0f, 1e-2f);
    script().MoveMouse({0, 10000});
    Frames(1);
    EXPECT_FLOAT_EQ(look->pitch, look->maximumY);
    EXPECT_GT(cameraObj->transform().forward().y, 0.9f);
    script().MoveMouse({0, -20000});
    Frames(1);
    EXPECT_FLOAT_EQ(look->pitch, look->minimumY);

    // A start point's rotation becomes the rest: straight along it.
    look->SetBaseRotation(Quaternion::Euler(0, 90, 0));
    Frames(1);
    EXPECT_TRUE(Near(look->LookDirection(), Vector3::right(), 1e-3f));

    // A limited yaw range.
    look->minimumX = -30;
    look->maximumX = 30;
    script().MoveMouse({1000, 0});
    Frames(1);
    EXPECT_FLOAT_EQ(look->yaw, 30.0f);

    // Paused: the view holds still.
    Time::SetTimeScale(0);
    script().MoveMouse({-100, 0});
    Frames(1);
    EXPECT_FLOAT_EQ(look->yaw, 30.0f);
    Time::SetTimeScale(1);
}

TEST_F(WalkerTest, LookAtAimsTheViewAtAWorldPointFromAnyRestRotation) {
    struct Case {
        float restYaw;
        Vector3 point;
    } cases[] = {
        {0, {0, 1.68f, 250}},      // straight ahead, level
        {0, {140, 60, 26}},        // far right and high
        {90, {-30, -5, -80}},      // behind the rest, below
        {-45, {3, 20, -4}},        // steeply up, within the pitch limit
    };
    for (const Case& c : cases) {
        look->SetBaseRotation(Quaternion::Euler(0, c.restYaw, 0));
        look->LookAt(c.point);
        const Vector3 want = (c.point - cameraObj->transform().position()).normalized();
        EXPECT_TRUE(Near(look->LookDirection(), want, 2e-3f)) << c.point.x << "," << c.point.y << "," << c.point.z;
        Frames(1);  // the next frame's look without input keeps it
        EXPECT_TRUE(Near(look->LookDirection(), want, 2e-3f));
    }
    look->maximumY = 30;
    look->LookAt({0, 500, 10});
    EXPECT_FLOAT_EQ(look->pitch, 30.0f) << "the limits still hold";
}

}  // namespace
}  // namespace hf::test
