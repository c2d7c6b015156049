// The ballistic flight: straight at constant speed, hits no sooner than their travel time,
// recording for bullet time and its conditions, zeroing, refused shots.
#include <algorithm>
#include <cmath>
#include <functional>

#include "LongShotFixture.h"
#include "engine/core/Log.h"
#include "engine/settings/Prefs.h"
#include "player/BulletTimeReplaySetting.h"

namespace hf::test {
namespace {

// Records hits for as long as it lives. The handlers capture this, so the log must stay where it
// was built, and the connections are declared after the vectors so that they are destroyed first
// and no handler can write to a dead vector.
struct HitLog {
    std::vector<BulletPoint> hits;
    std::vector<float> gameTimes, realTimes;
    int any = 0;
    Connection normal = SniperAndBallisticsSystem::ENormalHit.Subscribe([this](const BulletPoint& p) {
        hits.push_back(p);
        gameTimes.push_back(Time::time());
        realTimes.push_back(Time::realtimeSinceStartup());
    });
    Connection anyHit = SniperAndBallisticsSystem::EAnyHit.Subscribe([this](const BulletPoint&) { ++any; });
};

// More than a recorder: a replay needs a listener on EBulletTimeStarted, so building one of these
// lets replays happen, and its going out of scope stops them. The handler only reads the path and
// distance it is given.
struct StartLog {
    int started = 0;
    float total = 0;
    size_t points = 0;
    Connection c = SniperAndBallisticsSystem::EBulletTimeStarted.Subscribe(
        [this](Transform*, Transform*, std::vector<BulletPoint>& path, float distance) {
            ++started;
            total = distance;
            points = path.size();
        });
};

using LongShotFlight = LongShotTest;

struct AimCase {
    const char* name;
    Vector3 euler;  // fire transform rotation, degrees
};

TEST_F(LongShotFlight, LevelShotsFlyAlongTheForwardAxisAtMuzzleVelocity) {
    const AimCase cases[] = {{"north", {0, 0, 0}}, {"yawed", {0, 30, 0}}, {"behind", {0, -120, 0}}};
    for (const AimCase& c : cases) {
        SCOPED_TRACE(c.name);
        fire->transform().SetEulerAngles(c.euler);
        fire->transform().SetPosition({3, 1.5f, -2});
        std::vector<BulletPoint> path;
        EXPECT_EQ(system->RecordFlight(*profile, path, true), nullptr);
        ASSERT_EQ(path.size(), 300u);  // 3 s in 0.01 s steps, nothing met
        const Vector3 f = fire->transform().forward();
        for (size_t i = 0; i < path.size(); ++i) {
            const BulletPoint& p = path[i];
            EXPECT_EQ(p.m_hitType, PointHitType::None);
            EXPECT_TRUE(Near(p.m_direction, f * 5.0f, 1e-4f)) << "step " << i;
            // On the line, at 5 m a step (floats summed over 1.5 km drift by millimetres along it).
            const Vector3 off = p.m_origin - Vector3(3, 1.5f, -2);
            EXPECT_EQ(p.m_origin.y, 1.5f) << "step " << i;
            EXPECT_LT((off - f * Vector3::Dot(off, f)).magnitude(), 5e-3f) << "step " << i;
            EXPECT_NEAR(Vector3::Dot(off, f), 5.0f * static_cast<float>(i), 1e-2f) << "step " << i;
        }
        // m_velocity is kept relative to the heading, with y up and z along the ground, so the
        // yawed shots give the same {0, 0, 500} as the one to the north.
        EXPECT_TRUE(Near(path[0].m_velocity, {0, 0, 500}, 1e-3f));
        EXPECT_NEAR(path.back().m_travelTime, 3.0f, 1e-3f);
        EXPECT_NEAR(path[0].m_kineticEnergy, 500.0f * 500.0f * 0.5f * 16.0f * 0.001f, 1e-2f);  // 2 kJ
    }
}

TEST_F(LongShotFlight, ElevationAndZeroAngleSetTheRise) {
    profile->zeroTable.push_back({{0, 0, 250}, 0.5f, 0, 1.0f});  // aim 1 degree up at 250 m
    system->m_zeroDistances = {0, 250};
    const float v = 500;
    struct Case {
        const char* name;
        float pitch;  // positive looks down
        int zeroIndex;
        float rise;   // expected world-up speed
    } cases[] = {
        {"level, no zero", 0, 0, 0},
        {"10 up", -10, 0, v * std::sin(10 * 0.017453292f)},
        {"10 down", 10, 0, -v * std::sin(10 * 0.017453292f)},
        {"level, zero 250", 0, 1, -v * std::sin(1 * 0.017453292f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fire->transform().SetEulerAngles({c.pitch, 0, 0});
        system->m_currentZeroDistanceIndex = c.zeroIndex;
        std::vector<BulletPoint> path;
        system->RecordFlight(*profile, path, false);
        ASSERT_FALSE(path.empty());
        // A positive zero angle turns the shot the same way as a positive pitch: with the fire
        // transform level, an angle of 1 degree gives -500 * sin(1 degree), about -8.7 m/s.
        EXPECT_NEAR(path[0].m_velocity.y, c.rise, 1e-2f);
        EXPECT_NEAR(path[0].m_direction.y, c.rise * 0.01f, 1e-4f);
    }
}

// The flight as its definition reads: every 0.01 s step casts its own segment (reaching a
// millimetre past its end) and the first that meets a surface ends the path.
std::vector<BulletPoint> SteppedPath(const Transform& fire, float speed) {
    const Vector3 f = fire.forward();
    // Rounding can leave f.y a little over 1, where asin gives NaN, so it is clamped first.
    const float e = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    const Vector3 v(0, speed * std::sin(e), speed * std::cos(e));
    Vector3 flat(f.x, 0, f.z);
    // Straight up or down leaves no horizontal heading; the zero vector is used then, which avoids
    // dividing by a length near 0.
    flat = flat.magnitude() > 0.00001f ? flat / flat.magnitude() : Vector3::zero();
    std::vector<BulletPoint> path;
    Vector3 position = fire.position();
    float travel = 0, remaining = 3.0f;
    // Three seconds less 300 steps of 0.01 s need not end at exactly 0 in floats; the margin keeps
    // a rounding remainder from adding a tiny extra step.
    while (remaining > 1e-5f) {
        float step = std::min(0.01f, remaining);
        travel += step;
        const Vector3 origin = position;
        // The test compares with EXPECT_EQ, so position and travel time are summed step by step; a
        // closed formula such as start + velocity * time could differ in the last bits.
        position += (Vector3::up() * v.y + flat * v.z) * step;
        const Vector3 segment = position - origin;
        RaycastHit hit;
        BulletPoint p;
        p.m_origin = origin;
        p.m_travelTime = travel;
        // The extra millimetre lets a surface just past the end count for this step: with 5 m
        // steps, a wall at 250.0005 m is met by step 50, which ends at 250 m.
        if (Physics::Raycast(origin, segment / segment.magnitude(), hit, segment.magnitude() + 1e-3f,
                             LayerMask::DefaultRaycastLayers)) {
            p.m_hitType = PointHitType::Normal;
            p.m_endPoint = hit.point;
            p.m_hitNormal = hit.normal;
            p.m_direction = hit.point - origin;
            p.m_hitTransform = Ref<GameObject>(&hit.transform()->gameObject());
            path.push_back(p);
            break;
        }
        p.m_endPoint = position;
        p.m_direction = segment;
        path.push_back(p);
        remaining -= step;
    }
    return path;
}

// One ray over the whole line finds the first surface; the recorded path must be exactly the
// one the steps find, wherever on a step the surface lies and whatever else is near the line.
TEST_F(LongShotFlight, TheRecordedPathIsExactlyTheOneItsStepsFind) {
    struct Case {
        const char* name;
        Vector3 from, euler;
        std::function<void()> scene;
    };
    // The walls are placed against 5 m steps: 252.5 m falls in the middle of step 51 and 250 m on
    // the end of step 50.
    const Case cases[] = {
        {"nothing met", {0, 1.5f, 0}, {0, 0, 0}, [] {}},
        {"wall mid-step", {0, 0, 0}, {0, 0, 0}, [this] { Wall(252.5f); }},
        {"wall on a step's end", {0, 0, 0}, {0, 0, 0}, [this] { Wall(250); }},
        {"wall a hair past a step's end", {0, 0, 0}, {0, 0, 0}, [this] { Wall(250.0005f); }},
        {"nearer of two walls", {0, 0, 0}, {0, 0, 0}, [this] { Wall(900); Wall(640.2f); }},
        {"box beside the line", {0, 0, 0}, {0, 0, 0},
         [] {
             GameObject* g = GameObject::Create("Beside");
             g->transform().SetPosition({0.51f, 0, 400});
             g->AddComponent<BoxCollider>()->size = {1, 1, 1};
         }},
        {"start inside a box", {0, 0, 0}, {0, 0, 0}, [this] { Wall(-1, {2, 2, 4}); Wall(700); }},
        {"yawed and down onto the ground", {5, 20, -3}, {1.5f, 37, 0},
         [] {
             GameObject* g = GameObject::Create("Ground");
             // Centred half a metre down, the 1 m slab has its top at y = 0. From 20 m up at 1.5
             // degrees the line reaches it after about 764 m, well within the 1500 m flight.
             g->transform().SetPosition({0, -0.5f, 0});
             g->AddComponent<BoxCollider>()->size = {4000, 1, 4000};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new set-up, or earlier walls would stand in the line of later ones.
        // SetUp may replace fire, system and profile, so they are used only after it.
        TearDown();
        SetUp();
        c.scene();
        fire->transform().SetPosition(c.from);
        fire->transform().SetEulerAngles(c.euler);
        // No frame runs between placing the objects and casting, so the colliders' new positions
        // are handed to the physics explicitly.
        Physics::SyncTransforms();
        const std::vector<BulletPoint> want = SteppedPath(fire->transform(), profile->muzzleVelocity);
        std::vector<BulletPoint> got;
        system->RecordFlight(*profile, got, false);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].m_hitType, want[i].m_hitType);
            EXPECT_EQ(got[i].m_origin, want[i].m_origin);
            EXPECT_EQ(got[i].m_endPoint, want[i].m_endPoint);
            EXPECT_EQ(got[i].m_hitNormal, want[i].m_hitNormal);
            EXPECT_EQ(got[i].m_direction, want[i].m_direction);
            EXPECT_EQ(got[i].m_travelTime, want[i].m_travelTime);
            EXPECT_EQ(got[i].hitTransform(), want[i].hitTransform());
        }
    }
}

class LongShotTiming : public LongShotTest {
protected:
    void SetUp() override {
        frameTime = 1.0 / 200.0;  // frames shorter than a step, so only the travel time holds a hit back
        LongShotTest::SetUp();
    }
};

TEST_F(LongShotTiming, AHitIsReportedNoSoonerThanItsTravelTime) {
    Wall(250);
    HitLog log;
    Frames(1);
    const float t0 = Time::time();
    Fire(false);
    ASSERT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 400));
    EXPECT_GE(log.gameTimes[0] - t0, 0.5f - 1e-4f);
    EXPECT_LE(log.gameTimes[0] - t0, 0.52f);
    EXPECT_NEAR(log.hits[0].m_travelTime, 0.5f, 1e-3f);  // the step that holds the hit counts whole
    EXPECT_NEAR(log.hits[0].m_endPoint.z, 250.0f, 1e-3f);
    EXPECT_EQ(log.hits[0].hitTransform()->gameObject().name(), "Wall");
    EXPECT_EQ(log.any, 1);
}

TEST_F(LongShotTiming, AtHalfSpeedTheSameHitTakesTwiceTheRealTime) {
    Wall(250);
    HitLog log;
    Frames(1);
    Time::SetTimeScale(0.5f);
    const float r0 = Time::realtimeSinceStartup(), t0 = Time::time();
    Fire(false);
    ASSERT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 800));
    // The flight runs on scaled time: 0.5 s of game time at scale 0.5 lasts 1 s on the real clock,
    // while the game-time bound below stays as it was.
    EXPECT_GE(log.realTimes[0] - r0, 1.0f - 1e-4f);
    EXPECT_GE(log.gameTimes[0] - t0, 0.5f - 1e-4f);
}

TEST_F(LongShotFlight, AtSixtyFramesAStepWaitsForTheNextFrame) {
    Wall(250);
    HitLog log;
    Frames(1);
    const float t0 = Time::time();
    Fire(false);
    ASSERT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 400));
    EXPECT_GE(log.gameTimes[0] - t0, 0.5f);
    // The wall is met on step 50, and 50 frames of 1/60 s take 0.83 s, so at this frame rate the
    // hit comes later than its travel time of 0.5 s.
    EXPECT_NEAR(log.gameTimes[0] - t0, 50.0f / 60.0f, 0.02f);  // one 0.01 s step per frame
}

TEST_F(LongShotFlight, AShotThatMeetsNothingLeavesNoTrace) {
    HitLog log;
    StartLog started;
    size_t objectsBefore = 0;
    world->ForEachObject([&](GameObject&) { ++objectsBefore; });
    Fire();  // a listener and a bullet: recorded, ends on nothing, flown again in real time
    EXPECT_EQ(started.started, 0);
    // At one step per frame the 300 steps of a full flight need 5 s, so 6 s of frames see it end.
    Frames(60 * 6);
    EXPECT_TRUE(log.hits.empty());
    EXPECT_EQ(log.any, 0);
    EXPECT_EQ(world->liveRoutineCount(), 0u);
    size_t objectsAfter = 0;
    world->ForEachObject([&](GameObject&) { ++objectsAfter; });
    EXPECT_EQ(objectsAfter, objectsBefore);
    EXPECT_FALSE(bullet->activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

struct RecordCase {
    const char* name;
    float distance;
    bool active;
    bool replay;
};

// The hit itself is reported in all four cases; only the replay depends on the target's state and
// on the distance being strictly greater than the minimum.
TEST_F(LongShotFlight, OnlyAnActiveTargetBeyondTheMinimumDistanceStartsAReplay) {
    const RecordCase cases[] = {
        {"active at 300 m", 300, true, true},
        {"inactive at 300 m", 300, false, false},
        {"active at 90 m", 89.99f, true, false},  // the hit point lies at 90 m: not farther than 90
        {"active at 91 m", 91, true, true},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        BulletTimeTarget* t = Target(c.distance, c.active);
        HitLog log;
        StartLog started;
        Fire();
        EXPECT_EQ(started.started, c.replay ? 1 : 0);
        ASSERT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 600)) << "the hit is reported either way";
        EXPECT_EQ(log.hits[0].hitTransform(), &t->transform());
        // A replay may still be running when the hit is reported; it has to finish before its
        // target is destroyed, and the frame after that clears the line for the next case.
        ASSERT_TRUE(RunUntil([&] { return !system->BulletTimeRunning(); }, 600));
        Destroy(&t->gameObject());
        Frames(1);
    }
}

TEST_F(LongShotFlight, AReplayNeedsABulletAndAListener) {
    Target(300);
    {
        HitLog log;
        StartLog started;
        Fire(false);
        EXPECT_EQ(started.started, 0);
        ASSERT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 600));
    }
    HitLog log;
    Fire(true);  // no EBulletTimeStarted listener now
    EXPECT_FALSE(system->BulletTimeRunning());
    EXPECT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 600));
}

TEST_F(LongShotFlight, AHitWithinTheFirstStepIsReportedWithoutAReplay) {
    // Lowering the minimum to 1 m rules out distance as the cause: a target 3 m away is met within
    // the first 5 m step, and a path of one point gives no replay.
    system->m_btMinDistance = 1;
    BulletTimeTarget* t = Target(3);  // the path holds one point
    HitLog log;
    StartLog started;
    Fire();
    EXPECT_EQ(started.started, 0);
    EXPECT_FALSE(system->BulletTimeRunning());
    ASSERT_TRUE(RunUntil([&] { return !log.hits.empty(); }, 10));
    EXPECT_EQ(log.hits[0].hitTransform(), &t->transform());
}

class LongShotChance : public LongShotTest {
protected:
    void TearDown() override {
        // The setting is kept in Prefs, outside the fixture, so it is removed here or the last
        // value set could decide replays in later tests.
        Prefs::DeleteKey(BulletTimeReplaySetting::kKey);
        LongShotTest::TearDown();
    }
    // Fires n shots at a far target, skipping each replay; returns how many were replayed.
    int Replays(int n) {
        StartLog started;
        for (int i = 0; i < n; ++i) {
            Fire();
            // Skipping ends a replay early, so a long run of shots need not play each flight; the
            // two frames and the check below make sure no replay runs on into the next shot.
            system->SkipBulletTime();
            Frames(2);
            EXPECT_FALSE(system->BulletTimeRunning());
        }
        return started.started;
    }
};

TEST_F(LongShotChance, ChanceAndTheReplaySettingDecideWhichShotsReplay) {
    Target(300);
    struct Case {
        const char* name;
        BulletTimeReplays setting;
        float chance;
        int expected;  // of 40
    } cases[] = {
        {"sometimes, chance 1", BulletTimeReplays::Sometimes, 1, 40},
        {"sometimes, chance 0", BulletTimeReplays::Sometimes, 0, 0},
        {"always, chance 0", BulletTimeReplays::Always, 0, 40},
        {"never, chance 1", BulletTimeReplays::Never, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // m_btChance counts only under Sometimes: Always replays all 40 shots even at chance 0,
        // and Never replays none at chance 1.
        BulletTimeReplaySetting::Set(c.setting);
        system->m_btChance = c.chance;
        EXPECT_EQ(Replays(40), c.expected);
    }
    BulletTimeReplaySetting::Set(BulletTimeReplays::Sometimes);
    system->m_btChance = 0.5f;
    // Of 200 shots at 0.5 about 100 replay, with a standard deviation near 7. The bounds lie 40
    // away, more than five deviations, so bad luck alone will hardly ever fail the test.
    const int half = Replays(200);
    EXPECT_GT(half, 60);
    EXPECT_LT(half, 140);
}

TEST(BulletTimeReplaySettingStore, UnknownValuesReadAsSometimes) {
    // Written straight to Prefs to get past the enum that Set takes; an unknown number and,
    // further down, a deleted key both read as Sometimes.
    Prefs::SetInt(BulletTimeReplaySetting::kKey, 7);
    EXPECT_EQ(BulletTimeReplaySetting::Get(), BulletTimeReplays::Sometimes);
    BulletTimeReplaySetting::Set(BulletTimeReplays::Never);
    EXPECT_EQ(BulletTimeReplaySetting::Get(), BulletTimeReplays::Never);
    EXPECT_EQ(BulletTimeReplaySetting::Name(BulletTimeReplaySetting::Next(BulletTimeReplays::Never)), "always");
    Prefs::DeleteKey(BulletTimeReplaySetting::kKey);
    EXPECT_EQ(BulletTimeReplaySetting::Get(), BulletTimeReplays::Sometimes);
}

TEST_F(LongShotFlight, AnUnpreparedProfileNeverFires) {
    Wall(50);
    // This profile never went through ActivateBullet, so its zero table is not calculated;
    // FireBallisticsBullet must refuse it with a log line and without a hit or a replay.
    auto raw = std::make_shared<BulletProfile>();
    LogCapture logs;
    HitLog log;
    StartLog started;
    system->FireBallisticsBullet(raw, &muzzle->transform(), &bullet->transform());
    Frames(120);
    EXPECT_TRUE(log.hits.empty());
    EXPECT_EQ(started.started, 0);
    EXPECT_TRUE(logs.Contains("do not have it's zero distances calculated"));
}

TEST_F(LongShotFlight, AnEmptyZeroDistanceListIsRefusedWhenTheSceneLoads) {
    LogCapture logs;
    GameObject* g = GameObject::Create("Empty");
    // Inactive while it is built, so the component's start-up check runs only at SetActive(true),
    // after m_fireTransform is set; the empty zero list is then what the log complains about.
    g->SetActive(false);
    auto* empty = g->AddComponent<SniperAndBallisticsSystem>();
    empty->m_fireTransform = Ref<GameObject>(fire);
    g->SetActive(true);
    EXPECT_TRUE(logs.Contains("m_zeroDistances is empty"));
    EXPECT_FALSE(empty->configured());
    EXPECT_EQ(empty->CurrentZeroDistance(), 0.0f);
    empty->CycleZeroDistanceUp();
    empty->CycleZeroDistanceDown();
    Wall(20);
    HitLog log;
    // The profile is the prepared one, so the shot is refused because of the system, not the
    // bullet.
    empty->FireBallisticsBullet(profile, &muzzle->transform(), nullptr);
    Frames(30);
    EXPECT_TRUE(log.hits.empty());
}

TEST_F(LongShotFlight, ZeroDistanceCyclingStopsAtTheEndsWithoutAnEvent) {
    int changes = 0;
    Connection c = SniperAndBallisticsSystem::EZeroDistanceChanged.Subscribe([&] { ++changes; });
    system->CycleZeroDistanceDown();
    EXPECT_EQ(system->m_currentZeroDistanceIndex, 0);
    EXPECT_EQ(changes, 0);
    // The index runs from 0 to 2: two steps up reach 300 m, the third is ignored, and an event
    // comes only with a real change.
    system->CycleZeroDistanceUp();
    system->CycleZeroDistanceUp();
    EXPECT_EQ(system->CurrentZeroDistance(), 300.0f);
    EXPECT_EQ(changes, 2);
    system->CycleZeroDistanceUp();
    EXPECT_EQ(system->m_currentZeroDistanceIndex, 2);
    EXPECT_EQ(changes, 2);
}

TEST_F(LongShotFlight, PreparingAProfileAddsOneRowPerZeroDistanceOnce) {
    ASSERT_TRUE(profile->zeroCalculated);
    ASSERT_EQ(profile->zeroTable.size(), 3u);
    EXPECT_EQ(profile->zeroTable[1].position.z, 100.0f);
    EXPECT_NEAR(profile->zeroTable[1].time, 0.21f, 1e-4f);  // the step that passes 100 m is the 21st
    EXPECT_EQ(profile->zeroTable[2].zeroAngle, 0.0f);
    // A second activation of a calculated profile adds no rows; a distance with no row of its own,
    // such as 123, gets angle 0.
    system->ActivateBullet(*profile);
    EXPECT_EQ(profile->zeroTable.size(), 3u);
    EXPECT_EQ(profile->ZeroAngleFor(123), 0.0f);
}

TEST(BulletProfiles, TheShippedRifleLoadsAndBadValuesAreNamed) {
    // Loaded profiles are kept by name. Clearing them makes the first load start afresh, and the
    // second must then return the same pointer.
    ClearBulletProfiles();
    auto rifle = LoadBulletProfile("rifle");
    ASSERT_TRUE(rifle);
    EXPECT_EQ(rifle->muzzleVelocity, 500.0f);
    EXPECT_EQ(LoadBulletProfile("rifle"), rifle);  // one shared asset
    std::string error;
    EXPECT_FALSE(ParseBulletProfile("bad", R"({"muzzleVelocity": 0})", &error));
    EXPECT_NE(error.find("muzzleVelocity"), std::string::npos);
    EXPECT_FALSE(ParseBulletProfile("bad", R"({"measurementUnit": "Furlongs"})", &error));
    LogCapture logs;
    EXPECT_FALSE(LoadBulletProfile("no-such-profile"));
    EXPECT_TRUE(logs.Contains("no-such-profile"));
}

// Every value of a profile is read as its kind and within its range: a string where a number
// belongs aborted the game, a velocity of 1e-30 m/s made zeroing step for ever and a lifetime
// of 1e308 s made a recorded shot fill the memory.
TEST(BulletProfiles, ValuesOfTheWrongKindOrOutOfRangeAreRefusedNamingTheField) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {R"({"muzzleVelocity": 1e-30})", "field 'muzzleVelocity'"},
        {R"({"muzzleVelocity": 1e9})", "field 'muzzleVelocity'"},
        {R"({"muzzleVelocity": "fast"})", "field 'muzzleVelocity'"},
        {R"({"lifetime": 1e308})", "field 'lifetime'"},
        {R"({"lifetime": -3})", "field 'lifetime'"},
        {R"({"mass": null})", "field 'mass'"},
        {R"({"zeroTable": [{"distance": "100"}]})", "field 'zeroTable[0].distance'"},
        {R"({"zeroTable": [{"distance": 100}, {"distance": 200, "zeroAngle": "up"}]})", "field 'zeroTable[1].zeroAngle'"},
        {R"({"zeroTable": [{"distance": 100, "time": 1e30}]})", "field 'zeroTable[0].time'"},
        {R"({"zeroTable": [{"time": 1}]})", "field 'zeroTable[0]' needs a 'distance'"},
        {R"({"zeroTable": [], "zeroCalculated": "yes"})", "field 'zeroCalculated' must be true or false"},
        {R"({"lifetime": 3,)", "not valid JSON: line 1, column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(ParseBulletProfile("bad", c.text, &error));
        // Only the part that names the field is matched, index included, as in
        // zeroTable[1].zeroAngle, so the message must say which row is wrong while the rest of its
        // wording is free to change.
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
    std::string error;
    // A table stored in the text is kept together with its zeroCalculated flag; ZeroAngleFor then
    // finds the angle by the row's distance.
    auto stored = ParseBulletProfile("ok", R"({"lifetime": 60, "muzzleVelocity": 1, "zeroCalculated": true,
        "zeroTable": [{"distance": 100, "time": 1, "givenZeroDistance": 0, "zeroAngle": 0.5}]})", &error);
    ASSERT_TRUE(stored) << error;
    EXPECT_TRUE(stored->zeroCalculated);
    EXPECT_EQ(stored->ZeroAngleFor(100), 0.5f);
}

}  // namespace
}  // namespace hf::test
