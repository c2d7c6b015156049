// What a world simulates is its own: two worlds in one process, one inside the other or one
// after another, each see the clock, random sequence, object numbers, singletons and reports
// a fresh process would.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Random.h"
#include "engine/core/World.h"

namespace hf {
namespace {

class Marker : public Component {};

std::vector<float> Draws(int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(Random::value());
    return v;
}

TEST(WorldState, ClockAndRandomSourceBelongToTheirWorld) {
    World a;
    Random::InitState(5);
    Time::SetTimeScale(0.5f);
    a.Run(10);
    const double aTime = Time::timeAsDouble();
    const std::vector<float> aNext = [] {
        const RandomState saved = Random::state();
        std::vector<float> v = Draws(4);
        Random::Load(saved);
        return v;
    }();
    {
        World b;  // made while a is current: starts as a fresh process would
        EXPECT_EQ(Time::frameCount(), 0);
        EXPECT_EQ(Time::timeAsDouble(), 0.0);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
        EXPECT_EQ(Random::seed(), 1u);
        b.Run(3);
        Draws(100);
        // Stepping a while b is current runs a's frame on a's clock, and hands b back its own.
        a.Step();
        EXPECT_EQ(World::current(), &b);
        EXPECT_EQ(Time::frameCount(), 3);
    }
    // b is gone: a's time and sequence carry on where a left them, one frame later.
    EXPECT_EQ(World::current(), &a);
    EXPECT_EQ(Time::frameCount(), 11);
    EXPECT_GT(Time::timeAsDouble(), aTime);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
    EXPECT_EQ(Draws(4), aNext);
}

TEST(WorldState, ObjectNumbersCountInEachWorldWhateverWasFreedBefore) {
    std::vector<uint64_t> first, second;
    {
        World w;
        for (int i = 0; i < 3; ++i) first.push_back(GameObject::Create("o")->instanceId());
    }
    {
        // Another world after the first made and freed objects: its numbers start over.
        World churn;
        for (int i = 0; i < 50; ++i) churn.DestroyImmediate(GameObject::Create("litter"));
    }
    {
        World w;
        for (int i = 0; i < 3; ++i) second.push_back(GameObject::Create("o")->instanceId());
    }
    EXPECT_EQ(first, second);
    EXPECT_LT(first[0], first[1]) << "numbers follow creation order";
}

TEST(WorldState, SingletonsAndReportsAreTheCurrentWorlds) {
    World a;
    Marker* m = GameObject::Create("marker")->AddComponent<Marker>();
    SceneSingleton<Marker>::Register(m);
    EXPECT_TRUE(World::FirstReport("missing thing"));
    EXPECT_FALSE(World::FirstReport("missing thing"));
    {
        World b;
        EXPECT_EQ(SceneSingleton<Marker>::Registered(), nullptr) << "another world's controller is not this one's";
        EXPECT_EQ(SceneSingleton<Marker>::Get(), nullptr);
        EXPECT_TRUE(World::FirstReport("missing thing")) << "each world hears of a broken name once";
    }
    EXPECT_EQ(SceneSingleton<Marker>::Registered(), m);
    EXPECT_FALSE(World::FirstReport("missing thing"));
}

TEST(WorldState, StartResetsRunForEachNewWorld) {
    static int status = 0;
    World::SetStartReset("test status", [] { status = 0; });
    status = 7;
    {
        World w;
        EXPECT_EQ(status, 0);
        status = 3;
    }
    World::SetStartReset("test status", [] { status = -1; });  // the same name replaces
    World w;
    EXPECT_EQ(status, -1);
    World::SetStartReset("test status", [] {});
}

}  // namespace
}  // namespace hf
