// A long shot fired from the player's rifle: the weapon hands it to the ballistics, the replay
// holds the world at 1 % for its full second although the player's slow motion eases the time
// scale every frame, and normal speed returns after it.
#include "PlayerFixture.h"
#include "engine/kit/Weapon.h"
#include "player/LongShotRegistration.h"
#include "player/SniperAndBallisticsSystem.h"
#include "player/WeaponBallistics.h"

namespace hf::test {
namespace {

// Fires the rifle at a box about 300 m away and times the replay that follows on the real clock.
// The fixture builds the ballistics object, the bullet and the target on top of the player rig,
// then runs two frames so the weapon can prepare its profile. The test subscribes to the
// ballistics events before it fires, because the replay starts inside the Fire call itself. It
// then steps the world and notes when the time scale first rises.
class LongShotFromThePlayer : public VitalsTest {
protected:
    void SetUp() override {
        RegisterLongShotComponents();
        VitalsTest::SetUp();
        GameObject* s = Object("Ballistics", {});
        // The object stays inactive while its fields are filled in, so that they are set by the
        // time the component becomes active.
        s->SetActive(false);
        system = s->AddComponent<SniperAndBallisticsSystem>();
        system->m_zeroDistances = {0};
        system->m_fireTransform = Ref<GameObject>(cameraObj);
        // The mask takes in each layer except the player's own, so the shot can't stop on the
        // shooter.
        system->m_rayMask = ~(1 << kPlayerLayer);
        s->SetActive(true);
        bullet = Object("Bullet", {});
        bullet->SetActive(false);
        ballistics = rifle->gameObject().AddComponent<WeaponBallistics>();
        ballistics->bulletTimeBullet = Ref<GameObject>(bullet);
        rifle->actionCamera = true;
        target = Box("Target", {0, 1.68f, 300.5f}, {1, 1, 1});
        target->gameObject().AddComponent<BulletTimeTarget>();
        Frames(2);
    }
    SniperAndBallisticsSystem* system = nullptr;
    WeaponBallistics* ballistics = nullptr;
    GameObject* bullet = nullptr;
    BoxCollider* target = nullptr;
};

TEST_F(LongShotFromThePlayer, TheOnePercentPhaseLastsItsFullSecond) {
    ASSERT_TRUE(ballistics->profile());
    EXPECT_TRUE(ballistics->profile()->zeroCalculated) << "prepared when the weapon started";
    double started = -1, finished = -1, ended = -1;
    int hits = 0;
    Connection a = SniperAndBallisticsSystem::EBulletTimeStarted.Subscribe(
        [&](Transform*, Transform*, std::vector<BulletPoint>&, float) { started = Time::realtimeAsDouble(); });
    Connection b = SniperAndBallisticsSystem::EBulletTimePathFinished.Subscribe([&] { finished = Time::realtimeAsDouble(); });
    Connection c = SniperAndBallisticsSystem::EBulletTimeEnded.Subscribe([&] { ended = Time::realtimeAsDouble(); });
    Connection d = SniperAndBallisticsSystem::ENormalHit.Subscribe([&](const BulletPoint&) { ++hits; });
    ASSERT_TRUE(rifle->Fire());
    ASSERT_GE(started, 0) << "the rifle's shot became a replay";
    double restored = -1;
    // The loop gives up after 300 steps, five seconds at 60 frames a second, so a replay that
    // never ends fails the checks below and doesn't hang the test.
    for (int i = 0; i < 60 * 5 && ended < 0; ++i) {
        world->Step();
        if (restored < 0 && Time::timeScale() > SniperAndBallisticsSystem::BT_GENERALTIMESCALE) restored = Time::realtimeAsDouble();
    }
    ASSERT_GE(finished, 0);
    ASSERT_GE(ended, 0);
    EXPECT_GE(restored - finished, 1.0 - 1e-6) << "the player's easing must not pull the scale back early";
    // The scale is read once a step, so the measured second may come out up to two frames long. If
    // the scale never rose, restored would still be -1 and the difference would be negative.
    EXPECT_NEAR(restored - finished, 1.0, 2.0 / 60.0);
    EXPECT_EQ(hits, 1);
    Frames(2);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_NEAR(Time::fixedDeltaTime(), player->initialFixedTime, 1e-6f);
}

}  // namespace
}  // namespace hf::test
