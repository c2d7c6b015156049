// Kit components as level content writes them: fields, references within a template, and
// a path event wired to a message by data alone.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/kit/WaypointGroup.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

class Deployer : public Component {
public:
    int deployed = 0;
    void DeployEnemies() { ++deployed; }
};

constexpr const char* kHelicopter = R"({"root": {"name": "Helicopter", "components": [
    {"type": "SplinePathMover", "pathRoot": "Path", "speed": 20, "loop": false,
     "events": [{"pointIndex": 1, "message": "DeployEnemies", "receiver": "."}]},
    {"type": "ExplosiveObject", "hitPoints": 300, "explosionRadius": 12, "destroyOnExplode": false}],
  "children": [
    {"name": "Path", "children": [
      {"name": "A", "position": [0, 20, 0]}, {"name": "B", "position": [0, 20, 40]}, {"name": "C", "position": [0, 20, 80]}]},
    {"name": "Drop", "components": [{"type": "WaypointGroup", "m_WaypointType": 0, "loop": false}],
     "children": [{"name": "D0", "position": [5, 0, 5]}]},
    {"name": "Rider", "components": [{"type": "NpcAI", "factionNum": 3, "waypointGroup": "Drop", "huntPlayer": true}]}]}})";

TEST_F(KitTest, ATemplateOfKitComponentsLoadsAndItsPathEventReachesTheVehicle) {
    Registry::Register<Deployer>("Deployer").Method("DeployEnemies", &Deployer::DeployEnemies);
    LogCapture log;
    std::string error;
    Prefab heli = Prefabs::FromJsonText("Helicopter", kHelicopter, &error);
    ASSERT_TRUE(heli) << error;
    GameObject* h = Instantiate(heli, Vector3(100, 0, 0), Quaternion::identity());
    ASSERT_NE(h, nullptr);
    auto* deployer = h->AddComponent<Deployer>();
    auto* mover = h->GetComponent<SplinePathMover>();
    auto* boom = h->GetComponent<ExplosiveObject>();
    auto* rider = h->transform().Find("Rider")->gameObject().GetComponent<NpcAI>();
    ASSERT_TRUE(mover && boom && rider);
    EXPECT_FLOAT_EQ(boom->hitPoints, 300);
    EXPECT_FLOAT_EQ(boom->explosionRadius, 12);
    EXPECT_EQ(rider->factionNum, 3);
    EXPECT_TRUE(rider->huntPlayer);
    ASSERT_TRUE(rider->waypointGroup);
    EXPECT_EQ(rider->waypointGroup->m_WaypointType, WaypointType::Boat);
    EXPECT_EQ(&rider->waypointGroup->gameObject(), &h->transform().Find("Drop")->gameObject()) << "the copy's own group";
    ASSERT_EQ(WaypointGroup::FindByType(WaypointType::Boat).size(), 1u);
    EXPECT_TRUE(WaypointGroup::FindByType(WaypointType::Plane).empty());

    // The points are read once, at start: that they ride along as children does not matter.
    world->Step();
    EXPECT_NEAR(mover->length(), 80, 0.1f);
    RunFor(1.9f);
    EXPECT_EQ(deployer->deployed, 0);
    RunFor(0.2f);
    EXPECT_EQ(deployer->deployed, 1);
    RunFor(3);
    EXPECT_EQ(deployer->deployed, 1);
    EXPECT_TRUE(Near(h->transform().position(), {100, 20, 80}, 1e-3f));
    for (auto& l : log.lines()) ADD_FAILURE() << l.text;
}

}  // namespace
}  // namespace hf::test
