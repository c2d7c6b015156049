// Cover found from the scene: points beside low, solid, static colliders, on the mesh, which
// shelter from a threat across the cover and are held one soldier to a point, apart.
#include <gtest/gtest.h>

#include "engine/kit/CoverMap.h"
#include "engine/physics/Rigidbody.h"
#include "tests/kit/KitFixture.h"

using namespace hf;
using hf::test::KitTest;

namespace {

class CoverTest : public KitTest {
protected:
    void Ground() { Box("Ground", {0, -0.5f, 0}, {80, 1, 80}); }
    void Build() { ASSERT_TRUE(NavMesh::BuildFromScene(*world->activeScene())); }
};

TEST_F(CoverTest, PointsStandBesideLowSolidStaticCollidersOnly) {
    Ground();
    Box("Wall", {0, 0.5f, 10}, {4, 1, 0.6f});                 // a low wall: cover
    Box("Kerb", {10, 0.1f, 10}, {4, 0.2f, 0.6f});              // too low to hide behind
    Box("Tower", {-12, 5, 10}, {2, 10, 2});                    // too tall: a building
    Box("Hit zone", {20, 0.5f, 10}, {2, 1, 2}, 13);            // a body part, not a prop
    auto* crate = Box("Loose crate", {-20, 0.5f, 10}, {1, 1, 1});
    crate->gameObject().AddComponent<Rigidbody>();             // it moves: no cover
    Box("Trigger", {0, 0.5f, -10}, {2, 1, 2})->isTrigger = true;
    Build();
    CoverMap map;
    map.Build();
    ASSERT_GT(map.count(), 0);
    for (const CoverPoint& p : map.points()) {
        EXPECT_NEAR(p.shelter.center.z, 10, 0.01f) << "a point beside something that is not cover";
        EXPECT_NEAR(p.shelter.center.x, 0, 0.01f);
        // Beside it, not inside it.
        EXPECT_FALSE(p.shelter.Contains(p.position + Vector3(0, 0.5f, 0)));
        EXPECT_LT(std::abs(p.position.y), 0.3f) << "on the ground's mesh";
    }
    // Without a mesh nothing is found.
    NavMesh::Clear();
    map.Build();
    EXPECT_EQ(map.count(), 0);
}

TEST_F(CoverTest, APointSheltersFromAThreatAcrossItsCover) {
    Ground();
    Box("Wall", {0, 0.5f, 0}, {4, 1, 0.6f});
    Build();
    CoverMap map;
    map.Build();
    auto nearest = [&](Vector3 at) {
        int best = -1;
        for (int i = 0; i < map.count(); ++i)
            if (best < 0 || Vector3::Distance(map.points()[i].position, at) < Vector3::Distance(map.points()[best].position, at))
                best = i;
        return best;
    };
    const int north = nearest({0, 0, 1.2f}), south = nearest({0, 0, -1.2f}), east = nearest({2.8f, 0, 0});
    struct Case {
        int point;
        Vector3 threat;
        bool sheltered;
    } cases[] = {
        {north, {0, 0, -30}, true},    // the wall between
        {north, {3, 0, -30}, true},    // a little off the line, still across the wall
        {north, {0, 0, 30}, false},    // on its own side
        {south, {0, 0, 30}, true},
        {south, {40, 0, 0}, false},    // from the flank
        {east, {-30, 0, 0}, true},     // beside the wall's end, the wall between
        {east, {30, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "point " << c.point << " threat " << c.threat.x << "," << c.threat.z);
        EXPECT_EQ(map.Shelters(c.point, c.threat), c.sheltered);
    }
}

TEST_F(CoverTest, SoldiersHoldPointsApartAndLetThemGo) {
    Ground();
    Box("Long wall", {0, 0.5f, 0}, {12, 1, 0.6f});
    Build();
    CoverMap map;
    map.Build();
    CoverQuery q;
    q.threat = {0, 0, -30};
    q.minThreatDistance = 5;
    q.spacing = 2.5f;
    std::vector<int> taken;
    for (uint64_t soldier = 1; soldier <= 4; ++soldier) {
        q.owner = soldier;
        q.from = {0, 0, 8};
        int i = map.Find(q);
        ASSERT_GE(i, 0) << "soldier " << soldier << " found no cover";
        EXPECT_TRUE(map.Shelters(i, q.threat));
        for (int other : taken) EXPECT_GE(Vector3::Distance(map.points()[i].position, map.points()[other].position), 2.5f);
        map.Claim(i, soldier);
        taken.push_back(i);
    }
    // A soldier's own claim does not keep it out; claiming again moves it.
    q.owner = 1;
    EXPECT_GE(map.Find(q), 0);
    // Nothing within reach: no point.
    q.maxTravel = 1;
    q.from = {0, 0, 30};
    EXPECT_EQ(map.Find(q), -1);
    // Too close to the threat to be worth it.
    q.maxTravel = 30;
    q.from = {0, 0, 1};
    q.minThreatDistance = 40;
    EXPECT_EQ(map.Find(q), -1);
    // A soldier that goes frees its point for the next.
    map.Release(2);
    for (const CoverPoint& p : map.points()) EXPECT_NE(p.owner, 2u);
}

}  // namespace
