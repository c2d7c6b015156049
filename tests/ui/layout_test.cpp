#include <gtest/gtest.h>

#include "engine/ui/UiComponents.h"
#include "tests/ui/UiFixture.h"

using namespace hf;
using hf::test::UiTest;

namespace {

// The trace names the rect in a failure message, since the same four checks serve several
// elements.
void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.x, want.x, 0.01f);
    EXPECT_NEAR(got.y, want.y, 0.01f);
    EXPECT_NEAR(got.width, want.width, 0.01f);
    EXPECT_NEAR(got.height, want.height, 0.01f);
}

}  // namespace

TEST_F(UiTest, AnchoredElementsKeepTheirPlaceAndScaleAcrossResolutions) {
    Canvas* canvas = MakeCanvas();
    auto* scaler = canvas->gameObject().AddComponent<CanvasScaler>();
    scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    scaler->referenceResolution = {800, 600};
    scaler->matchWidthOrHeight = 0;  // follow the width
    // Anchor and pivot are both at the top right, so at 800 x 600 the left edge is 800 - 10 - 100
    // = 690 and the bottom 600 - 10 - 50 = 540.
    RectTransform* corner = Element("corner", canvas, {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -10});
    // Between stretched anchors the size is a difference from the parent: 800 - 40 = 760 wide,
    // centred, which leaves 20 on either side.
    RectTransform* panel = Element("panel", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0});
    RectTransform* inner = Element("inner", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 50}, {0, 100});

    // Screen rects in pixels, origin bottom-left.
    struct Case {
        int w, h;
        float scale;
        Rect corner, panel, inner;
    } cases[] = {
        {800, 600, 1.0f, {690, 540, 100, 50}, {20, 20, 760, 560}, {375, 375, 50, 50}},
        {1600, 1200, 2.0f, {1380, 1080, 200, 100}, {40, 40, 1520, 1120}, {750, 750, 100, 100}},
        // Wider than the reference: the canvas is 800 x 450 units at 2.4 px each.
        {1920, 1080, 2.4f, {1656, 936, 240, 120}, {48, 48, 1824, 984}, {900, 720, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Screen::SetResolution(c.w, c.h, false);
        world.Step();
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
        ExpectRect(corner->screenRect(), c.corner, "corner");
        ExpectRect(panel->screenRect(), c.panel, "panel");
        ExpectRect(inner->screenRect(), c.inner, "inner");
    }
}

TEST_F(UiTest, ScaleFactorFollowsTheScreenMatchMode) {
    CanvasScaler s;
    s.uiScaleMode = ScaleMode::ScaleWithScreenSize;
    s.referenceResolution = {800, 600};
    // 1600 x 600 against 800 x 600 gives the ratios 2 and 1. Match 0 takes the width's ratio, 1
    // the height's; Expand takes the smaller of the two and Shrink the larger.
    struct Case {
        ScreenMatchMode mode;
        float match;
        float w, h;
        float scale;
    } cases[] = {
        {ScreenMatchMode::MatchWidthOrHeight, 0, 1600, 600, 2},
        {ScreenMatchMode::MatchWidthOrHeight, 1, 1600, 600, 1},
        {ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1600, 600, std::sqrt(2.0f)},  // blended in log space
        {ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1600, 300, 1},                // doubling and halving cancel
        {ScreenMatchMode::Expand, 0, 1600, 600, 1},
        {ScreenMatchMode::Shrink, 0, 1600, 600, 2},
    };
    for (const Case& c : cases) {
        s.screenMatchMode = c.mode;
        s.matchWidthOrHeight = c.match;
        EXPECT_NEAR(s.ComputeScale(c.w, c.h), c.scale, 1e-4f) << static_cast<int>(c.mode) << " " << c.match;
    }
    s.uiScaleMode = ScaleMode::ConstantPixelSize;
    s.scaleFactor = 1.5f;
    EXPECT_EQ(s.ComputeScale(123, 456), 1.5f);
}

TEST_F(UiTest, TransformMovesAndRotationsFollowThroughToTheScreen) {
    Canvas* canvas = MakeCanvas();
    RectTransform* box = Box("box", canvas, {100, 100}, {100, 50});
    world.Step();
    ExpectRect(box->screenRect(), {100, 100, 100, 50}, "placed");
    // Moving the transform directly (as a tween does) moves the anchored position with it.
    Vector3 p = box->transform().localPosition();
    box->transform().SetLocalPosition(p + Vector3{30, -20, 0});
    world.Step();
    EXPECT_EQ(box->anchoredPosition, Vector2(130, 80));
    ExpectRect(box->screenRect(), {130, 80, 100, 50}, "moved");
    // A quarter turn about the pivot (bottom-left here) swings the box to the left of it.
    box->transform().SetLocalEulerAngles({0, 0, 90});
    // The 100 x 50 box becomes 200 x 50 and then stands upright, 50 wide and 200 tall. Its right
    // edge is on the pivot at x = 130, so it starts at 80.
    box->transform().SetLocalScale({2, 1, 1});
    world.Step();
    ExpectRect(box->screenRect(), {80, 80, 50, 200}, "turned and stretched");
    // The canvas resizing does not undo the move.
    Screen::SetResolution(1000, 700, false);
    world.Step();
    EXPECT_EQ(box->anchoredPosition, Vector2(130, 80));
}

TEST_F(UiTest, StretchedOffsetsAndSizeHelpers) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Element("bar", canvas, {0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {0, 0});
    rt->SetOffsetMin({10, 5});
    // The right edge is 800 - 30 = 770 and the left 10, hence 760 wide. Both vertical anchors are
    // at 0, so the height is 45 - 5 = 40.
    rt->SetOffsetMax({-30, 45});
    world.Step();
    ExpectRect(rt->screenRect(), {10, 5, 760, 40}, "offsets");
    // The size difference has to make up for the parent's 800 units to give 200. The height of 40
    // must not change with it.
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 200);
    EXPECT_NEAR(rt->rect().width, 200, 1e-4f);
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    EXPECT_NEAR(corners[2].y - corners[0].y, 40, 1e-4f);
}

// A headless frame lays a canvas out again only when something under it changed: every kind of
// change still reaches the transforms on the next frame, and frames without one leave them be.
TEST_F(UiTest, HeadlessLayoutFollowsEveryKindOfChange) {
    Canvas* canvas = MakeCanvas();
    RectTransform* panel = Element("panel", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0});
    // Top-right corner of the panel: its place depends on the panel's size and so the screen's.
    RectTransform* badge = Element("badge", panel, {1, 1}, {1, 1}, {1, 1}, {20, 20}, {-5, -5});
    RectTransform* spare = Element("spare", canvas, {0, 0}, {0, 0}, {0, 0}, {10, 10}, {0, 0});
    spare->gameObject().SetActive(false);
    auto local = [](RectTransform* rt) {
        Vector3 p = rt->transform().localPosition();
        return Vector2{p.x, p.y};
    };
    auto expectAt = [&](RectTransform* rt, Vector2 want, const char* what) {
        world.Step();
        world.Step();  // an unchanged frame keeps what the changed one laid out
        EXPECT_NEAR(local(rt).x, want.x, 1e-3f) << what;
        EXPECT_NEAR(local(rt).y, want.y, 1e-3f) << what;
    };
    // Panel 760 x 560 centred on the canvas; the badge's pivot 5 units in from its top-right.
    expectAt(badge, {375, 275}, "first layout");
    badge->anchoredPosition = {-15, -5};
    expectAt(badge, {365, 275}, "a field written directly");
    panel->sizeDelta = {-140, -40};
    expectAt(badge, {315, 275}, "the parent's size");
    Screen::SetResolution(1000, 600, false);
    expectAt(badge, {415, 275}, "the screen's size");
    badge->transform().SetLocalPosition({400, 200, 0});
    expectAt(badge, {400, 200}, "the transform moved directly (a tween)");
    EXPECT_NEAR(badge->anchoredPosition.x, -30, 1e-3f) << "the move became the anchored position";
    spare->anchoredPosition = {30, 40};  // while inactive: laid out once it shows
    spare->gameObject().SetActive(true);
    expectAt(spare, {-470, -260}, "an element shown");
    badge->transform().SetParent(&spare->transform(), false);
    expectAt(badge, {-20, -70}, "an element moved under another parent");
    RectTransform* added = Element("added", spare, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {4, 4}, {0, 0});
    added->anchoredPosition = {1, 2};
    expectAt(added, {6, 7}, "an element added");
}
