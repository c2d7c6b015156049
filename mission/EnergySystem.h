#pragma once
// Energy: one unit per mission, refilled by itself one unit every restoreDuration minutes of
// wall-clock time up to maxEnergy, or at once for coins, gold or a rewarded ad.
//
// Time spent outside the menu is caught up when the menu comes back: every unit whose due
// time has passed is added at once. The two timestamps are stored as ISO 8601 local time with
// its UTC offset ("2026-03-14T09:26:53.000+01:00"), so a change of the device's language or
// region cannot make them unreadable; a stored text that does not parse, or names a time
// outside the plausible range (before 2000, or more than a day past the next due unit), counts
// as now.
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/platform/Platform.h"

namespace hf {

class DataController;
class Text;

class EnergySystem : public Component {
public:
    using TimePoint = Platform::TimePoint;

    static EnergySystem* instance();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Spends one unit and starts the selected level, or opens the out-of-energy panel at 0.
    void UseEnergy();
    // "Full": 500 coins for 6 units. "Double": 10 gold for 2 more. Refused (logged) when the
    // balance cannot pay or energy is already at 6 or more.
    void EnergyRefillByGold(const std::string& energyAmount);
    // Tops up to 6 when below 6.
    void EnergyRefillByAd();
    // The rewarded ad's payment: 6 units when at 5 or fewer.
    void RefillEnergyReward();
    void UpdateEnergy();
    void UpdateTimer();
    void display();
    void hide();
    void Load();
    void Save();

    // Stored form of a timestamp, and its reading back (no value when the text is not one).
    static std::string ToStoredText(TimePoint t);
    static std::optional<TimePoint> FromStoredText(const std::string& text);
    // "mm:ss" of the minutes and seconds components of a remaining time (hours not shown).
    static std::string FormatRemaining(std::chrono::milliseconds left);

    Ref<GameObject> containerGO;
    Ref<Text> textEnergy;
    Ref<Text> textTimer;
    int maxEnergy = 6;
    int totalEnergy = 10;
    TimePoint nextEnergyTime{};
    TimePoint lastAddedTime{};
    int restoreDuration = 5;  // minutes
    bool restoring = false;
    Ref<DataController> _dataController;

    static constexpr int kFullRefillCoins = 500;
    static constexpr int kDoubleRefillGold = 10;
    static constexpr int kRefillLevel = 6;

private:
    Routine RestoreRoutine();
    void StartRestoring();
    TimePoint ReadStamp(const std::string& key, const std::string& text, TimePoint now);
    void StartSelectedLevel();
    void ShowEnergy();
};

void RegisterEnergyComponents();

}  // namespace hf
