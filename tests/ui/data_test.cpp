// UI and render components built from scene data, as the level files describe them.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "tests/ui/UiFixture.h"
#include "tests/support/TempDir.h"

using namespace hf;
using hf::test::UiTest;

namespace {
// Records each call as text, so one comparison checks which methods ran, in what order and with
// what argument.
struct Receiver : Component {
    std::vector<std::string> got;
    void Clicked() { got.push_back("clicked"); }
    void Level(float v) { got.push_back("level " + std::to_string(static_cast<int>(v))); }
};
}  // namespace

TEST_F(UiTest, ScenesWireWidgetsAndTheirEventsByPath) {
    // Scene files name component types and methods as strings, so these must be registered before
    // the scene is loaded.
    RegisterRenderComponents();
    RegisterUiComponents();
    Registry::Register<Receiver>("TestReceiver").Method("Clicked", &Receiver::Clicked).Method("Level", &Receiver::Level);
    const char* json = R"({"name": "t", "objects": [
      {"name": "Logic", "components": [{"type": "TestReceiver"}]},
      {"name": "Menu", "components": [{"type": "Canvas"}], "children": [
        {"name": "Play", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [100, 50], "anchoredPosition": [10, 10]},
          {"type": "Image", "sprite": "UISprite", "imageType": 1, "color": [0.2, 0.4, 0.6, 1]},
          {"type": "Button", "onClick": [{"target": "Logic", "method": "Clicked"}, {"target": "Logic", "method": "Level", "argument": "3"},
                                         {"target": "Logic", "method": "Level", "argument": "12x"}]}
        ]},
        {"name": "Volume", "components": [
          {"type": "RectTransform", "sizeDelta": [200, 20]},
          {"type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 42}
        ]}
      ]},
      {"name": "Crate", "components": [{"type": "MeshFilter", "mesh": "box"}, {"type": "MeshRenderer", "material": {"color": [1, 0, 0], "lit": false}}]}
    ]})";
    hf::test::TempDir scratch{"hf_ui_data"};
    // The scene goes through a real file because the loader takes a path. The stream lives in a
    // block of its own, so the text is flushed and closed before loading starts.
    auto file = scratch / "scene.json";
    { std::ofstream(file) << json; }
    std::string error;
    ASSERT_NE(SceneManager::LoadSceneFile(file, 0, LoadSceneMode::Single, &error), nullptr) << error;
    world.Step();

    auto* play = GameObject::Find("Play");
    ASSERT_NE(play, nullptr);
    auto* img = play->GetComponent<Image>();
    ASSERT_TRUE(img->sprite);
    EXPECT_EQ(img->type, ImageType::Sliced);
    // Started after loading, so only messages caused by the click are counted.
    LogCapture log;
    // Play's rectangle starts at (10, 10) and measures 100 by 50, so it spans 10 to 110 and 10 to
    // 60, and (50, 30) falls inside.
    Click({50, 30});
    auto* logic = GameObject::Find("Logic")->GetComponent<Receiver>();
    // The handlers run in the order the file lists them. The text "3" is turned into a number for
    // Level, while "12x" is refused whole instead of being cut to 12; that call is dropped with
    // one warning and the others still go through.
    EXPECT_EQ(logic->got, (std::vector<std::string>{"clicked", "level 3"})) << "\"12x\" is not 12";
    EXPECT_EQ(log.Count("Message 'Level' to 'Logic': '12x' is not a number; not delivered"), 1);

    auto* volume = GameObject::Find("Volume")->GetComponent<Slider>();
    // The file asks for 42 with a maximum of 10.
    EXPECT_EQ(volume->value(), 10) << "out-of-range values from a file are brought into range";
    // The file gives three colour numbers; the missing alpha becomes 1.
    EXPECT_EQ(GameObject::Find("Crate")->GetComponent<MeshRenderer>()->material.color, Color(1, 0, 0, 1));
}
