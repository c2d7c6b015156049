// The controls screen writes into the player's bindings file only when it could read all of it.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Graphic.h"
#include "menus/ControlsScreen.h"
#include "tests/support/TempDir.h"

using namespace hf;

// Each case loads a broken file as at start-up, then tries to bind a key through the screen. The
// attempt must fail with a message, leave the bindings in play alone and keep the file byte for
// byte.
TEST(ControlsFileTest, AFileTheStartUpReaderRefusesIsNeverOverwritten) {
    hf::test::TempDir scratch{"hf_controls_file"};
    const auto& dir = scratch.path();
    const auto file = dir / "input.json";
    struct Case {
        const char* what;
        std::string text;
    };
    // The first two are well-formed JSON and are still refused: 1e400 exceeds the largest double,
    // about 1.8e308, and the 100000 brackets do close properly. The bytes ff and fe never occur in
    // UTF-8.
    const Case cases[] = {
        {"a number too large for a double", R"({"x":1e400})"},
        {"nesting far past any real file", std::string(100000, '[') + std::string(100000, ']')},
        {"not JSON at all", "{ not json"},
        {"invalid UTF-8 in a string", "{\"bindings\": {\"\xff\xfe\": {}}}"},
    };
    World world;
    ControlsScreen::SetBindingsFile(file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        { std::ofstream(file, std::ios::binary) << c.text; }
        Input::LoadBindings(Content::Path("input/bindings.json").string(), file.string());
        auto* cs = GameObject::Create("Controls")->AddComponent<ControlsScreen>();
        cs->actions = {"Jump", "Reload"};
        cs->StatusText = Ref<Text>(GameObject::Create("Status")->AddComponent<Text>());
        // Index 0 is Jump in the actions above, the binding checked below.
        EXPECT_FALSE(cs->BindKey(0, KeyCode::L));
        EXPECT_NE(cs->StatusText->text.find("not valid JSON"), std::string::npos) << cs->StatusText->text;
        EXPECT_NE(Input::system().bindings().Find("Jump")->keys[0], KeyCode::L) << "nothing changed in play either";
        // Binary here and when writing, so no newline translation can blur the comparison.
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), c.text);
        Destroy(&cs->gameObject());
        world.Step();
    }
    // The path is static and would outlast this test.
    ControlsScreen::SetBindingsFile({});
}
