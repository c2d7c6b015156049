#pragma once
// What the energy, inventory and reward code asks of screens and controllers that live
// elsewhere (the main menu's panel stack, the level menu, the coin display, the in-level
// controller and its buy panels). Those components derive from these; the callers find them
// in the scene and skip, with a log line, any that are absent.

namespace hf {

// The main menu's stack of panels (1 level select, 2 inventory, 8 level menu, ...).
class IMainMenuPanels {
public:
    virtual ~IMainMenuPanels() = default;
    virtual void AddPanelToStackAndLoad(int panelIndex) = 0;
};

// The level menu's play action: loads the selected level.
class ILevelMenu {
public:
    virtual ~ILevelMenu() = default;
    virtual void Play() = 0;
};

// The shared coin display: adds coins to the balance and redraws itself.
class ICoinDisplay {
public:
    virtual ~ICoinDisplay() = default;
    virtual void AddCoin(int coins) = 0;
};

// The in-level controller as a rewarded ad pays into it during a mission.
class IMissionRewards {
public:
    virtual ~IMissionRewards() = default;
    // Redraws the call-in counters from the data store.
    virtual void SetPerkValues() = 0;
    virtual void SetCurrentReloads(int reloads) = 0;
    // Credits the mission's reward a second time.
    virtual void DoubleReward() = 0;
};

// A buy panel of the mission HUD: closing it unfreezes the game.
class IBuyPanel {
public:
    virtual ~IBuyPanel() = default;
    virtual void Close() = 0;
};

}  // namespace hf
