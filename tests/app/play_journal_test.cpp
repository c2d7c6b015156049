// Every shipped mission played by the bot, on the seeds the promise file names, each in its own
// process (several at once): every kind of event the content promises
// (content/config/journal_promises.json) turns up in at least one run's play journal, and no
// run has a dead soldier firing. The promise file's hard runs (the soldiers' shots made stronger)
// are played too and must end as they say: they are where the player is worn down and falls.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

const std::filesystem::path kContent = std::filesystem::path(HOLDFAST_SOURCE_DIR) / "content";

nlohmann::json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

// The levels each mode's environment scene holds (build numbers 3.. are the modes' scenes),
// each with whether it is an endless run (which nobody wins: it ends in a fall or the time cap).
std::vector<std::tuple<int, int, bool>> ShippedMissions() {
    std::vector<std::tuple<int, int, bool>> out;
    nlohmann::json build = ReadJson(kContent / "scenes/build.json");
    const auto& scenes = build["scenes"];
    for (size_t i = 3; i < scenes.size(); ++i) {
        nlohmann::json env = ReadJson(kContent / "scenes" / scenes[i].get<std::string>());
        size_t levels = 0;
        std::set<int> endless;
        std::vector<const nlohmann::json*> stack;
        EXPECT_TRUE(env.is_object()) << scenes[i];
        if (!env.is_object()) continue;
        for (const auto& o : env["objects"]) stack.push_back(&o);
        while (!stack.empty()) {
            const nlohmann::json& n = *stack.back();
            stack.pop_back();
            if (!n.is_object()) continue;
            for (const auto& c : n.value("components", nlohmann::json::array())) {
                if (c.value("type", "") == "LevelManager") levels = c.value("Levels", nlohmann::json::array()).size();
                // Level objects are named Level1, Level2, ... in the order the manager lists them.
                const std::string name = n.value("name", "");
                if (c.value("type", "") == "LevelController" && c.value("Endless", false) && name.rfind("Level", 0) == 0)
                    endless.insert(std::atoi(name.c_str() + 5) - 1);
            }
            if (auto ch = n.find("children"); ch != n.end())
                for (const auto& c : *ch) stack.push_back(&c);
        }
        for (size_t l = 0; l < levels; ++l)
            out.emplace_back(static_cast<int>(i) - 3, static_cast<int>(l), endless.count(static_cast<int>(l)) != 0);
    }
    return out;
}

struct MissionRun {
    int mode, level, seed;
    std::filesystem::path journal;
    std::string extra;    // further switches
    std::string outcome;  // the outcome it must end in
    FILE* pipe = nullptr;
    std::string summary;
    int code = -1;
};

TEST(PlayJournal, EveryPromisedEventHappensInTheShippedMissionsAndNoCorpseFires) {
    nlohmann::json promise = ReadJson(kContent / "config/journal_promises.json");
    ASSERT_TRUE(promise.is_object()) << "content/config/journal_promises.json is not JSON";
    const std::vector<std::tuple<int, int, bool>> missions = ShippedMissions();
    ASSERT_GE(missions.size(), 6u);

    hf::test::TempDir scratch{"hf_journal"};
    const auto dir = scratch.path();
    std::vector<MissionRun> runs;
    for (auto [mode, level, endless] : missions)
        for (int seed : promise["seeds"].get<std::vector<int>>())
            runs.push_back({mode, level, seed, dir / ("m" + std::to_string(mode) + "l" + std::to_string(level) + "s" +
                                                      std::to_string(seed) + ".json"),
                            "", endless ? "lost|timeout" : "won"});
    for (const auto& h : promise.value("hard_runs", nlohmann::json::array())) {
        MissionRun r{h.value("mode", 0), h.value("level", 0), h.value("seed", 1)};
        const std::string scale = h.value("enemy_damage_scale", nlohmann::json(1)).dump();
        r.journal = dir / ("hard" + std::to_string(runs.size()) + ".json");
        r.extra = " --enemy-damage-scale " + scale;
        r.outcome = h.value("outcome", "won");
        runs.push_back(r);
    }
    // A few processes at a time: each mission is a second or two of one core.
    const size_t atOnce = 4;
    for (size_t first = 0; first < runs.size(); first += atOnce) {
        const size_t last = std::min(runs.size(), first + atOnce);
        for (size_t i = first; i < last; ++i) {
            MissionRun& r = runs[i];
            std::string cmd = std::string(HOLDFAST_BINARY_DIR) + "/app/holdfast --headless --autoplay --mode " +
                              std::to_string(r.mode) + " --level " + std::to_string(r.level) + " --seed " +
                              std::to_string(r.seed) + r.extra + " --max-seconds 600 --journal " + r.journal.string() +
                              " 2>/dev/null";
            r.pipe = popen(cmd.c_str(), "r");
            ASSERT_TRUE(r.pipe) << cmd;
        }
        for (size_t i = first; i < last; ++i) {
            MissionRun& r = runs[i];
            char buf[4096];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, r.pipe)) > 0) r.summary.append(buf, n);
            int status = pclose(r.pipe);
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }

    std::map<std::string, int> total;
    for (const MissionRun& r : runs) {
        const std::string name = "mode " + std::to_string(r.mode) + " level " + std::to_string(r.level) + " seed " +
                                 std::to_string(r.seed) + r.extra;
        EXPECT_EQ(r.code, 0) << name << ": " << r.summary;
        nlohmann::json summary = nlohmann::json::parse(r.summary, nullptr, false);
        // An outcome may list the ones it accepts, "lost|timeout".
        const std::string outcome = summary.is_object() ? summary.value("outcome", "") : "";
        EXPECT_TRUE(!outcome.empty() && ("|" + r.outcome + "|").find("|" + outcome + "|") != std::string::npos)
            << name << ": ended " << outcome << ", not " << r.outcome << ": " << r.summary;
        nlohmann::json j = ReadJson(r.journal);
        ASSERT_TRUE(j.is_object()) << name << ": no journal written";
        EXPECT_EQ(j.value("shots_by_dead", -1), 0) << name << ": dead soldiers fired";
        for (auto it = j.begin(); it != j.end(); ++it) total[it.key()] += it.value().get<int>();
        std::printf("%s: %s\n", name.c_str(), j.dump().c_str());
    }
    for (const std::string& kind : promise["kinds"].get<std::vector<std::string>>())
        EXPECT_GT(total[kind], 0) << "the content promises '" << kind << "' but no shipped mission made it happen";
}

}  // namespace
