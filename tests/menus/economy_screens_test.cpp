// The armory, shop and energy screens of the shipped main menu: which buttons a player can
// press in each state of an item, and what the play button does at 0 energy.
#include <gtest/gtest.h>

#include "MenuFixture.h"
#include "menus/EconomyPanels.h"
#include "mission/EnergySystem.h"
#include "mission/Inventory.h"

using namespace hf;
using namespace hf::test;

class EconomyScreens : public MenuTest {
protected:
    static bool Shown(const char* path) {
        GameObject* g = Find(path);
        return g && g->activeInHierarchy();
    }
    // On screen and live: what a player can actually press.
    static bool Pressable(const char* path) {
        GameObject* g = Find(path);
        Button* b = g ? g->GetComponent<Button>() : nullptr;
        return b && g->activeInHierarchy() && b->IsInteractable();
    }
    void OpenArmory(int item) {
        MenuController::instance()->InventoryBtnClick();
        InventoryController::instance()->SelectInventoryItem(item);
        Steps(2);
    }
};

// A locked item shows its price and a buy button that is live only while the coins cover it;
// deploying and upgrading are greyed, and the stored selection stays on the owned weapon.
TEST_F(EconomyScreens, LockedItemOffersOnlyABuyTheCoinsCover) {
    LoadMenu();
    const int price = InventoryController::instance()->InventoryItems[1].price;
    struct Case {
        int coins;
        bool canBuy;
    };
    for (Case c : {Case{price - 1, false}, Case{price, true}}) {
        SCOPED_TRACE(c.coins);
        DataController* data = DataController::instance();
        data->AddCoins(c.coins - data->coins());
        OpenArmory(1);
        EXPECT_EQ(TextAt("Inventory/Price/Text")->text, std::to_string(price));
        EXPECT_TRUE(Shown("Inventory/Price"));
        EXPECT_TRUE(Shown("Inventory/Buy"));
        EXPECT_EQ(Pressable("Inventory/Buy"), c.canBuy);
        EXPECT_FALSE(Shown("Inventory/Deploy"));
        EXPECT_FALSE(Shown("Inventory/Upgrade"));
        EXPECT_TRUE(Shown("Inventory/DeployLocked"));
        EXPECT_FALSE(Pressable("Inventory/DeployLocked"));
        EXPECT_TRUE(Shown("Inventory/UpgradeLocked"));
        EXPECT_FALSE(Pressable("Inventory/UpgradeLocked"));
        EXPECT_TRUE(Shown("Inventory/List/Item1/Lock"));
        EXPECT_EQ(ApplicationController::SelectedInventoryItem(), 0);
        // A greyed buy button does nothing when clicked.
        Find("Inventory/Buy")->GetComponent<Button>()->Press();
        EXPECT_EQ(data->GetUnlockInventoryItem(1), c.canBuy);
        MainMenuController::instance()->RemoveLastPanelFormStack();
    }
    // Bought: the item is taken, the lock and the buy button go, the stand-ins give way.
    Steps(2);
    EXPECT_EQ(ApplicationController::SelectedInventoryItem(), 1);
    OpenArmory(1);
    EXPECT_FALSE(Shown("Inventory/Buy"));
    EXPECT_FALSE(Shown("Inventory/Price"));
    EXPECT_TRUE(Pressable("Inventory/Deploy"));
    EXPECT_TRUE(Pressable("Inventory/Upgrade"));
    EXPECT_FALSE(Shown("Inventory/DeployLocked"));
    EXPECT_FALSE(Shown("Inventory/List/Item1/Lock"));
    EXPECT_EQ(TextAt("Inventory/List/Item1/Price")->text, "EQUIPPED");
    EXPECT_EQ(TextAt("Inventory/List/Item0/Price")->text, "OWNED");
}

// Upgrading to the last level: the step's price greys the panel's buy button until it is
// covered, the level badge counts up, and at the top the upgrade place shows a greyed MAX.
TEST_F(EconomyScreens, UpgradeButtonGreysAtTheLastLevel) {
    LoadMenu();
    DataController* data = DataController::instance();
    InventoryController* inv = InventoryController::instance();
    const auto& steps = inv->InventoryItems[0].Upgrades.UpgradeLevel;
    ASSERT_GE(steps.size(), 2u);
    data->AddCoins(steps[0].coins - 1 - data->coins());
    OpenArmory(0);
    Find("Inventory/Upgrade")->GetComponent<Button>()->Press();
    Steps(1);
    ASSERT_TRUE(Shown("Inventory/UpgradePanel"));
    EXPECT_EQ(TextAt("Inventory/UpgradePanel/Frame/Price")->text, std::to_string(steps[0].coins));
    EXPECT_FALSE(Pressable("Inventory/UpgradePanel/Frame/Purchase")) << "one coin short";

    const int last = static_cast<int>(steps.size()) - 1;
    for (int level = 0; level < last; ++level) {
        SCOPED_TRACE(level);
        data->AddCoins(steps[static_cast<size_t>(level)].coins - data->coins());
        if (!Shown("Inventory/UpgradePanel")) Find("Inventory/Upgrade")->GetComponent<Button>()->Press();
        Steps(1);
        ASSERT_TRUE(Pressable("Inventory/UpgradePanel/Frame/Purchase"));
        Find("Inventory/UpgradePanel/Frame/Purchase")->GetComponent<Button>()->Press();
        Steps(1);
        EXPECT_EQ(data->upgradeLevel(0), level + 1);
        EXPECT_EQ(data->coins(), 0);
        EXPECT_EQ(TextAt("Inventory/Stage/LevelBadge/Level")->text, "X" + std::to_string(level + 2));
    }
    EXPECT_FALSE(Shown("Inventory/Upgrade"));
    EXPECT_FALSE(Shown("Inventory/UpgradePanel"));
    EXPECT_TRUE(Shown("Inventory/UpgradeLocked"));
    EXPECT_FALSE(Pressable("Inventory/UpgradeLocked"));
    EXPECT_EQ(TextAt("Inventory/UpgradeLocked/Label")->text, "MAX LEVEL");
    // Opening the armory again keeps it so.
    MainMenuController::instance()->RemoveLastPanelFormStack();
    OpenArmory(0);
    EXPECT_FALSE(Shown("Inventory/Upgrade"));
    EXPECT_TRUE(Shown("Inventory/UpgradeLocked"));
}

// At 0 units the deploy button opens the out-of-energy panel and loads nothing; its paid
// refills are live only while the balances cover them, and the refill brings play back.
TEST_F(EconomyScreens, ZeroEnergyOpensThePanelAndLoadsNothing) {
    UseStubGameplay();
    // Empty, the next unit would count as due now; it is due in five minutes.
    Prefs::SetInt("totalEnergy", 0);
    DataController::SetNextEnergyTime(EnergySystem::ToStoredText(Platform::Now() + std::chrono::minutes(5)));
    DataController::SetNextEnergyAddedTime(EnergySystem::ToStoredText(Platform::Now()));
    LoadMenu();
    EnergySystem* energy = EnergySystem::instance();
    ASSERT_NE(energy, nullptr);
    ASSERT_NE(TextAt("Home/Energy/Count"), nullptr);
    ASSERT_NE(LoadingController::instance(), nullptr);
    ASSERT_NE(Find("Levels/Play"), nullptr);
    EXPECT_EQ(TextAt("Home/Energy/Count")->text, "0/6");
    EXPECT_EQ(TextAt("Home/Energy/Timer")->text.substr(0, 3), "04:");
    MenuController::instance()->PlayBtnClick();
    ModeSelectController::instance()->ModeSelectOnBtnClick(0);
    Steps(1);
    Find("Levels/Play")->GetComponent<Button>()->Press();
    Steps(5);
    EXPECT_TRUE(Shown("Energy/OutOfEnergy"));
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(Scenes::Mainmenu));
    EXPECT_FALSE(LoadingController::instance()->containerGO->activeSelf());
    EXPECT_EQ(energy->totalEnergy, 0);

    DataController* data = DataController::instance();
    data->AddCoins(499 - data->coins());
    data->AddGold(9 - data->golds());
    Steps(1);
    EXPECT_FALSE(Pressable("Energy/OutOfEnergy/Frame/Full"));
    EXPECT_FALSE(Pressable("Energy/OutOfEnergy/Frame/Double"));
    EXPECT_TRUE(Pressable("Energy/OutOfEnergy/Frame/WatchAd"));
    EXPECT_TRUE(Pressable("Energy/OutOfEnergy/Frame/Close"));
    data->AddCoins(1);
    Steps(1);
    ASSERT_TRUE(Pressable("Energy/OutOfEnergy/Frame/Full"));
    Find("Energy/OutOfEnergy/Frame/Full")->GetComponent<Button>()->Press();
    Steps(1);
    EXPECT_EQ(energy->totalEnergy, 6);
    EXPECT_EQ(data->coins(), 0);
    EXPECT_EQ(TextAt("Home/Energy/Count")->text, "6/6");
    EXPECT_FALSE(Pressable("Energy/OutOfEnergy/Frame/Full")) << "energy is full";
    Find("Energy/OutOfEnergy/Frame/Close")->GetComponent<Button>()->Press();
    EXPECT_FALSE(Shown("Energy/OutOfEnergy"));

    Find("Levels/Play")->GetComponent<Button>()->Press();
    Steps(5);
    EXPECT_EQ(DataController::totalEnergy(), 5);
    EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), static_cast<int>(Scenes::Gameplay)) << "the level loads";
}

// Coin packs are bought for gold only while the gold covers them.
TEST_F(EconomyScreens, CoinPackButtonsFollowTheGold) {
    LoadMenu();
    DataController* data = DataController::instance();
    MenuController::instance()->ShopBtnClick();
    data->AddGold(100 - data->golds());
    Steps(2);
    EXPECT_TRUE(Pressable("Shop/Offers/Pack0/Buy"));
    EXPECT_FALSE(Pressable("Shop/Offers/Pack1/Buy"));
    const int coins = data->coins();
    Find("Shop/Offers/Pack0/Buy")->GetComponent<Button>()->Press();
    Steps(1);
    EXPECT_EQ(data->golds(), 0);
    EXPECT_EQ(data->coins(), coins + 1000);
    EXPECT_EQ(TextAt("SharedDisplay/Coins/Text")->text, std::to_string(coins + 1000));
    EXPECT_FALSE(Pressable("Shop/Offers/Pack0/Buy"));
}
