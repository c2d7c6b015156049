/*
 * Walks the main menu the way a player does and checks the top panel, the open levels, the
 * counters and the active scene. Tests that load the menu act through controller singletons or
 * scripted keys and then read objects back by path. Steps lets frames pass wherever a result needs
 * them; checks with no Steps before them expect the change within the call itself. Progress
 * reaches the menu through stored data, so it has to be written before the screen that shows it is
 * opened.
 */
#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/RectTransform.h"

using namespace hf;
using namespace hf::test;

namespace {

// Indexed by mode number, so kPercent[1] is the label on the card of mode 1. It covers modes 0 to
// 2 only; an index of 3 would read past the end.
const char* kPercent[] = {"ModeSelect/Cards/Viewport/Content/Mode0/Progress/Percent",
                          "ModeSelect/Cards/Viewport/Content/Mode1/Progress/Percent",
                          "ModeSelect/Cards/Viewport/Content/Mode2/Progress/Percent"};

// Takes the zero-based level index: LevelPath(5, "Lock") gives
// "Levels/List/Viewport/Content/Level5/Lock", and without a child the path names the button object
// itself. Callers hand c_str() of the temporary straight to Find, which is valid only until that
// full expression ends.
std::string LevelPath(int i, const char* child = nullptr) {
    std::string p = "Levels/List/Viewport/Content/Level" + std::to_string(i);
    if (child) p += std::string("/") + child;
    return p;
}

}  // namespace

// A fresh install: level 0 of every mode open and preselected, every figure at 00%.
TEST_F(MenuTest, FreshInstallOpensLevelZeroOfEveryModeAtZeroPercent) {
    LoadMenu();
    MainMenuController* mm = MainMenuController::instance();
    ASSERT_NE(mm, nullptr);
    EXPECT_EQ(mm->topPanel(), kPanelHome);
    MenuController::instance()->PlayBtnClick();
    Steps(1);
    EXPECT_EQ(mm->topPanel(), kPanelModeSelect);
    for (const char* p : kPercent) EXPECT_EQ(TextAt(p)->text, "00%") << p;
    EXPECT_EQ(TextAt("ModeSelect/Level")->text, "LVL. 00");

    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        ModeSelectController::instance()->ModeSelectOnBtnClick(mode);
        Steps(1);
        EXPECT_EQ(mm->topPanel(), kPanelLevels);
        EXPECT_EQ(ApplicationController::SelectedLevel, 0);
        EXPECT_TRUE(Find(LevelPath(0).c_str())->GetComponent<Button>()->interactable);
        EXPECT_FALSE(Find(LevelPath(0, "Lock").c_str())->activeSelf());
        EXPECT_TRUE(Find(LevelPath(0, "Selected").c_str())->activeSelf());
        // Open and locked are checked from both sides, the button's interactable flag and the
        // visible lock, because either could change without the other.
        for (int i = 1; i < 10; ++i) {
            EXPECT_FALSE(Find(LevelPath(i).c_str())->GetComponent<Button>()->interactable) << i;
            EXPECT_TRUE(Find(LevelPath(i, "Lock").c_str())->activeSelf()) << i;
        }
        // Back to the mode screen before the next mode. If the level panel stayed open, the
        // topPanel check of the next pass would already hold and prove nothing.
        mm->RemoveLastPanelFormStack();
    }
}

TEST_F(MenuTest, StoredUnlocksShowAsProgressAndTheHighestUnlockedLevelIsPreselected) {
    // What GameController.GameWin leaves behind after levels 1..5 of the sniper mode are won.
    DataController::SetLastSelectedGameMode(1);
    {
        // This world ends at the closing brace, so its controller is gone before the menu loads
        // and only the stored values carry over.
        World w;
        auto* data = GameObject::Create("d")->AddComponent<DataController>();
        // Winning levels 0 to 4 opens level 5 as well. The card counts the wins, 5 of 10, hence
        // "50%" and a fill of 0.5, while the list below has six open buttons.
        for (int level = 0; level <= 4; ++level) data->SetUnlockLevel(level);
    }
    // The menu loads with another mode stored than the one holding the progress, so card 1 must
    // look up its own mode's figure and card 0 must stay at zero.
    DataController::SetLastSelectedGameMode(0);
    LoadMenu();
    MenuController::instance()->PlayBtnClick();
    Steps(1);
    EXPECT_EQ(TextAt(kPercent[1])->text, "50%");
    EXPECT_EQ(TextAt(kPercent[0])->text, "00%");
    EXPECT_FLOAT_EQ(Find("ModeSelect/Cards/Viewport/Content/Mode1/Progress/Fill")->GetComponent<Image>()->fillAmount, 0.5f);

    ModeSelectController::instance()->ModeSelectOnBtnClick(1);
    Steps(1);
    EXPECT_EQ(ApplicationController::SelectedLevel, 5) << "the highest unlocked level is preselected";
    EXPECT_TRUE(Find(LevelPath(5, "Selected").c_str())->activeSelf());
    for (int level = 0; level < 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        EXPECT_EQ(Find(LevelPath(level).c_str())->GetComponent<Button>()->interactable, level <= 5);
        EXPECT_EQ(Find(LevelPath(level, "Lock").c_str())->activeSelf(), level > 5);
    }
    LevelMenuController* lm = LevelMenuController::instance();
    lm->SelectLevel(7);  // a locked level cannot be chosen
    EXPECT_EQ(ApplicationController::SelectedLevel, 5);

    // The campaign's three levels, two won: the third is preselected and the fourth locked.
    DataController::SetLastSelectedGameMode(0);
    {
        World w;
        auto* data = GameObject::Create("d")->AddComponent<DataController>();
        for (int level = 0; level <= 1; ++level) data->SetUnlockLevel(level);
    }
    // Stores the other mode again, so the click on card 0 has to switch modes itself before it
    // looks up the unlocks.
    DataController::SetLastSelectedGameMode(1);
    // The menu has been up since before these wins were written; opening the level list must read
    // the progress afresh.
    ModeSelectController::instance()->ModeSelectOnBtnClick(0);
    Steps(1);
    EXPECT_EQ(ApplicationController::SelectedLevel, 2);
    EXPECT_TRUE(Find(LevelPath(2).c_str())->GetComponent<Button>()->interactable);
    EXPECT_FALSE(Find(LevelPath(3).c_str())->GetComponent<Button>()->interactable);
    // A level already won can be chosen again, below the preselected one.
    lm->SelectLevel(1);
    EXPECT_EQ(ApplicationController::SelectedLevel, 1);
}

TEST_F(MenuTest, SameModeTabTwiceExpandsThenCollapsesAndResetsTheScrollbar) {
    world.SetActiveScene(world.CreateScene("Mainmenu", 1));
    auto* t = GameObject::Create("Modes")->AddComponent<ModeSelectTransition>();
    for (int i = 0; i < 4; ++i) {
        GameObject* tab = GameObject::Create("Tab" + std::to_string(i), &t->transform());
        // The transition resizes the tabs through sizeDelta, so each needs a RectTransform.
        t->LevelTab.push_back(Ref<RectTransform>(&EnsureRectTransform(*tab)));
    }
    GameObject* bar = GameObject::Create("Scrollbar", &t->transform());
    bar->AddComponent<Image>();
    t->scrollbar = Ref<Scrollbar>(bar->AddComponent<Scrollbar>());
    // One scroll position for each tab, by index: opening tab 2 should bring the scrollbar to 0.5.
    t->scrollValue = {0.0f, 0.25f, 0.5f, 0.75f};
    world.Step();
    auto width = [&](int i) { return t->LevelTab[static_cast<size_t>(i)]->sizeDelta.x; };

    t->OnButtonClick(1);
    Steps(20);  // a third of a second: the tab has grown and the scroll landed
    // Opening another tab must also collapse the one left open, which the width of tab 1 shows.
    t->OnButtonClick(2);
    Steps(20);
    EXPECT_FLOAT_EQ(width(2), t->expandedSize.x);
    EXPECT_FLOAT_EQ(width(1), t->collapsedSize.x);
    EXPECT_EQ(t->lastindex, 2);
    EXPECT_FLOAT_EQ(t->scrollbar->value(), 0.5f);

    // A second click on the open tab closes it: lastindex falls back to -1, meaning no open tab,
    // and the scrollbar returns to 0.
    t->OnButtonClick(2);
    Steps(20);
    EXPECT_FLOAT_EQ(width(2), t->collapsedSize.x);
    EXPECT_EQ(t->lastindex, -1);
    EXPECT_FLOAT_EQ(t->scrollbar->value(), 0.0f);

    // Closed again before its scroll landed: the scroll must not arrive afterwards.
    t->OnButtonClick(3);
    // One frame is a sixtieth of a second, too short for the scroll to arrive. The 20 frames after
    // the second click give a leftover scroll time to show itself.
    Steps(1);
    t->OnButtonClick(3);
    Steps(20);
    EXPECT_FLOAT_EQ(t->scrollbar->value(), 0.0f);
    EXPECT_FLOAT_EQ(width(3), t->collapsedSize.x);
}

TEST_F(MenuTest, PanelStackBackKeyAndExitConfirmation) {
    LoadMenu();
    MainMenuController* mm = MainMenuController::instance();
    GameObject* home = Find("Home");
    MenuController::instance()->SettingBtnClick();
    Steps(1);
    EXPECT_EQ(mm->topPanel(), kPanelSettings);
    EXPECT_FALSE(home->activeSelf());
    EXPECT_TRUE(Find("Settings")->activeSelf());

    // The back key closes the top panel, and from the home panel asks to quit.
    Input::scripted().TapKey(KeyCode::Escape);
    // TapKey only scripts the key; the menu reacts while these frames run.
    Steps(2);
    EXPECT_EQ(mm->topPanel(), kPanelHome);
    EXPECT_TRUE(home->activeSelf());
    EXPECT_FALSE(Find("Settings")->activeSelf());
    Input::scripted().TapKey(KeyCode::Escape);
    Steps(2);
    EXPECT_EQ(mm->topPanel(), kPanelExit);
    ExitController::instance()->No();
    EXPECT_EQ(mm->topPanel(), kPanelHome);

    // The home panel is the floor of the stack.
    mm->RemoveLastPanelFormStack();
    EXPECT_EQ(mm->topPanel(), kPanelHome);
    EXPECT_TRUE(home->activeSelf());

    mm->AddPanelToStackAndLoad(kPanelExit);
    ExitController::instance()->Yes();
    // Step returns false once quitting has been asked for, which is how the test sees Yes take
    // effect.
    EXPECT_FALSE(world.Step());
}

TEST_F(MenuTest, KeyboardAloneReachesTheLevelMenuAndStartsAMission) {
    UseStubGameplay();
    LoadMenu();
    auto& script = Input::scripted();
    UiNavigator* nav = UiNavigator::instance();
    ASSERT_NE(nav, nullptr);
    // The first key shows the focus on the topmost button (Play); Enter presses it.
    script.TapKey(KeyCode::DownArrow);
    Steps(2);
    ASSERT_NE(nav->selected(), nullptr);
    EXPECT_EQ(nav->selected()->gameObject().name(), "Play");
    script.TapKey(KeyCode::DownArrow);
    Steps(2);
    EXPECT_EQ(nav->selected()->gameObject().name(), "Armory");
    script.TapKey(KeyCode::UpArrow);
    Steps(2);
    script.TapKey(KeyCode::Return);
    Steps(2);
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelModeSelect);

    // On the new panel the focus moves to its first element; walk to the campaign card.
    ModeSelectController::instance()->ModeSelectOnBtnClick(0);
    Steps(2);
    ASSERT_NE(nav->selected(), nullptr);
    Selectable* deploy = Find("Levels/Play")->GetComponent<Selectable>();
    // Presses arrows until the focus reaches the level panel's Play button: right from "Back" or
    // "Armory", down from anything else. The limit of 8 moves keeps a broken focus path from
    // looping forever; the assertion after the loop then fails instead.
    for (int k = 0; k < 8 && nav->selected() != deploy; ++k) {
        script.TapKey(nav->selected()->gameObject().name() == "Back" ? KeyCode::RightArrow : KeyCode::DownArrow);
        Steps(2);
        if (nav->selected()->gameObject().name() == "Armory") {
            script.TapKey(KeyCode::RightArrow);
            Steps(2);
        }
    }
    ASSERT_EQ(nav->selected(), deploy);
    script.TapKey(KeyCode::Return);
    world.Step();  // the press shows the loading screen and asks for the scene
    Steps(2);
    // No energy system in the scene: the level starts at once.
    ASSERT_NE(SceneManager::GetActiveScene(), nullptr);
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(Scenes::Gameplay));
    EXPECT_NE(GameObject::Find("MissionMarker"), nullptr);
    EXPECT_EQ(ApplicationController::SelectedLevel, 0);
}

TEST_F(MenuTest, CoinAndGoldCountersFollowTheStore) {
    LoadMenu();
    EXPECT_EQ(TextAt("SharedDisplay/Coins/Text")->text, "200");
    EXPECT_EQ(TextAt("SharedDisplay/Gold/Text")->text, "100");
    DataController::instance()->AddCoins(250);
    // No frame passes between the change and the check: the counter must follow the store's change
    // directly. 200 + 250 = 450 here, and 100 - 40 = 60 for the gold.
    EXPECT_EQ(TextAt("SharedDisplay/Coins/Text")->text, "450");
    SharedMenuController::instance()->AddGold(-40);
    EXPECT_EQ(TextAt("SharedDisplay/Gold/Text")->text, "60");
    EXPECT_EQ(Prefs::GetInt("gold", 0), 60);
    SharedMenuController::instance()->ShopBtnClick();
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelShop);
    // Already open: the button does nothing.
    SharedMenuController::instance()->ShopBtnClick();
    // A single removal must lead back to the home panel, which shows that the second click did not
    // stack another shop panel.
    MainMenuController::instance()->RemoveLastPanelFormStack();
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelHome);
}

TEST_F(MenuTest, SplashShowsAQuoteAndOpensTheMenuAfterItsTime) {
    std::string err;
    ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Splash), LoadSceneMode::Single, &err)) << err;
    Steps(2);
    EXPECT_NE(TextAt("Splash/Canvas/Quote")->text, "");
    Steps(150);  // 2.5 s
    // 152 frames, about 2.53 s, have passed and the splash must still be up. The next 40 bring it
    // to 192 frames, 3.2 s, so the switch has to fall between the two.
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(Scenes::Splash));
    Steps(40);
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(Scenes::Mainmenu));
    // The loader came along from the splash and stays the one instance.
    EXPECT_EQ(FindObjectsOfType<SceneMngmtController>(true).size(), 1u);
}
