// Physics components built from template data, as scene files build them.
#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "tests/physics/PhysicsFixture.h"
#include "tests/support/TempDir.h"

namespace hf::test {
namespace {

// Builds physics objects from JSON text and checks with raycasts, field reads and captured log
// lines that the data reached the simulation, then does the same for the table of layer names and
// collision pairs. The fixture registers component types before a template is parsed; Build then
// turns text into a Prefab and the Prefab into an object. Layer names, the content root and the
// list of fatal errors are shared by the whole process, so the layer tests reset them before
// loading and put them back before they end.
class PhysicsDataTest : public PhysicsTest {
protected:
    void SetUp() override {
        RegisterPhysicsComponents();
        Prefabs::ClearCache();
        PhysicsTest::SetUp();
    }
    // Parses the text under the template name 'test', which later shows up in error messages, and
    // instantiates it. Text that doesn't parse fails the test and gives nullptr, so callers that
    // use the object must check it first. The check is an EXPECT because a fatal ASSERT can't be
    // used in a function that returns a value.
    GameObject* Build(const std::string& json) {
        std::string error;
        Prefab p = Prefabs::FromJsonText("test", json, &error);
        EXPECT_TRUE(p) << error;
        return p ? Instantiate(p) : nullptr;
    }
};

// Fields are read back directly for the body, but the colliders are measured with rays, so a size
// that was parsed yet never reached the physics shape would still fail. No step is run before the
// rays: the queries have to see newly built colliders at once.
TEST_F(PhysicsDataTest, TemplateFieldsShapeTheBodyAndItsColliders) {
    GameObject* g = Build(R"({"root": {"name": "Crate", "position": [0, 0, 10], "layer": 8, "components": [
        {"type": "Rigidbody", "mass": 3, "drag": 0.5, "angularDrag": 0.1, "useGravity": false,
         "isKinematic": true, "freezeRotation": true},
        {"type": "BoxCollider", "center": [0, 1, 0], "size": [2, 2, 2]}],
        "children": [
          {"name": "Lid", "position": [0, 3, 0], "components": [{"type": "SphereCollider", "radius": 0.25, "isTrigger": true}]},
          {"name": "Pole", "position": [5, 0, 0], "components": [{"type": "CapsuleCollider", "radius": 0.2, "height": 4, "direction": 2}]},
          {"name": "Hull", "position": [-5, 0, 0], "components": [{"type": "MeshCollider", "sharedMesh": "Cube", "convex": true}]}]}})");
    ASSERT_NE(g, nullptr);
    auto* rb = g->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_FLOAT_EQ(rb->mass, 3);
    EXPECT_FLOAT_EQ(rb->drag, 0.5f);
    EXPECT_FLOAT_EQ(rb->angularDrag, 0.1f);
    EXPECT_FALSE(rb->useGravity);
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_TRUE(rb->freezeRotation);

    RaycastHit hit;
    // The box is centred at (0, 1, 10) and reaches 1 m each way, so its near face is at z = 9. The
    // rigidbody on the root must be reported for its collider.
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, LayerMask::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f) << "box of size 2 about its centre";
    EXPECT_EQ(hit.rigidbody.get(), rb);
    // The lid is a trigger, so this ray has to ask for triggers. Coming down from y = 10 it meets
    // the sphere's top at 3.25 before the box's top at 2; with Ignore it would pass on to the box.
    ASSERT_TRUE(Physics::Raycast({0, 10, 10}, {0, -1, 0}, hit, 100, LayerMask::AllLayers, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider->gameObject().name(), "Lid");
    EXPECT_TRUE(hit.collider->isTrigger);
    // Direction 2 lays the capsule along Z: centred at z = 10 with a height of 4, it starts at z =
    // 8. Upright, it would start at 10 - 0.2 = 9.8.
    ASSERT_TRUE(Physics::Raycast({5, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f) << "capsule of height 4 along Z";
    // The child sits at (-5, 0, 10), so the unit cube's top is at y = 0.5, 4.5 below the ray's
    // start. The tolerance is wider than for the box and the capsule.
    ASSERT_TRUE(Physics::Raycast({-5, 5, 10}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 0.02f) << "hull of the unit cube";

    // A copy carries the same data.
    GameObject* copy = Instantiate(g, Vector3(0, 0, 30), Quaternion::identity());
    auto* cb = copy->GetComponent<BoxCollider>();
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(Near(cb->size, {2, 2, 2}, 0));
    EXPECT_TRUE(copy->transform().Find("Lid")->gameObject().GetComponent<SphereCollider>()->isTrigger);
    // The copy's box spans z = 29 to 31. Starting at z = 20 puts the original behind the ray, so
    // the 9 m can come from the copy alone.
    ASSERT_TRUE(Physics::Raycast({0, 1, 20}, {0, 0, 1}, hit, 100, LayerMask::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
}

TEST_F(PhysicsDataTest, UnknownMeshNamesAreReportedOnce) {
    // The mesh table is the process's and keeps what this test registers: a name of its own
    // each time it runs.
    static int run = 0;
    // Gives NoSuchRock1 on the first run and NoSuchRock2 if the test is repeated in the same
    // process.
    const std::string rock = "NoSuchRock" + std::to_string(++run);
    // Capturing starts before the build, so a warning logged while building is counted along with
    // those from the ray and the ten steps; together they must come to one.
    LogCapture log;
    Build(R"({"root": {"name": "Rock", "components": [{"type": "MeshCollider", "sharedMesh": ")" + rock + R"("}]}})");
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    world->Run(10);
    EXPECT_EQ(log.Count("MeshCollider on 'Rock' is ignored"), 1);
    // Registered later, the mesh is picked up at the next step.
    CollisionMeshes::Register(rock, CollisionMeshes::Find("Cube"));
    auto* mc = GameObject::Find("Rock")->GetComponent<MeshCollider>();
    mc->sharedMesh = "Cube";
    world->Run(3);
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
}

// Sizes no level has would overflow the physics and the navigation build; the load refuses them
// and names the component and field.
TEST_F(PhysicsDataTest, ColliderSizesBeyondAnyLevelFailTheLoadNamingTheField) {
    // Pairs one component's JSON with the part of the message that must name it. The values cover
    // too large, negative, a centre too far away, and a direction that is no axis.
    struct Case {
        const char* component;
        const char* where;
    } cases[] = {
        {R"({"type": "BoxCollider", "size": [2147483648, 1, 1]})", "component 'BoxCollider', field 'size'"},
        {R"({"type": "BoxCollider", "size": [1, -2, 1]})", "component 'BoxCollider', field 'size'"},
        {R"({"type": "BoxCollider", "center": [0, 1e9, 0]})", "component 'BoxCollider', field 'center'"},
        {R"({"type": "SphereCollider", "radius": 1e12})", "component 'SphereCollider', field 'radius'"},
        {R"({"type": "CapsuleCollider", "height": -1})", "component 'CapsuleCollider', field 'height'"},
        {R"({"type": "CapsuleCollider", "direction": 7})", "component 'CapsuleCollider', field 'direction'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        std::string error;
        Prefab p = Prefabs::FromJsonText("test", std::string(R"({"root": {"name": "Wall", "components": [)") + c.component + "]}}",
                                         &error);
        // Parsing succeeds even with a bad size; the range is checked when the template is
        // instantiated, which then returns nullptr.
        ASSERT_TRUE(p) << error;
        // A new capture for each case keeps an earlier case's message from satisfying this one.
        LogCapture log;
        EXPECT_EQ(Instantiate(p), nullptr);
        // The '.' in the message is the path of the template's root object.
        EXPECT_TRUE(log.Contains(std::string("'test': object '.', ") + c.where + ": ")) << c.where;
        EXPECT_TRUE(log.Contains("is out of range"));
    }
    // An ordinary wall still loads, so the refusals above come from the values and not from the
    // way the JSON is put together.
    EXPECT_NE(Build(R"({"root": {"name": "Wall", "components": [{"type": "BoxCollider", "size": [40, 5, 0.5]}]}})"), nullptr);
}

// The layer table is read at start; broken, it is reported (file and field) for the program to
// refuse to start, instead of every soldier failing to build in play.
TEST(LayerNames, ABrokenTableIsReportedForTheStartWithTheFileAndField) {
    hf::test::TempDir content{"hf_layers_content"};
    std::filesystem::create_directories(content / "physics");
    const std::filesystem::path file = content / "physics/layers.json";
    // The text of a table and what must follow the file's path in the error. Columns count from 1:
    // the 11 characters of the first text are read, and the missing value is reported at column
    // 12. Indexes count from 0, so 'ignoreCollisions[1]' is the second pair.
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {R"({"layers": )", "not valid JSON: line 1, column 12"},
        {R"({"names": {"8": "Ground"}})", "field 'layers' is missing"},
        {R"({"layers": 8})", "field 'layers' must be an array or an object"},
        {R"({"layers": {"40": "TooHigh"}})", "field 'layers': key '40' is not a layer number 0..31"},
        {R"({"layers": {"8": 8}})", "field 'layers.8' is not a string"},
        {R"({"layers": {"8": "NPC", "13": "NPC"}})", "field 'layers': the name 'NPC' is given to layers"},
        {R"({"layers": {"13": "NPC"}, "ignoreCollisions": [["NPC", "Default"], ["NPC", "Debri"]]})",
         "field 'ignoreCollisions[1]': no layer is named 'Debri'"},
        {R"({"layers": {"13": "NPC"}, "ignoreCollisions": [["NPC", ""]]})", "field 'ignoreCollisions[0]': no layer is named ''"},
        {R"({"layers": {"13": "NPC"}, "ignoreCollisions": [["NPC"]]})", "field 'ignoreCollisions[0]' is not a pair of layer names"},
        {R"({"layers": {"13": "NPC"}, "ignoreCollisions": [[13, 8]]})", "field 'ignoreCollisions[0]' is not a pair of layer names"},
        {R"({"layers": {"13": "NPC"}, "ignoreCollisions": {"NPC": "NPC"}})", "field 'ignoreCollisions' must be an array"},
        {R"({"layers": {"2": "Glass"}, "ignoreCollisions": [["Ignore Raycast", "Default"]]})",
         "field 'ignoreCollisions[0]': no layer is named 'Ignore Raycast'"},  // the file renamed it
    };
    Content::SetRoot(content.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read below.
        std::ofstream(file, std::ios::trunc) << c.text;
        // Errors and names outlast a load. Without clearing both, the count of one and the check
        // that nothing was applied would depend on the case before.
        Content::ClearFatalErrors();
        LayerMask::ResetNames();
        // Registering the components also reads the layer table under the content root, which is
        // how the broken file gets reported.
        RegisterPhysicsComponents();
        ASSERT_EQ(Content::FatalErrors().size(), 1u);
        EXPECT_NE(Content::FatalErrors()[0].find("'" + file.string() + "': " + c.says), std::string::npos)
            << Content::FatalErrors()[0];
        // Several cases name layer 13 correctly and go wrong later, in 'ignoreCollisions', so a
        // loader that applied names as it read them would fail here.
        EXPECT_EQ(LayerMask::NameToLayer("NPC"), -1) << "nothing of a broken table is applied";
        // All 32 bits set: the layer still collides with every layer.
        EXPECT_EQ(LayerMask::CollidesWith(13), 0xFFFFFFFFu);
    }
    // A table without 'ignoreCollisions' is valid, so the pairs are optional.
    std::ofstream(file, std::ios::trunc) << R"({"layers": {"13": "NPC"}})";
    Content::ClearFatalErrors();
    RegisterPhysicsComponents();
    EXPECT_TRUE(Content::FatalErrors().empty());
    EXPECT_EQ(LayerMask::NameToLayer("NPC"), 13);
    // Root first, then names, then registering again, so that the last read no longer looks in the
    // temporary folder and later tests don't inherit 'NPC'.
    Content::SetRoot({});
    LayerMask::ResetNames();
    RegisterPhysicsComponents();
}

// The shipped table holds the collision matrix: the player's weapon and gear touch nothing on
// Ignore Raycast, Pickup, Player, Debris or NPC, loose pieces touch neither each other nor the
// player, and every other pair collides, in every world from its first step.
TEST(LayerNames, TheShippedMatrixIsTheGamesRulesForEveryPair) {
    LayerMask::ResetNames();
    ASSERT_TRUE(LayerMask::LoadNames(std::string(HOLDFAST_SOURCE_DIR) + "/content/physics/layers.json"));
    const std::pair<int, int> apart[] = {{11, 12}, {12, 12}, {8, 2}, {8, 13}, {8, 12}, {8, 11}, {8, 10}};
    // Pairs are listed in one order but hold in both: {8, 2} also answers for (2, 8). The loops
    // visit both orders, so a one-sided matrix fails.
    auto expectApart = [&](int a, int b) {
        for (auto [x, y] : apart)
            if ((x == a && y == b) || (x == b && y == a)) return true;
        return false;
    };
    {
        // Created after the table is loaded, so it must start with the loaded matrix without a
        // step being run.
        World world;
        for (int a = 0; a < LayerMask::kLayerCount; ++a)
            for (int b = 0; b < LayerMask::kLayerCount; ++b) {
                SCOPED_TRACE(std::to_string(a) + " with " + std::to_string(b));
                // Bit b of the mask is set when a and b collide, so a clear bit means apart: for 8
                // and 2, shifting right by 2 must leave a 0 in the lowest bit. The next check asks
                // the physics the same question.
                EXPECT_EQ(((LayerMask::CollidesWith(a) >> b) & 1u) == 0, expectApart(a, b));
                EXPECT_EQ(Physics::GetIgnoreLayerCollision(a, b), expectApart(a, b));
            }
    }
    LayerMask::ResetNames();
    World fresh;
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 11)) << "the engine's defaults: every pair collides";
}

TEST(LayerNames, DefaultsTableAndFileLoading) {
    LayerMask::ResetNames();
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("Enemy"), -1);
    LayerMask::SetLayerName(13, "Enemy");
    LayerMask::SetLayerName(11, "Player");
    EXPECT_EQ(LayerMask::GetMask({"Enemy", "Player"}), (1 << 13) | (1 << 11));
    {
        LogCapture log;
        // An unknown name adds no bit and is logged; the known names in the list still count.
        EXPECT_EQ(LayerMask::GetMask({"Enemy", "Nope"}), 1 << 13);
        EXPECT_EQ(log.Count("no layer is named 'Nope'"), 1);
    }

    hf::test::TempDir scratch{"hf_layer_names"};
    std::string dir = scratch.path().string();
    // Both accepted forms are here: an object keyed by layer number, and an array whose index is
    // the number, which puts "Ground" ninth, at 8.
    struct FileCase {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"layers": {"8": "Ground", "20": "PlayerLean"}})", true},
        {R"({"layers": ["Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", "Ground"]})", true},
        {R"({"layers": {"40": "TooHigh"}})", false},
        {R"({"layers": {"x": "NotANumber"}})", false},
        {R"({"layers": [1, 2]})", false},
        {R"(not json)", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = dir + "/layers.json";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(c.text, f);
        std::fclose(f);
        LogCapture log;
        EXPECT_EQ(LayerMask::LoadNames(path), c.ok);
        // A good load must be silent and a refused one must log something.
        EXPECT_EQ(log.lines().empty(), c.ok);
    }
    // "PlayerLean" is in the first file alone, so its survival shows that later loads, good or
    // refused, don't wipe names they leave out.
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), 8);
    EXPECT_EQ(LayerMask::LayerToName(20), "PlayerLean");
    {
        LogCapture log;
        EXPECT_FALSE(LayerMask::LoadNames(dir + "/missing.json"));
        EXPECT_EQ(log.Count("cannot open"), 1);
    }
    LayerMask::ResetNames();
    EXPECT_EQ(LayerMask::LayerToName(8), "");
}

}  // namespace
}  // namespace hf::test
