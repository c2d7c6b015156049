// Winning a mode's last real level (the sniper mode has one) opens no empty level after it.
#include "engine/settings/Prefs.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class LastLevelTest : public hf::testing::MissionSceneTest {
protected:
    int Mode() const override { return 1; }
};

TEST_F(LastLevelTest, WinningTheLastLevelOfAModeUnlocksNothing) {
    Run(3.5);
    ASSERT_TRUE(WinMission());
    Run(4);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::GAMEOVER);
    EXPECT_FALSE(Prefs::HasKey("M1levelUnlocked1")) << "a level without content was unlocked";
}

}  // namespace
