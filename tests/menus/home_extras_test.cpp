// The shipped main menu's button sounds, rate-us prompt, shop purchase and training entry,
// pressed as a player presses them.
#include "tests/menus/MenuFixture.h"

#include "menus/SoundPools.h"
#include "mission/Level.h"
#include "mission/PlayJournal.h"

namespace hf::test {
namespace {

class HomeExtrasTest : public MenuTest {
protected:
    void Press(const char* path) {
        GameObject* g = Find(path);
        ASSERT_NE(g, nullptr) << path;
        Button* b = g->GetComponent<Button>();
        ASSERT_NE(b, nullptr) << path;
        b->Press();
        // Past the pools' shortest interval, so the next press is heard too.
        Steps(6);
    }
    static int Journal(const char* kind) { return PlayJournal::CountOf(kind); }
};

// Each kind of menu button plays its own cue, every cue it names has a pool, and a button that
// cannot be pressed (a locked level) stays silent.
TEST_F(HomeExtrasTest, ButtonsPlayTheirCuesAndLockedOnesStaySilent) {
    LoadMenu();
    PlayJournal::Reset();
    auto* sound = MenuSoundController::instance();
    ASSERT_NE(sound, nullptr);
    int buttons = 0;
    for (ButtonSound* bs : FindObjectsOfType<ButtonSound>(true)) {
        ++buttons;
        EXPECT_NE(bs->gameObject().GetComponent<Button>(), nullptr) << bs->gameObject().name();
        EXPECT_FALSE(bs->Gameplay);
        bool pooled = false;
        for (auto& p : sound->pool) pooled = pooled || p.type == bs->Type;
        EXPECT_TRUE(pooled) << AudioLibraryName(bs->Type);
    }
    // Every menu button has one (the account screen's own template keeps its own look and feel).
    int menuButtons = 0;
    for (Button* b : FindObjectsOfType<Button>(true))
        menuButtons += b->transform().root()->gameObject().name() != "AccountScreen";
    EXPECT_EQ(buttons, menuButtons);

    struct Step {
        const char* button;
        const char* kind;
    };
    const Step steps[] = {
        {"Home/Buttons/Play", "sound:PlayClick"},
        {"ModeSelect/Cards/Viewport/Content/Mode0", "sound:EnviromentClick"},
        {"ModeSelect/Tabs/Tab0/Frame/Play", "sound:EnviromentClick"},
        {"Levels/List/Viewport/Content/Level0", "sound:LevelClick"},
        {"Levels/Armory", "sound:ButtonClick"},
        {"Inventory/List/Item1", "sound:WeaponClick"},
    };
    std::map<std::string, int> expected;
    for (const Step& s : steps) {
        Press(s.button);
        ++expected[s.kind];
        EXPECT_EQ(Journal(s.kind), expected[s.kind]) << s.button;
    }
    // Level 6 is locked on a fresh install: no press, no sound.
    const int levelClicks = Journal("sound:LevelClick");
    MainMenuController::instance()->AddPanelToStackAndLoad(kPanelLevels);
    Steps(2);
    Press("Levels/List/Viewport/Content/Level5");
    EXPECT_EQ(Journal("sound:LevelClick"), levelClicks);
}

TEST_F(HomeExtrasTest, RateUsOpensFromHomeAndClosesWithLater) {
    LoadMenu();
    PlayJournal::Reset();
    GameObject* prompt = Find("RateUs");
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(prompt->activeSelf());
    Press("Home/RateUs");
    EXPECT_TRUE(prompt->activeSelf());
    EXPECT_EQ(Journal("rate_us_shown"), 1);
    Press("RateUs/Frame/Later");
    EXPECT_FALSE(prompt->activeSelf());
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelHome) << "the panels underneath are untouched";
}

// A coin pack is paid in gold and lands on the balance through the shared coin display; one
// the gold does not cover cannot be bought.
TEST_F(HomeExtrasTest, ShopSellsCoinsForGoldThroughTheCoinDisplay) {
    LoadMenu();
    PlayJournal::Reset();
    DataController* data = DataController::instance();
    ASSERT_NE(data, nullptr);
    const int coins = data->coins(), gold = data->golds();
    MainMenuController::instance()->AddPanelToStackAndLoad(kPanelShop);
    Steps(2);
    Press("Shop/Offers/Pack0/Buy");
    EXPECT_EQ(data->coins(), coins + 1000);
    EXPECT_EQ(data->golds(), gold - 100);
    EXPECT_EQ(TextAt("SharedDisplay/Coins/Text")->text, std::to_string(coins + 1000));
    EXPECT_EQ(Journal("coins_bought"), 1);

    data->RemoveGold(data->golds() - 40);
    Steps(2);
    Press("Shop/Offers/Pack0/Buy");
    EXPECT_EQ(data->coins(), coins + 1000);
    EXPECT_EQ(data->golds(), 40);
    EXPECT_EQ(Journal("coins_bought"), 1);
}

// Loading the menu leaves the player's choice alone; the training entry presets the first
// campaign mission with the starter rifle and deploys.
TEST_F(HomeExtrasTest, TrainingPresetsTheFirstMissionOnlyWhenPressed) {
    UseStubGameplay();
    DataController::SetLastSelectedGameMode(2);
    DataController::SetLastSelectedWeaponIndex(3);
    DataController::SetLastSelectedRocketIndex(1);
    LoadMenu();
    EXPECT_EQ(DataController::lastSelectedGameMode(), 2);
    EXPECT_EQ(DataController::lastSelectedWeaponIndex(), 3);
    Press("Home/Buttons/Training");
    EXPECT_EQ(DataController::lastSelectedGameMode(), 0);
    EXPECT_EQ(ApplicationController::SelectedLevel, 0);
    EXPECT_EQ(DataController::lastSelectedWeaponIndex(), 1);
    EXPECT_EQ(DataController::lastSelectedRocketIndex(), 0);
    Steps(3);
    ASSERT_NE(SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(Scenes::Gameplay));
}

}  // namespace
}  // namespace hf::test
