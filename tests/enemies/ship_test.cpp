// The shipped ship and the truck it carries, on the virtual clock: the ship sails its path,
// opens its gates at the deploy point and the truck drives off the deck under its own power.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/Game.h"
#include "enemies/Vehicles.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/CarController.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/settings/Prefs.h"
#include "mission/DataController.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

class ShipTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        DataController::SetLastSelectedGameMode(0);
        world = std::make_unique<World>(std::make_unique<VirtualClock>(1.0 / 60));
        world->SetActiveScene(world->CreateScene("Test", 2));
        GameObject* ground = GameObject::Create("Ground");
        ground->transform().SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {400, 1, 400};
    }
    void TearDown() override {
        world.reset();
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    void RunFor(double seconds) { world->Run(static_cast<int>(seconds * 60.0 + 0.5)); }

    hf::test::TempDir scratch{"hf_ship_test"};
    std::filesystem::path dir;
    std::unique_ptr<World> world;
};

TEST_F(ShipTest, TheCarriedTruckDrivesOffWhenTheGatesOpen) {
    // The truck heads for the player, who waits far up the beach.
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->transform().SetPosition({0, 0, 150});
    std::string error;
    Prefab ship = Prefabs::Load("Ship", &error);
    ASSERT_TRUE(ship) << error;
    GameObject* s = Instantiate(ship, {0, 0, 0}, Quaternion::identity());
    auto* controller = s->GetComponent<ShipController>();
    auto* mover = s->GetComponent<SplinePathMover>();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(mover, nullptr);
    world->Step();
    ASSERT_EQ(controller->EnemyList.size(), 1u) << "the ship comes with its truck";
    GameObject* truck = controller->EnemyList[0].get();
    ASSERT_NE(truck, nullptr);
    auto* car = truck->GetComponent<CarController>();
    ASSERT_NE(car, nullptr);
    GameObject* deck = controller->Position.get();
    ASSERT_NE(deck, nullptr);
    Animator* anim = controller->_Animator.get();
    ASSERT_NE(anim, nullptr);
    std::string state;
    Connection watch = anim->stateChanged.Subscribe([&](const std::string&, const std::string& to) { state = to; });

    // Under way: the truck rides on the deck, its own drive off.
    RunFor(2);
    EXPECT_TRUE(truck->transform().IsChildOf(s->transform()));
    EXPECT_FALSE(car->enabled());
    EXPECT_GT(s->transform().position().z, 5.0f) << "the ship sails its path";
    EXPECT_LT(Vector3::Distance(truck->transform().position(), deck->transform().position()), 1.5f);
    EXPECT_NE(state, "ThuyenOpenGates");

    // At the end of the path (30 m at 6 m/s) the gates open and the truck leaves the ship.
    RunFor(4);
    EXPECT_EQ(state, "ThuyenOpenGates");
    EXPECT_EQ(truck->transform().parent(), nullptr);
    EXPECT_TRUE(car->enabled());
    EXPECT_TRUE(car->engineRunning);
    Vector3 shipAt = s->transform().position();
    RunFor(4);
    EXPECT_LT(Vector3::Distance(s->transform().position(), shipAt), 0.01f) << "the ship stays at its deploy point";
    EXPECT_GT(Vector3::Distance(truck->transform().position(), deck->transform().position()), 8.0f)
        << "the truck drives off on its own";
    EXPECT_GT(truck->transform().position().y, -0.5f) << "on the ground, not through it";
}

}  // namespace
