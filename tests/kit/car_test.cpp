// The vehicle, its navigator and AI driver: driving a route and then to the player, stopping
// short of them, and being switched off and on as the transports do.
#include <gtest/gtest.h>

#include "engine/kit/CarController.h"
#include "engine/kit/WaypointGroup.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

// Drives a truck through the physics on flat ground and judges it by where it ends up and how fast
// it goes. Each test starts from one object that carries the body, the controller, the navigator
// and the driver, with the engine already running. The controller moves the body from its throttle
// and steering inputs, which come from the driver unless a test switches the driver off and writes
// them itself.
class CarTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        Box("Ground", {0, -0.5f, 0}, {400, 1, 400});
        GameObject* truck = Object("Truck", {0, 0.6f, 0});
        truck->AddComponent<BoxCollider>()->size = {2, 1, 4};
        body = truck->AddComponent<Rigidbody>();
        body->mass = 1000;
        car = truck->AddComponent<CarController>();
        car->engineRunning = true;
        nav = truck->AddComponent<CarNavigator>();
        driver = truck->AddComponent<CarAIDriver>();
    }
    Rigidbody* body = nullptr;
    CarController* car = nullptr;
    CarNavigator* nav = nullptr;
    CarAIDriver* driver = nullptr;
};

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

TEST_F(CarTest, DrivesItsRouteThenToThePlayerAndStopsShortOfThem) {
    GameObject* route = Object("Road", {});
    route->AddComponent<WaypointGroup>()->m_WaypointType = WaypointKind{1};
    Object("R0", {0, 0, 40}, &route->transform());
    Object("R1", {30, 0, 60}, &route->transform());
    GameObject* player = Object("Player", {30, 0, 110});
    player->SetTag("Player");
    nav->SetRoute(route->GetComponent<WaypointGroup>());

    float closestToR1 = 1e9f, topSpeed = 0;
    int arrivedFrame = -1;
    // All 40 s are run, with no early exit on arrival, so the distance and speed checked
    // afterwards are those of a truck that had to stay put. arrivedFrame keeps the first arrival
    // only.
    for (int f = 0; f < 60 * 40; ++f) {
        world->Step();
        Vector3 p = Flat(car->transform().position());
        closestToR1 = std::min(closestToR1, Vector3::Distance(p, {30, 0, 60}));
        topSpeed = std::max(topSpeed, car->speed());
        if (driver->arrived() && arrivedFrame < 0) arrivedFrame = f;
    }
    EXPECT_LT(closestToR1, nav->waypointRadius + 0.5f) << "drove through the route's points";
    EXPECT_TRUE(nav->routeDone());
    ASSERT_GE(arrivedFrame, 0) << "got to the player";
    float d = Vector3::Distance(Flat(car->transform().position()), Flat(player->transform().position()));
    EXPECT_LE(d, driver->stopDistance + 0.5f);
    EXPECT_GT(d, 2.0f) << "does not run the player over";
    EXPECT_LT(body->velocity().magnitude(), 0.3f) << "holds still there";
    EXPECT_LE(topSpeed, car->maxSpeed + 0.5f);
    // The upper limit alone would pass a truck that crept along, so it must also have reached 60%
    // of its top speed.
    EXPECT_GT(topSpeed, car->maxSpeed * 0.6f);
}

TEST_F(CarTest, SwitchedOffItCoastsToAStopAndSwitchedBackOnItDrivesOff) {
    GameObject* player = Object("Player", {0, 0, 300});
    player->SetTag("Player");
    RunFor(4);
    float v = car->speed();
    ASSERT_GT(v, 5.0f);
    // What a transport does when it arrives.
    car->SetEnabled(false);
    driver->SetEnabled(false);
    nav->SetEnabled(false);
    // No frame runs between the switching off and this check, so the switching off itself has to
    // clear the throttle.
    EXPECT_FLOAT_EQ(car->fuelInput, 0.0f) << "the driver lets go of the throttle";
    RunFor(0.5f);
    EXPECT_LT(car->speed(), v) << "no more drive";
    Vector3 parked = car->transform().position();
    body->isKinematic = true;
    RunFor(2);
    EXPECT_TRUE(Near(car->transform().position(), parked, 0.05f));

    // A carried vehicle let loose: throttle, engine, controller and driver on.
    body->isKinematic = false;
    car->fuelInput = 1;
    car->engineRunning = true;
    car->SetEnabled(true);
    driver->SetEnabled(true);
    nav->SetEnabled(true);
    RunFor(2);
    EXPECT_GT(car->speed(), 3.0f);

    // With the engine off the throttle does nothing.
    car->engineRunning = false;
    RunFor(3);
    EXPECT_LT(car->speed(), 1.0f);
}

TEST_F(CarTest, TheWheelsTurnItTheWayItIsSteered) {
    // Left on, the driver could write its own throttle and steering over the two values set here.
    driver->SetEnabled(false);
    nav->SetEnabled(false);
    car->fuelInput = 1;
    car->steerInput = 1;  // right
    RunFor(3);
    EXPECT_GT(car->transform().position().x, 1.0f) << "a right turn goes to +x";
    // Position alone could come from sliding sideways. The heading must have swung too: 0.3 is
    // about 17 degrees away from +Z.
    EXPECT_GT(car->transform().forward().x, 0.3f);
    EXPECT_NEAR(car->transform().up().y, 1.0f, 0.05f) << "stays on its wheels";
}

}  // namespace
}  // namespace hf::test
