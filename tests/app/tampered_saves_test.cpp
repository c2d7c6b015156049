// The real executable over saves that were edited by hand or by another program, and over runs
// that cannot go on: no crash, no sanitizer report, no money or energy from nowhere, and a
// clear error where the run has to stop.
#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/render/TestDisplay.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(HOLDFAST_BINARY_DIR) + "/app/holdfast";

struct Result {
    int code = -1;  // exit code; -1 when it did not exit normally (a crash)
    std::string out, err;
};

// Starts the executable with stdout and stderr each to a file; Wait() collects them.
class Started {
public:
    // Both file names share one number, which is raised only after the second is built: the first
    // start gets out_0 and err_0, the next out_1 and err_1. Runs that overlap in one scratch
    // folder therefore keep separate output. The command goes through a shell unquoted, so args
    // may hold several words, but a path in it must not contain spaces.
    Started(const std::string& args, const fs::path& scratch) {
        out_ = scratch / ("out_" + std::to_string(count_));
        err_ = scratch / ("err_" + std::to_string(count_++));
        const std::string cmd = kBinary + " " + args + " >" + out_.string() + " 2>" + err_.string();
        // popen returns at once, which lets two games run side by side. Stdout is redirected to a
        // file, so the pipe carries no output and serves as the handle to wait on.
        pipe_ = popen(cmd.c_str(), "r");
    }
    // Blocks until the command ends and only then reads the files, since before that they could be
    // incomplete. Clearing pipe_ keeps the destructor from closing it again; a second call returns
    // an empty Result with code -1.
    Result Wait() {
        Result r;
        if (!pipe_) return r;
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        auto slurp = [](const fs::path& p) {
            std::ifstream in(p);
            return std::string((std::istreambuf_iterator<char>(in)), {});
        };
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }
    // A run that was not collected, for example because an assertion left the test early, is still
    // waited for here.
    ~Started() {
        if (pipe_) pclose(pipe_);
    }

private:
    FILE* pipe_ = nullptr;
    fs::path out_, err_;
    static inline int count_ = 0;
};

// What a sanitizer build prints when it finds something (UBSan, ASan, LSan).
bool SanitizerReport(const std::string& err) {
    return err.find("runtime error:") != std::string::npos || err.find("Sanitizer") != std::string::npos;
}

// Parses from the last {" to the end of the output, so log lines before the summary do no harm,
// but the summary must be a flat object with nothing except white space after it. With exceptions
// turned off, bad JSON gives a discarded value and missing JSON gives null; callers catch both
// with is_object().
nlohmann::json Summary(const std::string& out) {
    size_t start = out.rfind("{\"");
    return start == std::string::npos ? nlohmann::json() : nlohmann::json::parse(out.substr(start), nullptr, false);
}

class TamperedSavesTest : public ::testing::Test {
protected:
    // Runs one command to its end, so its effects on the store are complete when this returns.
    Result Holdfast(const std::string& args) { return Started(args, dir).Wait(); }
    hf::test::TempDir scratch{"hf_tampered_saves"};
    // Initialised from scratch, so it has to stay declared after it.
    fs::path dir = scratch.path();
};

// Writes into the settings database as another program would.
void Sql(const fs::path& data, const std::string& sql) {
    // A case that uses SQL may have no earlier run to make the folder. SQLite creates the database
    // file itself but not its parent directory.
    fs::create_directories(data);
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper alone; the calling test carries on.
    ASSERT_EQ(sqlite3_open((data / "settings.db").c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    // err stays null when the statements succeed, and sqlite3_free accepts null.
    sqlite3_free(err);
    sqlite3_close(db);
}

}  // namespace

// Each case starts from an empty data folder, plants its values through `prefs set` or raw SQL,
// runs the game and then inspects the store through fresh processes. Exit code, sanitizer output
// and a readable store are checked for every case; the rest is up to the case's own check.
TEST_F(TamperedSavesTest, TamperedSavesAndRunsThatCannotGoOn) {
    const std::string won = "--headless --mode 0 --level 0 --kill-all-after 20 --seed 7";
    const std::string menu = "--headless --scene 1 --frames 30";
    struct Case {
        const char* what;
        std::vector<std::string> prefs;  // `prefs set` arguments, before the run
        std::string sql;                 // or written straight into the database
        std::string run;
        int exitCode;
        // Checks on the run and on the store after it (read with `prefs get`).
        std::function<void(const Result&, const std::function<std::string(const char*)>&)> check;
        // With a second argument list, a second game runs beside the first on the same folder.
        std::string beside = {};
    };
    // Builds a check for a won mission. The starting balance is captured by value because the
    // returned lambda outlives this call.
    auto coinsAfterWin = [](int before) {
        return [before](const Result& r, const std::function<std::string(const char*)>& get) {
            nlohmann::json j = Summary(r.out);
            ASSERT_TRUE(j.is_object()) << r.out;
            EXPECT_EQ(j["outcome"], "won");
            // The sum is made in long long and then capped, so the expectation itself cannot
            // overflow. With a reward of 50, a balance of 200 must become 250, while one of
            // INT_MAX must stay at 2147483647.
            const long long expected = std::min<long long>(INT_MAX, before + j["reward"].get<long long>());
            EXPECT_EQ(get("coins"), std::to_string(expected) + "\n");
        };
    };
    // Checks a range instead of an exact number. A case that starts with 2 energy and allows 3
    // leaves room for one refill during the short menu run, but not for a flood of them from a bad
    // date.
    auto energyAtMost = [](int most) {
        return [most](const Result&, const std::function<std::string(const char*)>& get) {
            const int energy = std::atoi(get("totalEnergy").c_str());
            EXPECT_GE(energy, 0);
            EXPECT_LE(energy, most) << "energy from nowhere";
        };
    };
    const int freshPurse = 200;  // a new player's coins
    // A case fills either prefs or sql. Cases that leave coins unset expect the fresh purse plus
    // the reward; the negative balance is expected to count as 0, so that player ends with just
    // the reward.
    const std::vector<Case> cases = {
        {"a negative upgrade level", {"0UpgradeLevel int -1000000", "0lastDamageLevel int -1000000"}, "", won, 0,
         coinsAfterWin(freshPurse)},
        {"an upgrade level at INT_MAX", {"0UpgradeLevel int 2147483647", "0lastDamageLevel int 2147483647"}, "", won,
         0, coinsAfterWin(freshPurse)},
        {"coins at INT_MAX", {"coins int 2147483647"}, "", won, 0, coinsAfterWin(INT_MAX)},
        {"negative coins", {"coins int -1000000"}, "", won, 0, coinsAfterWin(0)},
        {"energy due in the year 9999",
         {"totalEnergy int 2", "nextEnergyTime string 9999-12-31T23:59:59.000+00:00",
          "nextEnergyAddedTime string 9999-12-31T23:59:59.000+00:00"},
         "", menu, 0, energyAtMost(3)},
        {"energy due in the year 1",
         {"totalEnergy int 2", "nextEnergyTime string 0001-01-01T00:00:00.000+00:00",
          "nextEnergyAddedTime string 0001-01-01T00:00:00.000+00:00"},
         "", menu, 0, energyAtMost(3)},
        {"energy times that are not times", {"totalEnergy int 2", "nextEnergyTime string garbage"}, "", menu, 0,
         energyAtMost(3)},
        {"energy at INT_MIN last refilled in 1970",
         {"totalEnergy int -2147483648", "nextEnergyTime string 1970-01-01T00:00:00.000Z",
          "nextEnergyAddedTime string 1970-01-01T00:00:00.000Z"},
         "", menu, 0, energyAtMost(1)},
        {"a settings row with a NULL key", {},
         "CREATE TABLE prefs(key TEXT PRIMARY KEY, type INTEGER, value);"
         "INSERT INTO prefs VALUES(NULL, 0, 1); INSERT INTO prefs VALUES('coins', 0, 777);",
         menu, 0,
         [](const Result& r, const std::function<std::string(const char*)>& get) {
             // SQLite allows NULL in a TEXT primary key, so such a row can really be stored. It
             // has to be reported and passed over without losing the valid coins row after it.
             EXPECT_NE(r.err.find("skipped 1 row"), std::string::npos) << r.err;
             EXPECT_EQ(get("coins"), "777\n");
         }},
        {"two wins at once on one data folder", {"coins int 500"}, "", won, 0,
         [](const Result& r, const std::function<std::string(const char*)>& get) {
             // The loop puts the second game's output in front of the first's. The last summary,
             // a, is thus the first game's, and the text up to the first newline, b, is the
             // second's.
             nlohmann::json a = Summary(r.out), b = Summary(r.out.substr(0, r.out.find('\n')));
             ASSERT_TRUE(a.is_object() && b.is_object()) << r.out;
             EXPECT_EQ(a["outcome"], "won");
             EXPECT_EQ(b["outcome"], "won");
             // Both rewards must be added to the shared balance. With rewards of 40 and 60 the
             // result is 600; if one game overwrote the other's save, it would be 540 or 560.
             EXPECT_EQ(get("coins"), std::to_string(500 + a["reward"].get<int>() + b["reward"].get<int>()) + "\n");
         },
         "--headless --mode 0 --level 0 --kill-all-after 20 --seed 8"},
        {"a level the mode does not have", {}, "", "--headless --mode 0 --level 10", 2,
         [](const Result& r, const std::function<std::string(const char*)>&) {
             // Level 10 is the first one past this mode's range, so it tests the boundary itself.
             EXPECT_NE(r.err.find("its levels are 0 to 9"), std::string::npos) << r.err;
             EXPECT_EQ(r.out, "") << "no summary of a mission that was not played";
         }},
        {"a level past survival's endless run", {}, "", "--headless --mode 3 --level 11 --autoplay", 2,
         [](const Result& r, const std::function<std::string(const char*)>&) {
             EXPECT_NE(r.err.find("its levels are 0 to 10"), std::string::npos) << r.err;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = dir / "data";
        // Without this, values planted by one case would carry over into the next.
        fs::remove_all(data);
        for (const std::string& p : c.prefs) ASSERT_EQ(Holdfast("prefs set " + p + " --data-dir " + data.string()).code, 0) << p;
        if (!c.sql.empty()) Sql(data, c.sql);
        // Started but not yet waited for, so that a second game can overlap with it.
        Started first(c.run + " --data-dir " + data.string(), dir);
        std::unique_ptr<Started> second;
        if (!c.beside.empty()) {
            second = std::make_unique<Started>(c.beside + " --data-dir " + data.string(), dir);
            // `prefs` beside a running game still works.
            EXPECT_EQ(Holdfast("prefs list --data-dir " + data.string()).code, 0);
        }
        Result r = first.Wait();
        if (second) {
            // Both runs' outputs, one summary line each.
            const Result b = second->Wait();
            EXPECT_EQ(b.code, c.exitCode) << b.err;
            // The order matters to the two-wins check, which tells the games apart by position.
            // The errors are joined as well, so the sanitizer check below covers both runs.
            r.out = b.out + r.out;
            r.err += b.err;
        }
        EXPECT_EQ(r.code, c.exitCode) << r.err;
        EXPECT_FALSE(SanitizerReport(r.err)) << r.err;
        // Called after the games have exited, this reads what was really saved, through a new
        // process. The answer keeps its trailing newline, which is why the checks compare with
        // "\n" at the end.
        auto get = [&](const char* key) {
            const Result g = Holdfast(std::string("prefs get ") + key + " --data-dir " + data.string());
            EXPECT_FALSE(SanitizerReport(g.err)) << g.err;
            return g.out;
        };
        // An ASSERT inside the check leaves only that lambda, so the listing below is still tried.
        c.check(r, get);
        const Result list = Holdfast("prefs list --data-dir " + data.string());
        EXPECT_EQ(list.code, 0) << list.err;
        EXPECT_FALSE(SanitizerReport(list.err)) << list.err;
    }
}

TEST_F(TamperedSavesTest, AnEnvironmentThatFailsToLoadEndsTheRunWithAnError) {
    // The shipped content, with the campaign's environment naming a template that is not there.
    const fs::path content = dir / "content";
    // The scene is edited in a copy, which leaves the source tree untouched for other tests.
    fs::copy(fs::path(HOLDFAST_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
    const fs::path env = content / "scenes/env_campaign.json";
    nlohmann::json doc = nlohmann::json::parse(std::ifstream(env));
    // Each inner pair starts with a string, so the JSON library turns the braces into one object
    // with two keys and appends it to the array.
    doc["objects"].push_back({{"name", "Broken"}, {"template", "NoSuchTemplate"}});
    // The temporary stream closes at the end of this statement, so the file is fully written
    // before the game reads it.
    std::ofstream(env) << doc.dump();
    const Result r = Holdfast("--headless --mode 0 --level 0 --max-seconds 30 --content " + content.string());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("did not load"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\"outcome\""), std::string::npos) << "not reported as a timeout: " << r.out;
}

namespace {
// The process among the children of parent, or parent itself when it has none.
pid_t RunningMission(pid_t parent) {
    // Reads the first four fields of each /proc entry's stat file: pid, name, state and parent
    // pid. For parent 4300, a line "4321 (holdfast) S 4300" gives 4321. Entries without a readable
    // stat file, or whose process ended meanwhile, fail the extraction and are skipped. Fields are
    // split at white space, so the name looked for must contain none.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        long ppid = 0;
        if (!(stat >> pid >> name >> state >> ppid)) continue;
        if (ppid == parent) return static_cast<pid_t>(std::atol(pid.c_str()));
    }
    return parent;
}
}  // namespace

// Covers both the mission dying under the process that started it and that process being told to
// stop. SIGKILL cannot be caught, so in that case the killed process has no chance to remove its
// store itself.
TEST_F(TamperedSavesTest, AThrowAwayStoreIsRemovedHoweverTheRunEnds) {
    struct Case {
        const char* what;
        int signal;
        bool toTheMission;  // else to the process that was started (as `timeout` would)
    };
    for (Case c : {Case{"the mission crashes", SIGSEGV, true}, Case{"the mission is killed", SIGKILL, true},
                   Case{"the run is stopped from outside", SIGTERM, false}}) {
        SCOPED_TRACE(c.what);
        const fs::path tmp = dir / "tmp";
        fs::remove_all(tmp);
        fs::create_directories(tmp);
        // Forked directly and not through popen, because the test needs the pid to signal and to
        // wait for.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", tmp.c_str(), 1);  // where a throw-away store prefers to live
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execl(kBinary.c_str(), kBinary.c_str(), "--headless", "--mode", "0", "--level", "0", "--max-seconds",
                    "100000", "--enemy-damage-scale", "0", static_cast<char*>(nullptr));
            // Reached only if execl fails. _Exit ends the child at once, so it does not go on
            // running the test program as a second copy.
            std::_Exit(127);
        }
        // Once its store is there, the mission is under way.
        auto storeMade = [&] {
            // Both environment variables point at tmp, so the store shows up in a folder directly
            // under it whichever one the game picks.
            for (const auto& e : fs::directory_iterator(tmp))
                if (fs::exists(e.path() / "settings.db")) return true;
            return false;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polls every 20 ms for up to 60 seconds; signalling before the store exists would leave
        // nothing to clean up and prove nothing.
        while (!storeMade() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(storeMade());
        ::kill(c.toTheMission ? RunningMission(pid) : pid, c.signal);
        int status = 0;
        // The folder may be inspected only once the started process is gone, since any cleanup it
        // does has to be finished by then.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Either a non-zero exit code or death by a signal is accepted.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run that was ended is not a success";
        EXPECT_TRUE(fs::is_empty(tmp)) << "the throw-away store was left behind";
    }
}

namespace {
// A windowed game driven through --test-control: one command a line in, one answer out.
class Driven {
public:
    // One pipe becomes the game's stdin, the other its stdout, and stderr goes to errFile so that
    // the log does not mix with the answers. If a pipe cannot be made, pid_ stays 0 and the
    // streams null: Send then returns an empty string and Quit returns -1.
    Driven(const std::vector<std::string>& args, const fs::path& errFile) {
        int toGame[2], fromGame[2];
        if (::pipe(toGame) != 0 || ::pipe(fromGame) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toGame[0], 0);
            ::dup2(fromGame[1], 1);
            std::freopen(errFile.c_str(), "w", stderr);
            ::close(toGame[1]);
            ::close(fromGame[0]);
            // The sanitizers' build reports 240 bytes at a window's exit whose stacks end inside
            // the sanitizer runtimes (no frame of the game, as the login end-to-end test found);
            // leaks are the unit tests' to find, this run is about the armory's arithmetic.
            const char* asan = std::getenv("ASAN_OPTIONS");
            // Options already set are kept and ours is added after a colon: "a=1" becomes
            // "a=1:detect_leaks=0".
            const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
            ::setenv("ASAN_OPTIONS", options.c_str(), 1);
            // execv takes non-const pointers but does not change the strings. The list must end
            // with a null pointer.
            std::vector<char*> argv{const_cast<char*>(kBinary.c_str()), const_cast<char*>("--test-control")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(kBinary.c_str(), argv.data());
            std::_Exit(127);
        }
        ::close(toGame[0]);
        ::close(fromGame[1]);
        // The parent has closed its copies of the game's pipe ends. If it still held the write end
        // of the answer pipe, reading would block for ever after the game died instead of meeting
        // end of file.
        in_ = ::fdopen(toGame[1], "w");
        out_ = ::fdopen(fromGame[0], "r");
    }
    ~Driven() { Quit(); }
    // Sends one command and returns the next line that starts with "control: ", passing over other
    // output. The flush is needed because the command would otherwise sit in the buffer while both
    // sides wait. It blocks until an answer comes; an empty string means there is no stream or the
    // game closed its output.
    std::string Send(const std::string& command) {
        if (!in_ || !out_) return {};
        std::fprintf(in_, "%s\n", command.c_str());
        std::fflush(in_);
        std::array<char, 4096> line{};
        while (std::fgets(line.data(), line.size(), out_))
            if (std::string l = line.data(); l.rfind("control: ", 0) == 0) return l;
        return {};
    }
    // Polls until the object at path is shown (or the time is up).
    bool Shown(const std::string& path, int seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The match is on exact text, so it depends on the answer having no space after the
            // colon.
            if (Send("query " + path).find("\"active\":true") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // Clicks once the element takes the click (a panel fading in does not yet).
    bool Click(const std::string& path) {
        // Up to 50 tries, 200 ms apart, give a panel about ten seconds. Only a refused click is
        // repeated, so an accepted one is not sent twice.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (Send("click " + path).rfind("control: ok", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // Asks the game to quit, closes both streams and then waits for the exit. Clearing pid_ makes
    // a later call return -1 at once, so the destructor is harmless after an explicit Quit. A game
    // that died from a signal also gives -1.
    int Quit() {
        if (pid_ <= 0) return -1;
        Send("quit");
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        in_ = out_ = nullptr;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};
}  // namespace

TEST_F(TamperedSavesTest, ArmoryUpgradeFromATamperedLevelInTheWindow) {
    hf::test::EnsureDisplay();
    struct Case {
        const char* level;
        int coinsAfter;  // from 100,000; the first step costs 250
    };
    // Both negative levels are expected to buy the first step and leave 99,750 coins; the level at
    // INT_MAX counts as the top, so the balance stays at 100,000.
    for (Case c : {Case{"-1000000", 100000 - 250}, Case{"-5", 100000 - 250}, Case{"2147483647", 100000}}) {
        SCOPED_TRACE(c.level);
        const fs::path data = dir / "data";
        fs::remove_all(data);
        ASSERT_EQ(Holdfast("prefs set coins int 100000 --data-dir " + data.string()).code, 0);
        ASSERT_EQ(Holdfast(std::string("prefs set 0UpgradeLevel int ") + c.level + " --data-dir " + data.string()).code, 0);
        const fs::path err = dir / "window_err";
        Driven game({"--scene", "1", "--size", "960x540", "--data-dir", data.string()}, err);
        if (!game.Shown("Home/Buttons/Armory", 60)) {
            std::ifstream in(err);
            const std::string log((std::istreambuf_iterator<char>(in)), {});
            // A log without "Window", or with "cannot", is taken to mean that no window could be
            // opened, and the whole test is skipped, later cases included. Otherwise the menu
            // failed to appear in a working window, which is a failure.
            if (log.find("Window") == std::string::npos || log.find("cannot") != std::string::npos)
                GTEST_SKIP() << "no window: " << hf::test::EnsureDisplay();
            FAIL() << log;
        }
        ASSERT_TRUE(game.Click("Home/Buttons/Armory"));
        // At the top level there is no upgrade to buy: the button stays hidden.
        if (game.Shown("Inventory/Upgrade", 5)) {
            ASSERT_TRUE(game.Click("Inventory/Upgrade"));
            ASSERT_TRUE(game.Shown("Inventory/UpgradePanel/Frame/Purchase", 10));
            ASSERT_TRUE(game.Click("Inventory/UpgradePanel/Frame/Purchase"));
        } else {
            // Compares the case's expectation, not the store: a missing button is right only where
            // no coins should be spent.
            EXPECT_EQ(c.coinsAfter, 100000) << "the upgrade button is missing";
        }
        // The game has to exit before its log and the coins are read, so that both are final.
        EXPECT_EQ(game.Quit(), 0);
        std::ifstream in(err);
        const std::string log((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(SanitizerReport(log)) << log;
        EXPECT_EQ(Holdfast("prefs get coins --data-dir " + data.string()).out, std::to_string(c.coinsAfter) + "\n");
    }
}
