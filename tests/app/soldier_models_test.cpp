// The shipped soldiers' shaped bodies: each hit zone's collider keeps its size and still wraps
// the part the player sees, the rig keeps its joints, and the bodies stay cheap to draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "app/Game.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/physics/Collider.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Models.h"

using namespace hf;

namespace {
class SoldierModelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        Prefabs::ClearCache();
    }
    void TearDown() override { Content::SetRoot({}); }
    World world;
};

struct Box3 {
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Box3 Extent(const Mesh& m) {
    Box3 b;
    for (const Vector3& v : m.vertices) {
        b.lo = Vector3::Min(b.lo, v);
        b.hi = Vector3::Max(b.hi, v);
    }
    return b;
}

int Triangles(const Transform& t) {
    int n = 0;
    if (auto* f = t.gameObject().GetComponent<MeshFilter>())
        if (Mesh* m = f->Resolve()) n += m->triangleCount();
    for (Transform* c : t.children()) n += Triangles(*c);
    return n;
}

// Hit zones by path, with the collider each had and its scale before the bodies were shaped:
// the balance of play rests on these sizes.
struct Zone {
    const char* path;
    Vector3 scale;
};
const Zone kZones[] = {
    {"Body/Pelvis Mesh", {0.36f, 0.2f, 0.22f}},
    {"Body/Torso/Torso Mesh", {0.42f, 0.5f, 0.24f}},
    {"Body/Torso/Head/Head Mesh", {0.24f, 0.26f, 0.24f}},
    {"Body/Torso/LeftArm/LeftArm Mesh", {0.11f, 0.15f, 0.11f}},
    {"Body/Torso/LeftArm/LeftForearm/LeftForearm Mesh", {0.1f, 0.14f, 0.1f}},
    {"Body/Torso/RightArm/RightArm Mesh", {0.11f, 0.15f, 0.11f}},
    {"Body/Torso/RightArm/RightForearm/RightForearm Mesh", {0.1f, 0.14f, 0.1f}},
    {"Body/LeftLeg/LeftLeg Mesh", {0.16f, 0.22f, 0.16f}},
    {"Body/LeftLeg/LeftShin/LeftShin Mesh", {0.14f, 0.22f, 0.14f}},
    {"Body/RightLeg/RightLeg Mesh", {0.16f, 0.22f, 0.16f}},
    {"Body/RightLeg/RightShin/RightShin Mesh", {0.14f, 0.22f, 0.14f}},
};
}  // namespace

TEST_F(SoldierModelsTest, HitZonesKeepTheirSizeAndWrapTheShapedParts) {
    for (const char* name : {"Soldier", "FriendlySoldier", "BazookaSoldier"}) {
        std::string err;
        Prefab p = Prefabs::Load(name, &err);
        ASSERT_TRUE(p) << err;
        GameObject* s = Instantiate(p);
        ASSERT_NE(s, nullptr);
        for (const Zone& z : kZones) {
            SCOPED_TRACE(std::string(name) + " " + z.path);
            Transform* t = s->transform().Find(z.path);
            ASSERT_NE(t, nullptr);
            EXPECT_LT((t->localScale() - z.scale).magnitude(), 1e-4f);
            GameObject& o = t->gameObject();
            // The unit shape the collider takes before scale: box 1, sphere 1, capsule 1 x 2.
            Vector3 unit;
            if (o.GetComponent<BoxCollider>()) unit = {1, 1, 1};
            else if (o.GetComponent<SphereCollider>()) unit = {1, 1, 1};
            else if (o.GetComponent<CapsuleCollider>()) unit = {1, 2, 1};
            else FAIL() << "no collider";
            auto* f = o.GetComponent<MeshFilter>();
            ASSERT_NE(f, nullptr);
            Mesh* m = f->Resolve();
            ASSERT_NE(m, nullptr) << f->mesh;
            Box3 b = Extent(*m);
            // What is drawn is what is hit: within a fifth of the collider on each axis and
            // centred on it; only the boot's toe reaches forward past its shin.
            Vector3 size = b.hi - b.lo, mid = (b.hi + b.lo) * 0.5f;
            for (int a = 0; a < 3; ++a) {
                bool toe = f->mesh == "soldier_shin" && a == 2;
                EXPECT_GT(size[a] / unit[a], 0.8f) << f->mesh << " axis " << a;
                EXPECT_LT(size[a] / unit[a], toe ? 1.7f : 1.3f) << f->mesh << " axis " << a;
                EXPECT_LT(std::fabs(mid[a]) / unit[a], toe ? 0.3f : 0.15f) << f->mesh << " axis " << a;
            }
        }
        // The gear that rides on the rig follows its joint, and the rifle is in the right hand.
        EXPECT_NE(s->transform().Find("Body/Torso/Head/Helmet"), nullptr) << name;
        EXPECT_NE(s->transform().Find("Body/Torso/RightArm/RightForearm/Rifle"), nullptr) << name;
        int tris = Triangles(s->transform());
        std::printf("%s: %d triangles\n", name, tris);
        // Forty soldiers on screen have to fit in a frame's budget with the scenery.
        EXPECT_LT(tris, 1300) << name;
    }
}

TEST_F(SoldierModelsTest, EveryModelBuildsAWellFormedMesh) {
    for (std::string_view name : Models::Names()) {
        SCOPED_TRACE(std::string(name));
        auto m = Models::Make(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->name, name);
        ASSERT_GT(m->triangleCount(), 0);
        EXPECT_EQ(m->triangles.size() % 3, 0u);
        EXPECT_EQ(m->normals.size(), m->vertices.size());
        EXPECT_EQ(m->colors.size(), m->vertices.size());
        for (uint32_t i : m->triangles) ASSERT_LT(i, m->vertices.size());
        // The rock's hashed dents leave some normals unset; the rest must be unit length to light.
        if (name != "rock") {
            for (const Vector3& n : m->normals) ASSERT_NEAR(n.magnitude(), 1.0f, 1e-3f);
        }
    }
    EXPECT_EQ(Models::Make("no_such_model"), nullptr);
}

// The zombie mode's walker: a rig of its own that shambles from the first frame.
TEST_F(SoldierModelsTest, TheWalkerShamblesOnItsOwnRig) {
    std::string err;
    Prefab p = Prefabs::Load("Walker", &err);
    ASSERT_TRUE(p) << err;
    LogCapture log;
    GameObject* w = Instantiate(p);
    ASSERT_NE(w, nullptr);
    Transform* leg = w->transform().Find("Body/LeftLeg");
    Transform* arm = w->transform().Find("Body/Torso/RightArm");
    ASSERT_NE(leg, nullptr);
    ASSERT_NE(arm, nullptr);
    std::printf("Walker: %d triangles\n", Triangles(w->transform()));
    world.Run(10);
    Quaternion a = leg->localRotation();
    EXPECT_GT((arm->localRotation() * Vector3::down()).z, 0.9f) << "arms reach out in front";
    world.Run(40);  // half a stride on
    EXPECT_GT(Quaternion::Angle(a, leg->localRotation()), 5.0f) << "the legs move as it goes";
    // (Its mover may complain of the missing nav mesh here; the rig must not.)
    for (auto& l : log.lines()) EXPECT_EQ(l.text.find("Animator"), std::string::npos) << l.text;
}
