// The render test scene (content/test/render_test.json) rendered to a PNG through the same entry
// point `holdfast --screenshot` uses; the picture is checked where the scene puts things.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiComponents.h"
#include "app/GameWindow.h"
#include "tests/render/TestDisplay.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

struct Region {
    int x0, y0, x1, y1;  // pixels, origin top-left, inclusive-exclusive
};

// Mean colour of a region.
Color Mean(const Texture& t, Region r) {
    Color sum{0, 0, 0, 0};
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            sum = sum + t.GetPixel(x, y);
            ++n;
        }
    return n ? sum * (1.0f / static_cast<float>(n)) : sum;
}

int CountNear(const Texture& t, Region r, Color c, float tol) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            Color p = t.GetPixel(x, y);
            if (std::fabs(p.r - c.r) < tol && std::fabs(p.g - c.g) < tol && std::fabs(p.b - c.b) < tol) ++n;
        }
    return n;
}

::testing::AssertionResult Near(const char* expr, Color got, Color want, float tol) {
    if (std::fabs(got.r - want.r) <= tol && std::fabs(got.g - want.g) <= tol && std::fabs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << expr << ": got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
                                         << want.r << ", " << want.g << ", " << want.b << ") within " << tol;
}
#define EXPECT_COLOR_NEAR(got, want, tol) EXPECT_TRUE(Near(#got, got, want, tol))

}  // namespace

TEST(Screenshot, TestSceneRendersShapesAndHudWhereTheSceneSaysAndPrintsStats) {
    test::EnsureDisplay();
    RegisterRenderComponents();
    RegisterUiComponents();
    World world;
    std::string error;
    Scene* scene = SceneManager::LoadSceneFile(std::filesystem::path(HOLDFAST_SOURCE_DIR) / "content/test/render_test.json", 0,
                                               LoadSceneMode::Single, &error);
    ASSERT_NE(scene, nullptr) << error;

    test::TempDir scratch{"hf_screenshot"};
    const std::string file = (scratch / "render_test.png").string();
    ::testing::internal::CaptureStdout();
    int rc = app::RunScreenshot(world, file, 3, 1280, 720);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Only a machine without any display may skip; anything else that writes no picture fails.
    if (rc != 0 && !test::WindowCanOpen()) GTEST_SKIP() << "no display or OpenGL context: " << test::EnsureDisplay();
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(std::filesystem::exists(file)) << out;
    EXPECT_NE(out.find("render stats: draw calls "), std::string::npos) << out;
    EXPECT_NE(out.find("(1280x720) frame 3 (1 drawn)"), std::string::npos) << out;

    auto png = Texture::LoadFromFile(file);
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width(), 1280);
    ASSERT_EQ(png->height(), 720);

    // 3D: unlit shapes keep their material colour exactly; find them through the camera.
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    auto at = [&](Vector3 world, int half) {
        Vector3 s = cam->WorldToScreenPoint(world);
        int x = static_cast<int>(s.x), y = 720 - static_cast<int>(s.y);
        return Region{x - half, y - half, x + half, y + half};
    };
    EXPECT_COLOR_NEAR(Mean(*png, at({-3, 1, 0}, 6)), Color(0.9f, 0.1f, 0.1f), 0.05f);
    EXPECT_COLOR_NEAR(Mean(*png, at({0, 1.2f, 0}, 10)), Color(0.1f, 0.85f, 0.2f), 0.05f);
    // The lit cylinder is blue whatever the shading.
    Color cyl = Mean(*png, at({3, 1, -0.45f}, 5));
    EXPECT_GT(cyl.b, cyl.r + 0.25f);
    EXPECT_GT(cyl.b, cyl.g + 0.1f);
    // The world-space health bar over the box: 1.2 m wide, filled to 70 % from the left.
    EXPECT_COLOR_NEAR(Mean(*png, at({-3.3f, 2.6f, 0}, 2)), Color(0.2f, 0.9f, 0.2f), 0.04f);
    EXPECT_COLOR_NEAR(Mean(*png, at({-2.5f, 2.6f, 0}, 2)), Color(0.35f, 0.05f, 0.05f), 0.04f);
    // Sky above the horizon, clear of the HUD: bluer towards the top.
    Color skyTop = Mean(*png, {600, 2, 680, 8}), skyLow = Mean(*png, {600, 150, 680, 160});
    EXPECT_GT(skyTop.b, skyTop.r + 0.2f);
    EXPECT_LT(skyTop.r, skyLow.r);

    // HUD at 1280x720 with a 1280x720 reference: canvas units are pixels.
    EXPECT_COLOR_NEAR(Mean(*png, {1150, 30, 1250, 130}), Color(0.9f, 0.1f, 0.8f), 0.02f);          // badge
    EXPECT_COLOR_NEAR(Mean(*png, {30, 675, 160, 695}), Color(1.0f, 0.55f, 0.05f), 0.02f);          // slider fill to 0.5
    EXPECT_COLOR_NEAR(Mean(*png, {185, 675, 310, 695}), Color(0.2f, 0.2f, 0.22f), 0.02f);          // rest of the track
    EXPECT_COLOR_NEAR(Mean(*png, {1065, 645, 1090, 655}), Color(0.1f, 0.8f, 0.9f), 0.03f);         // button face
    EXPECT_GT(CountNear(*png, {1100, 650, 1220, 690}, Color(0, 0, 0), 0.2f), 150);                 // its "Reset" label
    EXPECT_GT(CountNear(*png, {20, 20, 440, 80}, Color(1, 1, 1), 0.1f), 600);                      // the title text
    EXPECT_EQ(CountNear(*png, {20, 85, 440, 120}, Color(1, 1, 1), 0.1f), 0);                       // and nothing below it
}
