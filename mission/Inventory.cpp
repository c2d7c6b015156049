/*
 * Runs the weapon screen, its upgrade panel and the coin shop on top of the data store. Two
 * selections run side by side: tempSelectedItem is the item being looked at, while the stored
 * selection changes only when that item is owned. Browsing, buying and upgrading act on
 * tempSelectedItem, and cancelling goes back to the stored one. An upgrade writes the new level to
 * the store, whose upgradeLevelChanged event leads back into ChangeStats to recompute the figures
 * and redraw the bars. Start has to run before the buttons are used, since it copies the stored
 * selection into tempSelectedItem.
 */
#include "mission/Inventory.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Sprite.h"
#include "mission/SceneLoading.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/PlayJournal.h"

namespace hf {

namespace {
// These helpers skip a reference that is not set, so a scene may leave out a preview, label or bar
// without a check at the call.
void SetActive(const Ref<GameObject>& g, bool on) {
    if (GameObject* o = g.get()) o->SetActive(on);
}
// An index outside the list is ignored, which lets Items and MenuItems be shorter than the item
// table and lets a stale stored index pass through harmlessly.
void SetActiveAt(const std::vector<Ref<GameObject>>& list, int i, bool on) {
    if (i >= 0 && i < static_cast<int>(list.size())) SetActive(list[static_cast<size_t>(i)], on);
}
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* x = t.get()) x->text = s;
}
void SetBar(const Ref<Slider>& s, float v) {
    if (Slider* x = s.get()) x->SetValue(v);
}
// Levels are stored from 0 but shown from 1: level 0 reads "X1" and level 2 reads "X3".
std::string LevelText(int level) { return "X" + std::to_string(level + 1); }

// The level menu restores the selection from the temporary item each time the main menu
// loads, so the chosen weapon is kept there too; otherwise every return from a mission would
// fall back to the starter.
void StoreSelection(int item, int weaponIndex) {
    ApplicationController::SetSelectedInventoryItem(item);
    ApplicationController::SetTempInventoryItem(item);
    ApplicationController::SetSelectedWeaponIndex(weaponIndex);
}

}  // namespace

// Awake registers the instance and OnDestroy clears it, so the buttons that go through instance()
// must cope with null outside that span.
InventoryController* InventoryController::instance() { return SceneSingleton<InventoryController>::Get(); }
void InventoryController::Awake() { SceneSingleton<InventoryController>::Register(this); }
void InventoryController::OnDestroy() { SceneSingleton<InventoryController>::Clear(this); }

void InventoryController::OnEnable() {
    // The handler captures this, so OnDisable has to disconnect it. It takes nothing from the
    // event and refreshes tempSelectedItem, whichever item's level changed.
    _upgradeChanged = DataController::upgradeLevelChanged.Subscribe([this] { ChangeStats(); });
}
void InventoryController::OnDisable() { _upgradeChanged.Disconnect(); }

void InventoryController::Start() {
    if (!_loadingController) _loadingController = Ref<LoadingScreen>(LoadingScreen::instance());
    Data();
    int selected = ApplicationController::SelectedInventoryItem();
    tempSelectedItem = selected;
    // Compares every index instead of switching one object on, so previews left active in the
    // scene are put out too. A stored index beyond the list leaves them all hidden.
    for (size_t k = 0; k < MenuItems.size(); ++k) SetActive(MenuItems[k], static_cast<int>(k) == selected);
    int rocket = ApplicationController::SelectedRocketIndex();
    for (size_t k = 0; k < MenuRockets.size(); ++k) SetActive(MenuRockets[k], static_cast<int>(k) == rocket);
}

// Looks the store up on first need and keeps the reference; while none is found it tries again at
// the next call. The result can be null, so callers test it before use.
DataController* InventoryController::Data() {
    if (!_dataController) _dataController = Ref<DataController>(DataController::instance());
    return _dataController.get();
}

// The pointer leads into the InventoryItems vector: do not keep it across anything that adds or
// removes items.
InventoryItem* InventoryController::Item(int i) {
    if (!ValidItem(i)) {
        Log::Warning("InventoryController: there is no item " + std::to_string(i) + " (the table has " +
                     std::to_string(InventoryItems.size()) + ")");
        return nullptr;
    }
    return &InventoryItems[static_cast<size_t>(i)];
}

void InventoryController::OpenMenuPanel(int panel) {
    if (IMainMenuPanels* menu = FindObjectOfType<IMainMenuPanels>()) menu->AddPanelToStackAndLoad(panel);
    else Log::Warning("InventoryController: no main menu to open panel " + std::to_string(panel));
}

void InventoryController::Display() {
    // Locks are refreshed and the stored item selected before the panel opens, so the screen comes
    // up current and drops a locked item that was being looked at earlier.
    UnlockingInventoryItem();
    SelectInventoryItem(ApplicationController::SelectedInventoryItem());
    OpenMenuPanel(2);
}

// Changes no ownership, despite the name: it shows the lock button on items the store reports as
// not owned and hides it on the rest.
void InventoryController::UnlockingInventoryItem() {
    DataController* data = Data();
    if (!data) return;
    for (size_t i = 0; i < InventoryItems.size(); ++i)
        SetActive(InventoryItems[i].inventoryItemlockButtons, !data->GetUnlockInventoryItem(static_cast<int>(i)));
}

void InventoryController::SetInventoryItemUnlockByDefault() {
    DataController* data = Data();
    if (!data) return;
    // A price of zero or less counts as free, so an item whose price was left at its default of 0
    // becomes owned as well.
    for (size_t i = 0; i < InventoryItems.size(); ++i)
        if (InventoryItems[i].unlockByDefault || InventoryItems[i].price <= 0) data->SetUnlockInventoryItem(static_cast<int>(i));
}

// Works for owned and locked items alike. A locked one is previewed with its price but not stored,
// so cancelInventoryItem can return to the last owned choice.
void InventoryController::SelectInventoryItem(int i) {
    InventoryItem* item = Item(i);
    DataController* data = Data();
    if (!item || !data) return;
    for (size_t k = 0; k < Items.size(); ++k) {
        SetActive(Items[k], false);
        SetActiveAt(MenuItems, static_cast<int>(k), false);
    }
    // Set before the ownership test because buying and upgrading read it, including for an item
    // not owned yet.
    tempSelectedItem = i;
    SetActiveAt(Items, i, true);
    SetActiveAt(MenuItems, i, true);
    for (auto& it : InventoryItems) SetActive(it.selectedImage, false);
    SetActive(item->selectedImage, true);

    int level = data->upgradeLevel(i);
    if (data->GetUnlockInventoryItem(i)) {
        StoreSelection(i, item->WeaponIndex);
        SetActive(Buy, false);
        SetActive(Playbtn, true);
        // The price is hidden through its parent object, so whatever surrounds the text goes with
        // it. A text without a parent is left as it is.
        if (Text* price = PriceText.get())
            if (Transform* parent = price->transform().parent()) parent->gameObject().SetActive(false);
        SetText(UpgradedLevelTxt, LevelText(level));
        // With three upgrade entries highestLevel() is 2, so the button shows at levels 0 and 1
        // and is hidden at 2. An empty table gives 0 and hides it from the start.
        SetActive(UpgradeBtn, level < item->Upgrades.highestLevel());
    } else {
        SetActive(Buy, true);
        if (Text* price = PriceText.get())
            if (Transform* parent = price->transform().parent()) parent->gameObject().SetActive(true);
        SetActive(Playbtn, false);
        SetActive(UpgradeBtn, false);
        SetText(PriceText, std::to_string(item->price));
        SetText(UpgradedLevelTxt, LevelText(level));
    }
    ShowStats(*item);
}

// Draws the Upgraded values as they stand and computes nothing; ChangeStats therefore writes them
// before calling this.
void InventoryController::ShowStats(const InventoryItem& item) {
    SetText(NameofWeapon, item.nameOfInventory);
    const UpgradeScriptable& u = item.Upgrades;
    SetBar(Damage, u.UpgradedDamage);
    SetBar(Accuracy, u.UpgradedAccuracy);
    SetBar(Handling, u.UpgradedHandling);
    SetBar(Range, u.UpgradedRange);
    SetBar(RateOfFire, u.UpgradedRateOfFire);
}

// Selecting the stored item again resets previews, buttons, price and bars in one go, so there is
// no separate undo to keep in step.
void InventoryController::cancelInventoryItem() { SelectInventoryItem(ApplicationController::SelectedInventoryItem()); }

void InventoryController::BuyInventoryItem() {
    InventoryItem* item = Item(tempSelectedItem);
    DataController* data = Data();
    if (!item || !data) return;
    if (data->GetUnlockInventoryItem(tempSelectedItem)) return;  // owned already: nothing to pay for
    // Holding exactly the price is enough: 500 coins buy an item at 500, while 499 open panel 8
    // and change nothing in the store.
    if (data->coins() < item->price) {
        OpenMenuPanel(8);
        return;
    }
    data->SetUnlockInventoryItem(tempSelectedItem);
    data->RemoveCoins(item->price);
    SetActive(item->inventoryItemlockButtons, false);
    // A bought weapon becomes the stored selection at once, so it is kept even if the player
    // leaves the screen without choosing it again.
    StoreSelection(tempSelectedItem, item->WeaponIndex);
    SetActive(Buy, false);
    SetActive(Playbtn, true);
    SetActive(UpgradeBtn, data->upgradeLevel(tempSelectedItem) < item->Upgrades.highestLevel());
}

void InventoryController::DisplayUpgradePanel() {
    InventoryItem* item = Item(tempSelectedItem);
    DataController* data = Data();
    if (!item || !data) return;
    SetActive(UpgradePanel, true);
    // Only the upper bound needs a test here, because Item() has already refused a negative index.
    if (Image* img = CurrentRocket.get())
        if (tempSelectedItem < static_cast<int>(Rocketsprites.size()))
            img->sprite = SpriteLibrary::Get(Rocketsprites[static_cast<size_t>(tempSelectedItem)]);
    int level = data->upgradeLevel(tempSelectedItem);
    if (!item->Upgrades.UpgradeLevel.empty()) {
        // The clamp keeps a stored level beyond the table inside it: level 5 with three entries
        // shows the price in entry 2. The empty check comes first because even index 0 would be
        // out of range then.
        int entry = std::clamp(level, 0, item->Upgrades.highestLevel());
        SetText(coinsText, std::to_string(item->Upgrades.UpgradeLevel[static_cast<size_t>(entry)].coins));
    }
}

void InventoryController::HideUpgradePanel() { SetActive(UpgradePanel, false); }

void InventoryController::PurchaseUpgrade() {
    InventoryItem* item = Item(tempSelectedItem);
    DataController* data = Data();
    if (!item || !data) return;
    int level = data->upgradeLevel(tempSelectedItem);
    // Past the last step there is no price and no stats to go to; below the first there is no
    // step at all (the store keeps levels from 0, but the table is indexed by what it holds).
    if (level < 0) level = 0;
    // This also covers an empty upgrade table, where highestLevel() is 0, so the indexing below is
    // never reached without an entry.
    if (level >= item->Upgrades.highestLevel()) {
        Log::Info("InventoryController: " + item->nameOfInventory + " is at its highest level");
        AfterUpgrade(tempSelectedItem);
        return;
    }
    // The price is read from the current level's entry, not the next one's. With entries costing
    // 100, 200 and 300, going from level 0 costs 100 and from level 1 costs 200; the last entry's
    // price is not charged, as no step leads on from it.
    int price = item->Upgrades.UpgradeLevel[static_cast<size_t>(level)].coins;
    if (data->coins() >= price) {
        data->RemoveCoins(price);
        data->UpgradeLevel(tempSelectedItem);
        HideUpgradePanel();
    }
    // Runs after a refused purchase too, where it changes nothing: the level is still below the
    // highest, so the panel stays open.
    AfterUpgrade(tempSelectedItem);
}

// Raises the level by the same store call as a paid upgrade but takes no coins. The panel closes
// even when the item was already at its highest level.
void InventoryController::WatchAdUpgrade() {
    InventoryItem* item = Item(tempSelectedItem);
    DataController* data = Data();
    if (!item || !data) return;
    if (data->upgradeLevel(tempSelectedItem) < item->Upgrades.highestLevel()) data->UpgradeLevel(tempSelectedItem);
    else Log::Info("InventoryController: " + item->nameOfInventory + " is at its highest level; the ad upgrade is not applied");
    HideUpgradePanel();
    AfterUpgrade(tempSelectedItem);
}

// Reads the level again from the store, since the caller's copy dates from before the upgrade.
// Below the highest level it leaves button and panel alone.
void InventoryController::AfterUpgrade(int i) {
    InventoryItem* item = Item(i);
    DataController* data = Data();
    if (!item || !data) return;
    if (data->upgradeLevel(i) >= item->Upgrades.highestLevel()) {
        SetActive(UpgradeBtn, false);
        HideUpgradePanel();
    }
}

void InventoryController::ChangeStats() {
    InventoryItem* item = Item(tempSelectedItem);
    DataController* data = Data();
    if (!item || !data) return;
    UpgradeScriptable& u = item->Upgrades;
    int level = data->upgradeLevel(tempSelectedItem);
    if (!u.UpgradeLevel.empty()) {
        const UpgradeStats& step = u.UpgradeLevel[static_cast<size_t>(std::clamp(level, 0, u.highestLevel()))];
        float m = step.statsValueMultiplier;
        // Multiplies the base stat, not the previous result, so repeated calls do not compound.
        // Damage 40 with a multiplier of 1.5 gives 60, and a later step of 2 gives 80, not 120.
        u.UpgradedDamage = u.Damage * m;
        u.UpgradedAccuracy = u.Accuracy * m;
        u.UpgradedHandling = u.Handling * m;
        u.UpgradedRange = u.Range * m;
        u.UpgradedRateOfFire = u.RateOfFire * m;
        // Refreshes the price on the upgrade panel to that of the step after the level just
        // reached.
        SetText(coinsText, std::to_string(step.coins));
    }
    ShowStats(*item);
    SetText(UpgradedLevelTxt, LevelText(level));
    Log::Info("The Upgrade Level for the current gun has been updated to " + std::to_string(level));
}

void InventoryController::Play() {
    // The previews are put away before the panel changes, leaving the stored weapon alone on the
    // main menu.
    HideItem();
    OpenMenuPanel(1);
}

void InventoryController::HideItem() {
    int selected = ApplicationController::SelectedInventoryItem();
    // The browsed item and the stored one can differ when a locked item is on show, so both
    // previews are switched off.
    SetActiveAt(Items, tempSelectedItem, false);
    SetActiveAt(Items, selected, false);
    for (auto& m : MenuItems) SetActive(m, false);
    // Comes after the loop that hides all menu previews; in the other order the stored weapon
    // would vanish too.
    SetActiveAt(MenuItems, selected, true);
}

// Brings back the item being looked at, which may be a locked one, not necessarily the stored
// selection.
void InventoryController::ShowItem() {
    SetActiveAt(Items, tempSelectedItem, true);
    SetActiveAt(MenuItems, tempSelectedItem, true);
}

void InventoryController::SelectRocket(int i) {
    // With no rocket models in the scene there is no upper bound to test, so any index from 0 up
    // is accepted and stored. A refused index leaves both the store and the models unchanged.
    if (i < 0 || (!MenuRockets.empty() && i >= static_cast<int>(MenuRockets.size()))) {
        Log::Warning("InventoryController: there is no rocket " + std::to_string(i));
        return;
    }
    ApplicationController::SetSelectedRocketIndex(i);
    for (size_t k = 0; k < MenuRockets.size(); ++k) SetActive(MenuRockets[k], static_cast<int>(k) == i);
}

// ---- small button targets -----------------------------------------------------------------

void UpgradeController::PurchaseUpgrade() {
    // Holds no state of its own: the item bought for is the inventory's tempSelectedItem, and
    // without an inventory in the scene the press does nothing.
    if (InventoryController* inv = InventoryController::instance()) inv->PurchaseUpgrade();
}

void ShopController::AddCoin(int amount) {
    PlayJournal::Count("coins_bought");
    if (ICoinDisplay* display = FindObjectOfType<ICoinDisplay>()) {
        display->AddCoin(amount);
        // Returning here keeps the amount from being added a second time through the store below.
        return;
    }
    if (DataController* data = DataController::instance()) data->AddCoins(amount);
    else Log::Warning("ShopController: no data store; the coins are not added");
}

bool ShopController::BuyCoinPack(int i) {
    if (i < 0 || i >= static_cast<int>(coinPacks.size())) {
        Log::Warning("ShopController: there is no coin pack " + std::to_string(i));
        return false;
    }
    // The store is required before any gold moves, so a pack cannot be paid for with nowhere to
    // put the coins.
    DataController* data = DataController::instance();
    if (!data) {
        Log::Warning("ShopController: no data store; nothing bought");
        return false;
    }
    const CoinPack& pack = coinPacks[static_cast<size_t>(i)];
    // Gold equal to the price is enough; a pack at 10 is refused at 9 and sold at 10.
    if (data->golds() < pack.goldPrice) {
        Log::Info("ShopController: not enough gold for " + std::to_string(pack.coins) + " coins");
        return false;
    }
    data->RemoveGold(pack.goldPrice);
    AddCoin(pack.coins);
    return true;
}

void ShopController::setShopSlider(float value) {
    if (GameObject* g = shopScrollbar.get())
        if (Scrollbar* s = g->GetComponent<Scrollbar>()) s->SetValue(value);
}

void PreviewTurntable::Update() {
    // Scales by frame time so the speed does not depend on frame rate: 30 degrees per second over
    // a 0.02 s frame turns 0.6 degrees. World space keeps the axis upright even for a tilted
    // model.
    transform().Rotate(Vector3{0, degreesPerSecond * Time::unscaledDeltaTime(), 0}, Space::World);
}

void RegisterInventoryComponents() {
    // The range on coins starts at 0 because a negative price would pass the coin comparison in
    // PurchaseUpgrade even with an empty purse.
    Registry::RegisterStruct<UpgradeStats>("UpgradeStats")
        .Field("coins", &UpgradeStats::coins).Range(0, 1e8)
        .Field("statsValueMultiplier", &UpgradeStats::statsValueMultiplier);
    Registry::RegisterStruct<UpgradeScriptable>("UpgradeScriptable")
        .Field("UpgradeLevel", &UpgradeScriptable::UpgradeLevel)
        .Field("Damage", &UpgradeScriptable::Damage)
        .Field("Accuracy", &UpgradeScriptable::Accuracy)
        .Field("Handling", &UpgradeScriptable::Handling)
        .Field("Range", &UpgradeScriptable::Range)
        .Field("RateOfFire", &UpgradeScriptable::RateOfFire)
        .Field("UpgradedDamage", &UpgradeScriptable::UpgradedDamage)
        .Field("UpgradedAccuracy", &UpgradeScriptable::UpgradedAccuracy)
        .Field("UpgradedHandling", &UpgradeScriptable::UpgradedHandling)
        .Field("UpgradedRange", &UpgradeScriptable::UpgradedRange)
        .Field("UpgradedRateOfFire", &UpgradeScriptable::UpgradedRateOfFire);
    Registry::RegisterStruct<InventoryItem>("InventoryItem")
        .Field("Upgrades", &InventoryItem::Upgrades)
        .Field("selectedImage", &InventoryItem::selectedImage)
        .Field("inventoryItemlockButtons", &InventoryItem::inventoryItemlockButtons)
        .Field("nameOfInventory", &InventoryItem::nameOfInventory)
        .Field("price", &InventoryItem::price).Range(0, 1e8)
        .Field("unlockByDefault", &InventoryItem::unlockByDefault)
        .Field("WeaponIndex", &InventoryItem::WeaponIndex);
    using I = InventoryController;
    // tempSelectedItem is not among the registered fields, because Start sets it from the stored
    // selection.
    Registry::Register<I>("InventoryController")
        .Field("InventoryItems", &I::InventoryItems)
        .Field("Items", &I::Items)
        .Field("MenuItems", &I::MenuItems)
        .Field("MenuRockets", &I::MenuRockets)
        .Field("NameofWeapon", &I::NameofWeapon)
        .Field("Damage", &I::Damage)
        .Field("Accuracy", &I::Accuracy)
        .Field("Handling", &I::Handling)
        .Field("Range", &I::Range)
        .Field("RateOfFire", &I::RateOfFire)
        .Field("Buy", &I::Buy)
        .Field("Playbtn", &I::Playbtn)
        .Field("UpgradeBtn", &I::UpgradeBtn)
        .Field("PriceText", &I::PriceText)
        .Field("coinsText", &I::coinsText)
        .Field("UpgradedLevelTxt", &I::UpgradedLevelTxt)
        .Field("CurrentRocket", &I::CurrentRocket)
        .Field("Rocketsprites", &I::Rocketsprites)
        .Field("UpgradePanel", &I::UpgradePanel)
        .Field("_dataController", &I::_dataController)
        .Field("_loadingController", &I::_loadingController)
        .Method("Display", &I::Display)
        .Method("SelectInventoryItem", &I::SelectInventoryItem)
        .Method("SelectRocket", &I::SelectRocket)
        .Method("cancelInventoryItem", &I::cancelInventoryItem)
        .Method("BuyInventoryItem", &I::BuyInventoryItem)
        .Method("DisplayUpgradePanel", &I::DisplayUpgradePanel)
        .Method("HideUpgradePanel", &I::HideUpgradePanel)
        .Method("PurchaseUpgrade", &I::PurchaseUpgrade)
        .Method("Play", &I::Play)
        // The main menu's panel stack tells the inventory these by name.
        .Method("HideItem", &I::HideItem)
        .Method("ShowItem", &I::ShowItem)
        .Method("SetInventoryItemUnlockByDefault", &I::SetInventoryItemUnlockByDefault);
    Registry::Register<UpgradeController>("UpgradeController")
        .Method("PurchaseUpgrade", &UpgradeController::PurchaseUpgrade);
    Registry::RegisterStruct<CoinPack>("CoinPack").Field("coins", &CoinPack::coins).Range(0, 1e8).Field("goldPrice", &CoinPack::goldPrice).Range(0, 1e8);
    // BuyCoinPack is wrapped in a lambda that drops its bool result; code that needs to know
    // whether the purchase went through calls the method directly.
    Registry::Register<ShopController>("ShopController")
        .Field("coinPacks", &ShopController::coinPacks)
        .Field("shopScrollbar", &ShopController::shopScrollbar)
        .Method("AddCoin", &ShopController::AddCoin)
        .Method("BuyCoinPack", [](ShopController& s, int pack) { s.BuyCoinPack(pack); })
        .Method("setShopSlider", &ShopController::setShopSlider);
    Registry::Register<PreviewTurntable>("PreviewTurntable").Field("degreesPerSecond", &PreviewTurntable::degreesPerSecond);
}

}  // namespace hf
