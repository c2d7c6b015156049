// The shipped main menu as a player meets it: what the mode screen's PLAY plays, where the
// keyboard focus lands, what the energy counter says, and layouts that must not clip or
// overlap at 16:9 and 4:3.
#include <gtest/gtest.h>

#include <cmath>

#include "MenuFixture.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/RectTransform.h"
#include "mission/EnergySystem.h"

using namespace hf;
using namespace hf::test;

namespace {

constexpr const char* kCards = "ModeSelect/Cards/Viewport/Content/Mode";

class MenuLooks : public MenuTest {
protected:
    void Press(const std::string& path) {
        GameObject* g = Find(path.c_str());
        ASSERT_NE(g, nullptr) << path;
        Button* b = g->GetComponent<Button>();
        ASSERT_NE(b, nullptr) << path;
        b->Press();
        Steps(2);
    }
    static Rect ScreenRect(const char* path) {
        GameObject* g = Find(path);
        EXPECT_NE(g, nullptr) << path;
        RectTransform* rt = g ? g->GetComponent<RectTransform>() : nullptr;
        return rt ? rt->screenRect() : Rect{};
    }
};

// The card clicked last is the mode PLAY plays, whatever mode was stored before; a second
// visit to the screen follows the new card too.
TEST_F(MenuLooks, PlayOnTheModeScreenPlaysTheCardPickedThere) {
    LoadMenu();
    ASSERT_EQ(ApplicationController::SelectedGameMode(), 0);
    MenuController::instance()->PlayBtnClick();
    Steps(2);
    Press(std::string(kCards) + "2");
    EXPECT_EQ(TextAt("ModeSelect/Environment")->text, "SNOWFIELD AT DUSK");
    // Only the open tab's button takes clicks (and the focus).
    EXPECT_TRUE(Find("ModeSelect/Tabs/Tab2/Frame/Play")->GetComponent<Button>()->interactable);
    EXPECT_FALSE(Find("ModeSelect/Tabs/Tab0/Frame/Play")->GetComponent<Button>()->interactable);
    Press("ModeSelect/PlaySelected");
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelLevels);
    EXPECT_EQ(ApplicationController::SelectedGameMode(), 2);
    EXPECT_EQ(TextAt("Levels/Mode")->text, "ZOMBIE  -  SNOWFIELD AT DUSK");

    MainMenuController::instance()->RemoveLastPanelFormStack();
    Steps(2);
    Press(std::string(kCards) + "1");
    Press("ModeSelect/PlaySelected");
    EXPECT_EQ(ApplicationController::SelectedGameMode(), 1);
    EXPECT_EQ(TextAt("Levels/Mode")->text, "SNIPER  -  PINE FOREST");
}

// Nothing picked on this visit: PLAY plays the stored mode.
TEST_F(MenuLooks, PlayWithoutAPickPlaysTheStoredMode) {
    LoadMenu();
    ApplicationController::SetSelectedGameMode(3);
    MenuController::instance()->PlayBtnClick();
    Steps(2);
    Press("ModeSelect/PlaySelected");
    EXPECT_EQ(ApplicationController::SelectedGameMode(), 3);
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelLevels);
}

// Opened from the keyboard, the mode screen puts the focus on its first card.
TEST_F(MenuLooks, KeyboardFocusOpensTheModeScreenOnACard) {
    LoadMenu();
    auto& script = Input::scripted();
    UiNavigator* nav = UiNavigator::instance();
    ASSERT_NE(nav, nullptr);
    script.TapKey(KeyCode::DownArrow);
    Steps(2);
    ASSERT_NE(nav->selected(), nullptr);
    ASSERT_EQ(nav->selected()->gameObject().name(), "Play");
    script.TapKey(KeyCode::Return);
    Steps(3);
    ASSERT_EQ(MainMenuController::instance()->topPanel(), kPanelModeSelect);
    ASSERT_NE(nav->selected(), nullptr);
    EXPECT_EQ(nav->selected()->gameObject().name(), "Mode0");
}

// The counter reads as a count against the cap, never as "10/6": above the cap the count
// alone with FULL.
TEST_F(MenuLooks, EnergyCounterReadsAsAPlayerExpects) {
    struct Case {
        int total;
        const char* count;
        bool full;
    };
    const Case cases[] = {{10, "10", true}, {7, "7", true}, {6, "6/6", true}, {4, "4/6", false}, {0, "0/6", false}};
    for (const Case& c : cases) {
        Prefs::SetInt("totalEnergy", c.total);
        DataController::SetNextEnergyTime(EnergySystem::ToStoredText(Platform::Now() + std::chrono::minutes(3)));
        DataController::SetNextEnergyAddedTime(EnergySystem::ToStoredText(Platform::Now()));
        LoadMenu();
        SCOPED_TRACE(c.total);
        ASSERT_NE(EnergySystem::instance(), nullptr);
        ASSERT_EQ(EnergySystem::instance()->maxEnergy, 6);
        EXPECT_EQ(TextAt("Home/Energy/Count")->text, c.count);
        const std::string timer = TextAt("Home/Energy/Timer")->text;
        if (c.full) EXPECT_EQ(timer, "FULL");
        else EXPECT_EQ(timer.substr(0, 3), "02:");
    }
}

// One way to the account: the home column's entry. The account bar (who is signed in) is
// the home panel's and does not lie over the other screens.
TEST_F(MenuLooks, OneAccountEntryAndTheBarStaysOnTheHomePanel) {
    LoadMenu();
    GameObject* entry = Find("Home/Buttons/Account");
    GameObject* bar = Find("AccountScreen/AccountBar");
    GameObject* barLogin = Find("AccountScreen/AccountBar/Anchor/LoginButton");
    ASSERT_TRUE(entry && bar && barLogin);
    EXPECT_TRUE(entry->activeInHierarchy());
    EXPECT_TRUE(bar->activeInHierarchy());
    EXPECT_FALSE(barLogin->activeInHierarchy());
    for (int panel : {kPanelModeSelect, kPanelInventory, kPanelControls, kPanelLevels}) {
        MainMenuController::instance()->AddPanelToStackAndLoad(panel);
        Steps(2);
        EXPECT_FALSE(bar->activeInHierarchy()) << "panel " << panel;
        MainMenuController::instance()->RemoveLastPanelFormStack();
        Steps(2);
    }
    EXPECT_TRUE(bar->activeInHierarchy());
}

// The home panel's turning models are not drawn behind the armory; the armory's are.
TEST_F(MenuLooks, HomeModelsAreNotDrawnInTheArmory) {
    LoadMenu();
    Camera* cam = Find("MenuCamera")->GetComponent<Camera>();
    ASSERT_NE(cam, nullptr);
    auto drawn = [&](const char* path) {
        GameObject* g = Find(path);
        EXPECT_NE(g, nullptr) << path;
        bool any = false;
        for (MeshRenderer* r : g->GetComponentsInChildren<MeshRenderer>(true))
            if (cam->cullingMask & (1 << (r->gameObject().layer() & 31))) any = true;
        return any;
    };
    EXPECT_TRUE(drawn("Previews/Menu0"));
    EXPECT_TRUE(drawn("Previews/Rocket0"));
    MenuController::instance()->InventoryBtnClick();
    Steps(2);
    ASSERT_EQ(MainMenuController::instance()->topPanel(), kPanelInventory);
    EXPECT_FALSE(drawn("Previews/Menu0"));
    EXPECT_FALSE(drawn("Previews/Rocket0"));
    EXPECT_TRUE(drawn("Previews/Item0"));
}

class MenuLayout : public MenuLooks, public ::testing::WithParamInterface<std::pair<int, int>> {};

// At 16:9 and 4:3: the level list shows its pulsing selected card with its mark whole; the
// controls' headers are centred over their columns; the mode cards' pictures sit inside them.
TEST_P(MenuLayout, NothingIsClippedOrOffItsColumn) {
    Screen::SetResolution(GetParam().first, GetParam().second, false);
    LoadMenu();
    MenuController::instance()->PlayBtnClick();
    Steps(2);
    for (int i = 0; i < 4; ++i) {
        std::string card = std::string(kCards) + std::to_string(i);
        Rect c = ScreenRect(card.c_str()), p = ScreenRect((card + "/Picture").c_str());
        EXPECT_TRUE(p.x >= c.x && p.xMax() <= c.xMax() && p.y >= c.y && p.yMax() <= c.yMax()) << card;
    }
    ModeSelectController::instance()->ModeSelectOnBtnClick(0);
    Steps(2);
    Rect view = ScreenRect("Levels/List/Viewport");
    Rect mark = ScreenRect("Levels/List/Viewport/Content/Level0/Selected");
    // The pulse grows the card by 5% about its centre.
    const float growW = mark.width * 0.025f, growH = mark.height * 0.025f;
    EXPECT_GE(mark.x - growW, view.x - 0.5f);
    EXPECT_LE(mark.yMax() + growH, view.yMax() + 0.5f);
    EXPECT_GE(mark.y - growH, view.y - 0.5f);

    MainMenuController::instance()->AddPanelToStackAndLoad(kPanelControls);
    Steps(2);
    struct Column {
        const char* header;
        const char* button;
    };
    // The second column starts at the row after the first half of the actions.
    const Column columns[] = {{"Controls/Frame/HeadKey", "Controls/Frame/Row0/Key"},
                              {"Controls/Frame/HeadPad", "Controls/Frame/Row0/Pad"},
                              {"Controls/Frame/HeadKey2", "Controls/Frame/Row11/Key"},
                              {"Controls/Frame/HeadPad2", "Controls/Frame/Row11/Pad"}};
    for (const Column& c : columns)
        EXPECT_NEAR(ScreenRect(c.header).center().x, ScreenRect(c.button).center().x, 1.0f) << c.header;
}

INSTANTIATE_TEST_SUITE_P(Screens, MenuLayout,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(1024, 768)));

}  // namespace
