/*
 * Tests build a canvas and its elements, step the world, then send pointer events through the
 * helpers. Each event is followed by one world step, so its effects are in place when the helper
 * returns. The screen size is global state, set before each test and changed back to 1280 x 720
 * after it.
 */
#pragma once
// A headless world with an 800 x 600 screen and helpers to build UI in code.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"

namespace hf::test {

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { Screen::SetResolution(800, 600, false); }
    void TearDown() override { Screen::SetResolution(1280, 720, false); }

    Canvas* MakeCanvas(const char* name = "canvas", int order = 0) {
        GameObject* g = GameObject::Create(name);
        auto* c = g->AddComponent<Canvas>();
        c->sortingOrder = order;
        return c;
    }
    static RectTransform* Element(const char* name, Component* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot,
                                  Vector2 size, Vector2 pos) {
        GameObject* g = GameObject::Create(name, &parent->transform());
        auto* rt = g->AddComponent<RectTransform>();
        rt->anchorMin = anchorMin;
        rt->anchorMax = anchorMax;
        rt->pivot = pivot;
        rt->sizeDelta = size;
        rt->anchoredPosition = pos;
        return rt;
    }
    // A centred box of the given size, bottom-left at `at` in canvas units.
    static RectTransform* Box(const char* name, Component* parent, Vector2 at, Vector2 size) {
        // With both anchors and the pivot at the corner, the position is the element's own
        // bottom-left: {100, 100} with size {200, 100} covers x 100 to 300 and y 100 to 200.
        return Element(name, parent, {0, 0}, {0, 0}, {0, 0}, size, at);
    }
    static Button* MakeButton(const char* name, Component* parent, Vector2 at, Vector2 size, int* clicks) {
        RectTransform* rt = Box(name, parent, at, size);
        // The image gives the pointer something to hit.
        rt->gameObject().AddComponent<Image>();
        auto* b = rt->gameObject().AddComponent<Button>();
        // The counter is held by address, so it must outlive the last click on the button. Null
        // means no subscription.
        if (clicks) connections.push_back(b->onClick.Subscribe([clicks] { ++*clicks; }));
        return b;
    }
    void Press(Vector2 p, int id = -1) {
        EventSystem::Of(world).InjectPointer(p, true, id);
        world.Step();
    }
    void Release(Vector2 p, int id = -1) {
        EventSystem::Of(world).InjectPointer(p, false, id);
        world.Step();
    }
    // Press and release fall in two separate frames.
    void Click(Vector2 p) {
        Press(p);
        Release(p);
    }

    World world;
    static inline std::vector<Connection> connections;
};

}  // namespace hf::test
