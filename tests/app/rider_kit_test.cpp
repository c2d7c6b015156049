// A rider's kit dresses the soldier's own helmet and pack in its scenery's colours instead of
// putting a second, static set over them.
#include <gtest/gtest.h>

#include <string>

#include "app/Game.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Repaint.h"

using namespace hf;

namespace {
// World is a member, so it exists before SetUp registers the components and points Content at the
// source tree. The cache is cleared so that prefabs are loaded under that root, and TearDown
// resets the root for the tests that follow.
class RiderKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        Prefabs::ClearCache();
    }
    void TearDown() override { Content::SetRoot({}); }
    World world;
};

// Walks t and all its descendants, adding one for an object whose mesh name contains part. The
// match is a case-sensitive substring, so "helmet" finds mesh names and not the object name
// "Helmet".
int CountMeshes(Transform& t, std::string_view part) {
    int n = 0;
    if (auto* f = t.gameObject().GetComponent<MeshFilter>())
        if (f->mesh.find(part) != std::string::npos) ++n;
    for (Transform* c : t.children()) n += CountMeshes(*c, part);
    return n;
}

TEST_F(RiderKitTest, EachKitRecoloursTheSoldiersOwnHelmetAndPackAndAddsNone) {
    std::string err;
    Prefab soldier = Prefabs::Load("Soldier", &err);
    ASSERT_TRUE(soldier) << err;
    for (const char* kitName : {"KitBeachA", "KitBeachB", "KitForestA", "KitForestB", "KitSnowA", "KitSnowB"}) {
        SCOPED_TRACE(kitName);
        Prefab kit = Prefabs::Load(kitName, &err);
        ASSERT_TRUE(kit) << err;
        GameObject* body = Instantiate(soldier);
        // The kit hangs under the body, so the counts below take in its meshes too: a kit that
        // brought its own helmet would make 2.
        GameObject* dress = Instantiate(kit, &body->transform());
        ASSERT_NE(dress, nullptr);
        Color helmet, pack;
        bool sawHelmet = false, sawPack = false;
        for (Repaint* r : dress->GetComponents<Repaint>()) {
            // No frame is run in this test, so the repaint is applied by hand before the materials
            // are read.
            r->Apply();
            for (const std::string& p : r->parts) {
                if (p == "Helmet") helmet = r->color, sawHelmet = true;
                if (p == "Pack") pack = r->color, sawPack = true;
            }
        }
        ASSERT_TRUE(sawHelmet && sawPack) << "the kit no longer colours the helmet and pack";
        EXPECT_EQ(CountMeshes(body->transform(), "helmet"), 1);
        EXPECT_EQ(CountMeshes(body->transform(), "pack"), 1);
        // The wanted colours come from the kit's own Repaint entries, so a new palette needs no
        // change here.
        for (auto [path, want] : {std::pair{"Body/Torso/Head/Helmet", helmet}, std::pair{"Body/Torso/Pack", pack}}) {
            Transform* t = body->transform().Find(path);
            ASSERT_NE(t, nullptr) << path;
            auto* r = t->gameObject().GetComponent<MeshRenderer>();
            ASSERT_NE(r, nullptr) << path;
            EXPECT_EQ(r->material.color, want) << path;
        }
        // The uniform still reaches the limbs.
        auto* torso = body->transform().Find("Body/Torso/Torso Mesh")->gameObject().GetComponent<MeshRenderer>();
        EXPECT_EQ(torso->material.color, dress->GetComponent<Repaint>()->color);
    }
}
}  // namespace
