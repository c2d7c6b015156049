// Kit components as level content writes them: fields, references within a template, and
// a path event wired to a message by data alone.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/KitConfig.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/kit/WaypointGroup.h"
#include "tests/kit/KitFixture.h"
#include "tests/support/TempDir.h"

namespace hf::test {
namespace {

class Deployer : public Component {
public:
    int deployed = 0;
    void DeployEnemies() { ++deployed; }
};

// The points are 40 m apart, so at 20 m/s the vehicle passes B after 2 s and stops at C after 4 s.
// "Path" and "Drop" are references by name to children of the same template, and the receiver "."
// is the object that carries the mover.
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
    // Capturing starts before the template is read, so the loop at the end also sees what loading
    // has to say.
    LogCapture log;
    std::string error;
    Prefab heli = Prefabs::FromJsonText("Helicopter", kHelicopter, &error);
    ASSERT_TRUE(heli) << error;
    // The x offset of 100 shows that the path is taken where the copy stands: the run ends at x =
    // 100, not at the template's 0.
    GameObject* h = Instantiate(heli, Vector3(100, 0, 0), Quaternion::identity());
    ASSERT_NE(h, nullptr);
    // The receiver is not part of the template. It is added to the copy before the first step,
    // well ahead of the event that looks for it.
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
    EXPECT_EQ(rider->waypointGroup->m_WaypointType, WaypointKind{0});
    EXPECT_EQ(&rider->waypointGroup->gameObject(), &h->transform().Find("Drop")->gameObject()) << "the copy's own group";
    // One group, not two: the loaded template held in heli does not count as a group in the world.
    ASSERT_EQ(WaypointGroup::FindByType(WaypointKind{0}).size(), 1u);
    EXPECT_TRUE(WaypointGroup::FindByType(WaypointKind{2}).empty());

    // The points are read once, at start: that they ride along as children does not matter.
    world->Step();
    EXPECT_NEAR(mover->length(), 80, 0.1f);
    // 1.9 s at 20 m/s is 38 m, just short of B at 40 m; the next 0.2 s brings it to 42 m.
    RunFor(1.9f);
    EXPECT_EQ(deployer->deployed, 0);
    RunFor(0.2f);
    EXPECT_EQ(deployer->deployed, 1);
    RunFor(3);
    EXPECT_EQ(deployer->deployed, 1);
    // C is a child of the moving vehicle, so points read again on the way would keep moving ahead
    // of it. The end is C's position as it was at the start.
    EXPECT_TRUE(Near(h->transform().position(), {100, 20, 80}, 1e-3f));
    // Each captured line fails the test whatever its level, so a mere warning about a field or a
    // reference is enough.
    for (auto& l : log.lines()) ADD_FAILURE() << l.text;
}

// The game's names the kit reads come from the shipped settings, and each is an input the
// bindings have: a name the bindings lack would leave that action dead in play.
TEST(KitSettings, TheShippedSettingsNameBoundInputsAndABrokenFileChangesNothing) {
    const std::string source = HOLDFAST_SOURCE_DIR;
    ASSERT_TRUE(LoadKitConfig(source + "/content/config/kit.json"));
    // A copy, so the names checked below stay put whatever is loaded later; n refers into this
    // copy.
    const KitConfig shipped = KitSettings();
    EXPECT_EQ(shipped.playerTag, "Player");
    std::ifstream in(source + "/content/input/bindings.json");
    // A file that cannot be opened or parsed makes parse throw, which fails the test. Without a
    // "bindings" entry the value is null, and contains then answers false for each name.
    const nlohmann::json bindings = nlohmann::json::parse(in)["bindings"];
    const KitInputNames& n = shipped.input;
    std::vector<std::string> names = {n.forward, n.back, n.left, n.right, n.moveX, n.moveY, n.jump, n.crouch,
                                      n.prone, n.leanLeft, n.leanRight, n.lookX, n.lookY, n.stickLookX,
                                      n.stickLookY, n.toggleCamera, n.fire, n.reload, n.fireMode, n.nextWeapon,
                                      n.previousWeapon};
    names.insert(names.end(), n.selectWeapon.begin(), n.selectWeapon.end());
    EXPECT_EQ(n.selectWeapon.size(), 10u);
    for (const std::string& name : names) {
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(bindings.contains(name)) << "'" << name << "' is not in the bindings";
    }

    hf::test::TempDir dir{"hf_kit_settings"};
    const std::string file = (dir / "kit.json").string();
    // Each text breaks one rule. The first also holds a valid playerTag, "Hero", so a loader that
    // applied fields as it read them would be caught by the tag check below.
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {R"({"playerTag": "Hero", "inputs": {"fier": "Shoot"}})", "field 'inputs.fier' is not an input the kit reads"},
        {R"({"playerTag": 3})", "field 'playerTag' is not a string"},
        {R"({"inputs": {"fire": ["Shoot"]}})", "field 'inputs.fire' is not a string"},
        {R"({"inputs": {"selectWeapon": "1"}})", "field 'inputs.selectWeapon' is not a list of input names"},
        {R"({"inputs": []})", "field 'inputs' is not a JSON object"},
        {R"({"players": "Hero"})", "field 'players' is not a kit setting"},
        {R"({"inputs": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the load; trunc drops the text of the case before.
        std::ofstream(file, std::ios::trunc) << c.text;
        std::string error;
        LogCapture log;
        EXPECT_FALSE(LoadKitConfig(file, &error));
        EXPECT_NE(error.find("'" + file + "': " + c.says), std::string::npos) << error;
        EXPECT_EQ(KitSettings().playerTag, "Player") << "nothing of a broken file is applied";
        EXPECT_EQ(KitSettings().input.fire, "Fire");
    }
}

// The kit acts on the names the game gives, not on names of its own.
TEST_F(KitTest, EnemiesAndVehiclesHeadForTheObjectWithTheGamesPlayerTag) {
    // The settings are shared by the whole process, so they are kept here and put back at the end.
    // The check before that is an EXPECT, which lets the restore run even when it fails.
    const KitConfig shipped = KitSettings();
    KitConfig renamed = shipped;
    renamed.playerTag = "Hero";
    ConfigureKit(renamed);
    // The decoy wears the usual tag and stands nearer, 5 m against 10 m, so a search by a fixed
    // name or by distance alone would choose it.
    GameObject* decoy = Object("Decoy", {0, 0, 5});
    decoy->SetTag("Player");
    GameObject* hero = Object("Hero", {0, 0, 10});
    hero->SetTag("Hero");
    GameObject* soldier = Object("Soldier", {});
    auto* ai = soldier->AddComponent<NpcAI>();
    world->Run(2);
    EXPECT_EQ(ai->playerObj.get(), hero);
    ConfigureKit(shipped);
}

}  // namespace
}  // namespace hf::test
