// Faults found by feeding the game bad files: a player's input.json no parser should choke on,
// a mesh name nobody spelt right.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Bindings.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/render/MeshRenderer.h"
#include "tests/support/TempDir.h"

using namespace hf;
namespace fs = std::filesystem;

// A broken player file costs only the player's changes: the default bindings stay in force and the
// log says where the file went wrong. The same text then goes straight to BindingSet::Parse, which
// must hand back the reason itself.
TEST(BindingsFileHardening, AnUnreadablePlayerFileIsReportedAndTheDefaultsUsed) {
    World world;
    hf::test::TempDir scratch{"hf_bindings_hard"};
    const fs::path dir = scratch.path();
    const fs::path user = dir / "input.json";
    const std::string defaults = std::string(HOLDFAST_SOURCE_DIR) + "/content/input/bindings.json";

    struct Case {
        const char* what;
        std::string text;
        const char* expect;
    };
    // Both numbers lie beyond the largest double, about 1.8e308. The last text is bad JSON from
    // its second brace on, since a key must come first, yet the depth message is expected, so
    // depth has to be judged before that error ends the reading.
    const Case cases[] = {
        {"overflowing number", R"({"bindings": {"Jump": {"keys": ["K"], "scale": 1e400}}})", "number overflow"},
        {"overflowing format", R"({"format": -1e400, "bindings": {}})", "number overflow"},
        {"100,000 nested arrays", R"({"bindings": {"Jump": )" + std::string(100000, '[') + std::string(100000, ']') + "}}",
         "nested deeper than 512 levels"},
        {"deep objects", std::string(3000, '{') + std::string(3000, '}'), "nested deeper than 512 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary, closed at the end of this statement, so LoadBindings finds
        // the whole text on disk.
        std::ofstream(user, std::ios::binary | std::ios::trunc) << c.text;
        LogCapture log;
        EXPECT_FALSE(Input::LoadBindings(defaults, user.string()));
        EXPECT_TRUE(log.Contains(user.string() + " is not valid JSON (line 1, column "));
        EXPECT_TRUE(log.Contains(c.expect));
        EXPECT_TRUE(log.Contains("using the defaults"));
        const Binding* jump = Input::system().bindings().Find("Jump");
        ASSERT_NE(jump, nullptr);
        // The first case binds Jump to K ahead of the bad number, so Space also shows that nothing
        // was applied halfway.
        EXPECT_EQ(jump->keys, std::vector<KeyCode>{KeyCode::Space}) << "the player's broken change is not applied";

        BindingSet set;
        std::vector<std::string> problems;
        EXPECT_FALSE(set.Parse(c.text, "input.json", problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.expect), std::string::npos) << problems[0];
    }
}

TEST(MeshNames, AnUnknownMeshNameIsReportedOnce) {
    World world;
    LogCapture log;
    for (const char* name : {"Crate A", "Crate B"}) {
        MeshFilter* f = GameObject::Create(name)->AddComponent<MeshFilter>();
        f->mesh = "boxx";
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(f->Resolve(), nullptr);
    }
    MeshFilter* ok = GameObject::Create("Crate C")->AddComponent<MeshFilter>();
    ok->mesh = "box";
    EXPECT_NE(ok->Resolve(), nullptr);
    // Two objects times three frames make six failed calls but one line, which names Crate A
    // because it asked first.
    EXPECT_EQ(log.Count("unknown mesh"), 1);
    EXPECT_TRUE(log.Contains("MeshFilter on 'Crate A': unknown mesh 'boxx'"));
}
