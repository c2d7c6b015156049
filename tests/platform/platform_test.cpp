/*
 * Checks the platform layer against the real file system, a settable clock and real child
 * processes. Platform is driven through static calls, so the data path, clock and browser command
 * set by one test stay in force for the next. Tests that depend on one of them therefore set it
 * first, and the clock and browser tests put the usual value back at the end. Folders come from
 * FreshDir, and what a child process received is read back through ReadWhenWritten.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "tests/support/TempDir.h"

using namespace hf;
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {
// Every folder a test asks for lives inside this process's own temporary folder.
fs::path FreshDir(const char* name) {
    static hf::test::TempDir scratch{"hf_platform"};
    // A path of its own each time: the platform layer remembers the folders it has read.
    static int made = 0;
    // The counter is shared by all names: if the first two calls are for "a" and "b" they get a-1
    // and b-2, and asking for "outside" twice never gives the same path.
    fs::path d = scratch / (std::string(name) + "-" + std::to_string(++made));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string ReadWhenWritten(const fs::path& file) {
    // The browser command runs as a separate process; give it a few seconds to write.
    for (int i = 0; i < 500; ++i) {
        // The file is opened anew on each try, since it may not exist yet; after 500 tries of 10
        // ms, about 5 s, the empty result makes the caller's comparison fail.
        std::ifstream in(file);
        std::string s((std::istreambuf_iterator<char>(in)), {});
        if (!s.empty()) return s;
        std::this_thread::sleep_for(10ms);
    }
    return {};
}
}  // namespace

TEST(Platform, NamesAsGameEnginesSpellThem) {
    EXPECT_STREQ(PlatformName(RuntimePlatform::LinuxPlayer), "LinuxPlayer");
    EXPECT_STREQ(PlatformName(RuntimePlatform::WindowsPlayer), "WindowsPlayer");
    EXPECT_STREQ(PlatformName(RuntimePlatform::OSXPlayer), "OSXPlayer");
    EXPECT_STREQ(PlatformName(RuntimePlatform::Android), "Android");
    EXPECT_STREQ(Platform::platformName(), "LinuxPlayer");
}

TEST(Platform, DeviceIdIsStablePerDataDirectoryAndPrivate) {
    fs::path a = FreshDir("a"), b = FreshDir("b");
    Platform::SetPersistentDataPath(a);
    std::string first = Platform::deviceUniqueIdentifier();
    EXPECT_EQ(first.size(), 32u);
    Platform::SetPersistentDataPath(b);
    std::string other = Platform::deviceUniqueIdentifier();
    EXPECT_NE(first, other);
    Platform::SetPersistentDataPath(a);
    EXPECT_EQ(Platform::deviceUniqueIdentifier(), first);

    struct stat st{};
    ASSERT_EQ(::stat((a / "device-id").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    fs::remove_all(a);
    fs::remove_all(b);
}

// A link planted in place of device-id is never written through: the file it names keeps its
// content (or is not created), and the id goes to a file of the data folder's own.
TEST(Platform, DeviceIdIsNeverWrittenThroughALink) {
    struct Case {
        const char* name;
        const char* dirName;
        bool targetExists;
    };
    // The dangling link matters because opening it for writing would create the file it names,
    // which the existence check on the target shows; the other case shows overwriting through the
    // file's content.
    for (const Case& c : {Case{"to a file", "link_file", true}, Case{"to nothing yet", "link_dangling", false}}) {
        SCOPED_TRACE(c.name);
        fs::path dir = FreshDir(c.dirName), outside = FreshDir("outside");
        const fs::path target = outside / "victim";
        if (c.targetExists) std::ofstream(target) << "keep me\n";
        fs::create_symlink(target, dir / "device-id");
        Platform::SetPersistentDataPath(dir);
        std::string id = Platform::deviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        EXPECT_EQ(fs::exists(target), c.targetExists);
        if (c.targetExists) {
            std::ifstream in(target);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
        }
        EXPECT_FALSE(fs::is_symlink(dir / "device-id"));
        std::ifstream saved(dir / "device-id");
        std::string line;
        EXPECT_TRUE(std::getline(saved, line));
        EXPECT_EQ(line, id);
        fs::remove_all(dir);
        fs::remove_all(outside);
    }
}

TEST(Platform, TestClockDrivesUtcAndLocalDates) {
    // 2026-12-22 19:27:46.250 UTC
    Platform::SetClockForTests(system_clock::time_point(milliseconds(1797967666250LL)), 120);
    DateTime u = Platform::UtcNow();
    EXPECT_EQ(u.unixSeconds, 1797967666);
    EXPECT_EQ(u.ToIso8601(), "2026-12-22T19:27:46Z");
    EXPECT_EQ(u.millisecond, 250);
    EXPECT_EQ(u.ToGeneralString(), "12/22/2026 7:27:46 PM");
    // The second argument of SetClockForTests is the local offset in minutes: 120 moves 19:27 to
    // 21:27+02:00 while the instant stays the same.
    DateTime l = Platform::LocalNow();
    EXPECT_EQ(l.ToIso8601(), "2026-12-22T21:27:46+02:00");
    EXPECT_EQ(l.unixSeconds, u.unixSeconds);

    Platform::AdvanceClockForTests(hours(5));
    // 19:27:46 plus five hours crosses midnight, which checks the date change and that hour 0 is
    // written as 12 AM.
    EXPECT_EQ(Platform::UtcNow().ToGeneralString(), "12/23/2026 12:27:46 AM");
    EXPECT_EQ(Platform::UtcNowUnixSeconds(), 1797967666 + 5 * 3600);

    Platform::SetClockForTests(system_clock::time_point(seconds(-1)));
    EXPECT_EQ(Platform::UtcNow().ToIso8601(), "1969-12-31T23:59:59Z");
    Platform::ResetClock();
    EXPECT_NEAR(static_cast<double>(Platform::UtcNowUnixSeconds()),
                static_cast<double>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count()), 5.0);
}

TEST(Platform, SplitCommandGroupsQuotesAndExpandsNothing) {
    // Quotes group words and are removed, but the other kind inside them stays; '' still counts as
    // an argument, and extra blanks make none.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"xdg-open", {"xdg-open"}},
        {"  node  tools/open.js ", {"node", "tools/open.js"}},
        {"sh -c 'echo \"$1\"' x", {"sh", "-c", "echo \"$1\"", "x"}},
        {"\"my browser\" --new-window", {"my browser", "--new-window"}},
        {"a '' b", {"a", "", "b"}},
        {"", {}},
    };
    for (auto& [cmd, words] : cases) EXPECT_EQ(Platform::SplitCommand(cmd), words) << cmd;
}

TEST(Platform, OpenUrlPassesTheUrlAsOneLiteralArgument) {
    fs::path dir = FreshDir("open");
    fs::path out = dir / "url.txt";
    fs::path marker = dir / "injected";
    // sh -c takes the word after its script as $0 and the next as $1, so the output path is $0 and
    // the URL that OpenURL adds at the end is $1. printf %s adds no newline, which lets the file
    // be compared with the URL exactly.
    Platform::SetBrowserCommand("/bin/sh -c 'printf %s \"$1\" > \"$0\"' '" + out.string() + "'");
    // Shell syntax in the URL must reach the program as text, never run.
    std::string url = "https://example.test/a?x=1&y=2;touch " + marker.string() + " $(touch " + marker.string() + ")";
    ASSERT_TRUE(Platform::OpenURL(url));
    EXPECT_EQ(ReadWhenWritten(out), url);
    EXPECT_FALSE(fs::exists(marker));
    Platform::SetBrowserCommand("xdg-open");
    fs::remove_all(dir);
}

TEST(Platform, OpenUrlReportsAMissingProgram) {
    LogCapture log;
    Platform::SetBrowserCommand("/nonexistent/browser-that-is-not-there");
    EXPECT_FALSE(Platform::OpenURL("https://example.test/"));
    EXPECT_TRUE(log.Contains("Could not start the browser command"));
    Platform::SetBrowserCommand("");
    EXPECT_FALSE(Platform::OpenURL("https://example.test/"));
    // This program exists and can start, so the next two refusals must come from the URL itself;
    // the ordinary URL after them is accepted with the same command.
    Platform::SetBrowserCommand("true");
    EXPECT_FALSE(Platform::OpenURL("--help"));  // never an option of the browser command
    EXPECT_FALSE(Platform::OpenURL(""));
    EXPECT_TRUE(Platform::OpenURL("https://example.test/"));
    Platform::SetBrowserCommand("xdg-open");
}

TEST(Platform, QuitStopsTheWorld) {
    World world;
    EXPECT_TRUE(world.Step());
    Platform::Quit();
    EXPECT_FALSE(world.Step());
}
