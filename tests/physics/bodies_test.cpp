// Rigid bodies: integration, forces, drag, kinematic switching, compound bodies, time.
#include "engine/core/Time.h"
#include "tests/physics/PhysicsFixture.h"

namespace hf::test {
namespace {

// Semi-implicit Euler, as Bullet integrates: after n steps the fall is g·dt²·n(n+1)/2.
float FallAfter(int steps, float dt) { return 9.81f * dt * dt * static_cast<float>(steps * (steps + 1)) * 0.5f; }

TEST_F(PhysicsTest, BodiesFallOnTheFixedStepAndMoveTheirObject) {
    Rigidbody* rb = Body("crate", {0, 10, 0});
    world->Run(60);  // one second of 1/60 s frames: 50 fixed steps of 0.02 s
    // 50 steps fall 9.81 * 0.0004 * 1275 = 5.003, so the body ends near y 4.997; the continuous
    // g·t²/2 would give a fall of 4.905 and miss the 1e-3 tolerance.
    EXPECT_NEAR(rb->transform().position().y, 10.0f - FallAfter(50, 0.02f), 1e-3f);
    EXPECT_NEAR(rb->velocity().y, -9.81f, 1e-3f);
    EXPECT_TRUE(Near(rb->position(), rb->transform().position(), 1e-5f));

    rb->useGravity = false;
    Vector3 before = rb->transform().position();
    // Switching gravity off leaves the -9.81 already gained, so the speed is cleared too;
    // otherwise the body would keep drifting down.
    rb->SetVelocity({0, 0, 0});
    world->Run(30);
    EXPECT_TRUE(Near(rb->transform().position(), before, 1e-5f)) << "gravity switched off at once";
}

TEST_F(PhysicsTest, BodiesComeToRestOnStaticGround) {
    // The ground's top face is at y 0 (centre -0.5 plus half its height of 1), so the box and the
    // ball both rest with their centres at 0.5.
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody* box = Body("box", {0, 2, 0});
    SphereCollider* ball = nullptr;
    Rigidbody* sphere = Body<SphereCollider>("ball", {3, 4, 0}, &ball);
    Simulate(200);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(sphere->transform().position().y, 0.5f, 0.03f);
    EXPECT_LT(box->velocity().magnitude(), 0.05f);
    Simulate(200);
    EXPECT_TRUE(box->IsSleeping()) << "resting bodies go to sleep";
    // Sleepers wake when pushed.
    box->AddForce({0, 0, 5}, ForceMode::VelocityChange);
    EXPECT_FALSE(box->IsSleeping());
    Simulate(1);
    EXPECT_GT(box->transform().position().z, 0.05f);
}

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
    struct ModeCase {
        ForceMode mode;
        float expectedNow;        // velocity right after the call
        float expectedAfterStep;  // after one step of 0.02 s
    } cases[] = {
        {ForceMode::Force, 0, 10.0f / 2.0f * 0.02f},
        {ForceMode::Acceleration, 0, 10.0f * 0.02f},
        {ForceMode::Impulse, 10.0f / 2.0f, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f, 10.0f},
    };
    // With mass 2 and a push of 10, Force reaches 10 / 2 * 0.02 = 0.1 after a step, Acceleration
    // 0.2 because mass drops out, Impulse 5 at once and VelocityChange 10 at once. The first two
    // wait for the step, so the velocity straight after the call is still 0.
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* rb = Body("b", {0, 0, 0});
        rb->mass = 2;
        rb->useGravity = false;
        rb->AddForce({10, 0, 0}, c.mode);
        EXPECT_NEAR(rb->velocity().x, c.expectedNow, 1e-4f);
        Simulate(1);
        EXPECT_NEAR(rb->velocity().x, c.expectedAfterStep, 1e-4f);
        Simulate(1);
        EXPECT_NEAR(rb->velocity().x, c.expectedAfterStep, 1e-4f) << "forces last one step";
        // Each case starts at the origin, so the old body has to go at once or the next one would
        // overlap it and be pushed by contacts.
        world->DestroyImmediate(&rb->gameObject());
    }

    // Kinematic bodies ignore forces.
    Rigidbody* k = Body("k", {0, 0, 0});
    k->isKinematic = true;
    k->AddForce({10, 0, 0}, ForceMode::VelocityChange);
    EXPECT_EQ(k->velocity().x, 0.0f);
}

TEST_F(PhysicsTest, DragSlowsByOneOverOnePlusDragTimesStep) {
    for (float drag : {0.0f, 1.0f, 150.0f}) {
        SCOPED_TRACE(drag);
        Rigidbody* rb = Body("b", {0, 0, 0});
        rb->useGravity = false;
        rb->drag = drag;
        rb->SetVelocity({10, 0, 0});
        Simulate(1);
        // Drag 0 keeps 10, drag 1 gives 10 / 1.02 = 9.80 and drag 150 gives 10 / 4 = 2.5. A linear
        // factor of 1 - drag * step would be -2 for the last and reverse the body.
        EXPECT_NEAR(rb->velocity().x, 10.0f / (1.0f + drag * 0.02f), 1e-3f);
        world->DestroyImmediate(&rb->gameObject());
    }
    // Drag raised while moving (a parked truck tweening to 150) takes effect on the next step.
    Rigidbody* truck = Body("truck", {0, 0, 0});
    truck->useGravity = false;
    truck->SetVelocity({10, 0, 0});
    Simulate(1);
    truck->drag = 150;
    // At drag 150 each step divides the speed by 4, so ten steps leave about 10 / 4^10 = 1e-5; the
    // lower bound catches damping that overshoots into reverse.
    Simulate(10);
    EXPECT_LT(truck->velocity().x, 1e-3f);
    EXPECT_GE(truck->velocity().x, 0.0f);
}

TEST_F(PhysicsTest, ForceAtPositionSpinsAndExplosionsPushAway) {
    Rigidbody* a = Body("a", {0, 0, 0});
    a->useGravity = false;
    // The push along z acts 0.5 to the side of the centre, an angular impulse of 0.5 * 10 = 5
    // about the y axis, yet the linear speed is the full 10. No step runs in this test; velocities
    // are read straight after the calls.
    a->AddForceAtPosition({0, 0, 10}, {0.5f, 0, 0}, ForceMode::Impulse);
    EXPECT_GT(a->angularVelocity().magnitude(), 1.0f);
    EXPECT_NEAR(a->velocity().z, 10.0f, 1e-3f);
    Rigidbody* b = Body("b", {0, 5, 0});
    b->useGravity = false;
    b->AddForceAtPosition({0, 0, 10}, b->worldCenterOfMass(), ForceMode::Impulse);
    EXPECT_LT(b->angularVelocity().magnitude(), 1e-5f);
    b->freezeRotation = true;
    b->AddForceAtPosition({0, 0, 10}, {0.5f, 5, 0}, ForceMode::Impulse);
    EXPECT_LT(b->angularVelocity().magnitude(), 1e-5f) << "frozen rotation";

    struct BlastCase {
        Vector3 body;
        float radius, upwards;
        float expectedSpeed;  // impulse 100 on 1 kg, falloff measured to the body's box
        bool upwardsComponent;
    } cases[] = {
        {{3, 0, 0}, 10, 0, 75.0f, false},   // nearest face 2.5 away: 1 - 2.5/10
        {{20, 0, 0}, 10, 0, 0.0f, false},   // outside the radius
        {{20, 0, 0}, 0, 0, 100.0f, false},  // radius 0: full force anywhere
        {{3, 0, 0}, 10, 2, 75.0f, true},    // thrown upwards too
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.body.x);
        Rigidbody* rb = Body("blast", c.body);
        rb->useGravity = false;
        rb->AddExplosionForce(100, {0, 0, 0}, c.radius, c.upwards, ForceMode::Impulse);
        Vector3 v = rb->velocity();
        // The upward case still expects 75: the upward setting tilts the push but changes neither
        // its strength nor the falloff.
        EXPECT_NEAR(v.magnitude(), c.expectedSpeed, 0.1f);
        if (c.expectedSpeed > 0) {
            EXPECT_GT(v.x, 0.0f) << "away from the centre";
        }
        if (c.upwardsComponent) {
            EXPECT_GT(v.y, 1.0f);
        } else {
            EXPECT_NEAR(v.y, 0.0f, 1e-4f);
        }
        world->DestroyImmediate(&rb->gameObject());
    }
}

TEST_F(PhysicsTest, KinematicBodiesFollowTheirObjectAndCanBeSwitched) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    Rigidbody* lift = Body("lift", {0, 3, 0});
    lift->isKinematic = true;
    Simulate(50);
    EXPECT_NEAR(lift->transform().position().y, 3.0f, 1e-5f) << "kinematic bodies do not fall";

    lift->transform().SetPosition({5, 3, 0});
    Simulate(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({5, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), lift) << "the body followed its object";

    lift->isKinematic = false;
    // 25 steps fall 9.81 * 0.0004 * 325 = 1.28 m, from 3 to about 1.72: below the 2.5 limit and
    // still clear of the ground when the lift is made kinematic again in mid-air.
    Simulate(25);
    EXPECT_LT(lift->transform().position().y, 2.5f) << "dynamic again: it falls";
    lift->isKinematic = true;
    float y = lift->transform().position().y;
    Simulate(25);
    EXPECT_NEAR(lift->transform().position().y, y, 1e-5f);

    // A kinematic body moved by code pushes a dynamic one out of its way.
    Rigidbody* crate = Body("crate", {0, 0.5f, 0});
    Rigidbody* plough = Body("plough", {-3, 0.5f, 0});
    plough->isKinematic = true;
    // The plough covers 100 * 0.05 = 5 m, from x -3 to 2. Unit boxes touch at a centre distance of
    // 1, so contact comes near x -1 and the crate is shoved ahead for the rest. Each target builds
    // on the position the previous step reached, so move and step must alternate.
    for (int i = 0; i < 100; ++i) {
        plough->MovePosition(plough->transform().position() + Vector3(0.05f, 0, 0));
        Physics::Simulate(0.02f);
    }
    EXPECT_GT(crate->transform().position().x, 1.0f);
}

// A kinematic body that stands still neither pushes nor keeps awake what rests against it;
// once it moves again it pushes as before.
TEST_F(PhysicsTest, AStillKinematicBodyLetsWhatTouchesItSleep) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    Rigidbody* wall = Body("wall", {0, 1, 0});
    wall->transform().SetLocalScale({1, 2, 4});
    wall->isKinematic = true;
    Rigidbody* crate = Body("crate", {0.99f, 0.5f, 0});
    Simulate(200);
    EXPECT_TRUE(crate->IsSleeping()) << "a crate resting against a standing wall sleeps";
    const Vector3 rest = crate->transform().position();
    const uint64_t steps = Physics::counters().awakeBodySteps;
    Simulate(50);
    EXPECT_EQ(Physics::counters().awakeBodySteps, steps) << "nothing simulated while all rests";
    EXPECT_EQ(crate->transform().position(), rest);

    for (int i = 0; i < 50; ++i) {
        wall->MovePosition(wall->transform().position() + Vector3(0.04f, 0, 0));
        Physics::Simulate(0.02f);
    }
    EXPECT_GT(crate->transform().position().x, rest.x + 1.5f) << "the wall moving again pushes it";
}

TEST_F(PhysicsTest, CollidersOnChildrenFormOneBody) {
    Box("ground", {0, -0.5f, 0}, {40, 1, 40});
    GameObject* car = GameObject::Create("car");
    car->transform().SetPosition({0, 3, 0});
    GameObject* front = GameObject::Create("front", &car->transform());
    front->transform().SetLocalPosition({0, 0, 1.5f});
    front->AddComponent<BoxCollider>()->size = {2, 1, 1};
    GameObject* back = GameObject::Create("back", &car->transform());
    back->transform().SetLocalPosition({0, 0, -1.5f});
    back->AddComponent<BoxCollider>()->size = {2, 1, 1};
    Rigidbody* rb = car->AddComponent<Rigidbody>();

    EXPECT_EQ(front->GetComponent<Collider>()->attachedRigidbody(), rb);
    Simulate(150);
    // Both ends rest on the ground: one rigid shape, no gap in the middle to fall through.
    EXPECT_NEAR(front->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(back->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(front->transform().position().z - back->transform().position().z, 3.0f, 1e-3f);
    RaycastHit hit;
    // The boxes cover z 1 to 2 and -2 to -1, so a ray down z 0 reaches the ground only if the
    // compound keeps its separate shapes instead of one box or hull around both.
    ASSERT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "ground") << "nothing between the two boxes";
    ASSERT_TRUE(Physics::Raycast({0, 10, 1.5f}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), rb);

    // An off-centre collider: the body turns about the colliders' centre, so it lands flat.
    GameObject* lop = GameObject::Create("lopsided");
    lop->transform().SetPosition({10, 2, 0});
    GameObject* part = GameObject::Create("part", &lop->transform());
    // The collider sits at x 12 while the object's origin is at x 10. With the mass centre left at
    // the origin, support 2 m to one side would tip the body on landing.
    part->transform().SetLocalPosition({2, 0, 0});
    part->AddComponent<BoxCollider>();
    lop->AddComponent<Rigidbody>();
    Simulate(150);
    EXPECT_LT(Quaternion::Angle(lop->transform().rotation(), Quaternion::identity()), 1.0f);
    EXPECT_NEAR(part->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(part->transform().position().x, 12.0f, 0.01f);
}

TEST_F(PhysicsTest, AttachmentFollowsBodiesComingAndGoing) {
    // Re-parenting a static collider under a body makes it part of the body.
    Rigidbody* carrier = Body("carrier", {0, 10, 0});
    carrier->isKinematic = true;
    BoxCollider* rider = Box("rider", {0, 12, 0}, {1, 1, 1});
    EXPECT_EQ(rider->attachedRigidbody(), nullptr);
    // Attaching keeps the rider's world position: were its 12 taken as a local height, it would
    // sit at 22, above the ray's start at 20, and the ray would miss it.
    rider->transform().SetParent(&carrier->transform());
    Simulate(1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider.get(), rider);
    EXPECT_EQ(hit.rigidbody.get(), carrier);
    carrier->isKinematic = false;
    // Ten steps fall 9.81 * 0.0004 * 55 = 0.22 m, taking the rider from 12 to about 11.78.
    Simulate(10);
    EXPECT_LT(rider->transform().position().y, 11.9f) << "rides the falling body";

    // Detached again, it stays where it is.
    rider->transform().SetParent(nullptr);
    Simulate(1);
    float y = rider->transform().position().y;
    Simulate(10);
    EXPECT_NEAR(rider->transform().position().y, y, 1e-5f);
    ASSERT_TRUE(Physics::Raycast({0, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider.get(), rider);
    EXPECT_FALSE(hit.rigidbody);

    // A destroyed body leaves its collider behind as a static one.
    BoxCollider* shell = nullptr;
    Rigidbody* rig = Body("rig", {5, 5, 0}, &shell);
    Simulate(5);
    // Only the body component goes; its object and collider stay. The removal is given a world
    // step to take effect before the resting position is recorded.
    Destroy(rig);
    world->Step();
    Vector3 p = shell->transform().position();
    Simulate(20);
    EXPECT_TRUE(Near(shell->transform().position(), p, 1e-6f));
    ASSERT_TRUE(Physics::Raycast({5, 20, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider.get(), shell);
    EXPECT_FALSE(hit.rigidbody);
}

TEST_F(PhysicsTest, MeshCollidersOnMovingBodiesUseTheirHull) {
    // An airdrop crate's panels: mesh colliders switched on when its bodies start to move.
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* panel = GameObject::Create("panel");
    panel->transform().SetPosition({0, 3, 0});
    // Bullet's triangle meshes are meant for static geometry, so a moving body needs a convex
    // hull. For the cube the hull matches the mesh: it rests with its centre at 0.5 and its top at
    // 1.0, which the ray checks below.
    panel->AddComponent<MeshCollider>()->sharedMesh = "Cube";
    Rigidbody* rb = panel->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    Simulate(10);
    EXPECT_NEAR(panel->transform().position().y, 3.0f, 1e-5f);
    rb->isKinematic = false;
    Simulate(150);
    EXPECT_NEAR(panel->transform().position().y, 0.5f, 0.05f) << "rests on its hull";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.rigidbody.get(), rb);
    EXPECT_NEAR(hit.point.y, 1.0f, 0.05f);
}

TEST_F(PhysicsTest, SimulationFollowsTimeScaleAndFixedStep) {
    Rigidbody* rb = Body("b", {0, 100, 0});
    // No game time passes at scale 0, so no fixed step runs and both values can be compared
    // exactly.
    Time::SetTimeScale(0);
    world->Run(60);
    EXPECT_EQ(rb->transform().position().y, 100.0f) << "paused";
    EXPECT_EQ(rb->velocity().y, 0.0f);

    Time::SetTimeScale(0.5f);
    world->Run(60);  // half a second of game time
    // 0.5 s is 25 steps of 0.02 s. One step changes the speed by 0.196, so the 0.2 tolerance
    // allows for one step more or less at the frame boundary.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.5f, 0.2f);

    // Bullet time shortens the fixed step with the time scale; the motion per game second holds.
    Time::SetTimeScale(0.01f);
    Time::SetFixedDeltaTime(0.02f * 0.01f);
    world->Run(60);  // 0.01 s of game time in 50 tiny steps
    // The speed carries over between phases, so the expected values add up the game time: 0.5 +
    // 0.01 = 0.51 s here, and 1.51 s after the last full second.
    EXPECT_NEAR(rb->velocity().y, -9.81f * 0.51f, 0.2f);

    Time::SetTimeScale(1);
    Time::SetFixedDeltaTime(0.02f);
    world->Run(60);
    EXPECT_NEAR(rb->velocity().y, -9.81f * 1.51f, 0.25f);
}

}  // namespace
}  // namespace hf::test
