#include "mission/DataController.h"

#include "engine/core/World.h"
#include "engine/settings/Prefs.h"

namespace hf {

namespace {
std::string ModeKey(int mode, const char* suffix) { return "M" + std::to_string(mode) + suffix; }
}  // namespace

const char* ToString(GameStatus s) {
    switch (s) {
        case GameStatus::MENU: return "MENU";
        case GameStatus::PAUSED: return "PAUSED";
        case GameStatus::INGAME: return "INGAME";
        case GameStatus::STARTING: return "STARTING";
        case GameStatus::GAMEOVER: return "GAMEOVER";
        case GameStatus::CINEMATICS: return "CINEMATICS";
    }
    return "?";
}

DataController* DataController::instance() { return SceneSingleton<DataController>::Get(); }
void DataController::Awake() { SceneSingleton<DataController>::Register(this); }
void DataController::OnDestroy() { SceneSingleton<DataController>::Clear(this); }

int DataController::coins() {
    if (_coins < 0) _coins = Prefs::GetInt("coins", kStartingCoins);
    return _coins;
}
int DataController::AddCoins(int coin) {
    _coins = coins() + coin;
    Prefs::SetInt("coins", _coins);
    coinsChanged.Raise();
    return _coins;
}
int DataController::RemoveCoins(int coin) {
    _coins = coins() - coin;
    Prefs::SetInt("coins", _coins);
    coinsChanged.Raise();
    return _coins;
}
int DataController::golds() {
    if (_gold < 0) _gold = Prefs::GetInt("gold", kStartingGold);
    return _gold;
}
int DataController::AddGold(int gold) {
    _gold = golds() + gold;
    Prefs::SetInt("gold", _gold);
    goldChanged.Raise();
    return _gold;
}
int DataController::RemoveGold(int gold) {
    _gold = golds() - gold;
    Prefs::SetInt("gold", _gold);
    goldChanged.Raise();
    return _gold;
}

int DataController::totalEnergy() { return Prefs::GetInt("totalEnergy", 10); }
void DataController::SetTotalEnergy(int v) { Prefs::SetInt("totalEnergy", v); }
std::string DataController::nextEnergyTime() { return Prefs::GetString("nextEnergyTime", ""); }
void DataController::SetNextEnergyTime(const std::string& v) { Prefs::SetString("nextEnergyTime", v); }
std::string DataController::nextEnergyAddedTime() { return Prefs::GetString("nextEnergyAddedTime", ""); }
void DataController::SetNextEnergyAddedTime(const std::string& v) { Prefs::SetString("nextEnergyAddedTime", v); }

int DataController::RepairKit() { return Prefs::GetInt("repairkit", 1); }
void DataController::SetRepairKit(int v) { Prefs::SetInt("repairkit", v); }
int DataController::Airdrop() { return Prefs::GetInt("airdrop", 1); }
void DataController::SetAirdrop(int v) { Prefs::SetInt("airdrop", v); }
int DataController::Infantry() { return Prefs::GetInt("infantry", 1); }
void DataController::SetInfantry(int v) { Prefs::SetInt("infantry", v); }
int DataController::Helicopter() { return Prefs::GetInt("helicopter", 1); }
void DataController::SetHelicopter(int v) { Prefs::SetInt("helicopter", v); }
int DataController::Airstrike() { return Prefs::GetInt("airstrike", 1); }
void DataController::SetAirstrike(int v) { Prefs::SetInt("airstrike", v); }
int DataController::Rocket() { return Prefs::GetInt("rocket", 5); }
void DataController::SetRocket(int v) { Prefs::SetInt("rocket", v); }

int DataController::lastSelectedGameMode() { return Prefs::GetInt("lastSelectedGameMode", 0); }
void DataController::SetLastSelectedGameMode(int v) { Prefs::SetInt("lastSelectedGameMode", v); }
int DataController::lastSelectedInventoryItem() { return Prefs::GetInt("lastSelectedInventoryItem", 0); }
void DataController::SetLastSelectedInventoryItem(int v) { Prefs::SetInt("lastSelectedInventoryItem", v); }
int DataController::lastTempSelectedInventoryItem() { return Prefs::GetInt("lastTempSelectedInventoryItem", 0); }
void DataController::SetLastTempSelectedInventoryItem(int v) { Prefs::SetInt("lastTempSelectedInventoryItem", v); }
int DataController::lastSelectedWeaponIndex() { return Prefs::GetInt("lastSelectedWeaponIndex", 1); }
void DataController::SetLastSelectedWeaponIndex(int v) { Prefs::SetInt("lastSelectedWeaponIndex", v); }
int DataController::lastSelectedRocketIndex() { return Prefs::GetInt("lastSelectedRocketIndex", 0); }
void DataController::SetLastSelectedRocketIndex(int v) { Prefs::SetInt("lastSelectedRocketIndex", v); }
int DataController::lastSelectedLevel() { return Prefs::GetInt(ModeKey(lastSelectedGameMode(), "lastSelectedLevel"), 0); }
void DataController::SetLastSelectedLevel(int v) { Prefs::SetInt(ModeKey(lastSelectedGameMode(), "lastSelectedLevel"), v); }

void DataController::SetUnlockLevel(int levelID) {
    Prefs::SetInt(ModeKey(lastSelectedGameMode(), "levelUnlocked") + std::to_string(levelID + 1), 1);
}

bool DataController::GetUnlockLevel(int levelID) { return GetModeLevelInfo(lastSelectedGameMode(), levelID); }

bool DataController::GetModeLevelInfo(int ModeID, int levelID) {
    std::string key = ModeKey(ModeID, "levelUnlocked") + std::to_string(levelID);
    if (levelID == 0) Prefs::SetInt(key, 1);
    return Prefs::HasKey(key);
}

bool DataController::GetUnlockInventoryItem(int itemID) {
    std::string key = "InventoryItemUnlocked" + std::to_string(itemID);
    if (itemID == 0) Prefs::SetInt(key, 1);
    return Prefs::HasKey(key);
}

void DataController::SetUnlockInventoryItem(int itemID) { Prefs::SetInt("InventoryItemUnlocked" + std::to_string(itemID), 1); }

int DataController::upgradeLevel(int i) {
    _upgradeLevel = Prefs::GetInt(std::to_string(i) + "UpgradeLevel", 0);
    return _upgradeLevel;
}

int DataController::UpgradeLevel(int i) {
    // From item i's own stored level: the cache holds whichever item was read last.
    _upgradeLevel = upgradeLevel(i) + 1;
    Prefs::SetInt(std::to_string(i) + "lastDamageLevel", _upgradeLevel);
    Prefs::SetInt(std::to_string(i) + "UpgradeLevel", _upgradeLevel);
    upgradeLevelChanged.Raise();
    return _upgradeLevel;
}

int DataController::lastDamageLevel() { return Prefs::GetInt(std::to_string(lastSelectedInventoryItem()) + "lastDamageLevel", 0); }

float DataController::sfxVolume() {
    if (_sfxVolume == -1.0f) _sfxVolume = Prefs::GetFloat("sfx", 1.0f);
    return _sfxVolume;
}
void DataController::SetSfxVolume(float value) {
    if (value == _sfxVolume) return;
    _sfxVolume = value;
    Prefs::SetFloat("sfx", value);
    sfxVolumeChanged.Raise(value);
}
float DataController::musicVolume() {
    if (_musicVolume == -1.0f) _musicVolume = Prefs::GetFloat("music", 1.0f);
    return _musicVolume;
}
void DataController::SetMusicVolume(float value) {
    if (value == _musicVolume) return;
    _musicVolume = value;
    Prefs::SetFloat("music", value);
    musicVolumeChanged.Raise(value);
}
float DataController::Sensitivity() {
    _sensitivity = Prefs::GetFloat("sensitivity", 1.0f);
    return _sensitivity;
}
void DataController::SetSensitivity(float value) {
    if (value == _sensitivity) return;
    _sensitivity = value;
    Prefs::SetFloat("sensitivity", value);
    sensitivityChanged.Raise(value);
}

ApplicationController* ApplicationController::instance() { return SceneSingleton<ApplicationController>::Get(); }
void ApplicationController::Awake() { SceneSingleton<ApplicationController>::Register(this); }
void ApplicationController::OnDestroy() { SceneSingleton<ApplicationController>::Clear(this); }

}  // namespace hf
