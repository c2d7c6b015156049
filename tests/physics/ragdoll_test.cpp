// Joints holding bodies together, and the soldier template's ragdoll going limp on the frame
// loop's virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/Game.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Ragdoll.h"
#include "engine/physics/Rigidbody.h"
#include "PhysicsFixture.h"

namespace hf {
namespace {

using test::Near;

class JointTest : public test::PhysicsTest {};

// A 1 m bar of 1 kg held by one end to a fixed point (joined to the world) and let fall: each
// kind keeps the anchor on the point, and the limits hold.
TEST_F(JointTest, EachKindHoldsItsAnchorToTheWorld) {
    struct Case {
        const char* name;
        JointType type;
        // Read once, after the last of the 300 steps. The centre is 0.5 m from the point, so a bar
        // hanging straight down reads -0.5 and one stopped at 45 degrees reads -0.5 * sin(45) =
        // -0.354.
        float minY, maxY;  // where the box's centre may end up
    };
    const Case cases[] = {
        {"hinge, free", JointType::Hinge, -0.52f, -0.45f},     // swings down under the point
        {"hinge, limited", JointType::Hinge, -0.4f, -0.3f},    // stops 45 degrees down
        {"cone-twist", JointType::ConeTwist, -0.4f, -0.3f},    // stops at its 45 degree cone
        {"fixed", JointType::Fixed, -0.03f, 0.03f},            // stays level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old world goes before the new one is built; assigning straight over it would
        // construct the second World while the first still lives.
        world.reset();
        world = std::make_unique<World>();
        Rigidbody* box = Body("Bar", {0.5f, 0, 0});
        box->transform().SetLocalScale({1, 0.1f, 0.1f});
        box->angularDrag = 2;
        box->drag = 2;
        Joint* j = nullptr;
        if (c.type == JointType::Hinge) {
            auto* h = box->gameObject().AddComponent<HingeJoint>();
            h->axis = {0, 0, 1};
            // Both hinge rows have the same type, so the name picks the one with limits. Renaming
            // that row would leave it free to swing to -0.5, outside its range.
            if (std::string(c.name) == "hinge, limited") {
                h->useLimits = true;
                h->minAngle = -45;
                h->maxAngle = 45;
            }
            j = h;
        } else if (c.type == JointType::ConeTwist) {
            auto* ct = box->gameObject().AddComponent<ConeTwistJoint>();
            ct->axis = {-1, 0, 0};  // towards the point
            ct->swingSpan1 = ct->swingSpan2 = 45;
            j = ct;
        } else {
            j = box->gameObject().AddComponent<FixedJoint>();
        }
        j->anchor = {-0.5f, 0, 0};  // local and scaled: the world point (0, 0, 0)
        float worst = 0;
        for (int i = 0; i < 300; ++i) {
            // The gap is taken after each step and the largest kept, so a bar that leaves the
            // point in mid-swing and comes back still fails.
            world->Step();
            worst = std::max(worst, (j->worldAnchor() - j->connectedWorldAnchor()).magnitude());
        }
        ASSERT_TRUE(j->isConnected());
        // The world-side anchor must stay put as well: if it moved along with the bar, the gap
        // would stay small while the bar fell.
        EXPECT_TRUE(Near(j->connectedWorldAnchor(), {0, 0, 0}, 1e-4f));
        EXPECT_LT(worst, 0.03f) << "the anchor left the point";
        float y = box->position().y;
        EXPECT_GE(y, c.minY);
        EXPECT_LE(y, c.maxY);
    }
}

TEST_F(JointTest, JoinsBodiesAndComesApartWithThem) {
    Rigidbody* upper = Body("Upper", {0, 2, 0});
    upper->isKinematic = true;
    Rigidbody* lower = Body("Lower", {0, 1, 0});
    lower->drag = 3;
    auto* j = lower->gameObject().AddComponent<ConeTwistJoint>();
    j->connectedBody = Ref<Rigidbody>(upper);
    j->anchor = {0, 0.5f, 0};
    world->Run(60);
    ASSERT_TRUE(j->isConnected());
    EXPECT_TRUE(Near(lower->position(), {0, 1, 0}, 0.02f)) << "hangs from the kinematic body";
    // The upper body jumps 3 m in one go. Nothing but the joint can pull the lower one sideways,
    // and its drag damps the swing before the check 240 frames later.
    upper->transform().SetPosition({3, 2, 0});
    world->Run(240);
    EXPECT_LT((j->worldAnchor() - j->connectedWorldAnchor()).magnitude(), 0.03f) << "follows it";
    EXPECT_NEAR(lower->position().x, 3.0f, 0.1f);

    // A joint with no connectedBody holds to the world in the test above. Losing the body must not
    // turn into that: the lower body would hang in place rather than drop below 0.
    Destroy(&upper->gameObject());
    world->Run(60);
    EXPECT_LT(lower->position().y, 0.0f) << "falls once the other body is gone";

    // A joint without a body of its own holds nothing, and says so once.
    LogCapture log;
    GameObject* g = GameObject::Create("Loose");
    g->AddComponent<HingeJoint>();
    // Three frames but one message: the warning must not repeat per frame.
    world->Run(3);
    EXPECT_EQ(log.Count("has no Rigidbody"), 1);
}

// The soldier as the game spawns it: animated (kinematic bodies following the walk), then
// killed by a hit in the chest.
class RagdollTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the component types are registered by the time a
    // test loads the soldier template.
    static void SetUpTestSuite() { app::RegisterAllComponents(); }
};

TEST_F(RagdollTest, KilledSoldierStaysJoinedAndComesToRestOnTheGround) {
    World world;
    GameObject* ground = GameObject::Create("Ground");
    // The box is 1 m high and centred at -0.5, which puts its top at y = 0. The height checks at
    // the end measure from there.
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    std::string error;
    Prefab soldierTemplate = Prefabs::Load("Soldier", &error);
    ASSERT_TRUE(soldierTemplate) << error;
    GameObject* soldier = Instantiate(soldierTemplate, {0, 0, 0}, Quaternion::identity());
    auto* ragdoll = soldier->GetComponent<Ragdoll>();
    ASSERT_NE(ragdoll, nullptr);
    EXPECT_EQ(soldier->layer(), LayerMask::NameToLayer("NPC"));

    world.Run(45);  // walking
    const std::vector<Ref<Rigidbody>>& bodies = ragdoll->bodies();
    ASSERT_GE(bodies.size(), 10u);
    std::vector<Joint*> joints = soldier->GetComponentsInChildren<Joint>();
    ASSERT_EQ(joints.size(), bodies.size() - 1) << "every body but the pelvis hangs from another";
    std::vector<float> rest;
    // rest[i] belongs to joints[i]; the loop after the hit relies on both lists keeping this
    // order. The connection is asserted first because connectedBody is dereferenced next.
    for (Joint* j : joints) {
        ASSERT_TRUE(j->isConnected()) << j->name();
        rest.push_back(Vector3::Distance(j->transform().position(), j->connectedBody->transform().position()));
    }
    for (const Ref<Rigidbody>& b : bodies) EXPECT_TRUE(b->isKinematic) << "animated while alive";
    const Vector3 chest = GameObject::Find("Torso")->transform().position();

    // The animator goes off before the bodies are released, so the walk no longer poses limbs that
    // the simulation is moving.
    soldier->GetComponent<Animator>()->SetEnabled(false);
    ragdoll->Activate({60, 0, 0}, chest);
    float worstStretch = 0, worstGap = 0;
    for (int frame = 0; frame < 600; ++frame) {
        world.Step();
        for (size_t i = 0; i < joints.size(); ++i) {
            Joint* j = joints[i];
            float d = Vector3::Distance(j->transform().position(), j->connectedBody->transform().position());
            // The difference is signed, so limbs folding closer together don't count; only growth
            // past the length measured while walking does.
            worstStretch = std::max(worstStretch, d - rest[i]);
            worstGap = std::max(worstGap, (j->worldAnchor() - j->connectedWorldAnchor()).magnitude());
        }
    }
    EXPECT_LT(worstStretch, 0.05f) << "a limb came loose from its parent";
    EXPECT_LT(worstGap, 0.05f);
    for (const Ref<Rigidbody>& b : bodies) {
        SCOPED_TRACE(b->name());
        EXPECT_FALSE(b->isKinematic);
        EXPECT_LT(b->velocity().magnitude(), 0.05f) << "at rest";
        float y = b->worldCenterOfMass().y;
        EXPECT_GT(y, 0.0f) << "above the ground";
        EXPECT_LT(y, 0.45f) << "lying on it";
    }
    EXPECT_GT(GameObject::Find("Body")->transform().position().x, 0.2f) << "thrown the way the hit pushed";
}

// A corpse that has come to rest stops being simulated: it sleeps within a few seconds of the
// fall, stays exactly where it lies while nothing touches it, and a hit moves it again.
TEST_F(RagdollTest, ASettledCorpseSleepsAndOnlyAHitMovesItAgain) {
    World world;
    GameObject* ground = GameObject::Create("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    std::string error;
    Prefab soldierTemplate = Prefabs::Load("Soldier", &error);
    ASSERT_TRUE(soldierTemplate) << error;
    GameObject* soldier = Instantiate(soldierTemplate, {0, 0, 0}, Quaternion::identity());
    auto* ragdoll = soldier->GetComponent<Ragdoll>();
    ASSERT_NE(ragdoll, nullptr);
    world.Run(45);
    soldier->GetComponent<Animator>()->SetEnabled(false);
    ragdoll->Activate({60, 0, 0}, GameObject::Find("Torso")->transform().position());
    const std::vector<Ref<Rigidbody>>& bodies = ragdoll->bodies();
    auto allAsleep = [&] {
        return std::all_of(bodies.begin(), bodies.end(), [](const Ref<Rigidbody>& b) { return b->IsSleeping(); });
    };
    int frames = 0;
    while (!allAsleep() && frames < 600) {
        world.Step();
        ++frames;
    }
    ASSERT_TRUE(allAsleep()) << "still simulated after " << frames << " frames";
    EXPECT_LT(frames, 200) << "a corpse at rest should not be simulated for long";

    std::vector<Vector3> lying;
    for (const Ref<Rigidbody>& b : bodies) lying.push_back(b->transform().position());
    world.Run(120);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(bodies[i]->name());
        EXPECT_TRUE(bodies[i]->IsSleeping());
        EXPECT_EQ(bodies[i]->transform().position(), lying[i]) << "moved while nothing touched it";
        float y = bodies[i]->worldCenterOfMass().y;
        EXPECT_GT(y, 0.0f);
        EXPECT_LT(y, 0.45f) << "lying on the ground";
    }

    Rigidbody* torso = GameObject::Find("Torso")->GetComponent<Rigidbody>();
    ASSERT_NE(torso, nullptr);
    size_t t = 0;
    while (t < bodies.size() && bodies[t].get() != torso) ++t;
    ASSERT_LT(t, bodies.size());
    const uint64_t steps = Physics::counters().awakeBodySteps;
    world.Run(30);
    EXPECT_EQ(Physics::counters().awakeBodySteps, steps) << "a settled corpse costs no more steps";

    torso->AddForce({0, 0, 40}, ForceMode::Impulse);
    world.Run(10);
    EXPECT_FALSE(torso->IsSleeping());
    EXPECT_GT(Vector3::Distance(torso->transform().position(), lying[t]), 0.05f) << "a hit moves the corpse again";
}

// Soldiers as the game kills them: a rider parented to its moving vehicle, and corpses that
// fall across one another.
class CorpseTest : public RagdollTest {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        GameObject* ground = GameObject::Create("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {200, 1, 200};
        std::string error;
        soldierTemplate = Prefabs::Load("Soldier", &error);
        ASSERT_TRUE(soldierTemplate) << error;
    }
    Ragdoll* Soldier(const Vector3& at, Transform* parent = nullptr) {
        GameObject* s = Instantiate(soldierTemplate, at, Quaternion::identity());
        if (parent) s->transform().SetParent(parent, true);
        return s->GetComponent<Ragdoll>();
    }
    static void Kill(Ragdoll* r, const Vector3& push) {
        r->GetComponent<Animator>()->SetEnabled(false);
        r->Activate(push, r->transform().position() + Vector3(0, 1.2f, 0));
    }
    static bool Asleep(Ragdoll* r) {
        return std::all_of(r->bodies().begin(), r->bodies().end(), [](const Ref<Rigidbody>& b) { return b->IsSleeping(); });
    }
    std::unique_ptr<World> world;
    Prefab soldierTemplate;
};

// The vehicle goes on; the corpse stays where it fell instead of being dragged through the
// ground after it (and thrown about, never coming to rest).
TEST_F(CorpseTest, ARiderShotOffItsVehicleIsNotDraggedAlong) {
    GameObject* boat = GameObject::Create("Boat");
    Ragdoll* rider = Soldier({0, 0, 0}, &boat->transform());
    world->Run(30);
    Kill(rider, {0, 0, 30});
    for (int frame = 0; frame < 400; ++frame) {
        boat->transform().SetPosition(boat->transform().position() + Vector3(0.05f, 0, 0));
        world->Step();
    }
    EXPECT_GT(boat->transform().position().x, 15.0f);
    EXPECT_TRUE(Asleep(rider)) << "the corpse came to rest";
    for (const Ref<Rigidbody>& b : rider->bodies()) {
        SCOPED_TRACE(b->name());
        const Vector3 at = b->worldCenterOfMass();
        EXPECT_LT(std::fabs(at.x), 1.5f) << "left behind where it fell";
        EXPECT_GT(at.y, 0.0f);
        EXPECT_LT(at.y, 0.5f) << "lying on the ground";
    }
}

// Thrown off the edge of the world, a corpse would fall until it was removed; once well
// below all the scenery it sleeps, out of sight.
TEST_F(CorpseTest, ACorpseFallenOffTheWorldStopsFalling) {
    Ragdoll* r = Soldier({150, 0, 0});  // beyond the ground's edge
    world->Run(10);
    Kill(r, {0, 0, 0});
    int frames = 0;
    while (!Asleep(r) && frames < 600) {
        world->Step();
        ++frames;
    }
    EXPECT_TRUE(Asleep(r)) << "still falling after " << frames << " frames";
    for (const Ref<Rigidbody>& b : r->bodies()) EXPECT_LT(b->worldCenterOfMass().y, -21.0f) << "out of sight below the ground";
    const uint64_t steps = Physics::counters().awakeBodySteps;
    world->Run(60);
    EXPECT_EQ(Physics::counters().awakeBodySteps, steps);
}

// Corpses fallen across one another come to rest and sleep, and stay asleep.
TEST_F(CorpseTest, CorpsesLyingOnOneAnotherSleepTogether) {
    std::vector<Ragdoll*> dead;
    for (int i = 0; i < 4; ++i) {
        // Each falls onto those before it, across them.
        Ragdoll* r = Soldier({0.15f * static_cast<float>(i), 0.3f * static_cast<float>(i), 0});
        r->transform().SetRotation(Quaternion::Euler(0, 90.0f * static_cast<float>(i), 0));
        world->Run(10);
        Kill(r, {i % 2 ? -15.0f : 15.0f, 0, 8});
        world->Run(20);
        dead.push_back(r);
    }
    int frames = 0;
    auto allAsleep = [&] { return std::all_of(dead.begin(), dead.end(), Asleep); };
    while (!allAsleep() && frames < 900) {
        world->Step();
        ++frames;
    }
    EXPECT_TRUE(allAsleep()) << "still simulated after " << frames << " frames";
    EXPECT_LT(frames, 360) << "a heap of corpses should settle within a few seconds";
    const uint64_t steps = Physics::counters().awakeBodySteps;
    world->Run(60);
    EXPECT_EQ(Physics::counters().awakeBodySteps, steps) << "and stay asleep";
}

}  // namespace
}  // namespace hf
