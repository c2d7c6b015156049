// Winning a mode's last level (the sniper mode's tenth) opens no empty level after it.
#include "engine/settings/Prefs.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class LastLevelTest : public hf::testing::MissionSceneTest {
protected:
    int Mode() const override { return 1; }
    int Level() const override { return 9; }
};

TEST_F(LastLevelTest, WinningTheLastLevelOfAModeUnlocksNothing) {
    Run(3.5);
    ASSERT_TRUE(WinMission());
    Run(4);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::GAMEOVER);
    EXPECT_FALSE(Prefs::HasKey("M1levelUnlocked11")) << "a level without content was unlocked";
}

}  // namespace
