// The immediate-mode GUI as OnGUI components use it: rects, the colour, the matrix, buttons.
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/Texture.h"
#include "engine/ui/GUI.h"
#include "engine/ui/GuiPass.h"
#include "engine/ui/UiSystem.h"
#include "tests/ui/UiFixture.h"

using namespace hf;
using hf::test::UiTest;

namespace {

struct Drawer : Component {
    std::function<void()> draw;
    void OnGUI() override {
        if (draw) draw();
    }
};

void ExpectPoint(Vector2 got, Vector2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
}

}  // namespace

TEST_F(UiTest, GuiDrawsRectsThroughTheColourAndARotationAboutAPivot) {
    InstallUi(world);
    Texture tex(1, 1, Color::white());
    auto* d = GameObject::Create("crosshair")->AddComponent<Drawer>();
    d->draw = [&] {
        EXPECT_EQ(GUI::color(), Color::white()) << "each pass starts white";
        EXPECT_EQ(GUI::screenWidth(), 800);
        Color before = GUI::color();
        GUI::SetColor({1, 0, 0, 0.5f});
        GUI::DrawTexture({10, 20, 30, 40}, &tex);
        GUI::SetColor(before);
        Matrix4x4 saved = GUI::matrix();
        GUI::RotateAroundPivot(90, {100, 100});
        GUI::DrawTexture({110, 100, 10, 2}, &tex);
        GUI::RotateAroundPivot(90, {100, 100});  // on top of the first: a half turn in all
        GUI::DrawRect({110, 100, 10, 2}, {0, 1, 0, 1});
        GUI::SetMatrix(saved);
        GUI::DrawTexture({0, 0, 5, 5}, nullptr);  // no texture: nothing
        GUI::SetColor({0, 0, 1, 1});              // left over for the next frame to reset
    };
    world.Step();
    world.Step();
    const auto& cmds = GuiPass::commands();
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].color, Color(1, 0, 0, 0.5f));
    ExpectPoint(cmds[0].corners[2], {40, 60});
    // A clockwise quarter turn (GUI y runs down): (110, 100) goes to (100, 110).
    ExpectPoint(cmds[1].corners[0], {100, 110});
    ExpectPoint(cmds[1].corners[1], {100, 120});
    ExpectPoint(cmds[2].corners[0], {90, 100});
    EXPECT_EQ(cmds[2].kind, GuiCommand::Kind::Rect);
    EXPECT_EQ(cmds[2].color, Color(0, 1, 0, 1));
}

TEST_F(UiTest, GuiButtonFiresOnReleaseOverItAfterAPressOnIt) {
    InstallUi(world);
    int clicks = 0;
    auto* d = GameObject::Create("debug")->AddComponent<Drawer>();
    d->draw = [&] {
        if (GUI::Button({10, 10, 100, 40}, "Reset")) ++clicks;
    };
    world.Step();
    // GUI rects are measured from the top: the button spans screen y 550..590 from the bottom.
    Click({50, 570});
    EXPECT_EQ(clicks, 1);
    Press({300, 300});  // pressed elsewhere, released over it
    Release({50, 570});
    EXPECT_EQ(clicks, 1);
    Press({50, 570});  // pressed on it, released elsewhere
    Release({300, 300});
    EXPECT_EQ(clicks, 1);
    ASSERT_FALSE(GuiPass::commands().empty());
    EXPECT_EQ(GuiPass::commands()[0].text, "Reset");
}

TEST_F(UiTest, GuiCallsWithoutTheUiInstalledAreStillRecordedPerFrame) {
    Texture tex(1, 1, Color::white());
    int frame = 0;
    auto* d = GameObject::Create("hud")->AddComponent<Drawer>();
    d->draw = [&] {
        ++frame;
        GUI::RotateAroundPivot(frame * 10.0f, {0, 0});
        GUI::DrawTexture({0, 0, 1, 1}, &tex);
    };
    world.Step();
    world.Step();
    ASSERT_EQ(GuiPass::commands().size(), 1u) << "a new frame starts a new record";
    // The matrix was reset between frames: 20 degrees, not 30.
    EXPECT_NEAR(std::atan2(GuiPass::commands()[0].matrix(1, 0), GuiPass::commands()[0].matrix(0, 0)) * Mathf::Rad2Deg, 20.0f,
                1e-3f);
}
