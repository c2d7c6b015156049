// The mission's economy on the shipped gameplay scene: the weapon's reloads spend the mission's
// reloads and, once they are gone, open the reload buy panel, which sells them for coins or for
// a rewarded ad; the win overlay's x2 doubles the reward only when its ad is watched to the end.
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/ui/Selectable.h"
#include "menus/Ads.h"
#include "mission/DataController.h"
#include "player/FPSPlayer.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class MissionEconomyTest : public hf::testing::MissionSceneTest {
protected:
    static Button* ButtonAt(const char* path) {
        GameObject* root = GameObject::Find(std::string(path).substr(0, std::string(path).find('/')));
        Transform* t = root ? root->transform().Find(std::string(path).substr(std::string(path).find('/') + 1)) : nullptr;
        return t ? t->gameObject().GetComponent<Button>() : nullptr;
    }
    static LocalAdNetwork* Network() {
        AdsController* ads = AdsController::instance();
        return ads ? ads->network.get() : nullptr;
    }
    // Runs until the ad card is down again (watched to its end), at most 20 s.
    void WatchToTheEnd() {
        ASSERT_TRUE(Network() && Network()->isShowing()) << "no ad is showing";
        RunUntil([] { return !Network()->isShowing(); }, 20);
        Run(0.1);  // paid on the frame after the report
    }
};

TEST_F(MissionEconomyTest, ReloadsAreSpentThenSoldForCoinsOrForAnAd) {
    Run(3.5);
    FPSPlayer::instance()->_autofire = false;  // only this test's reloads
    InGameController* hud = InGameController::instance();
    ASSERT_TRUE(RunUntil([&] { return hud->CurrentEnemies > 0; }, 30)) << "no soldier came";
    auto* manager = FindObjectOfType<WeaponManager>();
    Weapon* rifle = manager ? manager->CurrentWeapon() : nullptr;
    ASSERT_TRUE(rifle);
    GameObject* panel = hud->Reload.get();
    ASSERT_TRUE(panel);
    RunUntil([&] { return !rifle->reloading; }, 10);
    hud->CurrentReloads = hud->TotalReloads;
    // One reload of the rifle, run to its end (unless it froze play).
    auto reload = [&] {
        rifle->ammo = std::max(0, rifle->ammo - 1);
        rifle->reserveAmmo = std::max(rifle->reserveAmmo, 30);
        const bool started = rifle->Reload();
        EXPECT_TRUE(started);
        for (int i = 0; i < 300 && rifle->reloading && Time::timeScale() > 0; ++i) world.Step();
    };
    for (int left = hud->TotalReloads - 1; left >= 0; --left) {
        reload();
        EXPECT_EQ(hud->CurrentReloads, left);
        EXPECT_FALSE(panel->activeSelf());
    }
    // None left: the next reload opens the panel and freezes play; coins buy a full set.
    reload();
    ASSERT_TRUE(panel->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    DataController::instance()->AddCoins(1000);
    ButtonAt("HUD/Canvas/Panels/ReloadPanel/Buy")->Press();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(hud->CurrentReloads, hud->TotalReloads);
    EXPECT_EQ(PlayJournal::CountOf("reload_bought"), 1);
    RunUntil([&] { return !rifle->reloading; }, 10);  // the reload that opened the panel goes on

    // Used up again: this time the ad, watched to the end, pays the reloads and closes it.
    for (int i = 0; i <= hud->TotalReloads; ++i) reload();
    ASSERT_TRUE(panel->activeSelf());
    Run(1.0);  // the network is ready
    Button* watch = ButtonAt("HUD/Canvas/Panels/ReloadPanel/WatchAd");
    ASSERT_TRUE(watch) << "the reload panel offers no ad";
    watch->Press();
    WatchToTheEnd();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(hud->CurrentReloads, 5);
    EXPECT_GT(Time::timeScale(), 0.0f);
    EXPECT_EQ(PlayJournal::CountOf("ad_completed"), 1);
}

TEST_F(MissionEconomyTest, TheDoubledRewardNeedsItsAdWatchedToTheEnd) {
    Run(3.5);
    ASSERT_TRUE(WinMission());
    DataController* data = DataController::instance();
    InGameController* hud = InGameController::instance();
    const int coins = data->coins();
    const int reward = MissionStats::Get().reward;
    ASSERT_GT(reward, 0);
    Button* x2 = ButtonAt("Overlays/GameWin/Canvas/Panel/DoubleReward");
    ASSERT_TRUE(x2 && x2->isActiveAndEnabled());

    // Pressed and skipped: nothing paid, the button still offered.
    x2->Press();
    EXPECT_EQ(data->coins(), coins) << "doubled before any ad was watched";
    ASSERT_TRUE(Network() && Network()->isShowing());
    RunUntil([] { return Network()->skipAvailable(); }, 10);
    Network()->Skip();
    Run(0.5);
    EXPECT_EQ(data->coins(), coins);
    EXPECT_TRUE(x2->isActiveAndEnabled());

    // Watched to the end: paid once more.
    x2->Press();
    WatchToTheEnd();
    EXPECT_EQ(data->coins(), coins + reward);
    EXPECT_EQ(MissionStats::Get().reward, 2 * reward);
    EXPECT_FALSE(hud->DoubleRewardBtn->activeSelf());
}

}  // namespace
