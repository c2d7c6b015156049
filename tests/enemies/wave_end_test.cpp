// The wave-end check on the shipped first campaign mission: a kill that lands while a check
// is waiting (even in the frame it resumes) still ends the wave, and the mission is won exactly
// once however the last kills are timed.
#include "enemies/CharacterDamage.h"
#include "enemies/RemoveTag.h"
#include "mission/GameController.h"
#include "mission/Level.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class WaveEndTest : public hf::testing::MissionSceneTest {
protected:
    // Plays the mission to the win, killing the soldiers on the field in two groups: all but
    // one, then the last one `gap` seconds later, until the wave ends. False when a wave never
    // ended although nobody was left.
    bool PlayWithGap(double gap, int& wins) {
        Connection c = GameController::gameEnded.Subscribe([&] { ++wins; });
        Run(3.5);
        InGameController* hud = InGameController::instance();
        LevelController* level = LevelController::instance();
        if (!hud || !level) return false;
        for (int wave = 0; wave < level->TotalWaves; ++wave) {
            const int next = wave + 1;
            auto ended = [&] { return level->currentWave >= next || hud->won(); };
            while (!ended()) {
                if (!RunUntil([&] { return !Live().empty() || ended(); }, 60)) {
                    ADD_FAILURE() << "wave " << wave << " never ended; " << hud->EnemiesList.size() << " registered";
                    return false;
                }
                if (ended()) break;
                std::vector<Ref<CharacterDamage>> live = Live();
                for (size_t i = 0; i + 1 < live.size(); ++i) Kill(live[i]);
                Run(gap);
                for (auto& cd : Live()) Kill(cd);
                Run(1.0 / 60);
            }
        }
        Run(6);
        return hud->won();
    }
};

TEST_F(WaveEndTest, LastKillsAtAnyTimingEndTheWaveAndWinOnce) {
    // 5 s is the check's own wait: around it the last kill and the resumed check share a frame.
    for (double gap : {0.0, 2.5, 4.95, 4.99, 5.0, 5.02, 6.5}) {
        SCOPED_TRACE("gap " + std::to_string(gap));
        TearDown();
        SetUp();
        int wins = 0;
        EXPECT_TRUE(PlayWithGap(gap, wins));
        EXPECT_EQ(wins, 1);
    }
}

}  // namespace
