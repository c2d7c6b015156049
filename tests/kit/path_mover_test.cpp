// The spline path mover: speed along the curve, the ends, and events at the path's points.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/data/Registry.h"
#include "engine/kit/SplinePathMover.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

// Stands in for a vehicle that unloads when its path says so.
class Unloader : public Component {
public:
    // Counts deliveries, so a test can tell one firing from a repeat and not just that the message
    // came.
    int deployed = 0;
    void DeployEnemies() { ++deployed; }
};

class PathMoverTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // The path event carries nothing but the text "DeployEnemies", so the method is registered
        // under that same name before a path runs.
        Registry::Register<Unloader>("Unloader").Method("DeployEnemies", &Unloader::DeployEnemies);
    }
    // Makes one child of the path root per point, in order, so a child's index is the point index
    // that events and pathPoint report. The root stands at the origin, which makes local and world
    // positions equal. The path and speed are set right after the component is added and before
    // the first step, and an empty list gives a root without children.
    SplinePathMover* Mover(const std::vector<Vector3>& pts, float speed) {
        GameObject* root = Object("Path", {});
        for (size_t i = 0; i < pts.size(); ++i) Object("P" + std::to_string(i), pts[i], &root->transform());
        GameObject* heli = Object("Helicopter", {});
        auto* m = heli->AddComponent<SplinePathMover>();
        m->pathRoot = Ref<GameObject>(root);
        m->speed = speed;
        return m;
    }
};

TEST_F(PathMoverTest, TravelsAtItsSpeedFiresEachPointOnceAndStopsAtTheEnd) {
    SplinePathMover* m = Mover({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}, 10);
    auto* unloader = m->gameObject().AddComponent<Unloader>();
    // Point 2 lies at 20 m, which is reached after 2 s at 10 m/s. The Unloader sits on the mover's
    // own object and gets the message although the last field is left empty.
    m->events.push_back({2, "DeployEnemies", {}});
    std::vector<std::pair<int, int>> fired;  // (point, frame)
    Connection c = m->pathPoint.Subscribe([&](int i) { fired.push_back({i, Time::frameCount()}); });
    int finished = 0;
    Connection f = m->finished.Subscribe([&] { ++finished; });

    world->Step();
    EXPECT_NEAR(m->length(), 30.0f, 0.05f);
    // Fatal on failure, because the next check reads fired[0].
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].first, 0) << "the start point counts as reached";

    // 1.9 s at 10 m/s is 19 m, one metre short of point 2. The 0.2 s after it carries the mover to
    // 21 m and past the point.
    RunFor(1.9f);
    EXPECT_TRUE(Near(m->transform().position(), {19.0f, 0, 0}, 0.3f));
    EXPECT_EQ(unloader->deployed, 0);
    RunFor(0.2f);
    EXPECT_EQ(unloader->deployed, 1) << "the event at point 2 (20 m) fired on the way past";
    // 4.1 s have now run on a path that takes 3 s, so the checks below also show that nothing
    // fires again once the mover has stopped.
    RunFor(2.0f);
    EXPECT_EQ(unloader->deployed, 1) << "once per pass";
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(m->playing());
    EXPECT_TRUE(Near(m->transform().position(), {30, 0, 0}, 1e-3f));
    ASSERT_EQ(fired.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fired[static_cast<size_t>(i)].first, i);
    EXPECT_TRUE(Near(m->transform().forward(), {1, 0, 0}, 1e-2f)) << "faces along the path";
}

TEST_F(PathMoverTest, ACurvedLoopKeepsAnEvenSpeedAndFiresEveryPointOncePerPass) {
    // A closed square of 20 m sides: the curve through its corners is about 85 m round (it bulges past the corners).
    SplinePathMover* m = Mover({{0, 0, 0}, {20, 0, 0}, {20, 0, 20}, {0, 0, 20}}, 12);
    m->loop = true;
    m->closed = true;
    std::vector<int> counts(4, 0);
    Connection c = m->pathPoint.Subscribe([&](int i) { ++counts[static_cast<size_t>(i)]; });
    world->Step();
    float len = m->length();
    EXPECT_GT(len, 60.0f);
    EXPECT_LT(len, 90.0f);
    for (int i = 0; i < 4; ++i) {
        // Point index to distance and distance back to position must agree with the child's own
        // position, or events would fire away from their points.
        EXPECT_TRUE(Near(m->PositionAt(m->DistanceOfPoint(i)), m->pathRoot->transform().GetChild(i)->position(), 0.05f))
            << "the curve passes through point " << i;
    }

    Vector3 last = m->transform().position();
    float minStep = 1e9f, maxStep = 0;
    // Two and a half rounds in frames at 60 a second: a length of 85 m gives 2.5 * 85 / 12 * 60,
    // cut down to 1062.
    int frames = static_cast<int>(2.5f * len / 12.0f * 60.0f);
    for (int k = 0; k < frames; ++k) {
        world->Step();
        Vector3 p = m->transform().position();
        float s = Vector3::Distance(p, last);
        last = p;
        if (s > 1.0f) continue;  // never: a closed loop has no jump
        minStep = std::min(minStep, s);
        maxStep = std::max(maxStep, s);
    }
    // The allowed range is 0.186 to 0.204 m. The lower side is looser because a step is measured
    // straight, and on a bend that is shorter than the way along the curve.
    EXPECT_GT(minStep, 0.2f * 0.93f) << "12 m/s is 0.2 m a frame";
    EXPECT_LT(maxStep, 0.2f * 1.02f);
    // Passes count from 0, so the third round is pass 2. Point 2 lies half way round and gets its
    // third count right at the end of the run, while point 3, at three quarters, is still at two.
    EXPECT_EQ(m->pass(), 2);
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 2})) << "two and a half passes";
}

TEST_F(PathMoverTest, BadPathsAreHandledQuietly) {
    // No points at all: it warns and stays; one point: it sits there without firing twice.
    SplinePathMover* none = Mover({}, 5);
    SplinePathMover* one = Mover({{3, 0, 4}}, 5);
    int fired = 0;
    Connection c = one->pathPoint.Subscribe([&](int) { ++fired; });
    // One second is 60 steps on a path of zero length, where start and end coincide, and the point
    // must still be reported once.
    RunFor(1);
    EXPECT_TRUE(Near(none->transform().position(), {}, 1e-5f));
    EXPECT_TRUE(Near(one->transform().position(), {3, 0, 4}, 1e-5f));
    EXPECT_EQ(fired, 1);
    EXPECT_FLOAT_EQ(one->length(), 0.0f);
}

}  // namespace
}  // namespace hf::test
