#include "mission/DataController.h"

#include <climits>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/settings/Prefs.h"

namespace hf {

namespace {
std::string ModeKey(int mode, const char* suffix) { return "M" + std::to_string(mode) + suffix; }

// A stored number outside what the game can use (an edited save, another program's write) is
// brought into range, with one warning per key and process, and never trusted as it stands.
int Checked(const std::string& key, int value, int lo, int hi) {
    if (value >= lo && value <= hi) return value;
    const int fitted = value < lo ? lo : hi;
    static std::set<std::string, std::less<>> warned;
    if (warned.insert(key).second)
        Log::Warning("Saved value " + key + " = " + std::to_string(value) + " is outside " + std::to_string(lo) + ".." +
                     std::to_string(hi) + "; using " + std::to_string(fitted));
    return fitted;
}
int ReadChecked(const std::string& key, int defaultValue, int lo, int hi) {
    return Checked(key, Prefs::GetInt(key, defaultValue), lo, hi);
}
int Fit(int64_t v, int lo, int hi) { return static_cast<int>(v < lo ? lo : v > hi ? hi : v); }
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
    // Reached by a value that matches none of the cases, such as a bad cast.
    return "?";
}

DataController* DataController::instance() { return SceneSingleton<DataController>::Get(); }
void DataController::Awake() { SceneSingleton<DataController>::Register(this); }
void DataController::OnDestroy() { SceneSingleton<DataController>::Clear(this); }

// Money changes are increments applied inside the store's transaction, not a cached total
// written back: a second game on the same saves (or `prefs set`) is not overwritten.
int DataController::coins() {
    if (_coins < 0) _coins = ReadChecked("coins", kStartingCoins, 0, INT_MAX);
    return _coins;
}
int DataController::AddCoins(int coin) {
    _coins = Prefs::AddInt("coins", coin, kStartingCoins, 0, INT_MAX);
    coinsChanged.Raise();
    return _coins;
}
int DataController::RemoveCoins(int coin) {
    _coins = Prefs::AddInt("coins", -int64_t{coin}, kStartingCoins, 0, INT_MAX);
    coinsChanged.Raise();
    return _coins;
}
int DataController::golds() {
    if (_gold < 0) _gold = ReadChecked("gold", kStartingGold, 0, INT_MAX);
    return _gold;
}
int DataController::AddGold(int gold) {
    _gold = Prefs::AddInt("gold", gold, kStartingGold, 0, INT_MAX);
    goldChanged.Raise();
    return _gold;
}
int DataController::RemoveGold(int gold) {
    _gold = Prefs::AddInt("gold", -int64_t{gold}, kStartingGold, 0, INT_MAX);
    goldChanged.Raise();
    return _gold;
}

int DataController::totalEnergy() { return ReadChecked("totalEnergy", 10, 0, kMaxStock); }
void DataController::SetTotalEnergy(int v) { Prefs::SetInt("totalEnergy", Fit(v, 0, kMaxStock)); }
std::string DataController::nextEnergyTime() { return Prefs::GetString("nextEnergyTime", ""); }
void DataController::SetNextEnergyTime(const std::string& v) { Prefs::SetString("nextEnergyTime", v); }
std::string DataController::nextEnergyAddedTime() { return Prefs::GetString("nextEnergyAddedTime", ""); }
void DataController::SetNextEnergyAddedTime(const std::string& v) { Prefs::SetString("nextEnergyAddedTime", v); }

int DataController::RepairKit() { return ReadChecked("repairkit", 1, 0, kMaxStock); }
void DataController::SetRepairKit(int v) { Prefs::SetInt("repairkit", Fit(v, 0, kMaxStock)); }
int DataController::Airdrop() { return ReadChecked("airdrop", 1, 0, kMaxStock); }
void DataController::SetAirdrop(int v) { Prefs::SetInt("airdrop", Fit(v, 0, kMaxStock)); }
int DataController::Infantry() { return ReadChecked("infantry", 1, 0, kMaxStock); }
void DataController::SetInfantry(int v) { Prefs::SetInt("infantry", Fit(v, 0, kMaxStock)); }
int DataController::Helicopter() { return ReadChecked("helicopter", 1, 0, kMaxStock); }
void DataController::SetHelicopter(int v) { Prefs::SetInt("helicopter", Fit(v, 0, kMaxStock)); }
int DataController::Airstrike() { return ReadChecked("airstrike", 1, 0, kMaxStock); }
void DataController::SetAirstrike(int v) { Prefs::SetInt("airstrike", Fit(v, 0, kMaxStock)); }
int DataController::Rocket() { return ReadChecked("rocket", 5, 0, kMaxStock); }
void DataController::SetRocket(int v) { Prefs::SetInt("rocket", Fit(v, 0, kMaxStock)); }

int DataController::lastSelectedGameMode() {
    return ReadChecked("lastSelectedGameMode", 0, 0, static_cast<int>(GameMode::survival));
}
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

namespace {
std::string StarsKey(int mode, int level) { return "M" + std::to_string(mode) + "levelStars" + std::to_string(level + 1); }
}  // namespace

int DataController::LevelStars(int mode, int level) { return ReadChecked(StarsKey(mode, level), 0, 0, 3); }

int DataController::RecordLevelStars(int mode, int level, int stars) {
    const int best = LevelStars(mode, level);
    if (stars <= best) return best;
    Prefs::SetInt(StarsKey(mode, level), Fit(stars, 0, 3));
    return Fit(stars, 0, 3);
}

int DataController::SurvivalBestWave() { return ReadChecked("survivalBestWave", 0, 0, 1000000); }
float DataController::SurvivalBestTime() {
    const float t = Prefs::GetFloat("survivalBestTime", 0);
    return t >= 0 && t < 1e7f ? t : 0;
}

bool DataController::RecordSurvival(int wave, float seconds) {
    bool better = false;
    if (wave > SurvivalBestWave()) {
        Prefs::SetInt("survivalBestWave", Fit(wave, 0, 1000000));
        better = true;
    }
    if (seconds > SurvivalBestTime()) {
        Prefs::SetFloat("survivalBestTime", seconds);
        better = true;
    }
    return better;
}

// Opens the level after levelID: SetUnlockLevel(3) in mode 0 writes M0levelUnlocked4 and leaves
// level 3 as it was.
void DataController::SetUnlockLevel(int levelID) {
    Prefs::SetInt(ModeKey(lastSelectedGameMode(), "levelUnlocked") + std::to_string(levelID + 1), 1);
}

bool DataController::GetUnlockLevel(int levelID) { return GetModeLevelInfo(lastSelectedGameMode(), levelID); }

// The presence of the key is the unlock, not its value, so writing 0 would not lock a level again.
// Level 0 gets its key when it is queried and is therefore open in every mode.
bool DataController::GetModeLevelInfo(int ModeID, int levelID) {
    std::string key = ModeKey(ModeID, "levelUnlocked") + std::to_string(levelID);
    if (levelID == 0) Prefs::SetInt(key, 1);
    return Prefs::HasKey(key);
}

// Presence of the key decides here too. Item 0 is granted by asking for it; the others need
// SetUnlockInventoryItem.
bool DataController::GetUnlockInventoryItem(int itemID) {
    std::string key = "InventoryItemUnlocked" + std::to_string(itemID);
    if (itemID == 0) Prefs::SetInt(key, 1);
    return Prefs::HasKey(key);
}

void DataController::SetUnlockInventoryItem(int itemID) { Prefs::SetInt("InventoryItemUnlocked" + std::to_string(itemID), 1); }

int DataController::upgradeLevel(int i) {
    const std::string key = std::to_string(i) + "UpgradeLevel";
    _upgradeLevel = ReadChecked(key, 0, 0, kMaxUpgradeLevel);
    return _upgradeLevel;
}

int DataController::UpgradeLevel(int i) {
    // From item i's own stored level: the cache holds whichever item was read last.
    _upgradeLevel = Fit(int64_t{upgradeLevel(i)} + 1, 0, kMaxUpgradeLevel);
    Prefs::SetInt(std::to_string(i) + "lastDamageLevel", _upgradeLevel);
    Prefs::SetInt(std::to_string(i) + "UpgradeLevel", _upgradeLevel);
    upgradeLevelChanged.Raise();
    return _upgradeLevel;
}

int DataController::lastDamageLevel() {
    return ReadChecked(std::to_string(lastSelectedInventoryItem()) + "lastDamageLevel", 0, 0, kMaxUpgradeLevel);
}

float DataController::sfxVolume() {
    // -1 marks a volume not read yet; a float holds it exactly, so the equality test works.
    if (_sfxVolume == -1.0f) _sfxVolume = Prefs::GetFloat("sfx", 1.0f);
    return _sfxVolume;
}
void DataController::SetSfxVolume(float value) {
    // An unchanged volume causes no write and no event. As the cache is set before the event, a
    // listener that sets the same value again does not recurse.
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
    // Unlike the volumes, this rereads Prefs each time; the member then serves as the value
    // SetSensitivity compares with.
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
