#pragma once
// The one owner of the player's persisted progress keys, balances, unlocks, upgrade levels and
// settings, with their change events. Balances are cached per DataController object, loaded on
// first read; every change is an increment applied to the stored balance in one transaction (so
// a second game on the same saves loses nothing), kept within 0..INT_MAX, and refreshes the
// cache. Stored numbers outside what the game can use are read as the nearest usable value.
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "mission/GameTypes.h"

namespace hf {

using CoinChangedDelegate = Event<>;
using GoldChangedDelegate = Event<>;
using UpgradeLevelChangedDelegate = Event<>;
using sfxVolumeChangedDelegate = Event<float>;
using musicVolumeChangedDelegate = Event<float>;
using SensitivityChangedDelegate = Event<float>;

class DataController : public Component {
public:
    // Registered in Awake and cleared in OnDestroy, so callers have to test the result for null.
    static DataController* instance();

    // Ceilings of what a save may hold: call-in stocks and energy, and upgrade levels (the
    // item tables are far shorter). A stored value past one is read as the ceiling.
    static constexpr int kMaxStock = 1000000;
    static constexpr int kMaxUpgradeLevel = 1000;

    void Awake() override;
    void OnDestroy() override;

    // A fresh install's purse. A mission pays 1000 coins and more, so the first weapon bought
    // (the carbine, 1500) takes two missions; the gold is the whole of it a player ever gets
    // (no gold is earned in play), worth one small coin pack or ten energy top-ups, so the
    // shop cannot buy the armory outright.
    static constexpr int kStartingCoins = 200;
    static constexpr int kStartingGold = 100;

    int coins();
    // Returns the new balance and raises coinsChanged even when coin is 0.
    int AddCoins(int coin);
    int RemoveCoins(int coin);
    int golds();
    int AddGold(int gold);
    int RemoveGold(int gold);

    static int totalEnergy();
    static void SetTotalEnergy(int v);
    // Text in the form EnergySystem::ToStoredText writes; the store itself does not check it.
    static std::string nextEnergyTime();
    static void SetNextEnergyTime(const std::string& v);
    static std::string nextEnergyAddedTime();
    static void SetNextEnergyAddedTime(const std::string& v);

    static int RepairKit();
    static void SetRepairKit(int v);
    static int Airdrop();
    static void SetAirdrop(int v);
    static int Infantry();
    static void SetInfantry(int v);
    static int Helicopter();
    static void SetHelicopter(int v);
    static int Airstrike();
    static void SetAirstrike(int v);
    static int Rocket();
    static void SetRocket(int v);

    static int lastSelectedGameMode();
    static void SetLastSelectedGameMode(int v);
    static int lastSelectedInventoryItem();
    static void SetLastSelectedInventoryItem(int v);
    // Has its own key, so setting it leaves lastSelectedInventoryItem alone.
    static int lastTempSelectedInventoryItem();
    static void SetLastTempSelectedInventoryItem(int v);
    static int lastSelectedWeaponIndex();
    static void SetLastSelectedWeaponIndex(int v);
    static int lastSelectedRocketIndex();
    static void SetLastSelectedRocketIndex(int v);
    // Per mode: "M" + current mode + "lastSelectedLevel"; the mode is read at each access.
    static int lastSelectedLevel();
    // Select the mode before storing a level, or the level lands under the previous mode's key.
    static void SetLastSelectedLevel(int v);

    // Stars a level of a mode has earned (0..3, the best result kept).
    static int LevelStars(int mode, int level);
    // Keeps stars when they beat the stored ones; returns what is stored afterwards.
    static int RecordLevelStars(int mode, int level, int stars);
    // The endless survival run's records: the furthest wave reached and the longest time alive.
    static int SurvivalBestWave();
    static float SurvivalBestTime();
    // Keeps each figure that beats its record; true when either did.
    static bool RecordSurvival(int wave, float seconds);

    // Unlocks levelID + 1, while GetUnlockLevel asks about levelID itself.
    void SetUnlockLevel(int levelID);
    bool GetUnlockLevel(int levelID);
    // Takes the mode as an argument, so a mode that is not selected can be queried too.
    bool GetModeLevelInfo(int ModeID, int levelID);
    bool GetUnlockInventoryItem(int itemID);
    void SetUnlockInventoryItem(int itemID);

    int upgradeLevel(int i);
    // Raises item i by one level and returns the new level; no upper limit is applied here.
    int UpgradeLevel(int i);
    int lastDamageLevel();

    float sfxVolume();
    void SetSfxVolume(float value);
    float musicVolume();
    void SetMusicVolume(float value);
    float Sensitivity();
    void SetSensitivity(float value);

    // Static, so listeners can connect before a DataController exists, and destroying one does not
    // clear them. Each listener has to drop its own connection.
    static inline CoinChangedDelegate coinsChanged;
    static inline GoldChangedDelegate goldChanged;
    static inline UpgradeLevelChangedDelegate upgradeLevelChanged;
    static inline sfxVolumeChangedDelegate sfxVolumeChanged;
    static inline musicVolumeChangedDelegate musicVolumeChanged;
    static inline SensitivityChangedDelegate sensitivityChanged;

    // Caches (see the key table in the store's documentation).
    int _coins = -1;
    // Holds the level of the item read last, so it says nothing about another item.
    int _upgradeLevel = -1;
    int _gold = -1;
    // -1 means not read yet, so it cannot be used as a volume.
    float _sfxVolume = -1.0f;
    float _musicVolume = -1.0f;
    // Has no marker for not loaded, since Sensitivity() reads the store at each call.
    float _sensitivity = 0.0f;
};

// Static facade over the current selection, plus two values that live in memory only.
class ApplicationController : public Component {
public:
    static ApplicationController* instance();
    void Awake() override;
    void OnDestroy() override;

    static int SelectedGameMode() { return DataController::lastSelectedGameMode(); }
    static void SetSelectedGameMode(int v) { DataController::SetLastSelectedGameMode(v); }
    // A plain cast: a stored number that matches no GameMode enumerator passes through unchecked.
    static GameMode _GameMode() { return static_cast<GameMode>(DataController::lastSelectedGameMode()); }
    static int LastSelectedLevel() { return DataController::lastSelectedLevel(); }
    static void SetLastSelectedLevel(int v) { DataController::SetLastSelectedLevel(v); }
    static int SelectedInventoryItem() { return DataController::lastSelectedInventoryItem(); }
    static void SetSelectedInventoryItem(int v) { DataController::SetLastSelectedInventoryItem(v); }
    static int SelectedWeaponIndex() { return DataController::lastSelectedWeaponIndex(); }
    static void SetSelectedWeaponIndex(int v) { DataController::SetLastSelectedWeaponIndex(v); }
    static int SelectedRocketIndex() { return DataController::lastSelectedRocketIndex(); }
    static void SetSelectedRocketIndex(int v) { DataController::SetLastSelectedRocketIndex(v); }
    static int TempInventoryItem() { return DataController::lastTempSelectedInventoryItem(); }
    static void SetTempInventoryItem(int v) { DataController::SetLastTempSelectedInventoryItem(v); }

    // There is one slot, so a new trigger replaces the one before it.
    static void RewardTrigger(RewardTriggers triggers) { _RewardTriggerValue = triggers; }

    static inline int SelectedLevel = 0;
    // Set when NEXT runs past a mode's last level: the main menu opens on the level menu.
    static inline bool ReturnToLevelMenu = false;
    static inline RewardTriggers _RewardTriggerValue = RewardTriggers::UpgradeGun;
};

}  // namespace hf
