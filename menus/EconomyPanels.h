#pragma once
// What the armory, shop and energy screens add on top of the economy's controllers: buttons
// that grey out when the player cannot pay or the item is locked, the greyed stand-ins that
// keep a hidden action's place on screen, and the camera that shows the turning previews only
// behind the panels laid out around them.
//
// They only read the store and the controllers and set interactable flags and labels, so the
// rules of buying and upgrading stay in one place (the inventory and energy code).
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace hf {

class Text;
class Button;
class InventoryController;

// The armory panel's view of the item on show.
class ArmoryPanel : public Component {
public:
    static ArmoryPanel* instance();
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;
    // Rewrites flags and labels from the store and the inventory now (LateUpdate does it each frame).
    void Refresh();

    Ref<InventoryController> inventory;
    // Greyed buttons shown in place of the select and upgrade buttons while those are hidden.
    Ref<GameObject> SelectLocked;
    Ref<GameObject> UpgradeLocked;
    Ref<Text> UpgradeLockedText;
    // The upgrade panel's buy button, greyed when the step's price is not covered.
    Ref<Button> PurchaseButton;
    Ref<Text> NextLevelText;
    // Per item: "EQUIPPED", "OWNED" or its price.
    std::vector<Ref<Text>> ItemPrices;
    // Per rocket model: its selection mark.
    std::vector<Ref<GameObject>> RocketSelected;
};

// A button that can be pressed only while the balances cover its price (and, for energy
// refills, only while energy is below a level).
class AffordableButton : public Component {
public:
    void LateUpdate() override;
    // Whether the player can pay now (also what LateUpdate writes into the button).
    bool Affordable() const;

    int coinPrice = 0;
    int goldPrice = 0;
    int energyBelow = 0;  // 0: energy does not matter
};

// Shows the 3-D previews only while one of `panels` is on top of the main menu's stack and no
// dialog in `blockers` is open: the other screens cover the middle of the screen where the
// models turn.
class MenuPreviewCamera : public Component {
public:
    void LateUpdate() override;
    std::vector<int> panels{0, 2};
    std::vector<Ref<GameObject>> blockers;
    // The home panel's own models (the chosen weapon and launcher): drawn on the home panel
    // only, so they do not show through the armory's panels. They are moved to `homeLayer`.
    std::vector<Ref<GameObject>> homeModels;
    int homeLayer = 6;

private:
    bool _layered = false;
};

void RegisterEconomyPanels();

}  // namespace hf
