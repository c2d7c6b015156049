// The player's health, pain, death, healing, regeneration, slow motion, aim toggle and
// auto-fire, on the kit's rig.
#include <gtest/gtest.h>

#include "enemies/CharacterDamage.h"
#include "tests/player/PlayerFixture.h"

namespace hf::test {
namespace {

// Two halves are needed to tell the rounding rules apart: 1487.5 becomes 1488 under half-up as
// well, but 1486.5 would then show 1487 instead of 1486.
TEST_F(VitalsTest, HealthTextRoundsHalfToEven) {
    EXPECT_EQ(player->HealthString(), "1500/1500");
    player->ApplyDamage(12.5f, nullptr, false);
    EXPECT_FLOAT_EQ(player->hitPoints, 1487.5f);
    EXPECT_EQ(player->HealthString(), "1488/1500");
    player->ApplyDamage(1.0f, nullptr, false);  // 1486.5 -> the even 1486
    EXPECT_EQ(player->HealthString(), "1486/1500");
}

TEST_F(VitalsTest, PainSoundByDamageAndHealthAtMostOneInHalfASecond) {
    struct Case { float health, damage; const char* clip; };
    // A blow of 31 is big even at full health. The same 20 is little from 80 but big from 55, so
    // low health alone can also choose the big sound.
    const Case cases[] = {{1500, 31, "big"}, {80, 20, "little"}, {55, 20, "big"}};
    for (const Case& c : cases) {
        player->hitPoints = c.health;
        // Clears the hit timer and the last sound, or the half-second limit would silence this
        // case after the one before it.
        player->gotHitTimer = -1;
        player->lastPainSound.reset();
        player->ApplyDamage(c.damage, nullptr, false);
        ASSERT_TRUE(player->lastPainSound) << c.health << " " << c.damage;
        EXPECT_EQ(player->lastPainSound->name(), c.clip) << c.health << " " << c.damage;
    }
    player->hitPoints = 1000;
    player->gotHitTimer = -1;
    player->ApplyDamage(5, nullptr, false);
    player->lastPainSound.reset();
    Frames(20);  // a third of a second later
    player->ApplyDamage(5, nullptr, false);
    EXPECT_FALSE(player->lastPainSound);
    // Now 50 frames, about 0.83 s, after the first hit, which is past the half second, so the next
    // hit sounds again.
    Frames(30);
    player->ApplyDamage(5, nullptr, false);
    EXPECT_TRUE(player->lastPainSound);
}

TEST_F(VitalsTest, DiesBelowOnePointOnceAndHealingADeadPlayerDoesNothing) {
    int deaths = 0;
    Connection c = player->died.Subscribe([&] { ++deaths; });
    player->hitPoints = 10;
    // 10 - 9 leaves exactly 1, which is still alive; the 9.1 below leaves 0.9 and kills.
    player->ApplyDamage(9, nullptr, false);
    EXPECT_FLOAT_EQ(player->hitPoints, 1);
    EXPECT_FALSE(player->PlayerisDead);
    player->hitPoints = 10;
    player->ApplyDamage(9.1f, nullptr, false);
    EXPECT_TRUE(player->PlayerisDead);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(control->deathCameraActive);
    player->ApplyDamage(50, nullptr, false);
    EXPECT_EQ(deaths, 1);
    // Reads whatever the extra hit left, so the check is only that healing changes nothing on a
    // dead player.
    float left = player->hitPoints;
    player->HealPlayer(500);
    EXPECT_EQ(player->hitPoints, left);
    // With this switched off, a further hit leaves the hit points at 0 and not at a negative
    // number.
    player->showHpUnderZero = false;
    player->ApplyDamage(5, nullptr, false);
    EXPECT_EQ(player->hitPoints, 0);
}

TEST_F(VitalsTest, HealingRules) {
    player->hitPoints = 1400;
    player->HealPlayer(500);
    EXPECT_EQ(player->hitPoints, 1500);
    player->hitPoints = 1000;
    float before = player->timeLastDamaged;
    // Lets the clock advance, since timeLastDamaged must come out strictly later than before.
    Frames(1);
    player->HealPlayer(-100);
    EXPECT_EQ(player->hitPoints, 900);
    EXPECT_GT(player->timeLastDamaged, before);  // applied as damage, feedback and all
    EXPECT_EQ(player->HealthString(), "900/1500");
}

TEST_F(VitalsTest, RegeneratesAfterTheDelayUpToTheCap) {
    player->regenerateHealth = true;
    player->ApplyDamage(1450, nullptr, false);
    ASSERT_FLOAT_EQ(player->hitPoints, 50);
    // Stops just short of the 7 s delay, so not one point may have come back yet.
    RunFor(6.9f);
    EXPECT_FLOAT_EQ(player->hitPoints, 50);
    RunFor(1.1f);  // 7 s have passed plus a little
    EXPECT_GT(player->hitPoints, 50);
    EXPECT_LT(player->hitPoints, 80);
    // By now the regeneration has had time to reach its cap of 100. The upper bound leaves room
    // for the last frame's step to overshoot by less than a point.
    RunFor(5);
    EXPECT_GE(player->hitPoints, 100);
    EXPECT_LT(player->hitPoints, 101);
}

TEST_F(VitalsTest, SlowMotionEasesTheClockIsNotExtendedAndScalesThePhysicsStep) {
    const float step = player->initialFixedTime;
    const float t0 = Time::time();
    player->ActivateBulletTime(1);
    Frames(1);
    RunFor(0.5f);
    player->ActivateBulletTime(1);  // already running: no effect
    EXPECT_LT(Time::timeScale(), 0.6f);
    // The physics step shrinks with the clock, so the number of steps per real second stays the
    // same; at a scale of 0.5 it is half as long. The 5 % margin covers the easing.
    EXPECT_NEAR(Time::fixedDeltaTime(), step * Time::timeScale(), step * 0.05f);
    while (player->bulletTimeActive && Time::time() < t0 + 5) Frames(1);
    EXPECT_GT(Time::time() - t0, 1.0f);
    // Had the second call restarted the one-second effect halfway through, the end would fall well
    // beyond this bound.
    EXPECT_LT(Time::time() - t0, 1.15f) << "the second call must not extend it";
    RunFor(2);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_NEAR(Time::fixedDeltaTime(), step, 1e-6f);
}

TEST_F(VitalsTest, TapTogglesAimAndAHoldAimsOnlyWhileHeld) {
    // A tap: aim on and stays on.
    input->zoomHold = true;
    // A press of 0.2 s counts as a tap, whereas the full second further down counts as a hold. The
    // half second after each release shows that the toggled state lasts.
    RunFor(0.2f);
    input->zoomHold = false;
    RunFor(0.5f);
    EXPECT_TRUE(player->zoomed);
    EXPECT_TRUE(manager->zoomed);
    // A second tap turns it off.
    input->zoomHold = true;
    RunFor(0.2f);
    input->zoomHold = false;
    RunFor(0.5f);
    EXPECT_FALSE(player->zoomed);
    // A hold aims while held and un-aims on release.
    input->zoomHold = true;
    RunFor(1);
    EXPECT_TRUE(player->zoomed);
    input->zoomHold = false;
    Frames(2);
    EXPECT_FALSE(player->zoomed);
}

TEST_F(VitalsTest, AutoFireShootsWhileTheAimRestsOnAHitZoneAndReleasesOnce) {
    ASSERT_TRUE(player->_autofire) << "the input mapping turns auto-fire on at start";
    // The box sits 30 m straight ahead of the camera, so the aim rests on it without any turning.
    BoxCollider* zone = Box("Zone", cameraObj->transform().position() + Vector3(0, 0, 30), {1, 1, 1}, 13);
    zone->gameObject().AddComponent<TagLocationDamage>();
    zone->gameObject().AddComponent<CharacterDamage>();  // a live soldier's zone (no brain: no side to spare)
    Target* t = zone->gameObject().AddComponent<Target>();
    Physics::SyncTransforms();
    RunFor(0.6f);  // squad orders hold the long probe off for half a second
    Frames(10);
    EXPECT_GT(rifle->shotsFired, 0) << "auto-fire must really shoot";
    EXPECT_FALSE(t->hits.empty());
    EXPECT_FALSE(player->setautofire);
    // Turn away: one release, then nothing more is sent.
    look->SetBaseRotation(Quaternion::Euler({0, 90, 0}));
    Frames(2);
    // Counted after the release, so any later shot shows up as a difference.
    int shots = rifle->shotsFired;
    EXPECT_TRUE(player->setautofire);
    EXPECT_FALSE(input->fireHold);
    input->fireHold = true;  // a held screen button is not released again by auto-fire
    // Update is called directly and not through a frame, so the input mapping cannot rewrite
    // fireHold before it is checked. Since setautofire is already true, the release has been sent
    // and the player must not clear the flag again.
    player->Update();
    EXPECT_TRUE(input->fireHold);
    Frames(10);
    EXPECT_EQ(rifle->shotsFired, shots);
}

TEST_F(VitalsTest, StateFlagsFollowTheWalker) {
    Frames(2);
    EXPECT_TRUE(player->CompareState(ControllerState::Idle));
    script().Press("Forward");
    RunFor(0.5f);
    EXPECT_TRUE(player->HasState(ControllerState::Walking)) << static_cast<int>(player->GetState());
    EXPECT_FALSE(player->HasState(ControllerState::Idle));
    script().Release("Forward");
    RunFor(0.5f);
    EXPECT_TRUE(player->CompareState(ControllerState::Idle));
}

}  // namespace
}  // namespace hf::test
