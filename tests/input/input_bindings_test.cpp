// The bindings file: shipped defaults, the player's overrides, and what happens to bad entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/input/Bindings.h"
#include "engine/input/InputSystem.h"
#include "tests/input/InputTestUtil.h"
#include "tests/support/TempDir.h"

using namespace hf;
using namespace hf::test;
namespace fs = std::filesystem;

namespace {

// Built from the source directory, not the working directory, so the tests read the shipped file
// itself.
const std::string kDefaults = std::string(HOLDFAST_SOURCE_DIR) + "/content/input/bindings.json";

// Reads in binary so that comparisons are byte for byte, with no newline translation. A file that
// cannot be opened gives an empty string, which then fails the caller's comparison.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Truncates first, so a shorter text leaves no tail of the one before. The stream closes on
// return, so the whole text is on disk before LoadBindings opens the file.
void WriteAll(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives each test a World to step and a scratch folder for the player's file. SetUp only chooses
// the path of that file; a test that needs it to exist writes it with WriteAll, and the others see
// it missing.
class BindingsFile : public ::testing::Test {
protected:
    World world;
    hf::test::TempDir scratch{"hf_input"};
    fs::path dir;
    fs::path user;

    void SetUp() override {
        dir = scratch / "data";
        fs::create_directories(dir);
        user = dir / "input.json";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Uses EXPECT because ASSERT cannot return from a function with a result. A missing name is
    // recorded as a failure and an empty Binding is returned, so the caller's comparison goes on
    // without dereferencing null.
    const Binding& Get(const char* name) {
        const Binding* b = Input::system().bindings().Find(name);
        EXPECT_NE(b, nullptr) << name;
        static Binding none;
        return b ? *b : none;
    }
};

// The missing parent folder has to be created as well, and the new file must be an exact copy of
// the defaults, not a re-serialised version of them.
TEST_F(BindingsFile, MissingPlayerFileIsCreatedFromTheDefaults) {
    LogCapture log;
    fs::path nested = dir / "profile" / "input.json";  // the data folder may not exist yet
    EXPECT_TRUE(Input::LoadBindings(kDefaults, nested.string()));
    EXPECT_EQ(ReadAll(nested), ReadAll(kDefaults));
    EXPECT_TRUE(log.Contains(nested.string()));
    EXPECT_EQ(Get("Jump").keys, std::vector<KeyCode>{KeyCode::Space});
}

TEST_F(BindingsFile, PlayerEntriesOverrideFieldByFieldAndTakeEffect) {
    // Three kinds of override: replacing a list, adding one field to an axis, and adding a name
    // the defaults lack. The "comment" field is accepted without a report, unlike the unknown
    // field "key" in the bad entries below.
    WriteAll(user, R"({"bindings": {
        "Jump":    {"keys": ["K"]},
        "Mouse X": {"invert": true},
        "Spray":   {"keys": ["Y"], "comment": "a name the defaults do not have"}
    }})");
    LogCapture log;
    EXPECT_TRUE(Input::LoadBindings(kDefaults, user.string()));
    EXPECT_FALSE(log.Contains("Input bindings"));
    // Only the named field changes; the pad button of Jump stays.
    EXPECT_EQ(Get("Jump").keys, std::vector<KeyCode>{KeyCode::K});
    EXPECT_EQ(Get("Jump").gamepadButtons, std::vector<GamepadButton>{GamepadButton::A});
    // The player's entry gives only invert, so the axis itself must still come from the defaults.
    EXPECT_EQ(Get("Mouse X").mouseAxis, MouseAxis::X);
    EXPECT_TRUE(Get("Mouse X").invert);

    Feed(Key(true, SDL_SCANCODE_K));
    Feed(Key(true, SDL_SCANCODE_Y));
    Feed(MouseMotion(0, 0, 20, 0));
    world.Step();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetButtonDown("Spray"));
    // 20 pixels to the right read as 2 units, a tenth of a unit per pixel, and invert turns the
    // sign to give -2.
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse X"), -2.0f);
    Feed(Key(true, SDL_SCANCODE_SPACE));
    world.Step();
    EXPECT_FALSE(Input::GetButtonDown("Jump"));  // Space no longer jumps
}

// One row of the bad entry table. The entry is spliced unquoted into the document as the value of
// "Fire", so it must be valid JSON by itself; otherwise the whole file would be rejected instead
// of the one entry.
struct BadEntry {
    const char* entry;    // JSON of the "Fire" entry
    const char* reason;   // what the log line must say
};

TEST_F(BindingsFile, BadEntriesAreReportedByNameAndTheDefaultKept) {
    const BadEntry cases[] = {
        {R"({"keys": ["Lft Ctrl"]})", "unknown key \"Lft Ctrl\""},
        {R"({"key": ["F"]})", "unknown field \"key\""},
        {R"({"keys": "F"})", "keys must be a list"},
        {R"({"mouseButtons": [7]})", "mouse buttons are numbered 0 to 4"},
        {R"({"gamepadButtons": ["trigger"]})", "unknown gamepad button \"trigger\""},
        {R"({"gamepadAxis": "leftz"})", "unknown gamepad axis \"leftz\""},
        {R"({"touchAxis": "Move"})", "touchAxis must name a stick and X or Y"},
        {R"({"deadZone": 1.5})", "deadZone is out of range"},
        {R"({"sensitivity": 0})", "sensitivity is out of range"},
        {R"({"invert": "yes"})", "invert must be true or false"},
        {R"(true)", "expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // A good entry next to the bad one still applies.
        WriteAll(user, std::string(R"({"bindings": {"Reload": {"keys": ["T"]}, "Fire": )") + c.entry + "}}");
        LogCapture log;
        // False means that something was reported, not that nothing was loaded: the Reload
        // override from the same file is in force below.
        EXPECT_FALSE(Input::LoadBindings(kDefaults, user.string()));
        std::string expected = "Input bindings: \"Fire\" in " + user.string() + ": " + c.reason;
        // The message is built only when the check fails, and the test for an empty log keeps it
        // from indexing a line that is not there.
        EXPECT_TRUE(log.Contains(expected)) << (log.lines().empty() ? "" : log.lines()[0].text);
        EXPECT_TRUE(log.Contains("using the default for \"Fire\""));
        // The reason and the fallback notice share one line, so a bad entry must not produce a
        // second message.
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
        // The default button 0 survives every row, including the one that asks for button 7, so a
        // rejected entry leaves no part of itself behind.
        EXPECT_EQ(Get("Fire").mouseButtons, std::vector<int>{0});
        EXPECT_EQ(Get("Reload").keys, std::vector<KeyCode>{KeyCode::T});
    }
}

// With no default of that name to fall back on, the entry is dropped whole and the name stays
// unbound.
TEST_F(BindingsFile, ABadNewEntryIsIgnoredWithItsName) {
    WriteAll(user, R"({"bindings": {"Spray": {"keys": ["Nope"]}}})");
    LogCapture log;
    EXPECT_FALSE(Input::LoadBindings(kDefaults, user.string()));
    EXPECT_TRUE(log.Contains("\"Spray\""));
    EXPECT_TRUE(log.Contains("entry ignored"));
    EXPECT_FALSE(Input::HasBinding("Spray"));
}

TEST_F(BindingsFile, BrokenFileFallsBackToDefaultsAndIsLeftForThePlayerToFix) {
    // The comma after the Jump entry makes the document invalid. The override before it is well
    // formed, so the later check for Space shows that nothing is applied from a file that fails
    // partway.
    const std::string broken = R"({"bindings": {"Jump": {"keys": ["K"]},}})";
    // One document with broken syntax, then two that are valid JSON of the wrong shape: a list at
    // the top, and a number where the bindings object belongs.
    const char* docs[] = {broken.c_str(), R"([1, 2])", R"({"bindings": 3})"};
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        WriteAll(user, doc);
        LogCapture log;
        EXPECT_FALSE(Input::LoadBindings(kDefaults, user.string()));
        EXPECT_TRUE(log.Contains(user.string()));
        EXPECT_TRUE(log.Contains("using the defaults"));
        EXPECT_EQ(Get("Jump").keys, std::vector<KeyCode>{KeyCode::Space});
        EXPECT_EQ(ReadAll(user), doc);  // never overwritten
    }
    // Loaded once more by itself because the syntax message belongs to this document only; the
    // other two do parse.
    WriteAll(user, broken);
    LogCapture log;
    Input::LoadBindings(kDefaults, user.string());
    EXPECT_TRUE(log.Contains("is not valid JSON"));
}

TEST_F(BindingsFile, MissingDefaultsFallBackToTheBuiltInCopy) {
    LogCapture log;
    // Loading returns false because the defaults file is missing, yet the bindings work and the
    // player's file is still created.
    EXPECT_FALSE(Input::LoadBindings((dir / "nope.json").string(), user.string()));
    EXPECT_TRUE(log.Contains("using the built-in defaults"));
    EXPECT_TRUE(Input::HasBinding("Fire"));
    // The player's new file is still a full copy to edit.
    EXPECT_EQ(ReadAll(user), ReadAll(kDefaults));
}

// Ties the built-in text to the shipped file byte for byte, so an edit to bindings.json has to be
// repeated in the built-in copy. The test above also relies on this when it compares the player's
// new file with the shipped one.
TEST(DefaultBindings, BuiltInCopyMatchesTheShippedFileAndParsesClean) {
    EXPECT_EQ(BuiltInBindingsText(), ReadAll(kDefaults));
    BindingSet set;
    std::vector<std::string> problems;
    EXPECT_TRUE(set.Parse(BuiltInBindingsText(), "defaults", problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
}

// A name renamed or removed in the built-in text makes Find return null here, so this list has to
// change along with the bindings.
TEST(DefaultBindings, EveryNameThePlayerReadsIsBound) {
    const char* names[] = {
        "Fire", "Reload", "Fire Mode", "Jump", "Crouch", "Prone", "Lean Left", "Lean Right", "Use",
        "Toggle Camera", "Throw Grenade", "Health Shot", "Bazooka Shot", "Melee Attack", "Toggle Flashlight",
        "Holster Weapon", "Drop Weapon", "Bullet Time", "Toggle Deadzone Aiming", "Help", "Main Menu", "Pause",
        "Select Next Weapon", "Select Previous Weapon", "Select Next Grenade", "Select Next Adreneline",
        "Select Weapon 1", "Select Weapon 2", "Select Weapon 3", "Select Weapon 4", "Select Weapon 5",
        "Select Weapon 6", "Select Weapon 7", "Select Weapon 8", "Select Weapon 9", "Select Weapon 0",
        "Left", "Right", "Forward", "Back", "Joystick Move X", "Joystick Move Y", "Joystick Look X",
        "Joystick Look Y", "Xbox Dpad X", "Xbox Dpad Y", "Mouse Scroll Wheel", "Mouse X", "Mouse Y",
    };
    BindingSet set;
    std::vector<std::string> problems;
    set.Parse(BuiltInBindingsText(), "defaults", problems);
    for (const char* n : names) EXPECT_NE(set.Find(n), nullptr) << n;
}

TEST(KeyNames, RoundTripAndIgnoreCase) {
    // Skips value 0 and stops before the Count marker. The round trip also proves that no two keys
    // share a name, since a shared name could only lead back to one of them.
    for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) {
        auto key = static_cast<KeyCode>(k);
        EXPECT_EQ(KeyFromName(KeyName(key)), key) << KeyName(key);
    }
    EXPECT_EQ(KeyFromName("left shift"), KeyCode::LeftShift);
    EXPECT_EQ(KeyFromName(""), KeyCode::None);
    EXPECT_EQ(GamepadButtonFromName("RightShoulder"), GamepadButton::RightShoulder);
}

}  // namespace
