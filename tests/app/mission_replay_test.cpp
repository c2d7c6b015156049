// A mission replays the same in one process whatever ran before it: the shipped campaign's
// first level, headless with the bot and one seed, played alone, played again, and played
// after unrelated worlds came and went (objects made and freed, contacts, random draws, a
// changed clock, stats and status), gives one summary and one state hash each time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/settings/Prefs.h"
#include "mission/GameController.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

class MissionReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        app::RegisterAllComponents();
        NavMesh::SetSharedCacheDirectory(Content::root() / "navcache");
    }

    // One play in a store of its own (a mission spends stocks and pays coins): the summary
    // without its wall-clock fields, and the journal.
    std::pair<nlohmann::json, std::map<std::string, int, std::less<>>> Play() {
        test::TempDir dir("hf_replay");
        EXPECT_TRUE(Prefs::Open(dir.path() / "data"));
        NavMesh::SetCacheDirectory(dir.path() / "navmesh");
        app::Options o;
        o.headless = true;
        o.autoplay = true;
        o.mode = 0;
        o.level = 0;
        o.seed = 3;
        o.frames = 1500;  // past the first wave's landing and fire
        std::string summary;
        std::map<std::string, int, std::less<>> journal;
        EXPECT_EQ(app::PlayMission(o, &summary, &journal), 0);
        Prefs::Close();
        nlohmann::json j = nlohmann::json::parse(summary, nullptr, false);
        if (j.is_object()) {
            j.erase("wall_seconds");
            j.erase("load_seconds");
        }
        return {j, journal};
    }

    // Work that shares nothing with the mission but the process: two worlds, one inside the
    // other, that make and free objects (moving the handle table on), bring bodies into
    // contact, draw random numbers, slow the clock and end a "mission" of their own.
    static void UnrelatedWork() {
        World outer;
        Random::InitState(99);
        for (int i = 0; i < 300; ++i) {
            GameObject* g = GameObject::Create("Litter");
            if (i % 3) Destroy(g);
        }
        {
            World inner;
            for (int i = 0; i < 20; ++i) {
                GameObject* g = GameObject::Create("Ball");
                g->transform().SetPosition({static_cast<float>(i % 5) * 0.4f, 1.0f + i * 0.3f, 0});
                g->AddComponent<SphereCollider>()->radius = 0.5f;
                g->AddComponent<Rigidbody>();
            }
            GameObject::Create("Floor")->AddComponent<BoxCollider>()->size = {20, 1, 20};
            Time::SetTimeScale(0.5f);
            inner.Run(90);
        }
        for (int i = 0; i < 50; ++i) Random::value();
        MissionStats::Get().kills = 12;
        PlayJournal::Count("crate_broken", 4);
        GameController::SetGameStatus(GameStatus::GAMEOVER);
        outer.Run(10);
    }
};

TEST_F(MissionReplayTest, TheSameMissionReplaysAloneAgainAndAfterUnrelatedWorlds) {
    const auto first = Play();
    ASSERT_TRUE(first.first.is_object());
    const std::string hash = first.first.value("state_hash", "");
    EXPECT_EQ(hash.size(), 16u) << first.first.dump();
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    EXPECT_GT(first.first.value("shots", 0), 0) << "the bot must have fought for the run to show anything";

    const auto again = Play();
    EXPECT_EQ(again.first, first.first);
    EXPECT_EQ(again.second, first.second);

    UnrelatedWork();
    const auto after = Play();
    EXPECT_EQ(after.first, first.first);
    EXPECT_EQ(after.second, first.second);
}

}  // namespace
