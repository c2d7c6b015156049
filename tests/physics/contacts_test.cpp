// Collision and trigger events, and the rules that keep pairs apart.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/physics/PhysicsFixture.h"

namespace hf::test {
namespace {

// Shared by the listeners of a scene, so the order of entries across objects is the order in which
// handlers ran. The static outlives a single test, so it has to be emptied between tests.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Records what it hears as "<own object>:<kind>:<other object>".
class Listener : public Component {
public:
    // The entry is written and the collision copied before anything is destroyed, because both
    // names must be read while the two objects still exist. The three flags are tested separately,
    // so one handler can request several removals. Destroy is the ordinary request;
    // DestroyImmediate removes the object while contacts are still being delivered.
    void OnCollisionEnter(const Collision& c) override {
        Log().push_back(name() + ":hit:" + c.collider->gameObject().name());
        last = c;
        if (destroyOther) Destroy(c.gameObject);
        if (destroySelf) Destroy(&gameObject());
        if (destroyOtherNow) World::current()->DestroyImmediate(c.gameObject);
    }
    void OnTriggerEnter(Collider& other) override { Log().push_back(name() + ":enter:" + other.gameObject().name()); }
    // Holds just the latest collision; a later hit overwrites it.
    Collision last;
    bool destroyOther = false, destroySelf = false, destroyOtherNow = false;
};

class ContactsTest : public PhysicsTest {
protected:
    void SetUp() override {
        PhysicsTest::SetUp();
        Log().clear();
    }
    // Compares whole entries, so "shell:hit:ground" does not also count "shell2:hit:ground". The
    // cast gives a plain int to compare with the literals in the tests.
    int Count(const std::string& entry) const { return static_cast<int>(std::count(Log().begin(), Log().end(), entry)); }
};

TEST_F(ContactsTest, CollisionEnterReachesBothSidesOnceAfterTheStep) {
    // Centre at y -0.5 and height 1 put the top face at y 0, which the contact point below relies
    // on.
    BoxCollider* ground = Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    auto* groundEar = ground->gameObject().AddComponent<Listener>();
    Rigidbody* ball = Body<SphereCollider>("ball", {0, 2, 0});
    auto* ballEar = ball->gameObject().AddComponent<Listener>();

    // Two seconds at 60 frames a second. The ball's underside starts 1.5 m up, so it lands early
    // and rests for the remainder, which is when a repeated enter would show.
    world->Run(120);
    EXPECT_EQ(Count("ball:hit:ground"), 1) << "resting contact is one enter, not one per step";
    EXPECT_EQ(Count("ground:hit:ball"), 1);
    // From the ball's side: the ground is the other, its normal points up at the ball.
    EXPECT_EQ(ballEar->last.collider, ground);
    EXPECT_EQ(ballEar->last.rigidbody, nullptr);
    EXPECT_EQ(ballEar->last.gameObject, &ground->gameObject());
    // Asserted, since GetContact(0) below needs at least one contact.
    ASSERT_GT(ballEar->last.contactCount(), 0);
    EXPECT_TRUE(Near(ballEar->last.GetContact(0).normal, {0, 1, 0}, 0.05f));
    EXPECT_NEAR(ballEar->last.GetContact(0).point.y, 0.0f, 0.05f);
    // Relative velocity is the other side's velocity minus one's own: 0 - (-v) = +v for the ball.
    // A free fall of 1.5 m gives roughly 5.4 m/s under Earth gravity, so 3 leaves a wide margin.
    EXPECT_GT(ballEar->last.relativeVelocity.y, 3.0f) << "the ground rises towards the falling ball";
    // From the ground's side everything is mirrored.
    EXPECT_EQ(groundEar->last.rigidbody, ball);
    EXPECT_TRUE(Near(groundEar->last.GetContact(0).normal, {0, -1, 0}, 0.05f));
    EXPECT_LT(groundEar->last.relativeVelocity.y, -3.0f);

    // Lifted clear and dropped again: a second enter.
    ball->transform().SetPosition({0, 2, 0});
    // Moving the transform does not by itself promise a body at rest, so the speed is zeroed to
    // make the second drop like the first. The log is not cleared, hence the total of 2.
    ball->SetVelocity({0, 0, 0});
    world->Run(120);
    EXPECT_EQ(Count("ball:hit:ground"), 2);
}

TEST_F(ContactsTest, TriggersReportBothWaysAndDoNotBlock) {
    BoxCollider* zone = Box("zone", {0, 0, 0}, {4, 4, 4});
    zone->isTrigger = true;
    zone->gameObject().AddComponent<Listener>();
    Rigidbody* missile = Body<SphereCollider>("missile", {0, 0, -6});
    // Without gravity the path stays on the Z axis and the speed can be compared exactly at the
    // end.
    missile->useGravity = false;
    missile->gameObject().AddComponent<Listener>();
    missile->SetVelocity({0, 0, 5});

    // From z -6 at 5 m/s the missile covers 12.5 m and ends near z 6.5. The zone spans z -2 to 2,
    // so it has entered and left.
    world->Run(150);  // 2.5 s: through the zone and out the far side
    EXPECT_EQ(Count("zone:enter:missile"), 1);
    EXPECT_EQ(Count("missile:enter:zone"), 1);
    EXPECT_EQ(Count("missile:hit:zone"), 0) << "no collision with a trigger";
    EXPECT_GT(missile->transform().position().z, 5.0f) << "passed straight through";
    EXPECT_NEAR(missile->velocity().z, 5.0f, 1e-3f);

    // A static trigger does not notice static colliders.
    Box("wall_inside_zone", {0, 0, 0}, {1, 1, 1});
    // Neither the zone nor the wall has a body, and they overlap completely, so an entry here
    // could come only from a static pair.
    world->Run(10);
    EXPECT_EQ(Count("zone:enter:wall_inside_zone"), 0);
}

TEST_F(ContactsTest, KinematicTriggerOfABodyMeetsStaticColliders) {
    // A plane's drop trigger (kinematic, moved by code) crossing a static "HitBox" zone marker.
    GameObject* plane = GameObject::Create("plane");
    plane->transform().SetPosition({-10, 5, 0});
    // The body is what lets this trigger meet a static collider; being kinematic, it moves by the
    // loop below and does not fall.
    plane->AddComponent<Rigidbody>()->isKinematic = true;
    auto* trigger = plane->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    plane->AddComponent<Listener>();
    Box("hitbox", {0, 5, 0}, {1, 1, 1});
    for (int i = 0; i < 60; ++i) {
        // Sixty moves of 0.5 take the plane from x -10 to x 20. Both boxes are 1 wide, so they
        // overlap at x -0.5, 0 and 0.5: several steps in a row, yet one enter. Stepping after each
        // move keeps the trigger from jumping over the marker.
        plane->transform().Translate({0.5f, 0, 0}, Space::World);
        world->Step();
    }
    EXPECT_EQ(Count("plane:enter:hitbox"), 1);
}

TEST_F(ContactsTest, HandlersMayDestroyEitherSide) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody* rocket = Body<SphereCollider>("rocket", {0, 1, 0});
    auto* ear = rocket->gameObject().AddComponent<Listener>();
    // All three bodies start at the same height and so land together. One handler removes itself,
    // one removes the ground at once and one asks for the ground later, so later handlers may deal
    // with a ground that is already going.
    ear->destroySelf = true;
    Rigidbody* shell = Body<SphereCollider>("shell", {3, 1, 0});
    shell->gameObject().AddComponent<Listener>()->destroyOtherNow = true;  // the ground, at once
    Rigidbody* shell2 = Body<SphereCollider>("shell2", {-3, 1, 0});
    shell2->gameObject().AddComponent<Listener>()->destroyOther = true;

    world->Run(90);
    EXPECT_EQ(GameObject::Find("rocket"), nullptr);
    EXPECT_EQ(GameObject::Find("ground"), nullptr);
    // The rocket's own hit must be delivered even though another handler may have destroyed the
    // ground by then.
    EXPECT_GE(Count("rocket:hit:ground"), 1);
    // The bodies kept falling once the ground was gone, and nothing dangled.
    ASSERT_NE(GameObject::Find("shell"), nullptr);
    EXPECT_LT(GameObject::Find("shell")->transform().position().y, 0.0f);
    // Has no expectation of its own: it steps the world further after the removals, so a leftover
    // pair that still pointed at a destroyed object would be touched here.
    world->Run(30);
}

TEST_F(ContactsTest, ChildCollidersReportToTheirObjectAndTheBodyObject) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* soldier = GameObject::Create("soldier");
    soldier->transform().SetPosition({0, 2, 0});
    // The soldier has a body but no collider, so its entry can come only from the foot's contact
    // being passed up to the body's object.
    soldier->AddComponent<Rigidbody>();
    soldier->AddComponent<Listener>();
    GameObject* foot = GameObject::Create("foot", &soldier->transform());
    foot->AddComponent<BoxCollider>();
    foot->AddComponent<Listener>();
    world->Run(90);
    EXPECT_EQ(Count("soldier:hit:ground"), 1);
    EXPECT_EQ(Count("foot:hit:ground"), 1);
}

TEST_F(ContactsTest, DisabledListenersStillHear) {
    Box("ground", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody* ball = Body<SphereCollider>("ball", {0, 2, 0});
    // Disabling the component must not cut it off from collision events.
    ball->gameObject().AddComponent<Listener>()->SetEnabled(false);
    world->Run(90);
    EXPECT_EQ(Count("ball:hit:ground"), 1) << "so a handler can switch its component on";
}

// Each case applies a rule, sees the ball fall through, lifts the rule and sees the same ball
// land. The layer rule covers whole layers 10 and 13; the pair rule covers just these two
// colliders.
TEST_F(ContactsTest, IgnoreRulesLetBodiesPassAndCanBeLifted) {
    struct RuleCase {
        const char* name;
        std::function<void(BoxCollider& ground, Collider& body)> apply, lift;
    } cases[] = {
        {"layers",
         [](BoxCollider&, Collider&) { Physics::IgnoreLayerCollision(10, 13); },
         [](BoxCollider&, Collider&) { Physics::IgnoreLayerCollision(10, 13, false); }},
        {"pair",
         [](BoxCollider& g, Collider& b) { Physics::IgnoreCollision(g, b); },
         [](BoxCollider& g, Collider& b) { Physics::IgnoreCollision(g, b, false); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same object names, so hits left from the first would be counted in
        // the second.
        Log().clear();
        BoxCollider* ground = Box("ground", {0, -0.5f, 0}, {20, 1, 20}, 10);
        SphereCollider* col = nullptr;
        Rigidbody* ball = Body<SphereCollider>("ball", {0, 3, 0}, &col);
        ball->gameObject().SetLayer(13);
        ball->gameObject().AddComponent<Listener>();
        c.apply(*ground, *col);
        // The arguments are swapped compared with apply, which shows that both rules are
        // symmetric. The first letter of the case name selects which rule to read back.
        EXPECT_TRUE(c.name[0] == 'l' ? Physics::GetIgnoreLayerCollision(13, 10) : Physics::GetIgnoreCollision(*col, *ground));
        // One second of free fall is about 4.9 m, taking the ball from y 3 to about -1.9, below
        // the ground's underside at -1.
        world->Run(60);
        EXPECT_LT(ball->transform().position().y, -1.0f) << "fell through";
        EXPECT_EQ(Count("ball:hit:ground"), 0);
        RaycastHit hit;
        EXPECT_TRUE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit)) << "rules do not touch queries";

        // The rule is lifted before the ball is put back, so the whole second fall is under normal
        // contact rules.
        c.lift(*ground, *col);
        ball->transform().SetPosition({0, 3, 0});
        ball->SetVelocity({0, 0, 0});
        world->Run(90);
        EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f);
        EXPECT_EQ(Count("ball:hit:ground"), 1);
        // Both objects go before the next case builds its own pair in the same place.
        world->DestroyImmediate(&ground->gameObject());
        world->DestroyImmediate(&ball->gameObject());
    }
}

TEST_F(ContactsTest, IgnoringAPairFromItsOwnHandlerStopsTheContact) {
    // A live soldier's limb touching a corpse: the pair is ignored from then on.
    class Ignorer : public Component {
    public:
        // Runs inside the first contact's delivery. If the rule took effect only for new pairs,
        // the limb would stay on the corpse and the height check below would fail.
        void OnCollisionEnter(const Collision& c) override {
            Physics::IgnoreCollision(*GetComponent<Collider>(), *c.collider);
            ++hits;
        }
        int hits = 0;
    };
    BoxCollider* corpse = Box("corpse", {0, -0.5f, 0}, {20, 1, 20});
    Rigidbody* limb = Body("limb", {0, 2, 0});
    auto* ig = limb->gameObject().AddComponent<Ignorer>();
    world->Run(120);
    EXPECT_EQ(ig->hits, 1);
    EXPECT_LT(limb->transform().position().y, -1.0f);
    EXPECT_TRUE(Physics::GetIgnoreCollision(*corpse, *limb->GetComponent<Collider>()));
    // The rule goes with the collider.
    world->DestroyImmediate(&limb->gameObject());
    // A new collider in the same spot rests at y 0.5, its half height, so the rule did not pass to
    // the corpse as a whole.
    Rigidbody* fresh = Body("fresh", {0, 2, 0});
    world->Run(120);
    EXPECT_NEAR(fresh->transform().position().y, 0.5f, 0.05f);
}

}  // namespace
}  // namespace hf::test
