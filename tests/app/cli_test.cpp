/*
 * Runs the built game as a separate process and judges it by its exit code, its output and the
 * files it leaves behind. The first group works on a data folder of its own, covering the prefs
 * commands, bad arguments, locked or unwritable stores, file permissions and logging. The second
 * group plays whole missions without a window and reads the JSON summary they print. Throughout,
 * exit code 0 means success, 1 a request that was understood but failed, and 2 arguments that were
 * wrong.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/settings/Prefs.h"
#include "tests/support/RunGame.h"
#include "tests/support/TempDir.h"
#include "tests/render/TestDisplay.h"

namespace {

using hf::test::Holdfast;
using hf::test::Outcome;

class CliTest : public ::testing::Test {
protected:
    // Only names the folder. It does not exist yet, so the first command that needs a store has to
    // create it.
    void SetUp() override {
        dir = scratch / "data";
    }
    // A test may leave the folder without write permission, and its entries could not be removed
    // until that is given back.
    void TearDown() override {
        ::chmod(dir.c_str(), 0700);
        std::filesystem::remove_all(dir);
    }
    // Starts with a space so that it can be appended straight to a command.
    std::string D() const { return " --data-dir " + dir.string(); }
    hf::test::TempDir scratch{"hf_cli"};
    std::filesystem::path dir;
};

// Must stay equal to the number written out in the setpriv command below: the files are given to
// this user and the command runs as the same one.
constexpr uid_t kNobody = 65534;

// Root may write anywhere: a folder or file is only unwritable to another user. Under root the
// command runs as nobody, and the data folder is handed to nobody first.
std::string AsOrdinaryUser(const std::filesystem::path& dir) {
    // An ordinary user is already bound by the permissions, so no prefix is needed.
    if (::geteuid() != 0) return "";
    // The lchown call changes a symbolic link itself and not the file it points to.
    for (auto& p : std::filesystem::recursive_directory_iterator(dir)) (void)::lchown(p.path().c_str(), kNobody, kNobody);
    (void)::lchown(dir.c_str(), kNobody, kNobody);
    // Ends with a space because the caller puts it directly in front of the command.
    return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

// Another program's connection to the database, holding a lock for as long as it lives.
struct OtherProgram {
    sqlite3* db = nullptr;
    OtherProgram(const std::filesystem::path& file, const char* sql) {
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    // Closing the connection rolls back its open transaction and releases the lock, so nothing it
    // inserted stays in the store.
    ~OtherProgram() { sqlite3_close(db); }
};

}  // namespace

// Every command is a process of its own, so each value read here has been to disk and back. A key
// that is not there gives code 1, not the 2 of a malformed command.
TEST_F(CliTest, PrefsSetGetListDeleteAcrossProcesses) {
    EXPECT_EQ(Holdfast("prefs set coins int 777" + D()).code, 0);
    EXPECT_EQ(Holdfast("prefs set sfx float 0.5" + D()).code, 0);
    EXPECT_EQ(Holdfast("prefs set name string 'Private Ryan'" + D()).code, 0);
    Outcome get = Holdfast("prefs get coins" + D());
    EXPECT_EQ(get.code, 0);
    // The get command prints the bare value, for use in scripts; list prints key, type and value
    // separated by tabs.
    EXPECT_EQ(get.out, "777\n");
    Outcome list = Holdfast("prefs list" + D());
    EXPECT_NE(list.out.find("coins\tint\t777\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("name\tstring\tPrivate Ryan\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("sfx\tfloat\t0.5\n"), std::string::npos) << list.out;
    EXPECT_EQ(Holdfast("prefs delete coins" + D()).code, 0);
    EXPECT_EQ(Holdfast("prefs get coins" + D()).code, 1);
}

TEST_F(CliTest, PrefsRejectsBadValuesAndWritesNothing) {
    // Covers trailing characters, an int beyond 32 bits, a float that is not a number, one above
    // the largest float (about 3.4e38), an unknown type, missing arguments and an unknown command.
    for (const char* bad : {"prefs set coins int 12abc", "prefs set coins int 99999999999", "prefs set sfx float nan",
                            "prefs set sfx float 1e39", "prefs set sfx float 0.5x", "prefs set coins long 1",
                            "prefs set coins", "prefs frob"}) {
        EXPECT_EQ(Holdfast(std::string(bad) + D() + " 2>/dev/null").code, 2) << bad;
    }
    // Checked once after all of them: none of the rejected commands may have stored even part of a
    // value.
    EXPECT_EQ(Holdfast("prefs list" + D()).out, "");
}

TEST_F(CliTest, PrefsTakesTinyFloats) {
    // 1e-40 is below the smallest normal float but still a float (a subnormal one).
    EXPECT_EQ(Holdfast("prefs set tiny float 1e-40" + D()).code, 0);
    Outcome get = Holdfast("prefs get tiny" + D());
    EXPECT_EQ(get.code, 0);
    // Read as a double, which holds 1e-40 with full precision. The 1% margin allows for the fewer
    // digits of a subnormal float, while a value flushed to zero would fail.
    const double v = std::strtod(get.out.c_str(), nullptr);
    EXPECT_GT(v, 0.99e-40) << get.out;
    EXPECT_LT(v, 1.01e-40) << get.out;
}

TEST_F(CliTest, HeadlessGameplayBecomesInGameAfterThreeSecondsAndReplaysIdentically) {
    // Enough frames to pass the three-second start. Standard error is dropped so that only the
    // event trace is compared.
    Outcome a = Holdfast("--headless --scene 2 --frames 400" + D() + " 2>/dev/null");
    ASSERT_EQ(a.code, 0);
    EXPECT_NE(a.out.find("[    0.00s] status INGAME -> STARTING"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("[    3.00s] status STARTING -> INGAME"), std::string::npos) << a.out;
    size_t first = a.out.find("event gameStarted");
    ASSERT_NE(first, std::string::npos);
    // Searching again from just behind the first match must find nothing.
    EXPECT_EQ(a.out.find("event gameStarted", first + 1), std::string::npos) << "gameStarted fires once";
    // Uses the same data folder, so whatever the first run saved there must not change the second.
    Outcome b = Holdfast("--headless --scene 2 --frames 400" + D() + " 2>/dev/null");
    EXPECT_NE(a.out.find("state hash "), std::string::npos);
    EXPECT_EQ(a.out, b.out) << "the same seed replays to the same state";
}

TEST_F(CliTest, BadArgumentsExitWithUsage) {
    EXPECT_EQ(Holdfast("--frames -3 2>/dev/null").code, 2);
    EXPECT_EQ(Holdfast("--bogus 2>/dev/null").code, 2);
    EXPECT_EQ(Holdfast("--journal j.json --mode 0 2>/dev/null").code, 2) << "a journal belongs to a headless mission";
    // A journal that cannot be written fails the run after its summary.
    EXPECT_EQ(Holdfast("--headless --mode 0 --max-seconds 1 --journal /nonexistent/dir/j.json 2>/dev/null").code, 1);
    // The arguments are well formed and it is the scene that does not exist, hence 1 and not 2.
    EXPECT_EQ(Holdfast("--headless --scene 42 --frames 1" + D() + " 2>/dev/null").code, 1);
}

// A start scene that cannot be had is named as asked: the file, or the number with the valid ones.
TEST_F(CliTest, BadStartSceneSaysWhatWasAskedForAndWhatExists) {
    struct Case {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"--headless --scene 99 --frames 1", 1, "there is no scene 99; the scenes are 0 "},
        {"--headless --scene-file /nonexistent/holdfast_scene.json --frames 1", 1,
         "cannot load the scene file /nonexistent/holdfast_scene.json"},
        {"--headless --scene 2 --scene-file other.json", 2, "--scene and --scene-file both name the scene"},
    };
    for (const Case& c : cases) {
        Outcome r = Holdfast(c.args + D() + " 2>&1");
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        // No row may fall back to playing the gameplay scene. The last row asks for scene 2 as
        // well as a file, and must stop before either is started.
        EXPECT_EQ(r.out.find("scene 2:"), std::string::npos) << c.args << "\n" << r.out;
    }
    // The message lists the valid scenes with their names, so the user can pick one without
    // looking elsewhere.
    Outcome listed = Holdfast("--headless --scene 99 --frames 1" + D() + " 2>&1");
    EXPECT_NE(listed.out.find("2 gameplay"), std::string::npos) << listed.out;
}

TEST_F(CliTest, HelpListsEveryOptionCommandAndVariable) {
    Outcome r = Holdfast("--help");
    EXPECT_EQ(r.code, 0);
    // Each entry is matched literally, placeholder included, so renaming an option or its argument
    // in the help has to be repeated here.
    for (const char* item : {"--headless", "--scene N", "--scene-file FILE", "--frames N", "--seed S", "--frame-time SECONDS",
                             "--fps N", "--size WxH", "--screenshot FILE.png", "--journal FILE", "--data-dir DIR", "--content DIR", "prefs list",
                             "prefs set KEY TYPE V", "account login [--timeout SECONDS]", "account logout", "HOLDFAST_HEADLESS",
                             "tools/test [BUILD_DIR] [cmake options]", "tools/play"})
        EXPECT_NE(r.out.find(item), std::string::npos) << item << "\n" << r.out;
}

TEST_F(CliTest, CommandsThatCannotReachOrChangeTheStoreFailClearly) {
    // The ways a store can be out of reach. LockedWhole keeps out readers and writers;
    // LockedForWriting keeps out other writers.
    enum class Setup { DataDirIsAFile, FolderNotWritable, DatabaseNotWritable, LockedWhole, LockedForWriting };
    struct Case {
        Setup setup;
        const char* command;
        int code;
        const char* error;  // expected in the combined output
    };
    // The same command can fail or succeed depending on the setup: in a folder that cannot be
    // written, set and delete fail while list still works, because reading needs no new file.
    const Case cases[] = {
        {Setup::DataDirIsAFile, "prefs set coins int 1", 1, "not a directory"},
        {Setup::DataDirIsAFile, "prefs list", 1, "not open"},
        {Setup::DataDirIsAFile, "prefs get coins", 1, "not open"},
        {Setup::DataDirIsAFile, "prefs delete coins", 1, "not open"},
        {Setup::DataDirIsAFile, "account status", 1, "could not be opened"},
        {Setup::FolderNotWritable, "prefs set coins int 1", 1, "was not saved"},
        {Setup::FolderNotWritable, "prefs delete coins", 1, "was not deleted"},
        {Setup::FolderNotWritable, "prefs list", 0, "coins\tint\t777"},
        {Setup::DatabaseNotWritable, "prefs set coins int 1", 1, "read-only"},
        {Setup::LockedWhole, "prefs set coins int 1", 1, "locked"},
        {Setup::LockedWhole, "prefs list", 1, "locked"},
        {Setup::LockedWhole, "account status", 1, "could not be opened"},
        {Setup::LockedForWriting, "prefs set coins int 1", 1, "database is locked"},
    };
    for (const Case& c : cases) {
        std::string label = std::string(c.command) + " #" + std::to_string(static_cast<int>(c.setup));
        ::chmod(dir.c_str(), 0700);
        // Clears what the previous case left, which may be a plain file instead of a folder;
        // remove_all handles both.
        std::filesystem::remove_all(dir);
        std::string prefix;
        std::unique_ptr<OtherProgram> other;
        if (c.setup == Setup::DataDirIsAFile) {
            // Creates a regular file where the data folder should be, so no store can be made
            // under that path.
            std::ofstream(dir) << "not a folder";
        } else {
            // Creates the database and a known value while everything is still writable. The check
            // at the end of the loop looks for this 777.
            ASSERT_EQ(Holdfast("prefs set coins int 777" + D()).code, 0) << label;
        }
        switch (c.setup) {
            case Setup::DataDirIsAFile: break;
            case Setup::FolderNotWritable:
                // Mode 0500 lets the user enter and read the folder but not create files in it,
                // and SQLite needs to create a journal beside the database to write.
                prefix = AsOrdinaryUser(dir);
                ::chmod(dir.c_str(), 0500);
                break;
            case Setup::DatabaseNotWritable:
                // Here the folder stays writable and only the database file is read-only, which
                // gives a different error.
                prefix = AsOrdinaryUser(dir);
                ::chmod((dir / "settings.db").c_str(), 0400);
                break;
            case Setup::LockedWhole:
                other = std::make_unique<OtherProgram>(
                    dir / "settings.db", "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT * FROM prefs;");
                break;
            case Setup::LockedForWriting:
                // BEGIN IMMEDIATE takes the write lock at once. The row is never committed, so it
                // is gone when the connection closes.
                other = std::make_unique<OtherProgram>(dir / "settings.db",
                                                       "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('x', 0, 1);");
                break;
        }
        // The account command fails on the store before it needs any account settings.
        Outcome r = Holdfast(std::string(c.command) + D() + " 2>&1", prefix);
        EXPECT_EQ(r.code, c.code) << label << "\n" << r.out;
        EXPECT_NE(r.out.find(c.error), std::string::npos) << label << "\n" << r.out;
        // The lock has to go before the saved value is read back, or that command would meet it
        // too.
        other.reset();
        if (c.setup != Setup::DataDirIsAFile) {
            ::chmod(dir.c_str(), 0700);
            ::chmod((dir / "settings.db").c_str(), 0600);
            // A store that is locked or read-only is not a damaged one, so it must not be set
            // aside under another name and replaced by an empty one.
            EXPECT_FALSE(std::filesystem::exists(dir / "settings.db.corrupt-1")) << label;
            EXPECT_EQ(Holdfast("prefs get coins" + D()).out, "777\n") << label << ": the saved value is intact";
        }
    }
}

TEST_F(CliTest, PrefsListEscapesControlCharactersInKeysAndValues) {
    // Writes through the library in this process, because such characters would be hard to pass
    // through a shell. The store is closed before the command opens it.
    ASSERT_TRUE(hf::Prefs::Open(dir));
    hf::Prefs::SetString("two\nlines", "tab\there");
    // Holds a backslash, an escape sequence that clears a terminal, and a carriage return.
    hf::Prefs::SetString("path", "C:\\saves\x1b[2J\r");
    hf::Prefs::Close();
    Outcome list = Holdfast("prefs list" + D());
    EXPECT_EQ(list.code, 0);
    // A raw tab or newline would break the layout of one line per key, and a raw escape would act
    // on the terminal. Backslashes are doubled so that a real one cannot be mistaken for the start
    // of an escape.
    EXPECT_EQ(list.out,
              "path\tstring\tC:\\\\saves\\x1b[2J\\r\n"
              "two\\nlines\tstring\ttab\\there\n");
}

TEST_F(CliTest, EveryFileTheGameWritesInTheDataDirectoryIsOwnerOnly) {
    ASSERT_EQ(Holdfast("--headless --scene 2 --frames 2" + D() + " >/dev/null 2>&1").code, 0);
    // Makes sure the run wrote something; the loop below would pass on an empty folder.
    ASSERT_TRUE(std::filesystem::exists(dir / "input.json"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
        // The mask 077 keeps the bits for group and others: 0600 leaves 0, while 0644 would leave
        // 044 and fail.
        EXPECT_EQ(st.st_mode & 077, 0u) << entry.path() << " is open to others";
    }
}

TEST_F(CliTest, AScreenshotLeavesTheDefaultStoreAloneUnlessADataDirectoryIsGiven) {
    // The default store is under XDG_DATA_HOME; pointed at the test's folder it is watched.
    // (Without a display the picture itself fails; the store is chosen before that.)
    const std::string env = "XDG_DATA_HOME=" + dir.string() + " HOME=" + dir.string() + " ";
    std::filesystem::create_directories(dir);
    // Both ways to take a picture are tried, with a mission and without one. Exit codes are
    // ignored, since there may be no display.
    for (const char* run : {"--screenshot " , "--mode 0 --level 0 --frames 3 --screenshot "}) {
        SCOPED_TRACE(run);
        Holdfast(std::string(run) + (dir / "shot.png").string() + " >/dev/null 2>&1", env);
        // With XDG_DATA_HOME set to dir, the default store would appear as the folder "holdfast"
        // inside it.
        EXPECT_FALSE(std::filesystem::exists(dir / "holdfast")) << "the screenshot opened the player's own store";
    }
    const std::filesystem::path given = dir / "given";
    Holdfast("--screenshot " + (dir / "shot.png").string() + " --data-dir " + given.string() + " >/dev/null 2>&1", env);
    EXPECT_TRUE(std::filesystem::exists(given / "input.json")) << "--data-dir is still the store a screenshot uses";
}

TEST_F(CliTest, APlayersWindowPrintsOnlyWarningsAndErrorsAndKeepsTheWholeLogVerbosePrintsAll) {
    hf::test::EnsureDisplay();
    // Past the splash into the title screen (where the account client starts), standard error
    // captured. A player's window opens the real
    // sound device, whose system libraries (loaded and unloaded by the sound back end) leave
    // allocations a sanitizer build's leak check cannot even name: leaks are not this test's
    // subject.
    const std::string env = "ASAN_OPTIONS=detect_leaks=0 ";
    // The order of the redirections matters: standard error is first sent to where standard output
    // goes, then standard output is thrown away. What is captured is standard error alone.
    const Outcome quiet = Holdfast("--frames 240" + D() + " 2>&1 >/dev/null", env);
    if (quiet.out.find("No window could be opened") != std::string::npos) GTEST_SKIP() << "no display";
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out.find("[info]"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("[error]"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("ALSA lib"), std::string::npos) << quiet.out;
    std::ifstream in(dir / "holdfast.log");
    // Information that was kept off the terminal must still be in the log file, so the two checks
    // below look there.
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find("[info] Input bindings"), std::string::npos) << "the whole log is kept: " << log;
    EXPECT_NE(log.find("Please enter a valid game key"), std::string::npos) << "information, kept in the log";
    struct stat st {};
    ASSERT_EQ(::stat((dir / "holdfast.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);
    // The same redirection with --verbose: now the information lines must reach standard error.
    const Outcome verbose = Holdfast("--frames 60 --verbose" + D() + " 2>&1 >/dev/null", env);
    EXPECT_NE(verbose.out.find("[info] Window:"), std::string::npos) << verbose.out;
}

namespace {
// Takes everything from the first brace to the end. Without a brace the result is null, and the
// last argument of parse turns a syntax error into a discarded value instead of an exception, so
// callers check is_object before they rely on it.
nlohmann::json Summary(const std::string& out) {
    auto start = out.find('{');
    return start == std::string::npos ? nlohmann::json() : nlohmann::json::parse(out.substr(start), nullptr, false);
}
}  // namespace

TEST(CliMissionTest, KillAllWinsCampaignLevelOneAndOneSeedReplaysIdentically) {
    // Killing every enemy after 20 seconds makes the win certain, so the test covers the mission's
    // flow and reward without depending on anyone's aim.
    auto a = Holdfast("--headless --mode 0 --level 0 --kill-all-after 20 --seed 7 2>/dev/null");
    auto b = Holdfast("--headless --mode 0 --level 0 --kill-all-after 20 --seed 7 2>/dev/null");
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1) << a.out;  // only the summary on stdout
    nlohmann::json ja = Summary(a.out), jb = Summary(b.out);
    ASSERT_TRUE(ja.is_object()) << a.out;
    EXPECT_EQ(ja["outcome"], "won");
    EXPECT_EQ(ja["reward"], 1090);
    EXPECT_GT(ja["kills"].get<int>(), 0);
    for (const char* key : {"mission_time", "headshots", "shots", "hits", "damage_taken", "frames", "simulated_seconds", "wall_seconds", "load_seconds"})
        EXPECT_TRUE(ja.contains(key)) << key;
    // These two measure the machine and differ from run to run. Everything else in the summary has
    // to match, down to the frame count.
    for (const char* wallClock : {"wall_seconds", "load_seconds"}) {
        ja.erase(wallClock);
        jb.erase(wallClock);
    }
    EXPECT_EQ(ja, jb);
}

TEST(CliMissionTest, EveryShippedFirstLevelIsWonAndATimeCapEndsAnIdleMission) {
    // Mode 0 is covered by the test above at level 0; here it gets its next two levels.
    for (const char* mode : {"1", "2", "3"}) {
        auto r = Holdfast(std::string("--headless --mode ") + mode + " --level 0 --kill-all-after 20 2>/dev/null");
        EXPECT_EQ(Summary(r.out)["outcome"], "won") << mode << ": " << r.out;
    }
    for (const char* level : {"1", "2"}) {
        auto r = Holdfast(std::string("--headless --mode 0 --level ") + level + " --kill-all-after 20 2>/dev/null");
        EXPECT_EQ(Summary(r.out)["outcome"], "won") << level << ": " << r.out;
    }
    // Nobody shoots or is killed off here, so only the time cap can end the mission.
    auto idle = Holdfast("--headless --mode 0 --level 0 --max-seconds 30 2>/dev/null");
    EXPECT_EQ(Summary(idle.out)["outcome"], "timeout");
    // --frames bounds a mission too: one frame is a load-time measurement.
    for (const char* level : {"0", "2"}) {
        auto one = Holdfast(std::string("--headless --mode 0 --level ") + level + " --kill-all-after 20 --frames 1 2>/dev/null");
        // The kill at 20 seconds is never reached in one frame, so the outcome is a timeout on
        // either level.
        EXPECT_EQ(Summary(one.out)["frames"], 1) << level << ": " << one.out;
        EXPECT_EQ(Summary(one.out)["outcome"], "timeout") << level;
    }
    auto bad = Holdfast("--headless --mode 9 --level 0 2>/dev/null");
    EXPECT_EQ(bad.code, 2);
}

TEST(CliMissionTest, TheBotWinsAMissionTheSameWayTwiceAndLosesToDeadlierSoldiers) {
    // Zombie level 1: a short mission the bot wins by aiming and shooting through the input.
    auto a = Holdfast("--headless --autoplay --mode 2 --level 0 --seed 3 --max-seconds 300 2>/dev/null");
    auto b = Holdfast("--headless --autoplay --mode 2 --level 0 --seed 3 --max-seconds 300 2>/dev/null");
    nlohmann::json ja = Summary(a.out), jb = Summary(b.out);
    ASSERT_TRUE(ja.is_object()) << a.out;
    EXPECT_EQ(ja["outcome"], "won") << a.out;
    EXPECT_GT(ja["kills"].get<int>(), 0);
    // Fails if a hit is counted without its shot.
    EXPECT_GE(ja["shots"].get<int>(), ja["hits"].get<int>());
    EXPECT_GT(ja["hits"].get<int>(), 0);
    // As above, the timings of the machine are left out of the comparison.
    for (const char* wallClock : {"wall_seconds", "load_seconds"}) {
        ja.erase(wallClock);
        jb.erase(wallClock);
    }
    EXPECT_EQ(ja, jb);
    // Two hundred times the damage wears the player down; the lost overlay ends the run.
    auto lost = Holdfast("--headless --autoplay --mode 0 --level 0 --seed 1 --enemy-damage-scale 200 2>/dev/null");
    nlohmann::json jl = Summary(lost.out);
    EXPECT_EQ(jl["outcome"], "lost") << lost.out;
    // A loss with little damage taken would mean that the mission ended for some other reason than
    // the soldiers' fire.
    EXPECT_GE(jl["damage_taken"].get<double>(), 1500.0);
    // The bot needs a mission to play, so --autoplay without a mode is a usage error.
    auto bad = Holdfast("--headless --autoplay 2>/dev/null");
    EXPECT_EQ(bad.code, 2);
}

// The summary line out of a run's stdout and stderr together.
nlohmann::json SummaryLine(const std::string& both) {
    // Looks for the last line that starts with a brace and a quote, so braces inside log messages
    // are passed over.
    size_t at = both.rfind("\n{\"");
    if (at == std::string::npos) return {};
    // Cuts out that one line without its newlines. Log text that follows would make the parse
    // fail, since Summary reads to the end of what it is given.
    return Summary(both.substr(at + 1, both.find('\n', at + 1) - at - 1));
}

TEST(CliMissionTest, TheBotPlaysCampaignMissionsToTheEndAndCallsInSupportForALargeWave) {
    // Level 1 whole: the boat's troops land on the open beach and come on, all three waves
    // are cleared.
    auto one = Holdfast("--headless --autoplay --mode 0 --level 0 --seed 2 --max-seconds 600 2>&1");
    nlohmann::json j1 = SummaryLine(one.out);
    ASSERT_TRUE(j1.is_object()) << one.out;
    EXPECT_EQ(j1["outcome"], "won") << one.out;
    EXPECT_EQ(j1["reward"], 1090);
    // Sixteen soldiers in all; the support the bot calls in for a crowded wave takes a few.
    EXPECT_GE(j1["kills"].get<int>(), 12) << "most soldiers of the three waves fall to the bot's own shots";
    // This text would mean that soldiers were left standing when the time ran out.
    EXPECT_EQ(one.out.find("alive at timeout"), std::string::npos) << one.out;

    // Level 2 brings a wave large enough for the call-in buttons; the fresh stock is spent.
    auto three = Holdfast("--headless --autoplay --mode 0 --level 1 --seed 2 --max-seconds 600 2>&1");
    nlohmann::json j3 = SummaryLine(three.out);
    EXPECT_EQ(j3["outcome"], "won") << three.out;
    size_t at = three.out.find("bot: ");
    // Checked before the position is used below, where npos would point outside the text.
    ASSERT_NE(at, std::string::npos) << three.out;
    // The -1 values cannot be mistaken for counts, and sscanf must fill all three before they are
    // used.
    int farShots = -1, scoped = -1, callIns = -1;
    ASSERT_EQ(std::sscanf(three.out.c_str() + at, "bot: %d shots beyond 100 m (%d scoped), %d call-ins", &farShots, &scoped, &callIns), 3);
    // The message shows 80 characters from the bot's report instead of the whole output.
    EXPECT_GT(callIns, 0) << three.out.substr(at, 80);
    // Equal counts mean that no shot beyond 100 m was taken without the scope; a run with no far
    // shots passes too.
    EXPECT_EQ(scoped, farShots) << "far off, the bot shoots only through the scope";
}
