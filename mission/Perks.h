#pragma once
// Refilling the call-in stock during a mission: the HUD's buy panels (one PerkController per
// kind of support, opened by the in-level controller when a counter is empty) and the field of
// breakable power-up pick-ups, each replaced on a free point a few seconds after it is shot open.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "mission/EconomyLinks.h"
#include "mission/Seams.h"

namespace hf {

class Text;
class DataController;
class InGameController;

// What a buy panel grants (the integer argument of its buy buttons).
enum class PerkKind { RepairKit = 0, Airdrop = 1, Infantry = 2, Helicopter = 3, Airstrike = 4, Rocket = 5, Reload = 6 };

class PerkController : public Component, public IPerkPanel, public IBuyPanel {
public:
    // The panel created last (a rewarded ad closes the open one through it).
    static PerkController* instance();

    Ref<Text> CoinText, PriceText, QuantityText;
    int Price = 100;      // coins for one unit
    int GoldPrice = 0;    // gold for one unit; 0: the panel does not sell for gold
    int Quantity = 1;     // the figure shown; a purchase grants one unit
    Ref<hf::DataController> _dataController;

    void Awake() override;
    void OnDestroy() override;

    void GetCoins() override;
    // Buys one unit of kind i for Price coins; without enough coins nothing changes and the
    // panel stays open.
    void CoinBuy(int i);
    // The same for GoldPrice gold.
    void GoldBuy(int i);
    // Releases the game and hides the panel.
    void Close() override;

private:
    hf::DataController* Data();
    static void Grant(int i);
};

// A place a pick-up can stand.
struct AvoidRedundencyTransform {
    Ref<GameObject> Poweruppoint;
    bool PositionUsed = false;
};

// A placed pick-up learns the index of its point through this (the breakable object does).
class IPowerupPickup {
public:
    virtual ~IPowerupPickup() = default;
    virtual void SetPowerupIndex(int index) = 0;
};

class PowerupsController : public Component {
public:
    static PowerupsController* instance();

    std::vector<AvoidRedundencyTransform> Poweruppoints;
    std::vector<Prefab> Powerups;
    int Poweruplimit = 3;
    Ref<GameObject> Powerup;  // the point used last

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void ClearBool(int i);
    // Schedules a replacement on a free point, 3 to 10 s of game time from now.
    void RegeneratePowerup();

    // Replacements waiting for their delay (tools and tests).
    int pending() const { return _pending; }

private:
    void Place(int i);
    Routine PlaceLater(int i, float delay);
    int _pending = 0;
};

// For the autoplay bot: presses every call-in button whose stock is above zero while at least
// `largeWave` enemies are alive (the repair kit is left to the bot's own health rule). Returns
// how many were pressed; an empty counter is never pressed, so no buy panel opens.
int PressCallInsForLargeWave(InGameController& hud, int largeWave = 8);

void RegisterPerkComponents();

}  // namespace hf
