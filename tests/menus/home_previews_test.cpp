// The main menu's weapon previews on the shipped menu scene: the home screen shows the stored
// selection, and browsing a locked rifle in the Armory leaves the home screen with the one
// preview of the selection, as the panel stack tells the inventory.
#include "mission/Inventory.h"
#include "tests/menus/MenuFixture.h"

namespace hf::test {
namespace {

// Which of Previews/<prefix>0..3 are shown.
std::string Shown(const char* prefix) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        if (GameObject* g = MenuTest::FindPath(("Previews/" + std::string(prefix) + std::to_string(i)).c_str()); g && g->activeSelf())
            out += std::to_string(i);
    return out;
}

TEST_F(MenuTest, TheHomeScreenShowsTheStoredSelectionAloneAfterTheArmory) {
    Prefs::SetInt("InventoryItemUnlocked2", 1);
    DataController::SetLastSelectedInventoryItem(2);
    LoadMenu();
    EXPECT_EQ(Shown("Menu"), "2") << "the home screen shows the stored rifle";
    EXPECT_EQ(Shown("Item"), "");

    auto* inventory = InventoryController::instance();
    ASSERT_TRUE(inventory);
    MenuController::instance()->InventoryBtnClick();
    Steps(2);
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelInventory);
    inventory->SelectInventoryItem(3);  // locked: browsed, not chosen
    Steps(1);
    EXPECT_EQ(Shown("Item"), "3");
    EXPECT_EQ(DataController::lastSelectedInventoryItem(), 2);

    MainMenuController::instance()->RemoveLastPanelFormStack();
    Steps(2);
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelHome);
    EXPECT_EQ(Shown("Menu"), "2") << "one preview, the selection's, over the home buttons";
    EXPECT_EQ(Shown("Item"), "");
}

}  // namespace
}  // namespace hf::test
