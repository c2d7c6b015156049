// The real game over a copy of the shipped content with one file broken: it never crashes, and
// what it says names the file and the field; where the run cannot go on it stops with that.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The code stays -1 when the program could not be started or did not exit normally, which matches
// neither result the cases expect.
struct Outcome {
    bool signalled = false;
    int code = -1;
    std::string out;  // stdout and stderr together
};

// Runs the game through the shell and waits for it to end. Standard error is joined to standard
// output, so messages and the summary land in one text.
Outcome Holdfast(const std::string& args) {
    const std::string cmd = std::string(HOLDFAST_BINARY_DIR) + "/app/holdfast " + args + " 2>&1";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = pclose(p);
    // The shell reports a child killed by signal n as exit code 128 + n, for example 139 for a
    // segmentation fault (11). Both forms count as a crash.
    r.signalled = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) >= 128);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; }

// Replaces the first occurrence of what (after the first occurrence of after, when given).
void Change(const fs::path& file, const std::string& what, const std::string& with, const std::string& after = "") {
    // The asserts make a case fail loudly when the shipped file no longer holds the text to be
    // replaced, instead of running the game on unbroken content. They leave only this function, so
    // the caller still goes on.
    std::string text = Read(file);
    const size_t from = after.empty() ? 0 : text.find(after);
    ASSERT_NE(from, std::string::npos) << file << ": " << after;
    const size_t at = text.find(what, from);
    ASSERT_NE(at, std::string::npos) << file << ": " << what;
    text.replace(at, what.size(), with);
    Write(file, text);
}

// Puts one more object, made from a template, into the gameplay scene.
void AddToGameplay(const fs::path& content, const std::string& templateName) {
    // Goes in front of the existing objects. The trailing comma keeps the JSON valid as long as
    // the scene already has at least one.
    Change(content / "scenes/gameplay.json", "\"objects\": [",
           "\"objects\": [{\"name\": \"Extra\", \"template\": \"" + templateName + "\"}, ");
}

// Keeps the end of a long output, where the reason for stopping is most likely to be.
std::string Tail(const std::string& s) { return s.size() > 3000 ? "..." + s.substr(s.size() - 3000) : s; }

TEST(BrokenContent, TheGameNeverCrashesAndNamesTheFileAndField) {
    // Plays expects exit code 0 and a mission outcome in the output; Refuses expects exit code 1.
    enum class Then { Plays, Refuses };
    struct Case {
        const char* what;
        int mode;
        std::function<void(const fs::path&)> breakIt;
        Then then;
        // Begins with the quote that closes the path, since the check below puts the opening quote
        // and the path in front of it.
        std::string says;  // after the broken file's path
        // Null when the message names no file; then the text alone is looked for.
        const char* file;
    };
    // Mode 0 loads the campaign and mode 1 the mission that uses the sniper scene and the rifle
    // profile, so each row picks the mode that reads its broken file.
    const Case cases[] = {
        {"a soldier's gun pick-up cut short", 0,
         [](const fs::path& c) { Write(c / "templates/GunPickup.json", Read(c / "templates/GunPickup.json").substr(0, 200)); },
         // Every soldier carries one: none of them builds, and a mission without its enemies is
         // not one to play.
         Then::Refuses, "': not valid JSON: line ", "templates/GunPickup.json"},
        {"a soldier whose body weighs 1e30 kg", 0,
         [](const fs::path& c) { Change(c / "templates/Soldier.json", "\"mass\": 10.0", "\"mass\": 1e30"); },
         Then::Refuses, "': object '", "templates/Soldier.json"},
        {"a wave of two thousand million soldiers", 1,
         [](const fs::path& c) { Change(c / "scenes/env_sniper.json", "\"NpcCounts\": [", "\"NpcCounts\": [2000000000, "); },
         Then::Refuses, "': object '", "scenes/env_sniper.json"},
        {"the layer table cut short", 0, [](const fs::path& c) { Write(c / "physics/layers.json", "{\"layers\": "); },
         Then::Refuses, "': not valid JSON: line ", "physics/layers.json"},
        {"a collision rule naming a layer the table lacks", 0,
         [](const fs::path& c) { Change(c / "physics/layers.json", "[\"Player\", \"Debris\"]", "[\"Player\", \"Debri\"]"); },
         Then::Refuses, "': field 'ignoreCollisions[0]': no layer is named 'Debri'", "physics/layers.json"},
        {"the kit settings with a misspelt input", 0,
         [](const fs::path& c) { Change(c / "config/kit.json", "\"fire\":", "\"fier\":"); },
         Then::Refuses, "': field 'inputs.fier' is not an input the kit reads", "config/kit.json"},
        {"a crosshair preset whose type is a number", 0,
         [](const fs::path& c) { Change(c / "crosshairs/default.json", "\"type\": \"Default\"", "\"type\": 5"); },
         Then::Plays, "': field 'type'", "crosshairs/default.json"},
        {"a bullet profile row with a string distance", 1,
         [](const fs::path& c) {
             // Replaces the whole profile, so the quoted distance is the only wrong value in it.
             Write(c / "bullets/rifle.json", R"({"muzzleVelocity": 500, "zeroTable": [{"distance": "100"}]})");
         },
         Then::Plays, "': field 'zeroTable[0].distance'", "bullets/rifle.json"},
        {"a bullet profile zeroCalculated \"yes\"", 1,
         [](const fs::path& c) { Write(c / "bullets/rifle.json", R"({"zeroTable": [], "zeroCalculated": "yes"})"); },
         Then::Plays, "': field 'zeroCalculated'", "bullets/rifle.json"},
        {"a bullet at 1e-30 m/s", 1,
         [](const fs::path& c) { Change(c / "bullets/rifle.json", "\"muzzleVelocity\": 500", "\"muzzleVelocity\": 1e-30"); },
         Then::Plays, "': field 'muzzleVelocity'", "bullets/rifle.json"},
        {"a bullet that flies for 1e308 s", 1,
         [](const fs::path& c) { Change(c / "bullets/rifle.json", "\"lifetime\": 3", "\"lifetime\": 1e308"); },
         Then::Plays, "': field 'lifetime'", "bullets/rifle.json"},
        {"a box collider 2147483648 m long", 0,
         [](const fs::path& c) {
             // Puts a new size in front and turns the old numbers into the value of an unused
             // "comment" key, which keeps the JSON valid. The search starts at the first
             // BoxCollider, so no other component's size is changed.
             Change(c / "scenes/env_campaign.json", "\"size\": [", "\"size\": [2147483648, 1, 1], \"comment\": [",
                    "\"BoxCollider\"");
         },
         // The mission's environment cannot come up: the run stops with an error.
         Then::Refuses, "': object '", "scenes/env_campaign.json"},
        {"templates that include each other 6,000 deep", 0,
         [](const fs::path& c) {
             // Each file's root is the next template, and the last one ends the chain. Chain0 to
             // Chain255 already make 256 levels, so the error falls in Chain255 and the thousands
             // after it must not be followed.
             for (int i = 0; i < 6000; ++i)
                 Write(c / ("templates/Chain" + std::to_string(i) + ".json"),
                       i < 5999 ? "{\"root\": {\"template\": \"Chain" + std::to_string(i + 1) + "\"}}"
                                : std::string("{\"root\": {\"name\": \"End\"}}"));
             AddToGameplay(c, "Chain0");
         },
         Then::Refuses, "': object '.': objects nested more than 256 deep", "templates/Chain255.json"},
        {"templates that include two of the next, 22 deep", 0,
         [](const fs::path& c) {
             // Every level doubles the count: 22 doublings give 2^22, about 4.2 million leaves.
             // The nesting stays far below 256, so only the limit on the total number of objects
             // can stop this one.
             for (int i = 0; i <= 22; ++i) {
                 const std::string next = "Fan" + std::to_string(i + 1);
                 Write(c / ("templates/Fan" + std::to_string(i) + ".json"),
                       i < 22 ? "{\"root\": {\"children\": [{\"template\": \"" + next + "\"}, {\"template\": \"" + next +
                                    "\"}]}}"
                              : std::string("{\"root\": {\"name\": \"Leaf\"}}"));
             }
             AddToGameplay(c, "Fan0");
         },
         Then::Refuses, "more than 200000 objects in one build", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so one breakage never reaches the next and the shipped
        // content is left alone.
        hf::test::TempDir scratch{"hf_broken_content"};
        const fs::path content = scratch / "content";
        fs::copy(fs::path(HOLDFAST_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
        c.breakIt(content);
        // The fixed seed makes a failure repeatable. The bot plays, and the cap of 120 seconds
        // ends a mission that is neither won nor lost.
        const Outcome r = Holdfast("--headless --autoplay --mode " + std::to_string(c.mode) +
                               " --level 0 --seed 1 --max-seconds 120 --content " + content.string() + " --data-dir " +
                               (scratch / "data").string());
        EXPECT_FALSE(r.signalled) << Tail(r.out);
        // A sanitizer can print a report and still let the program end with an ordinary exit code,
        // so the text is searched as well.
        EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << Tail(r.out);
        EXPECT_EQ(r.out.find("runtime error:"), std::string::npos) << Tail(r.out);
        EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << Tail(r.out);
        EXPECT_EQ(r.code, c.then == Then::Plays ? 0 : 1) << Tail(r.out);
        // For the misspelt input this becomes '<content>/config/kit.json': field 'inputs.fier' is
        // not an input the kit reads.
        const std::string named = c.file ? "'" + (content / c.file).string() + c.says : c.says;
        EXPECT_NE(r.out.find(named), std::string::npos) << "expected: " << named << "\n" << Tail(r.out);
        // Exit code 0 alone would not show that a mission was played; the summary's outcome field
        // does. Any outcome will do.
        if (c.then == Then::Plays) {
            EXPECT_NE(r.out.find("\"outcome\":"), std::string::npos) << "the mission ran to an end";
        }
    }
}

}  // namespace
