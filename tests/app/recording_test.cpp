// Input recordings of headless missions, their replays and the bot's skills, through the real
// executable; and the dead-time share of the summary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/MissionRun.h"
#include "tests/support/RunGame.h"
#include "tests/support/TempDir.h"

namespace {

using hf::test::Holdfast;
using hf::test::Outcome;

// The summary line of a run's standard output, without its wall-clock fields.
nlohmann::json Summary(const std::string& out) {
    nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
    if (j.is_object()) {
        j.erase("wall_seconds");
        j.erase("load_seconds");
    }
    return j;
}

nlohmann::json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

void WriteText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

class RecordingTest : public ::testing::Test {
protected:
    hf::test::TempDir dir{"hf_recording"};
    std::string File(const std::string& name) const { return (dir.path() / name).string(); }
};

}  // namespace

TEST_F(RecordingTest, ARecordedMissionReplaysToTheSameSummary) {
    // The tutorial with the bot: hint cards, HUD call-ins, the buy panel and every kind of
    // scripted input; and a run without the bot, whose cards the runner reads between frames.
    struct Case {
        const char* args;
    } cases[] = {
        {"--autoplay --mode 0 --level 0 --seed 2"},
        {"--mode 0 --level 0 --kill-all-after 15 --seed 4 --max-seconds 120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string rec = File("run.json");
        auto recorded = Holdfast(std::string("--headless ") + c.args + " --record " + rec + " 2>/dev/null");
        ASSERT_EQ(recorded.code, 0) << recorded.out;
        nlohmann::json file = ReadJson(rec);
        ASSERT_TRUE(file.is_object());
        EXPECT_FALSE(file["input"].empty());
        EXPECT_EQ(file["summary"], Summary(recorded.out));

        auto replayed = Holdfast("--replay " + rec + " 2>/dev/null");
        EXPECT_EQ(replayed.code, 0) << replayed.out;
        EXPECT_EQ(Summary(replayed.out), Summary(recorded.out));
        EXPECT_EQ(Summary(replayed.out)["outcome"], "won");
    }
}

TEST_F(RecordingTest, AReplayThatGoesAnotherWayFailsAndSaysHow) {
    const std::string rec = File("zombie.json");
    ASSERT_EQ(Holdfast("--headless --autoplay --mode 2 --level 0 --seed 3 --record " + rec + " 2>/dev/null").code, 0);
    const nlohmann::json good = ReadJson(rec);

    // A game rule changed since the recording: the summary no longer matches.
    nlohmann::json changed = good;
    changed["summary"]["kills"] = good["summary"]["kills"].get<int>() + 1;
    WriteText(File("changed.json"), changed.dump());
    auto r = Holdfast("--replay " + File("changed.json") + " 2>&1 >/dev/null");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.out.find("differs from its recording"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kills: was"), std::string::npos) << r.out;

    // The player's input cut short: the mission goes another way.
    nlohmann::json cut = good;
    cut["input"].erase(cut["input"].begin() + static_cast<long>(cut["input"].size() / 4), cut["input"].end());
    WriteText(File("cut.json"), cut.dump());
    EXPECT_EQ(Holdfast("--replay " + File("cut.json") + " 2>/dev/null >/dev/null").code, 3);
}

TEST_F(RecordingTest, ABadRecordingIsRefusedNamingWhatIsWrong) {
    const nlohmann::json base = {
        {"format", "holdfast input recording"},
        {"version", 1},
        {"seed", 1},
        {"options",
         {{"mode", 2}, {"level", 0}, {"frame_time", 1.0 / 60}, {"frames", -1}, {"max_seconds", 30}, {"kill_all_after", 0},
          {"enemy_damage_scale", 1}, {"autoplay", true}, {"bot_skill", "default"}}},
        {"summary", nlohmann::json::object()},
        {"frames", 10},
        {"input", nlohmann::json::array({nlohmann::json::array({1, "press", "Fire"})})},
    };
    auto with = [&](auto edit) {
        nlohmann::json j = base;
        edit(j);
        return j.dump();
    };
    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {"{not json", "is not a recording"},
        {with([](nlohmann::json& j) { j.erase("format"); }), "not a holdfast input recording"},
        {with([](nlohmann::json& j) { j["version"] = 2; }), "version 2"},
        {with([](nlohmann::json& j) { j.erase("seed"); }), "no \"seed\""},
        {with([](nlohmann::json& j) { j["options"].erase("level"); }), "no option \"level\""},
        {with([](nlohmann::json& j) { j["options"]["bot_skill"] = "expert"; }), "bot_skill"},
        {with([](nlohmann::json& j) { j["input"].push_back({2, "juggle"}); }), "input entry 1 has an unknown op 'juggle'"},
        {with([](nlohmann::json& j) { j["input"].push_back({2, "tap", "Fire"}); }), "'tap' has the wrong fields"},
        {with([](nlohmann::json& j) { j["input"].push_back({0, "release", "Fire"}); }), "goes back in time"},
        {with([](nlohmann::json& j) { j["input"].push_back({2, "key_press", "Hyper"}); }), "names no key"},
        {with([](nlohmann::json& j) { j["options"]["level"] = 99; }), "is not a level of mode 2"},
    };
    for (const Case& c : cases) {
        WriteText(File("bad.json"), c.text);
        auto r = Holdfast("--replay " + File("bad.json") + " 2>&1");
        EXPECT_EQ(r.code, 2) << c.says << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    auto missing = Holdfast("--replay " + File("none.json") + " 2>&1");
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.out.find("cannot read the recording"), std::string::npos) << missing.out;
}

TEST_F(RecordingTest, OptionsThatDoNotGoTogetherAreRefused) {
    struct Case {
        const char* args;
        const char* says;
    } cases[] = {
        {"--replay x.json --mode 0", "leave out --mode"},
        {"--replay x.json --seed 3", "leave out --mode"},
        {"--replay x.json --record y.json", "leave out --record"},
        {"--mode 0 --record y.json", "--record belongs to a headless mission run"},
        {"--headless --mode 0 --bot-skill weak", "give --autoplay too"},
        {"--headless --autoplay --mode 0 --bot-skill expert", "default, weak or idle"},
    };
    for (const Case& c : cases) {
        auto r = Holdfast(std::string(c.args) + " 2>&1");
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
    }
}

TEST(BotSkillTest, AWeakerBotAimsWorseAndAnIdleOneNeverActs) {
    // Hits over shots on three seeds of the first campaign level: one run's accuracy swings with
    // how many soldiers happen to fight from cover, three together show the aim error.
    auto accuracy = [](const std::string& skill) {
        double shots = 0, hits = 0;
        for (int seed = 1; seed <= 3; ++seed) {
            auto s = Summary(Holdfast("--headless --autoplay --bot-skill " + skill + " --mode 0 --level 0 --seed " +
                                      std::to_string(seed) + " 2>/dev/null").out);
            if (!s.is_object()) return -1.0;
            shots += s["shots"].get<double>();
            hits += s["hits"].get<double>();
        }
        return shots > 0 ? hits / shots : -1.0;
    };
    const double normal = accuracy("default"), weak = accuracy("weak");
    ASSERT_GT(normal, 0);
    ASSERT_GT(weak, 0);
    EXPECT_LT(weak, normal);
    // The tutorial's cards are read (or the mission would stand still), nothing else is done
    // (what shots there are, the game's auto-fire makes).
    auto idle = Summary(Holdfast("--headless --autoplay --bot-skill idle --mode 0 --level 0 --seed 1 --max-seconds 600 2>/dev/null").out);
    ASSERT_TRUE(idle.is_object());
    EXPECT_EQ(idle["outcome"], "lost") << idle;
    EXPECT_EQ(idle["callins"], 0);
}

TEST(LevelListTest, TheListedCountsAreTheLevelsAMissionRunAccepts) {
    auto r = Holdfast("--list-levels 2>/dev/null");
    ASSERT_EQ(r.code, 0);
    nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(j.is_object()) << r.out;
    ASSERT_EQ(j["modes"].size(), 4u);
    for (const auto& m : j["modes"]) {
        const int mode = m["mode"], levels = m["levels"];
        ASSERT_GE(levels, 1) << m;
        const std::string at = "--headless --mode " + std::to_string(mode) + " --frames 1 --level ";
        EXPECT_EQ(Holdfast(at + std::to_string(levels - 1) + " >/dev/null 2>&1").code, 0) << m;
        EXPECT_EQ(Holdfast(at + std::to_string(levels) + " >/dev/null 2>&1").code, 2) << m;
    }
}

TEST(DeadTimeTest, GapsLongerThanFiveSecondsWithoutAKillAreDeadTime) {
    struct Case {
        std::vector<double> kills;
        double missionTime;
        double share;
    } cases[] = {
        {{}, 0, 0},                       // nothing played
        {{}, 20, 1},                      // no kill at all: all of it
        {{4, 8, 12, 16}, 20, 0},          // a kill every 4 s to the end
        {{2, 10}, 12, 8.0 / 12},          // one 8 s gap
        {{5, 10, 15}, 15, 0},             // exactly 5 s is not longer
        {{3, 3, 3}, 30, 27.0 / 30},       // three at once, then a long wait to the end
        {{10}, 8, 1},                     // a kill counted after the clock stopped: one gap
    };
    for (const Case& c : cases)
        EXPECT_NEAR(hf::app::DeadTimeShare(c.kills, c.missionTime), c.share, 1e-9) << c.missionTime;
}
