// Physics components built from template data, as scene files build them.
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "tests/physics/PhysicsFixture.h"

namespace hf::test {
namespace {

class PhysicsDataTest : public PhysicsTest {
protected:
    // Templates name their components by type string, so registration has to come before the first
    // Build. The cache is cleared because each Build uses the same name, "test", and must not see
    // a prefab from an earlier test.
    void SetUp() override {
        RegisterPhysicsComponents();
        Prefabs::ClearCache();
        PhysicsTest::SetUp();
    }
    // Returns null when the text does not parse, after reporting the parser's message. It uses
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    GameObject* Build(const std::string& json) {
        std::string error;
        Prefab p = Prefabs::FromJsonText("test", json, &error);
        EXPECT_TRUE(p) << error;
        return p ? Instantiate(p) : nullptr;
    }
};

TEST_F(PhysicsDataTest, TemplateFieldsShapeTheBodyAndItsColliders) {
    // The root sits at z 10 and the children are placed relative to it: Lid at (0, 3, 10), Pole at
    // (5, 0, 10), Hull at (-5, 0, 10). They are far enough apart for one ray to test one shape.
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
    // The centre offset lifts the box to y 0..2, so a ray at y 1 goes through its middle and meets
    // the face at z 9.
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit, 100, LayerMask::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f) << "box of size 2 about its centre";
    EXPECT_EQ(hit.rigidbody.get(), rb);
    // The Lid's top is at y 3.25 and the box's at y 2, so the trigger comes first when triggers
    // are included.
    ASSERT_TRUE(Physics::Raycast({0, 10, 10}, {0, -1, 0}, hit, 100, LayerMask::AllLayers, QueryTriggerInteraction::Collide));
    EXPECT_EQ(hit.collider->gameObject().name(), "Lid");
    EXPECT_TRUE(hit.collider->isTrigger);
    // Direction 2 is Z, so the capsule spans z 8 to 12. Along another axis its radius of 0.2 would
    // give 9.8.
    ASSERT_TRUE(Physics::Raycast({5, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 8.0f, 1e-3f) << "capsule of height 4 along Z";
    // The cube's top is at y 0.5, hence 5 - 0.5. The tolerance is wider than for the plain box.
    ASSERT_TRUE(Physics::Raycast({-5, 5, 10}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 4.5f, 0.02f) << "hull of the unit cube";

    // A copy carries the same data.
    GameObject* copy = Instantiate(g, Vector3(0, 0, 30), Quaternion::identity());
    auto* cb = copy->GetComponent<BoxCollider>();
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(Near(cb->size, {2, 2, 2}, 0));
    EXPECT_TRUE(copy->transform().Find("Lid")->gameObject().GetComponent<SphereCollider>()->isTrigger);
    // Starts beyond the original, whose box ends at z 11, so this can hit only the copy: its near
    // face is at 29, again 9 away.
    ASSERT_TRUE(Physics::Raycast({0, 1, 20}, {0, 0, 1}, hit, 100, LayerMask::AllLayers, QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(hit.distance, 9.0f, 1e-3f);
}

TEST_F(PhysicsDataTest, UnknownMeshNamesAreReportedOnce) {
    LogCapture log;
    Build(R"({"root": {"name": "Rock", "components": [{"type": "MeshCollider", "sharedMesh": "NoSuchRock"}]}})");
    RaycastHit hit;
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
    // More steps with the mesh still unknown; a warning given per step would raise the count above
    // 1.
    world->Run(10);
    EXPECT_EQ(log.Count("MeshCollider on 'Rock' is ignored"), 1);
    // Registered later, the mesh is picked up at the next step.
    CollisionMeshes::Register("NoSuchRock", CollisionMeshes::Find("Cube"));
    auto* mc = GameObject::Find("Rock")->GetComponent<MeshCollider>();
    mc->sharedMesh = "Cube";
    // Three frames contain at least one fixed step, which is when the changed mesh name is taken
    // up.
    world->Run(3);
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}, hit));
}

TEST(LayerNames, DefaultsTableAndFileLoading) {
    // The layer table is global, so this test resets it on entry and again at the end to leave no
    // names behind for others.
    LayerMask::ResetNames();
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("Enemy"), -1);
    LayerMask::SetLayerName(13, "Enemy");
    LayerMask::SetLayerName(11, "Player");
    EXPECT_EQ(LayerMask::GetMask({"Enemy", "Player"}), (1 << 13) | (1 << 11));
    {
        LogCapture log;
        // An unknown name adds no bit to the mask and is logged; the known names still count.
        EXPECT_EQ(LayerMask::GetMask({"Enemy", "Nope"}), 1 << 13);
        EXPECT_EQ(log.Count("no layer is named 'Nope'"), 1);
    }

    std::string dir = ::testing::TempDir();
    // Names may come as an object keyed by layer number or as an array whose index is the number.
    // Layer 40 has no bit in a 32-bit mask, and a key that is not a number or an entry that is not
    // a string is refused.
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
        // Closing flushes the text, so LoadNames reads the complete file. Mode "w" truncates, so
        // nothing of a longer earlier case remains.
        std::fclose(f);
        LogCapture log;
        EXPECT_EQ(LayerMask::LoadNames(path), c.ok);
        // Checks both directions: a good file loads silently and a refused one must log something.
        EXPECT_EQ(log.lines().empty(), c.ok);
    }
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), 8);
    // Only the first file names layer 20. The array that follows stops at index 8, so a load keeps
    // names it does not mention, and the refused files did not wipe the table.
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
