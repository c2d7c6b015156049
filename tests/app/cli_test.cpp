#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Outcome {
    int code;
    std::string out;
};

// Runs the real executable; stdout is captured, stderr goes to the test log.
Outcome Holdfast(const std::string& args) {
    std::string cmd = std::string(HOLDFAST_BINARY_DIR) + "/app/holdfast " + args;
    Outcome r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("hf_cli_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string D() const { return " --data-dir " + dir.string(); }
    std::filesystem::path dir;
};

}  // namespace

TEST_F(CliTest, PrefsSetGetListDeleteAcrossProcesses) {
    EXPECT_EQ(Holdfast("prefs set coins int 777" + D()).code, 0);
    EXPECT_EQ(Holdfast("prefs set sfx float 0.5" + D()).code, 0);
    EXPECT_EQ(Holdfast("prefs set name string 'Private Ryan'" + D()).code, 0);
    Outcome get = Holdfast("prefs get coins" + D());
    EXPECT_EQ(get.code, 0);
    EXPECT_EQ(get.out, "777\n");
    Outcome list = Holdfast("prefs list" + D());
    EXPECT_NE(list.out.find("coins\tint\t777\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("name\tstring\tPrivate Ryan\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("sfx\tfloat\t0.5\n"), std::string::npos) << list.out;
    EXPECT_EQ(Holdfast("prefs delete coins" + D()).code, 0);
    EXPECT_EQ(Holdfast("prefs get coins" + D()).code, 1);
}

TEST_F(CliTest, PrefsRejectsBadValuesAndWritesNothing) {
    for (const char* bad : {"prefs set coins int 12abc", "prefs set coins int 99999999999", "prefs set sfx float nan",
                            "prefs set coins long 1", "prefs set coins", "prefs frob"}) {
        EXPECT_EQ(Holdfast(std::string(bad) + D() + " 2>/dev/null").code, 2) << bad;
    }
    EXPECT_EQ(Holdfast("prefs list" + D()).out, "");
}

TEST_F(CliTest, HeadlessGameplayBecomesInGameAfterThreeSecondsAndReplaysIdentically) {
    Outcome a = Holdfast("--headless --scene 2 --frames 400" + D() + " 2>/dev/null");
    ASSERT_EQ(a.code, 0);
    EXPECT_NE(a.out.find("[    0.00s] status INGAME -> STARTING"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("[    3.00s] status STARTING -> INGAME"), std::string::npos) << a.out;
    size_t first = a.out.find("event gameStarted");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(a.out.find("event gameStarted", first + 1), std::string::npos) << "gameStarted fires once";
    Outcome b = Holdfast("--headless --scene 2 --frames 400" + D() + " 2>/dev/null");
    EXPECT_NE(a.out.find("state hash "), std::string::npos);
    EXPECT_EQ(a.out, b.out) << "the same seed replays to the same state";
}

TEST_F(CliTest, BadArgumentsExitWithUsage) {
    EXPECT_EQ(Holdfast("--frames -3 2>/dev/null").code, 2);
    EXPECT_EQ(Holdfast("--bogus 2>/dev/null").code, 2);
    EXPECT_EQ(Holdfast("--headless --scene 42 --frames 1" + D() + " 2>/dev/null").code, 1);
}

namespace {
nlohmann::json Summary(const std::string& out) {
    auto start = out.find('{');
    return start == std::string::npos ? nlohmann::json() : nlohmann::json::parse(out.substr(start), nullptr, false);
}
}  // namespace

TEST(CliMissionTest, KillAllWinsCampaignLevelOneAndOneSeedReplaysIdentically) {
    auto a = Holdfast("--headless --mode 0 --level 0 --kill-all-after 20 --seed 7 2>/dev/null");
    auto b = Holdfast("--headless --mode 0 --level 0 --kill-all-after 20 --seed 7 2>/dev/null");
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1) << a.out;  // only the summary on stdout
    nlohmann::json ja = Summary(a.out), jb = Summary(b.out);
    ASSERT_TRUE(ja.is_object()) << a.out;
    EXPECT_EQ(ja["outcome"], "won");
    EXPECT_EQ(ja["reward"], 1090);
    EXPECT_GT(ja["kills"].get<int>(), 0);
    for (const char* key : {"mission_time", "headshots", "shots", "hits", "damage_taken", "frames", "simulated_seconds", "wall_seconds"})
        EXPECT_TRUE(ja.contains(key)) << key;
    ja.erase("wall_seconds");
    jb.erase("wall_seconds");
    EXPECT_EQ(ja, jb);
}

TEST(CliMissionTest, EveryShippedFirstLevelIsWonAndATimeCapEndsAnIdleMission) {
    for (const char* mode : {"1", "2", "3"}) {
        auto r = Holdfast(std::string("--headless --mode ") + mode + " --level 0 --kill-all-after 20 2>/dev/null");
        EXPECT_EQ(Summary(r.out)["outcome"], "won") << mode << ": " << r.out;
    }
    for (const char* level : {"1", "2"}) {
        auto r = Holdfast(std::string("--headless --mode 0 --level ") + level + " --kill-all-after 20 2>/dev/null");
        EXPECT_EQ(Summary(r.out)["outcome"], "won") << level << ": " << r.out;
    }
    auto idle = Holdfast("--headless --mode 0 --level 0 --max-seconds 30 2>/dev/null");
    EXPECT_EQ(Summary(idle.out)["outcome"], "timeout");
    auto bad = Holdfast("--headless --mode 9 --level 0 2>/dev/null");
    EXPECT_EQ(bad.code, 2);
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
        EXPECT_EQ(r.out.find("scene 2:"), std::string::npos) << c.args << "\n" << r.out;
    }
    Outcome listed = Holdfast("--headless --scene 99 --frames 1" + D() + " 2>&1");
    EXPECT_NE(listed.out.find("2 gameplay"), std::string::npos) << listed.out;
}

TEST_F(CliTest, HelpListsEveryOptionCommandAndVariable) {
    Outcome r = Holdfast("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* item : {"--headless", "--scene N", "--scene-file FILE", "--frames N", "--seed S", "--frame-time SECONDS",
                             "--fps N", "--size WxH", "--screenshot FILE.png", "--data-dir DIR", "--content DIR", "prefs list",
                             "prefs set KEY TYPE V", "account login [--timeout SECONDS]", "account logout", "HOLDFAST_HEADLESS",
                             "tools/test [BUILD_DIR] [cmake options]", "tools/play"})
        EXPECT_NE(r.out.find(item), std::string::npos) << item << "\n" << r.out;
}
