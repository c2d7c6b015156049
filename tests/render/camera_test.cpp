/*
 * Checks how cameras map between world and screen points, how they are ordered by depth, and how
 * terrain reports its height in world space. The fixture fixes the screen at 800 x 600 and gives
 * each test a fresh World, so expected pixels can be written as plain numbers. The checks use
 * computed values, not rendered images.
 */
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Screen.h"
#include "engine/render/Terrain.h"

using namespace hf;

namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetResolution(800, 600, false); }
    // Screen keeps its size outside the fixture, so without this the tests that follow would
    // inherit 800 x 600.
    void TearDown() override { Screen::SetResolution(1280, 720, false); }
    Camera* MakeCamera(Vector3 pos, Vector3 euler, const char* tag = "MainCamera") {
        GameObject* g = GameObject::Create("cam");
        g->SetTag(tag);
        g->transform().SetPosition(pos);
        g->transform().SetEulerAngles(euler);
        return g->AddComponent<Camera>();
    }
    World world;
};

}  // namespace

TEST_F(CameraTest, WorldAndScreenPointsRoundTrip) {
    Camera* cam = MakeCamera({1, 2, -5}, {10, 20, 0});
    const Vector3 points[] = {{1, 2, 5}, {3, -1, 10}, {-4, 6, 30}, {0.5f, 2.5f, 1}};
    // The screen point's z carries the distance ahead of the camera; without it the way back could
    // not tell points along one ray apart.
    for (const Vector3& p : points) {
        Vector3 s = cam->WorldToScreenPoint(p);
        Vector3 back = cam->ScreenToWorldPoint(s);
        EXPECT_NEAR(back.x, p.x, 1e-3f);
        EXPECT_NEAR(back.y, p.y, 1e-3f);
        EXPECT_NEAR(back.z, p.z, 1e-3f);
    }
}

TEST_F(CameraTest, ScreenPointsFollowTheViewAndFieldOfView) {
    Camera* cam = MakeCamera({0, 0, 0}, {0, 0, 0});
    Vector3 ahead = cam->WorldToScreenPoint({0, 0, 10});
    EXPECT_NEAR(ahead.x, 400, 1e-3f);
    EXPECT_NEAR(ahead.y, 300, 1e-3f);
    EXPECT_NEAR(ahead.z, 10, 1e-4f);
    Vector3 right = cam->WorldToScreenPoint({1, 1, 10});
    EXPECT_GT(right.x, 400);
    EXPECT_GT(right.y, 300);  // up on screen: origin bottom-left
    // A point at the top edge of a 60 degree view: tan(30) * distance above the axis.
    Vector3 top = cam->WorldToScreenPoint({0, std::tan(30.0f * Mathf::Deg2Rad) * 10, 10});
    EXPECT_NEAR(top.y, 600, 0.05f);
    // Zooming in (smaller field of view) pushes the same point off the top.
    cam->fieldOfView = 20;
    EXPECT_GT(cam->WorldToScreenPoint({0, std::tan(30.0f * Mathf::Deg2Rad) * 10, 10}).y, 600);
    Ray r = cam->ScreenPointToRay({400, 300});
    EXPECT_NEAR(r.direction.z, 1.0f, 1e-4f);
}

TEST_F(CameraTest, ViewportRectAndDepthOrder) {
    Camera* main = MakeCamera({0, 0, 0}, {0, 0, 0});
    Camera* overlay = MakeCamera({0, 0, 0}, {0, 0, 0}, "Untagged");
    overlay->depth = 5;
    overlay->rect = {0.5f, 0, 0.5f, 1};
    Camera* under = MakeCamera({0, 0, 0}, {0, 0, 0}, "Untagged");
    under->depth = -1;
    Rect pr = overlay->pixelRect();
    EXPECT_EQ(pr.x, 400);
    EXPECT_EQ(pr.width, 400);
    EXPECT_NEAR(overlay->aspect(), 400.0f / 600.0f, 1e-5f);
    // Sorted by ascending depth, -1, then main, then 5, not by creation order, which was main,
    // overlay, under.
    EXPECT_EQ(Camera::allCameras(), (std::vector<Camera*>{under, main, overlay}));
    EXPECT_EQ(Camera::main(), main);
    main->SetEnabled(false);
    // The two cameras left are tagged Untagged, so neither stands in for the disabled main one.
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::allCameras().size(), 2u);
}

TEST_F(CameraTest, TerrainSamplesItsSurfaceInWorldSpace) {
    GameObject* g = GameObject::Create("ground");
    // The object stays inactive until size, heights and position are set, so activation sees the
    // final values.
    g->SetActive(false);
    auto* t = g->AddComponent<Terrain>();
    t->size = {10, 4, 10};
    t->heights = {0, 1, 0, 0.5f};  // 2 x 2
    g->transform().SetPosition({100, 1, 0});
    g->SetActive(true);
    EXPECT_EQ(t->columns(), 2);
    EXPECT_NEAR(t->SampleHeight({100, 0, 0}), 1.0f, 1e-5f);
    // Heights run along x first: the second sample, 1, sits at local x = 10, giving 1 + 4 * 1 = 5.
    EXPECT_NEAR(t->SampleHeight({110, 0, 0}), 5.0f, 1e-5f);
    EXPECT_NEAR(t->SampleHeight({105, 0, 5}), 1.0f + 4.0f * 0.375f, 1e-4f);  // mean of the four corners
    EXPECT_NEAR(t->SampleHeight({50, 0, 5}), 1.0f, 1e-5f);                   // outside: its own height
    ASSERT_TRUE(t->mesh());
    EXPECT_EQ(t->mesh()->vertices.size(), 4u);
}
