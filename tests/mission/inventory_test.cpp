/*
 * Exercises the weapon inventory: ownership, browsing, buying, upgrades, and the shop that turns
 * gold into coins. SetUp builds the screen in code with four items whose lists are matched by
 * index. Tests then call the same methods the buttons would and compare coins and stored keys with
 * what the screen shows. Two selections matter throughout: the item being looked at, which may be
 * locked, and the stored one, which changes only to an owned item.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/Inventory.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Records the panels asked for by index: 2 when the inventory is displayed, 8 when the coins do
// not cover a purchase.
struct FakeMainMenu : Component, IMainMenuPanels {
    std::vector<int> opened;
    void AddPanelToStackAndLoad(int panelIndex) override { opened.push_back(panelIndex); }
};

// An inventory screen of four rifles: 0 the starter (priced, owned by being asked about),
// 1 free, 2 and 3 for sale. Every item has four upgrade entries (three upgrades).
class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        data = GameObject::Create("Data")->AddComponent<DataController>();
        mainMenu = GameObject::Create("MainMenu")->AddComponent<FakeMainMenu>();
        inv = GameObject::Create("Inventory")->AddComponent<InventoryController>();
        const int prices[] = {100, 0, 2000, 4000};
        for (int i = 0; i < 4; ++i) {
            InventoryItem item;
            item.nameOfInventory = "Rifle " + std::to_string(i);
            item.price = prices[i];
            // Weapon indices run from 10 to 13, so a test can tell a stored weapon index from an
            // item index.
            item.WeaponIndex = 10 + i;
            // Each entry holds the price of the step that leaves it and the damage factor at that
            // level. Going from level 1 to 2 costs 300 and lifts the damage from 40 x 1.2 = 48 to
            // 40 x 1.5 = 60. The last entry has no step after it, so its price of 0 is not
            // charged.
            item.Upgrades.UpgradeLevel = {{200, 1.0f}, {300, 1.2f}, {400, 1.5f}, {0, 2.0f}};
            item.Upgrades.Damage = 40;
            item.Upgrades.Range = 0.5f;
            item.selectedImage = Ref<GameObject>(GameObject::Create("Selected" + std::to_string(i)));
            item.inventoryItemlockButtons = Ref<GameObject>(GameObject::Create("Lock" + std::to_string(i)));
            inv->InventoryItems.push_back(item);
            inv->Items.emplace_back(GameObject::Create("Preview" + std::to_string(i)));
            inv->MenuItems.emplace_back(GameObject::Create("MenuPreview" + std::to_string(i)));
        }
        inv->Buy = Ref<GameObject>(GameObject::Create("Buy"));
        inv->Playbtn = Ref<GameObject>(GameObject::Create("Play"));
        inv->UpgradeBtn = Ref<GameObject>(GameObject::Create("Upgrade"));
        inv->UpgradePanel = Ref<GameObject>(GameObject::Create("UpgradePanel"));
        // The price text needs a parent of its own, because the screen shows or hides the whole
        // tag and not just the text.
        GameObject* priceTag = GameObject::Create("PriceTag");
        inv->PriceText = Ref<Text>(GameObject::Create("Price", &priceTag->transform())->AddComponent<Text>());
        inv->UpgradedLevelTxt = Ref<Text>(GameObject::Create("Level")->AddComponent<Text>());
        inv->coinsText = Ref<Text>(GameObject::Create("StepPrice")->AddComponent<Text>());
        inv->NameofWeapon = Ref<Text>(GameObject::Create("Name")->AddComponent<Text>());
        inv->Damage = Ref<Slider>(GameObject::Create("DamageBar")->AddComponent<Slider>());
        // Gives the bar room for the damage values, which reach 80 at the last upgrade.
        inv->Damage->SetMaxValue(100);
        world.Step();
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // Sets an exact balance in either direction: if fewer coins are held than wanted, the
    // difference is negative and removing it adds the rest.
    void SetCoins(int c) { data->RemoveCoins(data->coins() - c); }
    bool active(const Ref<GameObject>& g) const { return g->activeSelf(); }
    bool locked(int i) const { return inv->InventoryItems[static_cast<size_t>(i)].inventoryItemlockButtons->activeSelf(); }

    hf::test::TempDir scratch{"hf_inv"};
    std::filesystem::path dir;
    World world;
    DataController* data = nullptr;
    FakeMainMenu* mainMenu = nullptr;
    InventoryController* inv = nullptr;
};

}  // namespace

TEST_F(InventoryTest, StarterIsOwnedOnAFreshInstallAndFreeItemsAreGranted) {
    inv->SetInventoryItemUnlockByDefault();
    inv->Display();
    EXPECT_FALSE(locked(0)) << "item 0 is owned although it has a price";
    EXPECT_FALSE(locked(1)) << "a free item is granted";
    EXPECT_TRUE(locked(2));
    EXPECT_TRUE(locked(3));
    EXPECT_EQ(mainMenu->opened, std::vector<int>{2});
    EXPECT_TRUE(active(inv->Playbtn));
    EXPECT_FALSE(active(inv->Buy));
    EXPECT_TRUE(active(inv->Items[0]));
    EXPECT_FALSE(active(inv->Items[1]));
}

TEST_F(InventoryTest, FourUpgradeEntriesAllowThreeUpgrades) {
    SetCoins(5000);
    inv->SelectInventoryItem(0);
    ASSERT_TRUE(active(inv->UpgradeBtn));
    for (int expected = 1; expected <= 3; ++expected) {
        inv->DisplayUpgradePanel();
        inv->PurchaseUpgrade();
        EXPECT_EQ(data->upgradeLevel(0), expected);
        EXPECT_EQ(active(inv->UpgradeBtn), expected < 3) << "after upgrade " << expected;
    }
    EXPECT_EQ(data->coins(), 5000 - 200 - 300 - 400);
    // The label counts from 1 while the stored level counts from 0, so level 3 reads X4.
    EXPECT_EQ(inv->UpgradedLevelTxt->text, "X4");
    EXPECT_FLOAT_EQ(inv->InventoryItems[0].Upgrades.UpgradedDamage, 80.0f);
    // A fourth request past the table (a stale button, a scripted call) changes nothing.
    inv->PurchaseUpgrade();
    // An upgrade earned by watching an ad costs no coins, but it has to stop at the end of the
    // table as well.
    inv->WatchAdUpgrade();
    EXPECT_EQ(data->upgradeLevel(0), 3);
    EXPECT_EQ(data->coins(), 4100);
}

TEST_F(InventoryTest, UpgradeCostsTheStepPriceAndSetsTheEnemiesDamageLevel) {
    data->SetUnlockInventoryItem(2);
    // The key begins with the item's index. At level 1 the next step costs 300, which the panel
    // must show and 250 coins cannot pay.
    Prefs::SetInt("2UpgradeLevel", 1);
    inv->SelectInventoryItem(2);
    inv->DisplayUpgradePanel();
    EXPECT_EQ(inv->coinsText->text, "300");

    SetCoins(250);
    inv->PurchaseUpgrade();
    EXPECT_EQ(data->coins(), 250);
    EXPECT_EQ(data->upgradeLevel(2), 1);
    EXPECT_TRUE(active(inv->UpgradePanel)) << "the panel stays open when coins are short";

    SetCoins(300);
    inv->PurchaseUpgrade();
    EXPECT_EQ(data->coins(), 0);
    EXPECT_EQ(data->upgradeLevel(2), 2);
    EXPECT_EQ(inv->UpgradedLevelTxt->text, "X3");
    EXPECT_FALSE(active(inv->UpgradePanel));
    EXPECT_EQ(Prefs::GetInt("2lastDamageLevel"), 2);
    EXPECT_EQ(data->lastDamageLevel(), 2) << "item 2 is the selection, so enemies read its level";
    EXPECT_FLOAT_EQ(inv->Damage->value(), 60.0f) << "the stat bar follows the upgrade event";
}

TEST_F(InventoryTest, BrowsingALockedItemKeepsTheStoredSelection) {
    // Grants the free item 1 first. Selecting it then stores it, which gives the test a selection
    // to keep while it looks at locked item 3.
    inv->SetInventoryItemUnlockByDefault();
    inv->SelectInventoryItem(1);
    ASSERT_EQ(DataController::lastSelectedInventoryItem(), 1);
    inv->SelectInventoryItem(3);
    EXPECT_EQ(Prefs::GetInt("lastSelectedInventoryItem"), 1);
    EXPECT_EQ(DataController::lastSelectedWeaponIndex(), 11);
    EXPECT_TRUE(active(inv->Buy));
    EXPECT_FALSE(active(inv->Playbtn));
    EXPECT_FALSE(active(inv->UpgradeBtn));
    EXPECT_EQ(inv->PriceText->text, "4000");
    EXPECT_TRUE(inv->PriceText->transform().parent()->gameObject().activeSelf());
    EXPECT_EQ(inv->NameofWeapon->text, "Rifle 3");
    // Cancelling returns the screen to the stored item, including the preview in the menu.
    inv->cancelInventoryItem();
    EXPECT_EQ(inv->tempSelectedItem, 1);
    EXPECT_TRUE(active(inv->MenuItems[1]));
    EXPECT_FALSE(active(inv->MenuItems[3]));
}

TEST_F(InventoryTest, BuyingNeedsThePriceAndThenSelectsTheItem) {
    // Buying applies to the item being looked at, so it is selected first, although being locked
    // it does not become the stored selection until it is paid for.
    inv->SelectInventoryItem(3);
    SetCoins(3999);
    inv->BuyInventoryItem();
    EXPECT_EQ(mainMenu->opened, std::vector<int>{8});
    EXPECT_EQ(data->coins(), 3999);
    EXPECT_FALSE(data->GetUnlockInventoryItem(3));

    SetCoins(4500);
    inv->BuyInventoryItem();
    EXPECT_TRUE(data->GetUnlockInventoryItem(3));
    EXPECT_EQ(data->coins(), 500);
    EXPECT_FALSE(locked(3));
    EXPECT_EQ(DataController::lastSelectedInventoryItem(), 3);
    EXPECT_EQ(DataController::lastSelectedWeaponIndex(), 13);
    EXPECT_TRUE(active(inv->Playbtn));
    EXPECT_TRUE(active(inv->UpgradeBtn));
    inv->BuyInventoryItem();
    EXPECT_EQ(data->coins(), 500) << "an owned item is not paid for twice";
}

TEST_F(InventoryTest, ShopSellsCoinsForGoldOnlyWhenTheGoldCovers) {
    auto* shop = GameObject::Create("Shop")->AddComponent<ShopController>();
    // Each pack is coins gained, then gold paid. With 120 gold the second pack, at 200, is refused
    // and the balance stays; the first leaves 120 - 50 = 70.
    shop->coinPacks = {{1000, 50}, {5000, 200}};
    data->RemoveGold(data->golds() - 120);
    SetCoins(0);
    EXPECT_FALSE(shop->BuyCoinPack(1));
    EXPECT_EQ(data->golds(), 120);
    EXPECT_TRUE(shop->BuyCoinPack(0));
    EXPECT_EQ(data->golds(), 70);
    EXPECT_EQ(data->coins(), 1000);
    // An index beyond the two packs is refused like an unaffordable one.
    EXPECT_FALSE(shop->BuyCoinPack(7));
}
