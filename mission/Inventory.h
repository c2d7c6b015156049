#pragma once
// Weapons the player owns, selects, buys and upgrades, the rocket model on show, and the
// shop's coin and gold offers.
//
// Ownership, the selection and each item's upgrade level live in the data store; the item
// table (names, prices, stats, upgrade steps) is scene data. An item's upgrade level is what
// the enemies read back, as lastDamageLevel, to pick their starting hit points.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

class DataController;
class Text;
class Button;
class Slider;
class Image;
class LoadingScreen;

struct UpgradeStats {
    int coins = 0;                      // price of the step from this level to the next
    float statsValueMultiplier = 1.0f;  // factor on the base stats at this level
};

// An item's stats and upgrade steps. UpgradeLevel[0] is the level before any upgrade; the
// highest reachable level is UpgradeLevel.size() - 1.
struct UpgradeScriptable {
    std::vector<UpgradeStats> UpgradeLevel;
    float Damage = 0, Accuracy = 0, Handling = 0, Range = 0, RateOfFire = 0;
    // Shown on the stat bars; recomputed by ChangeStats.
    float UpgradedDamage = 0, UpgradedAccuracy = 0, UpgradedHandling = 0, UpgradedRange = 0, UpgradedRateOfFire = 0;
    int highestLevel() const { return UpgradeLevel.empty() ? 0 : static_cast<int>(UpgradeLevel.size()) - 1; }
};

struct InventoryItem {
    UpgradeScriptable Upgrades;
    Ref<GameObject> selectedImage;
    Ref<GameObject> inventoryItemlockButtons;
    std::string nameOfInventory;
    int price = 0;
    bool unlockByDefault = false;
    int WeaponIndex = 1;  // the weapon slot the player's weapon set equips for this item
};

class InventoryController : public Component {
public:
    static InventoryController* instance();
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void Display();
    void UnlockingInventoryItem();
    void SelectInventoryItem(int i);
    void cancelInventoryItem();
    void BuyInventoryItem();
    void DisplayUpgradePanel();
    void HideUpgradePanel();
    void PurchaseUpgrade();
    void WatchAdUpgrade();
    void ChangeStats();
    void Play();
    void HideItem();
    void ShowItem();
    void SetInventoryItemUnlockByDefault();
    // The rocket model shown on the main menu (stored as lastSelectedRocketIndex).
    void SelectRocket(int i);

    std::vector<InventoryItem> InventoryItems;
    std::vector<Ref<GameObject>> Items;       // previews in the inventory screen, by item
    std::vector<Ref<GameObject>> MenuItems;   // previews on the main menu, by item
    std::vector<Ref<GameObject>> MenuRockets; // rocket models on the main menu
    Ref<Text> NameofWeapon;
    Ref<Slider> Damage, Accuracy, Handling, Range, RateOfFire;
    Ref<GameObject> Buy, Playbtn, UpgradeBtn;
    Ref<Text> PriceText, coinsText, UpgradedLevelTxt;
    Ref<Image> CurrentRocket;
    std::vector<std::string> Rocketsprites;  // sprite name per item
    Ref<GameObject> UpgradePanel;
    int tempSelectedItem = 0;
    Ref<DataController> _dataController;
    Ref<LoadingScreen> _loadingController;

private:
    DataController* Data();
    void OpenMenuPanel(int panel);
    InventoryItem* Item(int i);
    bool ValidItem(int i) const { return i >= 0 && i < static_cast<int>(InventoryItems.size()); }
    void ShowStats(const InventoryItem& item);
    void AfterUpgrade(int item);
    Connection _upgradeChanged;
};

// The upgrade panel's buy button.
class UpgradeController : public Component {
public:
    void PurchaseUpgrade();
};

// A coin offer of the shop: coins for gold.
struct CoinPack {
    int coins = 0;
    int goldPrice = 0;
};

class ShopController : public Component {
public:
    // Adds coins through the shared coin display (or the data store when there is none).
    void AddCoin(int amount);
    // Buys pack i for gold; refused (logged) when the gold does not cover it.
    bool BuyCoinPack(int i);
    void setShopSlider(float value);

    std::vector<CoinPack> coinPacks;
    Ref<GameObject> shopScrollbar;  // an object with a Scrollbar
};

// Turns a preview model about its vertical axis on real time, so it keeps turning while a
// panel freezes the game.
class PreviewTurntable : public Component {
public:
    void Update() override;
    float degreesPerSecond = 30.0f;
};

void RegisterInventoryComponents();

}  // namespace hf
