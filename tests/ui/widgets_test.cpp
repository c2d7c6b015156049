/*
 * Drives the slider, the scrollbar and the scroll view, both through their setters and through
 * injected pointer and wheel input. The tests build a small hierarchy, link the parts by Ref, and
 * step the world so that rects exist before the pointer aims at them. Input takes effect during a
 * step, and a scroll view and its scrollbar pass values to each other, so some checks need a
 * further step. Change events are gathered in a vector to tell silent updates from reported ones.
 */
#include <gtest/gtest.h>

#include "engine/ui/ScrollRect.h"
#include "tests/ui/UiFixture.h"

using namespace hf;
using hf::test::UiTest;

namespace {

struct SliderRig {
    Slider* slider;
    RectTransform* fill;
    RectTransform* handle;
    std::vector<float> events;
    Connection c;
};

}  // namespace

TEST_F(UiTest, SliderClampsItsValueAndReportsOnlyRealChanges) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Box("slider", canvas, {100, 100}, {400, 20});
    auto* s = rt->gameObject().AddComponent<Slider>();
    std::vector<float> events;
    Connection c = s->onValueChanged.Subscribe([&](float v) { events.push_back(v); });

    // Values beyond the range stop at its ends, whole numbers round (15.4 to 15), and NAN ends up
    // at the minimum.
    struct Case {
        float min, max;
        bool whole;
        float set, want;
    } cases[] = {
        {0, 1, false, 0.25f, 0.25f}, {0, 1, false, 1.5f, 1.0f},  {0, 1, false, -3, 0},
        {10, 20, false, 15.5f, 15.5f}, {10, 20, true, 15.4f, 15}, {10, 20, true, 25, 20},
        {-5, 5, false, NAN, -5},
    };
    for (const Case& k : cases) {
        // One slider serves all the cases, so its value and limits carry over. The range is
        // complete only after both setters: going from 0..1 to 10..20, the minimum is 10 for a
        // moment while the maximum is still 1.
        s->SetMinValue(k.min);
        s->SetMaxValue(k.max);
        s->SetWholeNumbers(k.whole);
        s->SetValue(k.set);
        EXPECT_EQ(s->value(), k.want) << k.min << ".." << k.max << " set " << k.set;
    }

    s->SetWholeNumbers(false);
    s->SetMinValue(0);
    s->SetMaxValue(1);
    s->SetValue(0.5f);
    // Drops the events of the setup above, so that the next check sees only the two calls that
    // must stay silent.
    events.clear();
    s->SetValue(0.5f);  // unchanged: silent
    s->SetValueWithoutNotify(0.75f);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(s->value(), 0.75f);
    s->SetMaxValue(0.6f);  // the range shrinks under the value: clamped and reported
    EXPECT_EQ(events, std::vector<float>{0.6f});
    EXPECT_NEAR(s->normalizedValue(), 1.0f, 1e-6f);
    // Widening the range does not bring the old value back. From 0.95 the step of 0.1 would reach
    // 1.05, which is clamped to 1.
    s->SetMaxValue(1);
    s->SetValue(0.95f);
    s->SetValue(s->value() + 0.1f);  // a plus button on a slider near its top
    EXPECT_EQ(s->value(), 1.0f);
}

TEST_F(UiTest, SliderFollowsThePointerAndMovesItsFillAndHandle) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Box("slider", canvas, {100, 100}, {400, 20});
    auto* s = rt->gameObject().AddComponent<Slider>();
    rt->gameObject().AddComponent<Image>();
    RectTransform* fillArea = Element("fill area", rt, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // The fill starts with no width, so the 100 px checked below come from the slider: a quarter
    // of its 400.
    RectTransform* fill = Element("fill", fillArea, {0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectTransform* handle = Element("handle", fillArea, {0, 0}, {0, 1}, {0.5f, 0.5f}, {10, 0}, {0, 0});
    s->fillRect = Ref<RectTransform>(fill);
    s->handleRect = Ref<RectTransform>(handle);
    std::vector<float> events;
    Connection c = s->onValueChanged.Subscribe([&](float v) { events.push_back(v); });
    // Lays the slider out first, as the press is aimed at its screen rect.
    world.Step();

    // The slider spans x 100 to 500, so the value is (400 - 100) / 400 = 0.75.
    Press({400, 110});  // three quarters along
    EXPECT_NEAR(s->value(), 0.75f, 1e-4f);
    EventSystem::Of(world).InjectPointer({200, 112}, true);  // drag back to a quarter
    world.Step();
    Release({200, 112});
    EXPECT_NEAR(s->value(), 0.25f, 1e-4f);
    // One event for the press and one for the drag. The release is at the same point as the drag
    // and adds none.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_NEAR(fill->screenRect().width, 100.0f, 0.01f);
    EXPECT_NEAR(handle->screenRect().center().x, 200.0f, 0.01f);

    s->direction = SliderDirection::RightToLeft;
    s->SetValue(0.25f);
    // The value is still a quarter, so the visuals are refreshed by hand to show the new
    // direction.
    s->UpdateVisuals();
    world.Step();
    EXPECT_NEAR(fill->screenRect().x, 400.0f, 0.01f);  // fills from the right

    s->interactable = false;
    // On an interactable slider this press would change the value.
    Press({150, 110});
    Release({150, 110});
    EXPECT_NEAR(s->value(), 0.25f, 1e-4f) << "a locked slider ignores the pointer";
}

TEST_F(UiTest, ScrollbarStepsSizesItsHandleAndDrivesItsScrollView) {
    Canvas* canvas = MakeCanvas();
    RectTransform* view = Box("view", canvas, {100, 100}, {200, 200});
    view->gameObject().AddComponent<Image>();
    view->gameObject().AddComponent<RectMask2D>();
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    // Pinned to the top edge and 800 tall in a view of 200, so anchoredPosition.y runs from 0 at
    // the top to 800 - 200 = 600 at the bottom.
    RectTransform* content = Element("content", view, {0, 1}, {1, 1}, {0, 1}, {0, 800}, {0, 0});
    scroll->content = Ref<RectTransform>(content);
    scroll->horizontal = false;
    scroll->movementType = MovementType::Clamped;

    RectTransform* barRt = Box("bar", canvas, {300, 100}, {20, 200});
    barRt->gameObject().AddComponent<Image>();
    auto* bar = barRt->gameObject().AddComponent<Scrollbar>();
    bar->direction = ScrollbarDirection::BottomToTop;
    RectTransform* slide = Element("slide", barRt, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    RectTransform* handle = Element("handle", slide, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    handle->gameObject().AddComponent<Image>();
    bar->handleRect = Ref<RectTransform>(handle);
    scroll->verticalScrollbar = Ref<Scrollbar>(bar);
    // Two steps let the size and value from the scroll view reach the bar and its handle.
    world.Step();
    world.Step();

    // Content four times the view: a quarter-size handle, at the top (value 1) to start with.
    EXPECT_NEAR(bar->size(), 0.25f, 1e-4f);
    EXPECT_NEAR(bar->value(), 1.0f, 1e-4f);
    // The handle is 200 * 0.25 = 50 tall and the bar ends at y = 300, so at the top the handle
    // starts at 250.
    EXPECT_NEAR(handle->screenRect().y, 250.0f, 0.01f);

    bar->SetValue(0);  // the scrollbar moves the view to the bottom
    world.Step();
    EXPECT_NEAR(content->anchoredPosition.y, 600.0f, 0.01f);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-4f);

    // Dragging past the end stays inside with Clamped movement.
    Press({200, 150});
    // The pointer goes up by 300, which without clamping would carry the content from 600 to 900.
    EventSystem::Of(world).InjectPointer({200, 450}, true);
    world.Step();
    Release({200, 450});
    EXPECT_NEAR(content->anchoredPosition.y, 600.0f, 0.01f);
    // The wheel over the view scrolls up towards the top; the scrollbar follows.
    EventSystem::Of(world).InjectPointer({200, 200}, false);
    // Two wheel units move the content by 40, from 600 to 560. The pointer was placed over the
    // view first, since that decides what scrolls.
    EventSystem::Of(world).InjectScroll({0, 2});
    world.Step();
    EXPECT_NEAR(content->anchoredPosition.y, 560.0f, 0.01f);
    // The bar is read one step later. The content is now 40 of 600 units away from the bottom.
    world.Step();
    EXPECT_NEAR(bar->value(), 40.0f / 600.0f, 1e-3f);

    // Five steps put the stops at 0, 0.25, 0.5, 0.75 and 1, and 0.3 goes to the nearest.
    bar->numberOfSteps = 5;
    bar->SetValue(0.3f);
    EXPECT_NEAR(bar->value(), 0.25f, 1e-6f);
}

TEST_F(UiTest, ElasticScrollSpringsBackOnRealTime) {
    Canvas* canvas = MakeCanvas();
    RectTransform* view = Box("view", canvas, {100, 100}, {200, 200});
    view->gameObject().AddComponent<Image>();
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    RectTransform* content = Element("content", view, {0, 1}, {1, 1}, {0, 1}, {0, 400}, {0, 0});
    scroll->content = Ref<RectTransform>(content);
    scroll->horizontal = false;
    scroll->movementType = MovementType::Elastic;
    world.Step();
    Press({200, 200});
    // The pointer moves by 100, so content that followed it fully would be at -100. Elastic
    // movement has to stop short of that.
    EventSystem::Of(world).InjectPointer({200, 100}, true);  // pull down past the top
    world.Step();
    float pulled = content->anchoredPosition.y;
    EXPECT_LT(pulled, 0);
    EXPECT_GT(pulled, -100) << "resistance past the edge";
    Release({200, 100});
    Time::SetTimeScale(0);  // paused game: menus still move
    world.Run(90);
    // The time scale is static, so it is put back for the tests that follow.
    Time::SetTimeScale(1);
    EXPECT_NEAR(content->anchoredPosition.y, 0.0f, 0.5f);
}
