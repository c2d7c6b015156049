// Nav mesh building, queries, and agents walking the mesh through the frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "tests/support/TempDir.h"

namespace hf {
namespace {

// A 20 x 20 m floor (top at y = 0) with a 12 m wall across its middle: paths from one
// side to the other go round one of the wall's ends.
class NavTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        // GameObject::Create takes no scene, so the fixture prefers the world's active one and
        // creates a scene only when there is none. Build reads this same scene.
        scene = world->activeScene() ? world->activeScene() : world->CreateScene("Level", 3);
        Box("Ground", {0, -0.5f, 0}, {20, 1, 20});
        Box("Wall", {0, 1, 0}, {12, 2, 1});
    }
    void TearDown() override { world.reset(); }

    BoxCollider* Box(const std::string& name, const Vector3& pos, const Vector3& size) {
        GameObject* g = GameObject::Create(name);
        g->transform().SetPosition(pos);
        auto* b = g->AddComponent<BoxCollider>();
        b->size = size;
        return b;
    }
    // Adds the agent but does not place it: tests that already have a mesh step the world once
    // after this before they give the agent an order.
    NavMeshAgent* Agent(const std::string& name, const Vector3& pos) {
        GameObject* g = GameObject::Create(name);
        g->transform().SetPosition(pos);
        return g->AddComponent<NavMeshAgent>();
    }
    // Returns void because ASSERT_TRUE leaves the function with a bare return.
    void Build() { ASSERT_TRUE(NavMesh::BuildFromScene(*scene)); }

    std::unique_ptr<World> world;
    Scene* scene = nullptr;
};

// Adds up the distances between neighbouring corners. An empty path or a single corner gives 0;
// starting at 1 avoids computing size() - 1, which would wrap round on an empty vector.
float PathLength(const std::vector<Vector3>& c) {
    float d = 0;
    for (size_t i = 1; i < c.size(); ++i) d += Vector3::Distance(c[i - 1], c[i]);
    return d;
}

TEST_F(NavTest, AgentWalksRoundTheWallAndCountsDownItsDistance) {
    Build();
    NavMeshAgent* a = Agent("Soldier", {0, 0, -5});
    world->Step();
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->SetDestination({0, 0, 5}));
    // Before the crowd has planned, the distance is the straight line, never a false 0.
    EXPECT_TRUE(a->pathPending());
    EXPECT_NEAR(a->remainingDistance(), 10.0f, 0.1f);

    // This step is where the path gets planned: pathPending clears and remainingDistance changes
    // from the 10 m straight line to the length of the route.
    world->Step();
    EXPECT_FALSE(a->pathPending());
    EXPECT_TRUE(a->hasPath());
    float planned = a->remainingDistance();
    // The wall ends at x = 6, and the 0.5 m radius pushes the turn out to about 6.5. Two legs of
    // about 7.6 m plus 2 m past the wall's end give roughly 17.3 m, which lies between the two
    // bounds.
    EXPECT_GT(planned, 14.0f) << "the path goes round the wall, not through it";
    EXPECT_LT(planned, 20.0f);

    float last = planned;
    bool shrinking = true;
    int frames = 0;
    // Ends on arrival, when the path is dropped, or after 600 frames (10 s), so an agent that gets
    // stuck fails the check on frames instead of hanging the test.
    for (; frames < 600 && a->hasPath(); ++frames) {
        world->Step();
        // The forbidden box is 0.1 m smaller than the grown wall on each side: 6 + 0.5 = 6.5 is
        // tested as 6.4, and 0.5 + 0.5 = 1.0 as 0.9. An agent brushing the mesh edge therefore
        // passes.
        Vector3 p = a->transform().position();
        // Never inside the wall's footprint (grown by the agent's radius).
        EXPECT_FALSE(std::fabs(p.x) < 6.4f && std::fabs(p.z) < 0.9f) << "at " << p.x << ", " << p.z;
        float r = a->remainingDistance();
        // Compared with the previous frame, not with the plan, so even one jump of more than 5 cm
        // is caught.
        if (r > last + 0.05f) shrinking = false;
        last = r;
    }
    EXPECT_TRUE(shrinking);
    EXPECT_LT(frames, 600) << "arrived";
    // Path length over speed is the time in seconds, and 60 turns it into frames. A 17.5 m path at
    // speed 3.5 would take 300 frames, so the bound would be 270; the tenth taken off leaves room
    // for cut corners and an early stop.
    EXPECT_GT(frames, static_cast<int>(60 * planned / a->speed * 0.9f)) << "no faster than its speed";
    EXPECT_LT(a->remainingDistance(), 0.1f);
    Vector3 end = a->transform().position();
    // Height is flattened out here because the mesh lies slightly off the floor; the next check
    // covers it with its own tolerance.
    EXPECT_LT(Vector3::Distance({end.x, 0, end.z}, {0, 0, 5}), 0.1f);
    EXPECT_NEAR(end.y, 0.0f, 0.15f) << "on the floor (to the mesh's voxel height)";
    world->Run(30);
    EXPECT_LT(a->velocity().magnitude(), 0.05f) << "stands still once there";
    EXPECT_GT(Vector3::Dot(a->transform().forward(), Vector3(0, 0, 1)), 0.0f) << "turned the way it walked";
}

TEST_F(NavTest, StoppedDisabledAndPausedAgentsHoldStill) {
    Build();
    // x = -8 is beyond the wall's end, so the route to z = 8 is a straight line and z alone
    // measures progress.
    NavMeshAgent* a = Agent("A", {-8, 0, -5});
    world->Step();
    ASSERT_TRUE(a->SetDestination({-8, 0, 8}));
    world->Run(30);
    Vector3 p = a->transform().position();
    EXPECT_GT(p.z, -4.5f) << "walking";

    a->isStopped = true;
    world->Run(30);  // it brakes
    // Position and remaining distance are taken only after the braking half second; otherwise the
    // last bit of sliding would count as movement.
    p = a->transform().position();
    float left = a->remainingDistance();
    world->Run(30);
    EXPECT_LT(Vector3::Distance(a->transform().position(), p), 0.01f);
    EXPECT_NEAR(a->remainingDistance(), left, 0.01f) << "keeps its path while stopped";
    EXPECT_TRUE(a->hasPath());
    a->isStopped = false;
    world->Run(30);
    EXPECT_GT(a->transform().position().z, p.z + 1.0f) << "goes on";

    Time::SetTimeScale(0);
    p = a->transform().position();
    world->Run(30);
    EXPECT_EQ(a->transform().position(), p) << "paused with the game";
    // TearDown resets only the world, so the test restores the time scale itself. The
    // disabled-agent check below also needs time running, or the agent would stand still for the
    // wrong reason.
    Time::SetTimeScale(1);

    a->SetEnabled(false);
    p = a->transform().position();
    world->Run(30);
    EXPECT_EQ(a->transform().position(), p);
    EXPECT_FALSE(a->SetDestination({8, 0, 8})) << "a disabled agent takes no orders";
    a->SetEnabled(true);
    world->Step();
    EXPECT_TRUE(a->SetDestination({-8, 0, 8}));
}

TEST_F(NavTest, WarpAndHandMovesPlaceTheAgent) {
    Build();
    NavMeshAgent* a = Agent("A", {-8, 0, -8});
    world->Step();
    ASSERT_TRUE(a->SetDestination({8, 0, -8}));
    world->Run(10);

    // Moved by code: it carries on to its destination from there.
    a->transform().SetPosition({-8, 0, 8});
    // Five frames are a twelfth of a second: enough to notice the move, too short to walk a metre
    // away from z = 8.
    world->Run(5);
    EXPECT_GT(a->transform().position().z, 7.0f);
    EXPECT_TRUE(a->hasPath());
    // The first route was 16 m in all. A distance above that can only be measured from the new
    // position, where even the straight line to the goal is about 22.6 m.
    EXPECT_GT(a->remainingDistance(), 16.0f) << "now on the far side of the wall";

    // Warp drops the path.
    EXPECT_TRUE(a->Warp({5, 3, 5}));
    EXPECT_NEAR(a->transform().position().y, 0.0f, 0.15f) << "put down on the mesh";
    EXPECT_FALSE(a->hasPath());
    EXPECT_EQ(a->remainingDistance(), 0.0f);
    EXPECT_FALSE(a->Warp({100, 0, 100})) << "nowhere near the mesh";

    EXPECT_FALSE(a->SetDestination({100, 0, 100}));
    EXPECT_TRUE(a->SetDestination({5, 0, 11})) << "just past the edge snaps to the mesh";
    // The floor ends at z = 10 and the mesh a radius earlier, at about 9.5, so the stored
    // destination is the snapped point and not the requested 11.
    EXPECT_LT(a->destination().z, 10.0f);
}

TEST_F(NavTest, AgentsWaitForAMeshAndComplainOnceWithout) {
    LogCapture log;
    NavMeshAgent* early = Agent("Early", {3, 0, 3});
    world->Step();
    EXPECT_FALSE(early->isOnNavMesh());
    EXPECT_FALSE(early->SetDestination({3, 0, 8}));
    EXPECT_FALSE(early->SetDestination({3, 0, 8}));
    // Two refused orders, one message: the second refusal still returns false but logs nothing.
    EXPECT_EQ(log.Count("not on a nav mesh"), 1);

    Build();
    // No step lies between the build and this check, so the build itself has to place agents that
    // are already waiting.
    EXPECT_TRUE(early->isOnNavMesh()) << "placed when the mesh comes";
    NavMeshAgent* lost = Agent("Lost", {50, 0, 50});
    world->Step();
    EXPECT_FALSE(lost->isOnNavMesh());
    EXPECT_EQ(log.Count("'Lost' is not close enough"), 1);
    lost->transform().SetPosition({-3, 0, -3});
    world->Step();
    EXPECT_TRUE(lost->isOnNavMesh()) << "tried again after it was moved";
}

TEST_F(NavTest, BuildUsesStaticSolidsOnly) {
    // A crate with a body, and a trigger zone, sit on the floor; neither cuts the mesh.
    GameObject* crate = GameObject::Create("Crate");
    crate->transform().SetPosition({5, 1, 5});
    crate->AddComponent<BoxCollider>()->size = {2, 2, 2};
    crate->AddComponent<Rigidbody>();
    // The trigger flag is set after the collider is added but before Build, which is when the
    // scene's colliders are read.
    BoxCollider* zone = Box("Zone", {-5, 1, 5}, {2, 2, 2});
    zone->isTrigger = true;
    Box("Pillar", {5, 1, -5}, {2, 2, 2});
    Build();

    NavMeshHit hit;
    // The search radius is kept small on purpose. A solid 2 m box clears the floor for 1 + 0.5 =
    // 1.5 m around its centre, so a 0.2 m search there finds floor only if the box did not cut the
    // mesh.
    ASSERT_TRUE(NavMesh::SamplePosition({5, 0, 5}, hit, 0.2f));
    EXPECT_NEAR(hit.position.y, 0.0f, 0.15f);
    // The mask has one bit per area: area 0 gives 1 << 0 = 1. The query further down with 1 << 3
    // accepts only area 3, which this mesh does not have.
    EXPECT_EQ(hit.mask, 1);
    ASSERT_TRUE(NavMesh::SamplePosition({-5, 0, 5}, hit, 0.2f));
    EXPECT_FALSE(NavMesh::SamplePosition({5, 0, -5}, hit, 0.2f)) << "the pillar is solid";
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 0.2f)) << "nor is the wall";
    EXPECT_FALSE(NavMesh::SamplePosition({5, 0, 5}, hit, 0.2f, 1 << 3)) << "no polygon of area 3";

    // The triangulation covers the floor less the wall, the pillar and a radius along the edges.
    NavMeshTriangulation t = NavMesh::CalculateTriangulation();
    ASSERT_FALSE(t.indices.empty());
    ASSERT_EQ(t.indices.size() % 3, 0u);
    ASSERT_EQ(t.areas.size(), t.indices.size() / 3);
    float area = 0;
    for (size_t i = 0; i < t.indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) ASSERT_LT(static_cast<size_t>(t.indices[i + k]), t.vertices.size());
        Vector3 a = t.vertices[t.indices[i]], b = t.vertices[t.indices[i + 1]], c = t.vertices[t.indices[i + 2]];
        // One cross product serves twice: the sign of its y tells which way the triangle faces,
        // and its length is twice the triangle's area.
        Vector3 n = Vector3::Cross(b - a, c - a);
        EXPECT_GE(n.y, 0.0f) << "front faces up";
        if (a.y < 0.5f) area += n.magnitude() * 0.5f;  // floor level only (the wall's top is walkable too)
        EXPECT_EQ(t.areas[i / 3], 0);
    }
    // The 20 m floor loses 0.5 m on each side: 19 * 19 = 361. The 12 x 1 wall grows to 13 x 2 = 26
    // and the 2 x 2 pillar to 3 x 3 = 9, leaving 326. The 6 % tolerance, about 20 square metres,
    // absorbs the voxel steps along the edges.
    float expected = 19 * 19 - 13 * 2 - 3 * 3;  // eroded floor, wall and pillar grown by the radius
    EXPECT_NEAR(area, expected, expected * 0.06f);
}

TEST_F(NavTest, PathsGoRoundAndStopShortOfUnreachableGoals) {
    // Spans x = 37 to 43, leaving 27 m of nothing after the main floor's edge at x = 10. It gets a
    // mesh of its own with no link to the other.
    Box("Island", {40, -0.5f, 0}, {6, 1, 6});
    Build();
    NavMeshPath path;
    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {0, 0, 5}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
    // Start, goal and at least one bend at the wall; a straight line would have only two corners.
    ASSERT_GE(path.corners.size(), 3u);
    EXPECT_GT(PathLength(path.corners), 14.0f);
    EXPECT_LT(Vector3::Distance(path.corners.back(), {0, 0.125f, 5}), 0.05f) << "ends on the mesh at the goal";

    ASSERT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {40, 0, 0}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
    EXPECT_LT(path.corners.back().x, 10.0f) << "ends on the main floor";

    // Unlike the island, z = 100 has no mesh near it, so there is no goal polygon to head for and
    // the result is invalid instead of partial.
    EXPECT_FALSE(NavMesh::CalculatePath({0, 0, -5}, {0, 0, 100}, NavMesh::AllAreas, path));
    EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);

    // An agent sent to the island walks to the nearest reachable point and stops there.
    NavMeshAgent* a = Agent("A", {8, 0, 0});
    world->Step();
    ASSERT_TRUE(a->SetDestination({40, 0, 0}));
    // 240 frames are 4 s for the 1.5 m to the mesh edge at about x = 9.5. Having no path left
    // shows that the agent counts this as arrival and does not keep pushing towards the island.
    world->Run(240);
    EXPECT_FALSE(a->hasPath());
    EXPECT_GT(a->transform().position().x, 9.0f);
}

TEST_F(NavTest, CrowdKeepsAgentsApart) {
    Build();
    // Both agents walk the same line, z = 5, in opposite directions, so they meet head-on and have
    // to step aside.
    NavMeshAgent* a = Agent("A", {-8, 0, 5});
    NavMeshAgent* b = Agent("B", {8, 0, 5});
    world->Step();
    ASSERT_TRUE(a->SetDestination({8, 0, 5}));
    ASSERT_TRUE(b->SetDestination({-8, 0, 5}));
    // Starts above the 16 m they begin apart, so the first step already replaces it.
    float closest = 100;
    for (int i = 0; i < 400; ++i) {
        world->Step();
        closest = std::min(closest, Vector3::Distance(a->transform().position(), b->transform().position()));
    }
    // Two radii of 0.5 m would touch at 1.0 m; 0.8 allows a slight overlap while they squeeze
    // past.
    EXPECT_GT(closest, 0.8f) << "two 0.5 m agents passed without walking through each other";
    EXPECT_LT(Vector3::Distance(a->transform().position(), {8, 0, 5}), 0.5f);
    EXPECT_LT(Vector3::Distance(b->transform().position(), {-8, 0, 5}), 0.5f);
}

TEST_F(NavTest, BadInputIsRefused) {
    LogCapture log;
    EXPECT_FALSE(NavMesh::BuildFromGeometry({}, {}));
    EXPECT_FALSE(NavMesh::BuildFromGeometry({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 5}));
    // Read before the bad settings are tried, because refusals of settings can carry the same
    // words, as the next test shows.
    EXPECT_EQ(log.Count("out of range"), 1);
    NavMeshBuildSettings bad;
    bad.agentSlope = 95;
    // This triangle faces up and its indices are valid, so the slope of 95 degrees is the only
    // reason left to refuse it.
    EXPECT_FALSE(NavMesh::BuildFromGeometry({{0, 0, 0}, {0, 0, 10}, {10, 0, 0}}, {0, 1, 2}, bad));
    // A wall alone has nothing walkable.
    EXPECT_FALSE(NavMesh::BuildFromGeometry({{0, 0, 0}, {0, 10, 0}, {10, 0, 0}}, {0, 1, 2}));
    // Refused builds must leave no mesh behind, and queries without one must fail or come back
    // empty.
    EXPECT_FALSE(NavMesh::isBuilt());
    NavMeshHit hit;
    EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 5));
    EXPECT_TRUE(NavMesh::CalculateTriangulation().vertices.empty());
}

// Geometry or settings past any level's size would overflow the grid's cell counts (a collider
// of 2147483648 m stopped the whole program) or take all the memory; each is refused with a reason.
TEST_F(NavTest, GeometryAndSettingsBeyondAnyLevelAreRefusedWithAReason) {
    // Builds a level square reaching half metres either way from the origin. The corner order,
    // together with the indices in quad, makes both triangles face up, so the floor itself is
    // never the reason for a refusal.
    auto floor = [](float half) {
        return std::vector<Vector3>{{-half, 0, -half}, {-half, 0, half}, {half, 0, half}, {half, 0, -half}};
    };
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    struct Case {
        const char* what;
        std::vector<Vector3> vertices;
        NavMeshBuildSettings settings;
        const char* reason;
    };
    // Each of these changes a single field and keeps the other defaults, so a refusal points at
    // that field.
    NavMeshBuildSettings wide, fine, tiles;
    wide.agentRadius = 1e6f;
    fine.cellSize = 1e-6f;
    tiles.tileSize = 1 << 20;
    // One bad coordinate in an otherwise good floor. Comparisons with NaN are false, so a range
    // check written only as \"greater than the limit\" would let it through.
    std::vector<Vector3> notANumber = floor(10);
    notANumber[2].x = std::nanf("");
    const Case cases[] = {
        {"a floor 2147483648 m across", floor(2147483648.0f), {}, "is outside +-100000 m"},
        {"a vertex that is not a number", notANumber, {}, "is outside +-100000 m"},
        {"an agent a kilometre wide", floor(10), wide, "settings out of range"},
        {"tiles a million cells wide", floor(10), tiles, "settings out of range"},
        {"cells a micrometre across", floor(50), fine, "more than 16384 tiles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so the reason found must come from this build and not from
        // an earlier one.
        LogCapture log;
        EXPECT_FALSE(NavMesh::BuildFromGeometry(c.vertices, quad, c.settings));
        EXPECT_TRUE(log.Contains(c.reason));
        EXPECT_FALSE(NavMesh::isBuilt());
    }
    EXPECT_TRUE(NavMesh::BuildFromGeometry(floor(10), quad)) << "a sane floor still builds";
}

TEST_F(NavTest, SceneLoadsBuildTheMeshAndTemplatesConfigureAgents) {
    // Component types have to be registered before the load, since the level file refers to them
    // by name.
    RegisterPhysicsComponents();
    RegisterNavComponents();
    Prefabs::ClearCache();
    hf::test::TempDir scratch{"hf_nav_level"};
    auto file = scratch / "nav_level.json";
    {
        FILE* f = std::fopen(file.string().c_str(), "w");
        std::fputs(R"({"name": "Level", "objects": [
            {"name": "Ground", "position": [100, -0.5, 0], "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
            {"name": "Guard", "position": [100, 0, -3], "components": [
              {"type": "NavMeshAgent", "speed": 7, "radius": 0.3, "stoppingDistance": 1, "obstacleAvoidanceType": 0}]}]})",
                   f);
        // Closing flushes the buffered text; the loader opens the file by path and needs all of it
        // on disk.
        std::fclose(f);
    }
    // Reset first, because make_unique alone would construct the new world while the old one is
    // still alive. The fixture's scene pointer goes with the old world, so the rest of the test
    // uses s.
    world.reset();
    world = std::make_unique<World>();
    // Switched on only around the load, so that loads in other tests do not build a mesh as well.
    NavMesh::SetAutoBuild(true);
    std::string error;
    Scene* s = SceneManager::LoadSceneFile(file, 3, LoadSceneMode::Single, &error);
    NavMesh::SetAutoBuild(false);
    ASSERT_NE(s, nullptr) << error;
    EXPECT_TRUE(NavMesh::isBuilt());
    auto* guard = GameObject::Find("Guard")->GetComponent<NavMeshAgent>();
    ASSERT_NE(guard, nullptr);
    EXPECT_FLOAT_EQ(guard->speed, 7);
    EXPECT_FLOAT_EQ(guard->radius, 0.3f);
    world->Step();
    ASSERT_TRUE(guard->SetDestination({100, 0, 3}));
    // The trip is 6 m. At speed 7 and with a stopping distance of 1, two seconds cover the 5 m to
    // walk with time to spare.
    world->Run(120);
    EXPECT_NEAR(guard->remainingDistance(), 1.0f, 0.1f) << "stops its stopping distance short";
    EXPECT_FALSE(guard->hasPath());
}

// The triangulation as a sorted list of rounded vertex triples: equal meshes compare equal
// whatever order their tiles were added in.
std::vector<std::array<long, 9>> Shape(const NavMeshTriangulation& t) {
    // Coordinates are rounded to whole millimetres, so 0.125 becomes 125 and tiny float
    // differences vanish. Only the list of triangles is sorted; the order of vertices inside a
    // triangle is kept and counts in the comparison.
    std::vector<std::array<long, 9>> out;
    for (size_t i = 0; i < t.indices.size(); i += 3) {
        std::array<long, 9> tri{};
        for (int k = 0; k < 3; ++k) {
            const Vector3& v = t.vertices[static_cast<size_t>(t.indices[i + static_cast<size_t>(k)])];
            tri[k * 3] = std::lround(v.x * 1000), tri[k * 3 + 1] = std::lround(v.y * 1000), tri[k * 3 + 2] = std::lround(v.z * 1000);
        }
        out.push_back(tri);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(NavTest, ParallelBuildsMatchTheSerialOneAndTheCacheReplaysThem) {
    hf::test::TempDir scratch{"hf_navcache"};
    const auto dir = scratch / "navcache";
    NavMeshBuildSettings s;
    s.tileSize = 16;  // many tiles on this small floor
    // The serial build runs before a cache folder is set, so the reference shape is computed and
    // not read from a file.
    NavMesh::SetBuildThreads(1);
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    const auto serial = Shape(NavMesh::CalculateTriangulation());
    const int tiles = NavMesh::lastBuild().tiles;
    ASSERT_GT(tiles, 4);

    NavMesh::SetBuildThreads(4);
    NavMesh::SetCacheDirectory(dir);
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    EXPECT_FALSE(NavMesh::lastBuild().fromCache);
    EXPECT_EQ(NavMesh::lastBuild().threads, 4);
    EXPECT_EQ(Shape(NavMesh::CalculateTriangulation()), serial);
    // Rebuilds the file name from the build's key: sixteen hex digits padded with zeros, plus a
    // terminator, fill the 17 characters.
    const auto file = dir / ("navmesh-" + [] {
        char hex[17];
        std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(NavMesh::lastBuild().key));
        return std::string(hex);
    }() + ".bin");
    ASSERT_TRUE(std::filesystem::exists(file));

    // Drops the mesh in memory, so the next build has to take it from the file.
    NavMesh::Clear();
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    EXPECT_TRUE(NavMesh::lastBuild().fromCache);
    EXPECT_EQ(NavMesh::lastBuild().tiles, tiles);
    EXPECT_EQ(Shape(NavMesh::CalculateTriangulation()), serial);
    NavMeshPath path;
    EXPECT_TRUE(NavMesh::CalculatePath({0, 0, -5}, {0, 0, 5}, NavMesh::AllAreas, path)) << "a loaded mesh answers queries";

    // Other settings or other geometry are other files; the first one stays.
    s.agentRadius = 0.4f;
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    EXPECT_FALSE(NavMesh::lastBuild().fromCache);
    // Back to the first radius, so the crate alone makes the difference here. The damage cases
    // below also need s to match the first build, or they would look for another file.
    s.agentRadius = 0.5f;
    Box("Crate", {5, 0.5f, 5}, {1, 1, 1});
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    EXPECT_FALSE(NavMesh::lastBuild().fromCache);
    EXPECT_NE(Shape(NavMesh::CalculateTriangulation()), serial);
    // The step lets the destruction take effect; with the crate gone, the geometry leads to the
    // first file's key again.
    Destroy(GameObject::Find("Crate"));
    world->Step();

    // Damaged files are ignored (with a warning), rebuilt and replaced.
    struct Damage {
        const char* name;
        void (*apply)(const std::filesystem::path&);
    };
    const Damage damages[] = {
        {"flipped byte", [](const std::filesystem::path& f) {
             // Opening for both reading and writing keeps the existing contents; out alone would
             // truncate the file.
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             io.seekg(200);
             char c = 0;
             io.read(&c, 1);
             // XOR with a nonzero value changes the byte whatever it held. The seek that follows
             // is needed as well, since a file stream must be repositioned between a read and a
             // write.
             c = static_cast<char>(c ^ 0x5a);
             io.seekp(200);
             io.write(&c, 1);
         }},
        {"truncated", [](const std::filesystem::path& f) {
             std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
         }},
        {"empty", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 0); }},
        {"other key inside", [](const std::filesystem::path& f) {
             std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
             // Replaces eight bytes in place, so the file keeps its length and only its contents
             // can give it away.
             io.seekp(8);
             io.write("XXXXXXXX", 8);
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        // Each case starts from an intact file, because the previous round ended with the cache
        // rewritten and read back.
        d.apply(file);
        LogCapture log;
        NavMesh::Clear();
        ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
        EXPECT_FALSE(NavMesh::lastBuild().fromCache);
        EXPECT_EQ(log.Count("NavMesh cache"), 1);
        EXPECT_EQ(Shape(NavMesh::CalculateTriangulation()), serial);
        NavMesh::Clear();
        ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
        EXPECT_TRUE(NavMesh::lastBuild().fromCache) << "the file was written again";
    }
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().extension(), ".bin") << "no temporary file is left behind: " << e.path();

    // Cache folder and thread count are static settings that outlive this test's world, so they
    // are reset for whatever runs next.
    NavMesh::SetCacheDirectory({});
    NavMesh::SetBuildThreads(0);
    std::filesystem::remove_all(dir);
}

TEST_F(NavTest, LayersByNameAndTheContentsMaskKeepHitZonesOutOfTheMesh) {
    RegisterPhysicsComponents();
    RegisterNavComponents();
    const int npc = LayerMask::NameToLayer("NPC");
    ASSERT_EQ(npc, 13);
    // Created after the registration calls, since the mask checked next is a default that comes
    // from content.
    NavMeshBuildSettings s;
    EXPECT_EQ((s.layerMask >> npc) & 1, 0) << "the content leaves soldiers out";
    EXPECT_EQ(s.layerMask & 1, 1);

    // A soldier's hit zone (a static collider on its layer, named in data) stands on the floor.
    Prefabs::ClearCache();
    std::string error;
    Prefab zone = Prefabs::FromJsonText("Zone", R"({"root": {"name": "Zone", "layer": "NPC", "position": [5, 1, 5],
        "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}})", &error);
    ASSERT_TRUE(zone) << error;
    GameObject* z = Instantiate(zone);
    EXPECT_EQ(z->layer(), npc);
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    NavMeshHit hit;
    // A 2 m box at (5, 1, 5) would clear 1.5 m around this point if its layer were included.
    EXPECT_TRUE(NavMesh::SamplePosition({5, 0, 5}, hit, 0.2f)) << "the hit zone did not cut the mesh";

    // An unknown name is a load error that names it.
    LogCapture log;
    // The bad name may be reported while parsing or while instantiating. Instantiate is therefore
    // called only on a valid prefab, and the message is accepted from either error or the log.
    Prefab bad = Prefabs::FromJsonText("Bad", R"({"root": {"name": "Bad", "layer": "Nonsense"}})", &error);
    GameObject* made = bad ? Instantiate(bad) : nullptr;
    EXPECT_EQ(made, nullptr);
    EXPECT_TRUE(error.find("no layer is named 'Nonsense'") != std::string::npos ||
                log.Count("no layer is named 'Nonsense'") == 1)
        << error;
    // -1 has every bit set, so later tests build from all layers again.
    NavMesh::SetDefaultLayerMask(-1);
}

// Gives the path of the cache file for a key; 0x2a becomes navmesh-000000000000002a.bin. The cast
// makes the argument match %llx where uint64_t is a different type.
std::filesystem::path CacheFileOf(const std::filesystem::path& dir, uint64_t key) {
    char name[40];
    std::snprintf(name, sizeof(name), "navmesh-%016llx.bin", static_cast<unsigned long long>(key));
    return dir / name;
}

// The shipped folder is read before the player's cache and never written; a file of it that
// is damaged is passed over for the player's cache or a build.
TEST_F(NavTest, ShippedMeshesAreReadFirstAndNeverWritten) {
    hf::test::TempDir scratch{"hf_navshipped"};
    const auto root = scratch.path();
    const auto shipped = root / "shipped", own = root / "own";
    NavMeshBuildSettings s;
    s.tileSize = 16;
    // Bake: a build into a cache folder that then becomes the shipped one.
    NavMesh::SetCacheDirectory(shipped);
    ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
    const auto built = Shape(NavMesh::CalculateTriangulation());
    // Lists the folder anew on each call, so the same lambda can later show that no file was
    // added.
    const auto bakedFile = [&] {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(shipped)) files.push_back(e.path());
        return files;
    };
    ASSERT_EQ(bakedFile().size(), 1u);
    const std::filesystem::path file = bakedFile().front();

    // The folder just filled becomes the read-only source, and the cache moves to a path that does
    // not exist yet. Clear then forces the next build to look on disk.
    NavMesh::SetSharedCacheDirectory(shipped);
    NavMesh::SetCacheDirectory(own);
    NavMesh::Clear();
    {
        LogCapture log;
        ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
        EXPECT_TRUE(NavMesh::lastBuild().fromCache);
        EXPECT_EQ(Shape(NavMesh::CalculateTriangulation()), built);
        EXPECT_FALSE(std::filesystem::exists(own)) << "a shipped mesh is not copied into the player's cache";
        EXPECT_EQ(log.Count("NavMesh cache"), 0);
    }

    // Geometry the shipped folder has no mesh for: built, kept in the player's cache only.
    Box("Crate", {5, 0.5f, 5}, {1, 1, 1});
    {
        LogCapture log;
        ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
        // The crate changes the geometry, so neither folder holds a match; the new file's name is
        // worked out from the key of this build.
        EXPECT_FALSE(NavMesh::lastBuild().fromCache);
        EXPECT_EQ(log.Count("no shipped mesh"), 1);
        EXPECT_EQ(bakedFile().size(), 1u) << "the shipped folder is never written";
        EXPECT_TRUE(std::filesystem::exists(CacheFileOf(own, NavMesh::lastBuild().key)));
    }
    Destroy(GameObject::Find("Crate"));
    world->Step();

    // A damaged shipped file: a warning, then the player's cache (empty for this geometry), then a build.
    {
        std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(200);
        io.write("\x5a\x5a", 2);
    }
    const auto damaged = std::filesystem::file_size(file);
    {
        LogCapture log;
        NavMesh::Clear();
        ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
        EXPECT_FALSE(NavMesh::lastBuild().fromCache);
        // Counted before the second build below, which meets the damaged shipped file again before
        // it reaches the player's cache.
        EXPECT_EQ(log.Count("NavMesh cache"), 1);
        EXPECT_EQ(Shape(NavMesh::CalculateTriangulation()), built);
        EXPECT_EQ(std::filesystem::file_size(file), damaged) << "not repaired in place";
        NavMesh::Clear();
        ASSERT_TRUE(NavMesh::BuildFromScene(*scene, s));
        EXPECT_TRUE(NavMesh::lastBuild().fromCache) << "from the player's cache now";
    }

    // Both folders are static settings, so they are unset before the directory they point into is
    // removed.
    NavMesh::SetSharedCacheDirectory({});
    NavMesh::SetCacheDirectory({});
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace hf
