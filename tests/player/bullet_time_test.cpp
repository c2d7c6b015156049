// The bullet-time replay: its pace, its hold on the time scale, its events, the speed factor,
// skipping, and the bullet's spin.
#include "LongShotFixture.h"

namespace hf::test {
namespace {

using System = SniperAndBallisticsSystem;

// Real times of the replay's events, and the time scale of every frame in between.
struct ReplayLog {
    double started = -1, pathFinished = -1, ended = -1, hit = -1;
    int finishedCount = 0, hitCount = 0, updates = 0, endedCount = 0;
    float lastTravelled = 0, total = 0;
    Transform* bulletSeen = nullptr;
    Transform* targetSeen = nullptr;
    Connection a = System::EBulletTimeStarted.Subscribe([this](Transform* b, Transform* t, std::vector<BulletPoint>&, float d) {
        started = Time::realtimeAsDouble();
        bulletSeen = b;
        targetSeen = t;
        total = d;
    });
    Connection b = System::EBulletTimeUpdated.Subscribe([this](float travelled, float) {
        ++updates;
        lastTravelled = travelled;
    });
    Connection c = System::EBulletTimePathFinished.Subscribe([this] {
        ++finishedCount;
        pathFinished = Time::realtimeAsDouble();
    });
    Connection d = System::EBulletTimeEnded.Subscribe([this] {
        ++endedCount;
        ended = Time::realtimeAsDouble();
    });
    Connection e = System::ENormalHit.Subscribe([this](const BulletPoint&) {
        ++hitCount;
        hit = Time::realtimeAsDouble();
    });
};

using BulletTime = LongShotTest;

TEST_F(BulletTime, A300MetreReplayGlidesThenHoldsOnePercentForASecondThenEnds) {
    Target(300);
    ReplayLog log;
    Frames(1);
    const float fixedBefore = Time::fixedDeltaTime();
    Fire();
    ASSERT_GE(log.started, 0);
    EXPECT_EQ(log.bulletSeen, &bullet->transform());
    EXPECT_TRUE(bullet->activeSelf());
    EXPECT_TRUE(Near(bullet->transform().position(), muzzle->transform().position(), 1e-4f));  // leaves the weapon
    EXPECT_NEAR(log.total, (Vector3(0, 0, 300.5f) - muzzle->transform().position()).magnitude(), 1e-2f);
    EXPECT_EQ(Time::timeScale(), System::BT_GENERALTIMESCALE);
    EXPECT_NEAR(Time::fixedDeltaTime(), fixedBefore * 0.01f, 1e-7f);
    EXPECT_TRUE(System::AnyBulletTimeRunning());

    // The time scale of each frame, against the real time since the start.
    std::vector<std::pair<double, float>> scales;
    ASSERT_TRUE(RunUntil([&] {
        scales.push_back({Time::realtimeAsDouble() - log.started, Time::timeScale()});
        return log.ended >= 0;
    }, 400));

    const double glide = log.pathFinished - log.started;
    EXPECT_NEAR(glide, 300.0 / 360.0, 2.0 / 60.0);  // 0.83 s at 360 m per real second
    EXPECT_NEAR(log.hit, log.pathFinished, 1e-6);   // the hit is reported as the bullet arrives
    EXPECT_FALSE(bullet->activeSelf());
    for (auto [t, s] : scales) {
        if (t < glide + 1.0 - 1e-6) {
            EXPECT_EQ(s, System::BT_GENERALTIMESCALE) << "at " << t << " s";
        } else if (t > glide + 1.0 + 2.0 / 60.0) {
            EXPECT_EQ(s, 1.0f) << "at " << t << " s";
        }
    }
    EXPECT_NEAR(log.ended - log.pathFinished, 2.0, 2.0 / 60.0);
    EXPECT_EQ(log.finishedCount, 1);
    EXPECT_EQ(log.hitCount, 1);
    EXPECT_EQ(log.endedCount, 1);
    EXPECT_FALSE(system->BulletTimeRunning());
    EXPECT_FALSE(System::AnyBulletTimeRunning());
    EXPECT_NEAR(Time::fixedDeltaTime(), fixedBefore, 1e-7f);
    EXPECT_NEAR(log.lastTravelled, log.total, 0.6f);
}

TEST_F(BulletTime, ShotsDuringAReplayAreIgnored) {
    Target(300);
    ReplayLog log;
    Fire();
    Frames(5);
    Fire();
    Fire(false);
    Frames(60 * 4);
    EXPECT_EQ(log.hitCount, 1);
    EXPECT_EQ(log.endedCount, 1);
}

TEST_F(BulletTime, APathFinishedOnlyNearTheTargetAndOnlyOnce) {
    BulletTimeTarget* target = Target(300);
    ReplayLog log;
    // A target that moves away as the replay starts is never reached.
    Connection moveAway = System::EBulletTimeStarted.Subscribe([&](Transform*, Transform* t, std::vector<BulletPoint>&, float) {
        t->SetPosition(t->position() + Vector3(5, 0, 0));
    });
    Fire();
    ASSERT_TRUE(RunUntil([&] { return log.endedCount == 1; }, 400));
    EXPECT_EQ(log.finishedCount, 0);
    EXPECT_EQ(log.hitCount, 1);  // the recorded hit is still reported
    moveAway.Disconnect();

    // Several segments ending within 1 m of the target's centre raise it once.
    target->transform().SetPosition({0, 0, 300.5f});
    ReplayLog again;
    profile->muzzleVelocity = 50;  // 0.5 m steps: the last two segments end within 1 m
    profile->lifetime = 7;
    Frames(1);  // the physics world sees the target back in place
    Fire();
    ASSERT_TRUE(RunUntil([&] { return again.endedCount == 1; }, 60 * 20));
    EXPECT_EQ(again.finishedCount, 1);
}

TEST_F(BulletTime, ASlowerSpeedFactorMidSegmentSlowsTheRestOfTheGlide) {
    // 180 m steps: the 300 m path has a 180 m and a 120 m segment, each much longer than a frame.
    profile->muzzleVelocity = 18000;
    Target(300);
    ReplayLog log;
    Fire();
    ASSERT_TRUE(system->BulletTimeRunning());
    // 0.25 s into the first segment (90 of its 180 m), the factor drops to 0.25.
    ASSERT_TRUE(RunUntil([&] { return Time::realtimeAsDouble() - log.started >= 0.25 - 1e-6; }, 100));
    const float zBefore = bullet->transform().position().z;
    system->BulletTimeVirtualTimescale = 0.25f;
    Frames(60);  // one real second now moves it as far as a quarter second did
    EXPECT_NEAR(bullet->transform().position().z - zBefore, 90.0f, 3.0f);
    ASSERT_TRUE(RunUntil([&] { return log.finishedCount == 1; }, 60 * 5));
    // 0.25 s + the remaining 0.25 s of glide at a quarter speed + 120 m at a quarter speed.
    EXPECT_NEAR(log.pathFinished - log.started, 0.25 + 1.0 + 120.0 / 360.0 * 4.0, 2.0 / 60.0);
    EXPECT_EQ(system->BulletTimeVirtualTimescale, 0.25f);
    ASSERT_TRUE(RunUntil([&] { return log.endedCount == 1; }, 60 * 5));
    EXPECT_EQ(system->BulletTimeVirtualTimescale, 1.0f);
}

TEST_F(BulletTime, SkipPointPassesThePathInTheStartFrame) {
    system->BulletTimeSkipPoint = true;
    Target(300);
    ReplayLog log;
    Fire();
    EXPECT_EQ(log.finishedCount, 1);
    EXPECT_EQ(log.hitCount, 1);
    EXPECT_EQ(log.updates, 60);  // one per recorded point: 300 m in 5 m steps
    EXPECT_FALSE(bullet->activeSelf());
    ASSERT_TRUE(RunUntil([&] { return log.endedCount == 1; }, 400));
    EXPECT_NEAR(log.ended - log.started, 2.0, 2.0 / 60.0);
}

TEST_F(BulletTime, SkippingJumpsToTheEndEventInTheSameFrame) {
    Target(300);
    ReplayLog log;
    Fire();
    Frames(10);
    ASSERT_EQ(log.hitCount, 0);
    input().Tap("Skip Replay");
    world->Step();  // the press turns over
    const int frame = Time::frameCount();
    ASSERT_TRUE(RunUntil([&] { return log.endedCount == 1; }, 3));
    EXPECT_LE(Time::frameCount() - frame, 1);
    EXPECT_EQ(log.hitCount, 1);
    EXPECT_EQ(log.finishedCount, 1);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_FALSE(system->BulletTimeRunning());
    EXPECT_FALSE(bullet->activeSelf());
    Frames(200);
    EXPECT_EQ(log.endedCount, 1);
    EXPECT_EQ(log.hitCount, 1);
}

TEST_F(BulletTime, AReplayCutOffWithItsObjectGivesBackNormalSpeed) {
    Target(300);
    ReplayLog log;
    const float fixedBefore = Time::fixedDeltaTime();
    Fire();
    Frames(5);
    system->gameObject().SetActive(false);
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_NEAR(Time::fixedDeltaTime(), fixedBefore, 1e-7f);
    EXPECT_FALSE(System::AnyBulletTimeRunning());
}

TEST_F(BulletTime, TheBulletSpinsAtReplayPace) {
    GameObject* visual = GameObject::Create("Visual", &bullet->transform());
    auto* rotator = bullet->AddComponent<BulletRotator>();
    rotator->m_visuals1 = Ref<GameObject>(visual);
    bullet->SetActive(true);
    system->BulletTimeVirtualTimescale = 0.5f;
    Frames(6);  // 0.1 s: 500 * 0.1 * 0.5 = 25 degrees
    const Vector3 up = visual->transform().localRotation() * Vector3::up();
    EXPECT_NEAR(Vector3::Angle(up, Vector3::up()), 25.0f, 0.5f);
    EXPECT_GT(up.x, 0.0f) << "the z angle decreases";
}

}  // namespace
}  // namespace hf::test
