// Navigation markers: where they go on screen, edge arrows for targets off screen or behind,
// and the two switches the mission uses.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/kit/NavigationMarkers.h"
#include "engine/render/Camera.h"
#include "engine/ui/GuiPass.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

// The camera sits unturned at the origin, looking along +Z, and tests pass the screen size to
// Layout themselves, so expected positions follow from the enemy's coordinates alone.
class MarkersTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        GameObject* cam = Object("Camera", {0, 0, 0});
        cam->SetTag("MainCamera");
        camera = cam->AddComponent<Camera>();
        display = Object("Markers", {})->AddComponent<NavigationMarkerDisplay>();
        display->camera = Ref<Camera>(camera);
    }
    NavigationMarker* Enemy(const Vector3& pos) {
        auto* m = Object("Enemy", pos)->AddComponent<NavigationMarker>();
        // With no offset the marker stands for the object's own position, so an enemy straight
        // ahead lands on the exact centre.
        m->offset = {};
        return m;
    }
    Camera* camera = nullptr;
    NavigationMarkerDisplay* display = nullptr;
    static constexpr float W = 1280, H = 720;
};

TEST_F(MarkersTest, OnScreenTargetsGetAMarkerAndOthersAnArrowOnTheEdge) {
    struct Case {
        const char* what;
        Vector3 enemy;
        bool onScreen;
        Vector2 position;  // expected, GUI pixels (top-left origin)
        float angle;       // of the arrow, degrees clockwise from up
    };
    const float pad = display->edgePadding;
    // Dividing by depth mirrors a point behind the camera: (10, 0, -20) gives 10 / -20 = -0.5, the
    // left side, yet its arrow must point right. Dead behind has no sideways direction at all and
    // is expected at the bottom edge, pointing down. Y grows downwards, so the high target sits at
    // y = pad.
    const Case cases[] = {
        {"straight ahead", {0, 0, 20}, true, {W / 2, H / 2}, 0},
        {"far right", {100, 0, 10}, false, {W - pad, H / 2}, 90},
        {"far left", {-100, 0, 10}, false, {pad, H / 2}, -90},
        {"high up", {0, 100, 10}, false, {W / 2, pad}, 0},
        {"behind, to the right", {10, 0, -20}, false, {W - pad, H / 2}, 90},
        {"dead behind", {0, 0, -20}, false, {W / 2, H - pad}, 180},
    };
    for (const Case& c : cases) {
        NavigationMarker* m = Enemy(c.enemy);
        auto placed = display->Layout(W, H);
        ASSERT_EQ(placed.size(), 1u) << c.what;
        const MarkerPlacement& p = placed[0];
        EXPECT_EQ(p.onScreen, c.onScreen) << c.what;
        EXPECT_NEAR(p.position.x, c.position.x, 2) << c.what;
        EXPECT_NEAR(p.position.y, c.position.y, 2) << c.what;
        if (!c.onScreen) {
            // Compares angles modulo a full turn, so -180 matches 180 and 270 matches -90.
            EXPECT_NEAR(std::remainder(p.arrowAngle - c.angle, 360.0f), 0.0f, 1.0f) << c.what;
        }
        Destroy(&m->gameObject());
        // The destroyed marker has to be gone before the next case, which expects exactly one
        // placement.
        world->Step();
    }
}

TEST_F(MarkersTest, TheMissionSwitchesHideArrowsAndThePanel) {
    INavigationMarkers* seam = FindObjectOfType<INavigationMarkers>();
    ASSERT_EQ(seam, static_cast<INavigationMarkers*>(display)) << "the mission finds the display by its interface";
    Enemy({0, 0, 20});
    NavigationMarker* off = Enemy({100, 0, 10});
    // Shares the first enemy's place in full view, so only being switched off can keep it out of
    // the count of 2.
    Enemy({0, 0, 20})->SetEnabled(false);
    world->Step();  // the display starts

    GuiPass::Run(*world, nullptr, static_cast<int>(W), static_cast<int>(H));
    // The count is saved because commands() shows just the latest pass.
    size_t all = GuiPass::commands().size();
    EXPECT_EQ(display->Layout(W, H).size(), 2u) << "the switched-off marker is not drawn";
    EXPECT_GE(all, 2u);

    seam->SetOffscreenIndicators(false);
    auto placed = display->Layout(W, H);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_TRUE(placed[0].onScreen);
    GuiPass::Run(*world, nullptr, static_cast<int>(W), static_cast<int>(H));
    EXPECT_LT(GuiPass::commands().size(), all);
    size_t markersOnly = GuiPass::commands().size();
    ASSERT_GE(markersOnly, 1u);
    // With the arrows off, the first command has to belong to the enemy straight ahead, at the
    // middle of the screen.
    EXPECT_NEAR(GuiPass::commands()[0].rect.center().x, W / 2, 1);

    // One marker now asks to be shown off screen and another is in full view, so the hidden panel
    // has to override both.
    off->showOffscreen = true;
    seam->ShowIndicatorPanel(false);
    GuiPass::Run(*world, nullptr, static_cast<int>(W), static_cast<int>(H));
    EXPECT_TRUE(GuiPass::commands().empty()) << "a hidden panel draws nothing";
    seam->ShowIndicatorPanel(true);
    seam->SetOffscreenIndicators(true);
    GuiPass::Run(*world, nullptr, static_cast<int>(W), static_cast<int>(H));
    // Turning both switches back on must bring back the same number of commands, so hiding may not
    // lose any marker.
    EXPECT_EQ(GuiPass::commands().size(), all);
}

}  // namespace
}  // namespace hf::test
