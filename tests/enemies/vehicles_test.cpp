/*
 * Checks how trucks, helicopters, boats and planes let their riders off, and how parachutists come
 * down and land. Vehicles are put together from bare objects, with rider templates of a single
 * component built from JSON text. Unloading is started by a direct call, by handing a collider to
 * the trigger handler or, for the truck, by moving it towards the player; the tests then step the
 * world and read each controller's rider list. A step comes before any direct call, so that the
 * components have started.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "enemies/CharacterDamage.h"
#include "enemies/Riders.h"
#include "enemies/Vehicles.h"
#include "enemies/Waves.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/Kit.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/settings/Prefs.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// A world on the virtual clock (60 frames a second) with the vehicles, riders and kit known.
class VehicleTest : public ::testing::Test {
protected:
    // Types are registered and preferences opened before the world is made, so objects created in
    // it find both ready.
    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterNavComponents();
        RegisterFxComponents();
        RegisterKitComponents();
        RegisterMissionComponents();
        RegisterEnemyComponents();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        // Mode 0 picks the beach rider, and the vehicle tests fill in only that template. A mode
        // left at another value would have them unload from an empty one.
        DataController::SetLastSelectedGameMode(0);
        world = std::make_unique<World>();
    }
    void TearDown() override {
        // The world goes first, while preferences are still open for anything its components do as
        // they are destroyed; the directory is deleted last.
        world.reset();
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }

    // Runs the loop for this many seconds of game time.
    void RunFor(double seconds) { world->Run(static_cast<int>(seconds * 60.0 + 0.5)); }

    // The two names are pasted into the JSON as they are, without escaping, so they must not hold
    // quotes or backslashes. A failed parse marks the test failed and still returns the null
    // prefab.
    static Prefab Rider(const char* name, const char* component) {
        std::string text = std::string(R"({"root": {"name": ")") + name + R"(", "components": [{"type": ")" + component +
                           R"("}]}})";
        std::string error;
        Prefab p = Prefabs::FromJsonText(name, text, &error);
        EXPECT_TRUE(p) << error;
        return p;
    }
    // Positions are in world space even under a parent. A tailgate at z 77 on a truck at z 80
    // therefore sits 3 m behind the truck's origin, and it moves along when the truck does.
    static GameObject* At(const std::string& name, const Vector3& pos, Transform* parent = nullptr) {
        GameObject* g = GameObject::Create(name, parent);
        g->transform().SetPosition(pos);
        return g;
    }
    // A route needs a point to lead to, so the group gets one child, 5 m further along z.
    static void Route(WaypointKind type, const Vector3& pos) {
        GameObject* g = At("Route", pos);
        g->AddComponent<WaypointGroup>()->m_WaypointType = type;
        At("P0", pos + Vector3(0, 0, 5), &g->transform());
    }

    hf::test::TempDir scratch{"hf_vehicles"};
    std::filesystem::path dir;
    std::unique_ptr<World> world;
};

// Route kinds are the game's: by name or by the number the level files use, and a name the game
// does not have fails the load.
TEST_F(VehicleTest, RouteKindsReadByTheGamesNamesOrNumbers) {
    std::string error;
    // The number counts from 0 through Boat, Truck, Plane, so 1 is a truck route. The three forms
    // sit in one template, which must load as a whole.
    Prefab p = Prefabs::FromJsonText("Routes", R"({"root": {"name": "Routes", "children": [
        {"name": "Sea", "components": [{"type": "WaypointGroup", "m_WaypointType": "Boat"}]},
        {"name": "Sky", "components": [{"type": "WaypointGroup", "m_WaypointType": "Plane"}]},
        {"name": "Road", "components": [{"type": "WaypointGroup", "m_WaypointType": 1}]}]}})", &error);
    ASSERT_TRUE(p) << error;
    ASSERT_NE(Instantiate(p), nullptr);
    for (auto [kind, name] : {std::pair{WaypointType::Boat, "Sea"}, {WaypointType::Plane, "Sky"}, {WaypointType::Truck, "Road"}}) {
        std::vector<WaypointGroup*> found = WaypointGroup::FindByType(kind);
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0]->gameObject().name(), name);
    }
    Prefab bad = Prefabs::FromJsonText("Raft", R"({"root": {"name": "Raft", "components": [
        {"type": "WaypointGroup", "m_WaypointType": "Raft"}]}})", &error);
    // Parsing may accept the bad name and leave the complaint to the moment the object is made.
    // The log is captured from here to catch that second case.
    LogCapture log;
    EXPECT_TRUE(!bad || Instantiate(bad) == nullptr);
    // Joins both places the message can come from, so the test does not depend on which stage
    // refuses the name.
    const std::string said = error + (log.lines().empty() ? "" : log.lines().front().text);
    EXPECT_NE(said.find("field 'm_WaypointType'"), std::string::npos) << said;
    EXPECT_NE(said.find("unknown WaypointKind 'Raft'; expected one of Boat, Truck, Plane"), std::string::npos) << said;
}

TEST_F(VehicleTest, TruckUnloadsOnceWhenThePlayerComesWithinRange) {
    GameObject* player = At("Player", {0, 0, 0});
    player->SetTag("Player");
    Route(WaypointType::Truck, {10, 0, 0});
    Route(WaypointType::Truck, {-10, 0, 0});

    GameObject* truck = At("Truck", {0, 0, 80});
    auto* body = truck->AddComponent<Rigidbody>();
    // Without gravity the truck stays exactly where the test puts it, which matters when half a
    // metre decides the result.
    body->useGravity = false;
    GameObject* gate = At("Tailgate", {0, 0, 77}, &truck->transform());
    auto* controller = truck->AddComponent<TruckController>();
    controller->EnemyBeach = Rider("BeachRider", "OnTruckController");
    controller->Position = Ref<GameObject>(gate);
    controller->Range = 50;
    controller->TotalEnemyIndex = 2;

    RunFor(0.1);
    truck->transform().SetPosition({0, 0, 50.5f});
    RunFor(0.1);
    EXPECT_FALSE(controller->Deploy) << "50.5 m is out of range";
    EXPECT_TRUE(controller->EnemyList.empty());

    // Exactly 50 m counts as in range, while 50.5 m above did not, so the limit itself is
    // included.
    truck->transform().SetPosition({0, 0, 50});
    // One step has to do it all: notice the player, stop the body by making it kinematic and put
    // out the first rider.
    world->Step();
    EXPECT_TRUE(controller->Deploy);
    EXPECT_TRUE(body->isKinematic);
    ASSERT_EQ(controller->EnemyList.size(), 1u) << "the first rider comes at once";
    RunFor(1.1);
    EXPECT_EQ(controller->EnemyList.size(), 2u);

    // Driving away and back does not unload again.
    truck->transform().SetPosition({0, 0, 90});
    RunFor(0.5);
    // Well inside the range again, with 3 s to follow, so a second unloading would have time to
    // show in the list.
    truck->transform().SetPosition({0, 0, 10});
    RunFor(3);
    EXPECT_EQ(controller->EnemyList.size(), 2u);
    EXPECT_EQ(controller->EnemyIndex, 2);
    for (auto& r : controller->EnemyList) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->transform().parent(), nullptr) << "riders leave the truck";
    }
}

TEST_F(VehicleTest, RiderTemplateFollowsTheScenery) {
    // The three templates are built alike, so only their addresses tell them apart below.
    Prefab beach = Rider("B", "OnTruckController"), forest = Rider("F", "OnTruckController"),
           snow = Rider("S", "OnTruckController");
    struct Case {
        int mode;
        const Prefab* expected;
    } cases[] = {{0, &beach}, {1, &forest}, {2, &snow}, {3, &snow}};
    for (const Case& c : cases) {
        DataController::SetLastSelectedGameMode(c.mode);
        // Comparing addresses shows that the function hands back one of its own arguments, not a
        // copy. A caller must therefore keep the templates alive for as long as it uses the
        // result. Modes 2 and 3 both give the snow rider.
        EXPECT_EQ(&RiderForScenery(beach, forest, snow), c.expected) << "mode " << c.mode;
    }
}

TEST_F(VehicleTest, HelicopterDropsExactlyItsRidersAtTheRopeIntervals) {
    Route(WaypointType::Truck, {10, 0, 0});
    GameObject* heli = At("Helicopter", {0, 20, 0});
    GameObject* rope = At("Rope", {0, 15, 0}, &heli->transform());
    auto* controller = heli->AddComponent<HelicopterController>();
    controller->EnemyBeach = Rider("RopeRider", "OnHelicopterController");
    controller->Position = Ref<GameObject>(rope);
    controller->TotalEnemyIndex = 3;
    world->Step();

    controller->DeployEnemies();
    // One pass: 0.5 s on the rope, 1.5 s sliding, 0.7 s getting off, 0.5 s before the next.
    struct Check {
        // One pass adds up to 3.2 s, so riders are due at 0, 3.2 and 6.4 s. The checks sit 0.1 s
        // to either side of the last two, and the one at 20 s shows that no fourth rider comes at
        // 9.6 s.
        double at;
        size_t riders;
    } checks[] = {{0.05, 1}, {3.1, 1}, {3.3, 2}, {6.3, 2}, {6.5, 3}, {20, 3}};
    double now = 0;
    for (const Check& c : checks) {
        // The table holds times since the call, while the loop runs for a duration, so only the
        // difference from the previous check is run.
        RunFor(c.at - now);
        now = c.at;
        EXPECT_EQ(controller->EnemyList.size(), c.riders) << "at " << c.at << " s";
    }
    EXPECT_EQ(controller->EnemyIndex, 3);
    for (auto& r : controller->EnemyList) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->transform().parent(), nullptr);
        EXPECT_NEAR(r->transform().localScale().x, 1.15f, 1e-5f);
    }
}

// No route is placed here, so the riders have nowhere to go once they are down. The count must
// still advance and stop at the total.
TEST_F(VehicleTest, HelicopterWithoutRoutesStillStopsAtItsTotal) {
    GameObject* heli = At("Helicopter", {0, 20, 0});
    GameObject* rope = At("Rope", {0, 15, 0}, &heli->transform());
    auto* controller = heli->AddComponent<HelicopterController>();
    controller->EnemyBeach = Rider("RopeRider", "OnHelicopterController");
    controller->Position = Ref<GameObject>(rope);
    controller->TotalEnemyIndex = 2;
    world->Step();
    controller->DeployEnemies();
    // At 3.2 s a pass this is time for more than six riders, so a list of two means the total
    // ended it.
    RunFor(20);
    EXPECT_EQ(controller->EnemyList.size(), 2u);
}

TEST_F(VehicleTest, BoatRidersFaceAlternateWaysAsTheyJump) {
    GameObject* boat = At("Boat", {0, 0, 30});
    // The boat is turned so that neither expected direction is its own: riders end up at 90 + 90 =
    // 180 or 90 - 90 = 0.
    boat->transform().SetEulerAngles({0, 90, 0});
    auto* controller = boat->AddComponent<BoatController>();
    controller->Enemy = Rider("Seat", "OnBoatController");
    for (int i = 0; i < 7; ++i)
        controller->Positions.emplace_back(At("Seat" + std::to_string(i), {float(i), 0, 30}, &boat->transform()));
    world->Step();
    // The riders are already aboard after the first step, one to a seat and before any order to
    // unload. Each hangs under its seat, which hangs under the boat.
    ASSERT_EQ(controller->EnemyList.size(), 7u);
    for (auto& r : controller->EnemyList) EXPECT_EQ(r->transform().parent()->parent(), &boat->transform());

    controller->DeployEnemies();
    world->Step();
    // World yaw by seat number: even seats face 180 and odd seats 0.
    const float expected[] = {180, 0, 180, 0, 180, 0, 180};
    for (size_t i = 0; i < 7; ++i) {
        GameObject* r = controller->EnemyList[i].get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->transform().parent(), nullptr);
        float yaw = r->transform().eulerAngles().y;
        // Angles wrap, so a rider facing 359.9 is only 0.1 away from 0. That gives a difference of
        // 359.9, which the second half of the check accepts.
        float diff = std::fmod(std::fabs(yaw - expected[i]) + 360.0f, 360.0f);
        EXPECT_TRUE(diff < 0.5f || diff > 359.5f) << "seat " << i << " faces " << yaw;
    }
}

TEST_F(VehicleTest, PlaneExplodesAtTheFinishAndEachHitBoxStartsAChain) {
    auto plane = [&](const char* name) {
        GameObject* p = At(name, {0, 100, 0});
        GameObject* door = At("Door", {0, 99, 0}, &p->transform());
        auto* boom = p->AddComponent<ExplosiveObject>();
        // The plane has to outlast its explosion, because its state is read through the same
        // pointers afterwards.
        boom->destroyOnExplode = false;
        auto* c = p->AddComponent<PlaneController>();
        c->EnemyBeach = Rider("Para", "OnParachuteController");
        c->Position = Ref<GameObject>(door);
        c->TotalEnemyIndex = 3;
        return c;
    };
    PlaneController* once = plane("Once");
    PlaneController* twice = plane("Twice");
    GameObject* zone = At("Zone", {0, 0, 0});
    zone->SetTag("HitBox");
    auto* hitBox = zone->AddComponent<BoxCollider>();
    hitBox->isTrigger = true;
    GameObject* end = At("End", {50, 0, 0});
    end->SetTag("Finish");
    auto* finish = end->AddComponent<BoxCollider>();
    finish->isTrigger = true;
    world->Step();

    // The handlers are called directly. The planes fly 100 m above both zones, so the physics
    // world does not add entries of its own.
    once->OnTriggerEnter(*hitBox);
    twice->OnTriggerEnter(*hitBox);
    RunFor(0.5);
    // Comes half a second into the first chain, while its riders are still being dropped, so the
    // two chains run side by side.
    twice->OnTriggerEnter(*hitBox);
    RunFor(5);
    EXPECT_EQ(once->EnemyList.size(), 3u);
    // Two chains that each counted from zero would drop 6. Sharing one index they stop at 4: one
    // rider past the total of 3, because the second chain still drops after the first has reached
    // the end.
    EXPECT_EQ(twice->EnemyList.size(), 4u) << "the second chain counts on from the first's index";

    // Up to here the plane has only met hit boxes, so this shows that they start riders and do not
    // set off the explosion.
    ASSERT_FALSE(once->explosive->exploded());
    once->OnTriggerEnter(*finish);
    world->Step();
    EXPECT_TRUE(once->explosive->exploded());
    EXPECT_FALSE(twice->explosive->exploded());
}

// A rider template that does not build (here a component type nobody registered; in play, a
// broken file it includes) left every unloading vehicle holding a null rider.
TEST_F(VehicleTest, ARiderThatCannotBeMadeIsSkippedWithALogLine) {
    GameObject* player = At("Player", {0, 0, 0});
    player->SetTag("Player");
    std::string error;
    // An unknown component type does not fail the parse; it is found only when an object is made.
    // That is why the template counts as good here and the vehicle is the one to meet the failure.
    Prefab broken = Prefabs::FromJsonText("BrokenRider", R"({"root": {"name": "R", "components": [{"type": "NoSuchPart"}]}})",
                                          &error);
    ASSERT_TRUE(broken) << error;
    // Each vehicle is set up, started, then told to unload (the truck unloads by itself: the
    // player is within its range).
    struct Made {
        // Points into the controller on the vehicle's body, so it is valid only until that body is
        // destroyed at the end of the pass.
        std::vector<Ref<GameObject>>* riders;
        std::function<void()> deploy;
    };
    struct Case {
        const char* vehicle;
        std::function<Made(GameObject& body, GameObject& anchor)> make;
    } cases[] = {
        {"TruckController", [&](GameObject& body, GameObject& anchor) {
             // The rider total is left at its default for all three vehicles, since the first
             // rider already fails.
             auto* c = body.AddComponent<TruckController>();
             c->EnemyBeach = broken;
             c->Position = Ref<GameObject>(&anchor);
             c->Range = 50;
             return Made{&c->EnemyList, [] {}};
         }},
        {"HelicopterController", [&](GameObject& body, GameObject& anchor) {
             auto* c = body.AddComponent<HelicopterController>();
             c->EnemyBeach = broken;
             c->Position = Ref<GameObject>(&anchor);
             return Made{&c->EnemyList, [c] { c->DeployEnemies(); }};
         }},
        {"PlaneController", [&](GameObject& body, GameObject& anchor) {
             auto* c = body.AddComponent<PlaneController>();
             c->EnemyBeach = broken;
             c->Position = Ref<GameObject>(&anchor);
             return Made{&c->EnemyList, [c] { c->DeployEnemies(); }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        // The object is named after its controller type, so the expected log line below holds the
        // same word twice, once as the type and once as the object's name. At z 10 it is well
        // inside the truck's range of 50.
        GameObject* body = At(c.vehicle, {0, 0, 10});
        GameObject* anchor = At("Anchor", {0, 0, 9}, &body->transform());
        // A new capture for each vehicle, opened before its parts are added, keeps the count of
        // log lines from mixing with the previous one.
        LogCapture log;
        Made made = c.make(*body, *anchor);
        world->Step();
        made.deploy();
        RunFor(5);
        EXPECT_TRUE(made.riders->empty());
        EXPECT_TRUE(log.Contains("unknown component type"));
        // Exactly one line in 5 s: the failed rider is reported, and the vehicle does not try the
        // same one again on later frames.
        EXPECT_EQ(log.Count(std::string(c.vehicle) + " '" + c.vehicle + "': rider 0 could not be made"), 1);
        // Removed before the next pass, so that a vehicle still in the world cannot write to the
        // next one's log.
        Destroy(body);
        world->Step();
    }
}

// Adds soldiers under a parachute and flat ground for them to come down on. The reach of 7 m is
// what the distances in the landing test are set around.
class ParachuteTest : public VehicleTest {
protected:
    // A soldier hanging two levels under its parachute rig, Height 7.
    OnParachuteController* Parachutist(const Vector3& at) {
        // All three positions are in world space, so the soldier is exactly at the point asked for
        // whatever its parents' offsets are.
        GameObject* rig = At("Rig", at + Vector3(0, 3, 0));
        GameObject* harness = At("Harness", at + Vector3(0, 2, 0), &rig->transform());
        GameObject* soldier = At("Soldier", at, &harness->transform());
        soldier->AddComponent<CharacterDamage>();
        return soldier->AddComponent<OnParachuteController>();
    }
    // The slab is 0.2 m thick and centred on the point, so its surface is 0.1 m nearer to the
    // soldier than the distance given.
    static void Slab(const std::string& name, const Vector3& at, const char* tag) {
        GameObject* g = At(name, at);
        g->SetTag(tag);
        g->AddComponent<BoxCollider>()->size = Vector3(20, 0.2f, 20);
    }
};

TEST_F(ParachuteTest, LandsOnlyOnDirtWithinItsHeight) {
    // With a reach of 7 m, dirt at 5 is landed on and dirt at 9 is not. In the last row the dirt
    // at 6 is near enough, but the roof at 3 is met first and does not count as ground, so the
    // soldier stays in the harness.
    struct Case {
        const char* name;
        float dirtBelow;   // metres under the soldier, 0 for none
        float roofBelow;   // a roof that is not "Dirt", 0 for none
        bool lands;
    } cases[] = {
        {"dirt in reach", 5, 0, true},
        {"dirt out of reach", 9, 0, false},
        {"roof above the dirt", 6, 3, false},
    };
    float x = 0;
    std::vector<std::pair<const Case*, OnParachuteController*>> made;
    for (const Case& c : cases) {
        // Soldiers are 100 m apart and slabs 20 m wide, so none can find the ground laid for
        // another.
        Vector3 at{x, 50, 0};
        if (c.dirtBelow > 0) Slab("Dirt", at - Vector3(0, c.dirtBelow, 0), "Dirt");
        if (c.roofBelow > 0) Slab("Roof", at - Vector3(0, c.roofBelow, 0), "Untagged");
        made.emplace_back(&c, Parachutist(at));
        x += 100;
    }
    RunFor(0.5);
    for (auto& [c, p] : made) {
        EXPECT_EQ(p->onground, c->lands) << c->name;
        if (c->lands) {
            EXPECT_EQ(p->transform().parent(), nullptr) << c->name;
            ASSERT_TRUE(p->Parachute) << c->name;
            // The controller must reach past the harness, its direct parent, to the top of the
            // rig; putting away the harness alone would leave the rig in the air.
            EXPECT_EQ(p->Parachute->name(), "Rig");
            EXPECT_FALSE(p->Parachute->activeSelf()) << "the rig is put away";
        } else {
            // Still hanging: the soldier lets go of the rig only by landing.
            EXPECT_NE(p->transform().parent(), nullptr) << c->name;
        }
    }
}

TEST_F(ParachuteTest, CountsOnlyWhenTheInLevelControllerExists) {
    // This soldier has to start and be checked first, because once the controller below exists the
    // case without one can no longer be tested in this world.
    OnParachuteController* alone = Parachutist({0, 50, 0});
    RunFor(0.3);
    EXPECT_FALSE(alone->GetComponent<CharacterDamage>()->CountableEnemy);

    GameObject::Create("HUD")->AddComponent<InGameController>();
    OnParachuteController* counted = Parachutist({100, 50, 0});
    RunFor(0.3);
    EXPECT_TRUE(counted->dressed());
    EXPECT_TRUE(counted->GetComponent<CharacterDamage>()->CountableEnemy);
}

TEST_F(ParachuteTest, RigClosesOnItsLandingZone) {
    Route(WaypointType::Plane, {0, 0, 0});
    GameObject* rig = At("Rig", {0, 40, 40});
    // The body is there so that its removal can be seen; without one the check below would pass
    // for no reason.
    rig->AddComponent<Rigidbody>()->useGravity = false;
    auto* trooper = rig->AddComponent<ParaTrooper>();
    // The landing zone is looked up in this first step, so the route has to be in place before it.
    world->Step();
    ASSERT_TRUE(trooper->target);
    // The route lies at the world origin, so the length of the position is the distance still to
    // go: about 56.6 m from 40 up and 40 along.
    float start = rig->transform().position().magnitude();
    RunFor(1.4);
    EXPECT_EQ(rig->GetComponent<Rigidbody>(), nullptr) << "the rig is steered, not simulated";
    // Roughly 28 m should be left. The tolerance of 0.05 allows between 45 and 55 percent of the
    // starting distance.
    EXPECT_NEAR(rig->transform().position().magnitude() / start, 0.5f, 0.05f) << "about half the way in 1.4 s";
}

}  // namespace
