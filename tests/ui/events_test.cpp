#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/ui/ScrollRect.h"
#include "tests/ui/UiFixture.h"

using namespace hf;
using hf::test::UiTest;

TEST_F(UiTest, ClickGoesToTheTopmostElementUnderThePointer) {
    Canvas* low = MakeCanvas("low", 0);
    Canvas* high = MakeCanvas("high", 5);  // created later but sorted above regardless of order
    int a = 0, b = 0, c = 0;
    MakeButton("A", low, {100, 100}, {200, 100}, &a);
    MakeButton("B", low, {250, 100}, {200, 100}, &b);  // later sibling: drawn over A where they overlap
    MakeButton("C", high, {600, 100}, {100, 100}, &c);
    Button* under = MakeButton("under C", low, {600, 100}, {100, 100}, &a);
    (void)under;
    world.Step();

    Click({150, 150});  // A only
    Click({275, 150});  // overlap: B on top
    Click({650, 150});  // C's canvas sorts above
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 1);

    // A decoration on top that is not a raycast target lets the click through; one that is blocks it.
    RectTransform* deco = Box("deco", low, {100, 100}, {100, 100});
    deco->gameObject().AddComponent<Image>()->raycastTarget = false;
    Click({150, 150});
    EXPECT_EQ(a, 2);
    deco->GetComponent<Image>()->raycastTarget = true;
    Click({150, 150});
    EXPECT_EQ(a, 2);
    EXPECT_EQ(EventSystem::Of(world).RaycastTop({150, 150}), &deco->gameObject());
    EXPECT_EQ(EventSystem::Of(world).RaycastAll({150, 150}).size(), 2u);
}

TEST_F(UiTest, NonInteractableButtonIgnoresClicksButStillCoversWhatIsBelow) {
    Canvas* canvas = MakeCanvas();
    int below = 0, top = 0;
    MakeButton("below", canvas, {100, 100}, {200, 100}, &below);
    Button* cover = MakeButton("cover", canvas, {100, 100}, {200, 100}, &top);
    cover->interactable = false;
    world.Step();
    Click({150, 150});
    cover->Press();
    EXPECT_EQ(top, 0);
    EXPECT_EQ(below, 0);

    // A canvas group that is not interactable locks the buttons under it too.
    cover->interactable = true;
    auto* group = canvas->gameObject().AddComponent<CanvasGroup>();
    group->interactable = false;
    Click({150, 150});
    EXPECT_EQ(top, 0);
    group->interactable = true;
    Click({150, 150});
    EXPECT_EQ(top, 1);

    // Deactivated, it no longer catches anything: the click reaches the one below.
    cover->gameObject().SetActive(false);
    Click({150, 150});
    EXPECT_EQ(below, 1);
    EXPECT_EQ(top, 1);
}

TEST_F(UiTest, AClickNeedsPressAndReleaseOnTheSameElementWithoutADrag) {
    Canvas* canvas = MakeCanvas();
    int a = 0, b = 0;
    MakeButton("A", canvas, {100, 100}, {100, 100}, &a);
    MakeButton("B", canvas, {300, 100}, {100, 100}, &b);
    world.Step();
    Press({150, 150});
    Release({350, 150});
    EXPECT_EQ(a + b, 0);

    // A button inside a scroll view: dragging past the threshold scrolls instead of clicking.
    RectTransform* view = Box("view", canvas, {500, 100}, {200, 200});
    view->gameObject().AddComponent<Image>();
    view->gameObject().AddComponent<RectMask2D>();
    auto* scroll = view->gameObject().AddComponent<ScrollRect>();
    RectTransform* content = Element("content", view, {0, 1}, {1, 1}, {0, 1}, {0, 600}, {0, 0});
    scroll->content = Ref<RectTransform>(content);
    scroll->horizontal = false;
    scroll->movementType = MovementType::Clamped;
    scroll->inertia = false;
    int item = 0;
    RectTransform* itemRt = Element("item", content, {0, 1}, {0, 1}, {0, 1}, {180, 50}, {10, -60});
    itemRt->gameObject().AddComponent<Image>();
    Connection itemClicks = itemRt->gameObject().AddComponent<Button>()->onClick.Subscribe([&] { ++item; });
    world.Step();
    // The item hangs 60 below the view's top edge (screen y 300): 190..240.
    Vector2 onItem{600, 215};
    ASSERT_EQ(EventSystem::Of(world).RaycastTop(onItem), &itemRt->gameObject());
    Click(onItem);
    EXPECT_EQ(item, 1);
    Press(onItem);
    EventSystem::Of(world).InjectPointer(onItem + Vector2{0, 40}, true);
    world.Step();
    Release(onItem + Vector2{0, 40});
    EXPECT_EQ(item, 1) << "a drag is not a click";
    EXPECT_NEAR(content->anchoredPosition.y, 40, 0.5f);

    // Scrolled to the bottom, the item sits above the view: clipped from hits as well as drawing.
    scroll->SetVerticalNormalizedPosition(0);
    world.Step();
    EXPECT_NEAR(itemRt->screenRect().y, 590, 0.5f);
    EXPECT_EQ(EventSystem::Of(world).RaycastTop({600, 615}), nullptr);
}

TEST_F(UiTest, WorldSpaceCanvasesAreHitThroughTheirCamera) {
    GameObject* camObj = GameObject::Create("cam");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<Camera>();
    GameObject* g = GameObject::Create("bar canvas");
    g->transform().SetPosition({2, 0, 10});
    g->transform().SetLocalScale({0.01f, 0.01f, 0.01f});  // 100 units: one metre
    auto* canvas = g->AddComponent<Canvas>();
    canvas->renderMode = RenderMode::WorldSpace;
    g->GetComponent<RectTransform>()->sizeDelta = {100, 100};
    int clicks = 0;
    RectTransform* rt = Element("button", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    rt->gameObject().AddComponent<Image>();
    Connection c = rt->gameObject().AddComponent<Button>()->onClick.Subscribe([&] { ++clicks; });
    world.Step();
    Camera* cam = Camera::main();
    Vector3 centre = cam->WorldToScreenPoint({2, 0, 10});
    Vector3 justOutside = cam->WorldToScreenPoint({2.6f, 0, 10});
    Click({centre.x, centre.y});
    EXPECT_EQ(clicks, 1);
    Click({justOutside.x, justOutside.y});
    EXPECT_EQ(clicks, 1);
    // Seen edge-on it is no longer under the pointer.
    g->transform().SetEulerAngles({0, 90, 0});
    Click({centre.x + 30, centre.y});
    EXPECT_EQ(clicks, 1);
}

// Headless, nothing moves the system mouse but a script; while it rests unpressed the UI is
// not searched under it, yet whatever appeared there meanwhile still takes the next click.
TEST_F(UiTest, ARestingHeadlessMouseStillClicksWhatAppearedUnderIt) {
    ScriptedInput& in = Input::scripted();
    in.SetMousePosition({150, 150});
    Canvas* canvas = MakeCanvas();
    for (int i = 0; i < 3; ++i) world.Step();
    int clicks = 0;
    Button* button = MakeButton("late", canvas, {100, 100}, {200, 100}, &clicks);
    for (int i = 0; i < 3; ++i) world.Step();

    in.PressMouseButton(0);
    world.Step();
    in.ReleaseMouseButton(0);
    world.Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(EventSystem::Of(world).IsPointerOverGameObject(-1));

    // Gone from under the resting pointer: a press there reaches nothing and nothing breaks.
    Destroy(&button->gameObject());
    for (int i = 0; i < 3; ++i) world.Step();
    in.PressMouseButton(0);
    world.Step();
    in.ReleaseMouseButton(0);
    world.Step();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(EventSystem::Of(world).IsPointerOverGameObject(-1));

    // A scripted move is seen at once.
    int moved = 0;
    MakeButton("there", canvas, {400, 100}, {100, 100}, &moved);
    in.SetMousePosition({450, 150});
    world.Step();
    EXPECT_TRUE(EventSystem::Of(world).IsPointerOverGameObject(-1));
    in.ReleaseAll();
    world.Step();
}
