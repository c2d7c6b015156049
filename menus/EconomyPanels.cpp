/*
 * Polls the store and the menu controllers each frame in LateUpdate and writes the result into
 * buttons, labels and a camera mask, so no change event has to reach these components. The armory
 * works from one index, the inventory's tempSelectedItem, and derives its flags and prices from
 * that item's unlock state, its level and the coin balance. A priced button asks its own
 * affordability test and copies the answer into the Button beside it. The preview camera follows
 * the main menu's top panel and keeps one piece of state, a flag for its one-time layer move.
 */
#include "menus/EconomyPanels.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "menus/MenuScreens.h"
#include "mission/DataController.h"
#include "mission/EnergySystem.h"
#include "mission/Inventory.h"

namespace hf {

namespace {
// Acts only when the state differs, so calling it every frame does not switch an object that is
// already right. An empty reference is ignored, which lets a scene leave optional pieces unset.
void SetActive(const Ref<GameObject>& g, bool on) {
    if (GameObject* o = g.get(); o && o->activeSelf() != on) o->SetActive(on);
}
bool Shown(const Ref<GameObject>& g) { return g && g->activeSelf(); }
// Assigns only a changed string, so a label that is rewritten every frame with the same words is
// left untouched.
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* x = t.get(); x && x->text != s) x->text = s;
}
void SetInteractable(GameObject* g, bool on) {
    if (!g) return;
    if (Button* b = g->GetComponent<Button>()) b->interactable = on;
}
}  // namespace

// ---- armory -------------------------------------------------------------------------------

ArmoryPanel* ArmoryPanel::instance() { return SceneSingleton<ArmoryPanel>::Get(); }
void ArmoryPanel::Awake() { SceneSingleton<ArmoryPanel>::Register(this); }
void ArmoryPanel::OnDestroy() { SceneSingleton<ArmoryPanel>::Clear(this); }

void ArmoryPanel::LateUpdate() { Refresh(); }

// Leaves everything as it stands until both the inventory and the store exist. The inventory
// reference is looked up once when the scene did not set it, then kept.
void ArmoryPanel::Refresh() {
    if (!inventory) inventory = Ref<InventoryController>(InventoryController::instance());
    InventoryController* inv = inventory.get();
    DataController* data = DataController::instance();
    if (!inv || !data) return;
    const int shown = inv->tempSelectedItem;
    // The index comes from another controller and is used below without further checks, so a
    // negative or too large one must end the refresh here.
    if (shown < 0 || shown >= static_cast<int>(inv->InventoryItems.size())) return;
    const InventoryItem& item = inv->InventoryItems[static_cast<size_t>(shown)];
    const bool owned = data->GetUnlockInventoryItem(shown);
    const int level = data->upgradeLevel(shown);
    const int highest = item.Upgrades.highestLevel();
    const bool maxed = level >= highest;
    const int coins = data->coins();

    // Buying is open only to a locked item the coins cover.
    SetInteractable(inv->Buy.get(), !owned && coins >= item.price);
    // The stand-ins keep the select and upgrade places on screen, greyed, while the real
    // buttons are hidden (a locked item; an item at its last level).
    SetActive(SelectLocked, !Shown(inv->Playbtn));
    SetActive(UpgradeLocked, !Shown(inv->UpgradeBtn));
    SetInteractable(SelectLocked.get(), false);
    SetInteractable(UpgradeLocked.get(), false);
    // Ownership is tested too, so a locked item reads UPGRADE whatever its level.
    SetText(UpgradeLockedText, owned && maxed ? "MAX LEVEL" : "UPGRADE");

    const auto& steps = item.Upgrades.UpgradeLevel;
    // The current level is the index of the next step: at level 1 the price is that of steps[1].
    // At the last level the clamp holds the index at highest, and an item without steps costs 0.
    const int stepPrice = steps.empty() ? 0 : steps[static_cast<size_t>(std::clamp(level, 0, highest))].coins;
    if (Button* b = PurchaseButton.get()) b->interactable = owned && !maxed && coins >= stepPrice;
    // The panel's price is the shown item's next step, however the panel came up.
    SetText(inv->coinsText, std::to_string(stepPrice));
    // Levels count from 0 but are shown from 1: level 0 reads "X1  >  X2", and an item whose
    // highest level is 3 ends at "X4  (MAX)".
    SetText(NextLevelText, maxed ? "X" + std::to_string(level + 1) + "  (MAX)"
                                 : "X" + std::to_string(level + 1) + "  >  X" + std::to_string(level + 2));

    const int selected = ApplicationController::SelectedInventoryItem();
    // Stops at the shorter of the two lists, so labels and items may differ in number.
    for (size_t k = 0; k < ItemPrices.size() && k < inv->InventoryItems.size(); ++k) {
        const int i = static_cast<int>(k);
        // The lock is tested first, so a locked item shows its price even if it is the selected
        // one.
        SetText(ItemPrices[k], !data->GetUnlockInventoryItem(i) ? std::to_string(inv->InventoryItems[k].price)
                               : i == selected                  ? "EQUIPPED"
                                                                : "OWNED");
    }
    const int rocket = ApplicationController::SelectedRocketIndex();
    for (size_t k = 0; k < RocketSelected.size(); ++k) SetActive(RocketSelected[k], static_cast<int>(k) == rocket);
}

// ---- priced buttons -----------------------------------------------------------------------

bool AffordableButton::Affordable() const {
    DataController* data = DataController::instance();
    if (!data) return false;
    if (data->coins() < coinPrice || data->golds() < goldPrice) return false;
    // The level itself already blocks: with energyBelow at 5, an energy of 4 may buy and 5 may
    // not. Without an energy system this condition is skipped.
    if (energyBelow > 0)
        if (EnergySystem* energy = EnergySystem::instance(); energy && energy->totalEnergy >= energyBelow) return false;
    return true;
}

void AffordableButton::LateUpdate() {
    if (Button* b = GetComponent<Button>()) b->interactable = Affordable();
}

// ---- preview camera -----------------------------------------------------------------------

void MenuPreviewCamera::LateUpdate() {
    Camera* cam = GetComponent<Camera>();
    MainMenuController* mm = MainMenuController::instance();
    if (!cam || !mm) return;
    const int top = mm->topPanel();
    bool show = std::find(panels.begin(), panels.end(), top) != panels.end();
    for (const Ref<GameObject>& b : blockers)
        if (b && b->activeInHierarchy()) show = false;
    // Keeps the layer within 0 to 31 so that the shift below stays valid for a 32-bit mask; 6
    // stays 6, and 38 would also become 6.
    const int layer = homeLayer & 31;
    // Runs once, on the first frame with both a camera and a main menu. Models or children added
    // later keep the layer they came with.
    if (!_layered) {
        _layered = true;
        std::vector<Transform*> open;
        for (const Ref<GameObject>& g : homeModels)
            if (g) open.push_back(&g->transform());
        // Walks each model's whole hierarchy with an explicit stack, since the layer is set object
        // by object.
        while (!open.empty()) {
            Transform* t = open.back();
            open.pop_back();
            t->gameObject().SetLayer(layer);
            for (Transform* c : t->children()) open.push_back(c);
        }
    }
    // -1 has all bits set, so every layer is drawn; 0 draws none while the camera itself stays
    // enabled.
    int mask = show ? -1 : 0;
    // Off the home panel (index 0) the models' layer bit is cleared: for layer 6 that removes the
    // value 64 from the mask.
    if (show && top != 0 && !homeModels.empty()) mask &= ~(1 << layer);
    cam->cullingMask = mask;
}

void RegisterEconomyPanels() {
    Registry::Register<ArmoryPanel>("ArmoryPanel")
        .Field("inventory", &ArmoryPanel::inventory)
        .Field("SelectLocked", &ArmoryPanel::SelectLocked)
        .Field("UpgradeLocked", &ArmoryPanel::UpgradeLocked)
        .Field("UpgradeLockedText", &ArmoryPanel::UpgradeLockedText)
        .Field("PurchaseButton", &ArmoryPanel::PurchaseButton)
        .Field("NextLevelText", &ArmoryPanel::NextLevelText)
        .Field("ItemPrices", &ArmoryPanel::ItemPrices)
        .Field("RocketSelected", &ArmoryPanel::RocketSelected);
    Registry::Register<AffordableButton>("AffordableButton")
        .Field("coinPrice", &AffordableButton::coinPrice)
        .Field("goldPrice", &AffordableButton::goldPrice)
        .Field("energyBelow", &AffordableButton::energyBelow);
    Registry::Register<MenuPreviewCamera>("MenuPreviewCamera")
        .Field("panels", &MenuPreviewCamera::panels)
        .Field("blockers", &MenuPreviewCamera::blockers)
        .Field("homeModels", &MenuPreviewCamera::homeModels)
        .Field("homeLayer", &MenuPreviewCamera::homeLayer);
}

}  // namespace hf
