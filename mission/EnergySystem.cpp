#include "mission/EnergySystem.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "mission/SceneLoading.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/GameTypes.h"

namespace hf {

namespace {
using std::chrono::milliseconds;
using std::chrono::minutes;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are shifted by 399 to round down:
    // year -1 gives era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Takes exactly count digits; on failure pos and out stay unchanged.
bool ReadDigits(const std::string& s, size_t& pos, int count, int& out) {
    if (pos + static_cast<size_t>(count) > s.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        char c = s[pos + static_cast<size_t>(i)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    pos += static_cast<size_t>(count);
    out = v;
    return true;
}

bool Expect(const std::string& s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}
}  // namespace

EnergySystem* EnergySystem::instance() { return SceneSingleton<EnergySystem>::Get(); }
void EnergySystem::Awake() { SceneSingleton<EnergySystem>::Register(this); }
void EnergySystem::OnDestroy() { SceneSingleton<EnergySystem>::Clear(this); }

void EnergySystem::Start() {
    // A controller already set through the registered field wins over the scene's singleton.
    if (!_dataController) _dataController = Ref<DataController>(DataController::instance());
    // Loading has to come first, because the routine begins by saving the count and stamps back.
    Load();
    StartRestoring();
}

// ---- stored timestamps --------------------------------------------------------------------

std::string EnergySystem::ToStoredText(TimePoint t) {
    DateTime d = Platform::ToLocal(t);
    // The sign is printed apart from the digits, since / and % on a negative offset would put a
    // minus in both parts. An offset of -330 is written as -05:30.
    int off = d.utcOffsetMinutes < 0 ? -d.utcOffsetMinutes : d.utcOffsetMinutes;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", d.year, d.month, d.day, d.hour,
                  d.minute, d.second, d.millisecond, d.utcOffsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
    return buf;
}

std::optional<EnergySystem::TimePoint> EnergySystem::FromStoredText(const std::string& s) {
    size_t p = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (!ReadDigits(s, p, 4, year) || !Expect(s, p, '-') || !ReadDigits(s, p, 2, month) || !Expect(s, p, '-') ||
        !ReadDigits(s, p, 2, day) || !Expect(s, p, 'T') || !ReadDigits(s, p, 2, hour) || !Expect(s, p, ':') ||
        !ReadDigits(s, p, 2, minute) || !Expect(s, p, ':') || !ReadDigits(s, p, 2, second))
        return std::nullopt;
    if (p < s.size() && s[p] == '.') {
        ++p;
        if (!ReadDigits(s, p, 3, ms)) return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    // Without an offset the text is local time at the device's present offset.
    int offsetMinutes = Platform::ToLocal(Platform::Now()).utcOffsetMinutes;
    if (p < s.size()) {
        if (s[p] == 'Z') {
            offsetMinutes = 0;
            ++p;
        } else if (s[p] == '+' || s[p] == '-') {
            int sign = s[p] == '-' ? -1 : 1;
            ++p;
            int oh = 0, om = 0;
            if (!ReadDigits(s, p, 2, oh) || !Expect(s, p, ':') || !ReadDigits(s, p, 2, om) || oh > 23 || om > 59)
                return std::nullopt;
            offsetMinutes = sign * (oh * 60 + om);
        }
    }
    if (p != s.size()) return std::nullopt;
    int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    int64_t utcMs = (local - int64_t{offsetMinutes} * 60) * 1000 + ms;
    // The clock's ticks are fine enough to reach only a few centuries either side of 1970.
    using Ticks = TimePoint::duration;
    constexpr int64_t kReach = std::chrono::duration_cast<milliseconds>(Ticks::max()).count() / 2;
    if (utcMs > kReach || utcMs < -kReach) return std::nullopt;
    return TimePoint(std::chrono::duration_cast<Ticks>(milliseconds(utcMs)));
}

// A time already past shows as 00:00. Fractions are cut, so 125900 ms is 125 s and reads 02:05;
// whole hours are not shown.
std::string EnergySystem::FormatRemaining(milliseconds left) {
    if (left.count() < 0) left = milliseconds(0);
    long long totalSeconds = left.count() / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", (totalSeconds / 60) % 60, totalSeconds % 60);
    return buf;
}

EnergySystem::TimePoint EnergySystem::ReadStamp(const std::string& key, const std::string& text, TimePoint now) {
    if (text.empty()) return now;
    auto t = FromStoredText(text);
    if (!t) {
        Log::Warning("EnergySystem: the stored " + key + " '" + text + "' is not a date and time; using the current time");
        return now;
    }
    // No stamp this game wrote lies before the game existed, nor further ahead than one refill
    // interval (a day's grace for a clock set back). Others are edits or a broken clock: a
    // date years away would give every unit at once, or none for years.
    const TimePoint earliest = std::chrono::system_clock::from_time_t(946684800);  // 2000-01-01 UTC
    const TimePoint latest = now + minutes(std::clamp(restoreDuration, 0, 60 * 24 * 365)) + std::chrono::hours(24);
    if (*t < earliest || *t > latest) {
        Log::Warning("EnergySystem: the stored " + key + " '" + text + "' is outside the plausible range; using the current time");
        return now;
    }
    return *t;
}

void EnergySystem::Load() {
    // One clock reading serves both fallbacks, so the two stamps are equal when neither is stored.
    TimePoint now = Platform::Now();
    totalEnergy = DataController::totalEnergy();
    nextEnergyTime = ReadStamp("nextEnergyTime", DataController::nextEnergyTime(), now);
    lastAddedTime = ReadStamp("nextEnergyAddedTime", DataController::nextEnergyAddedTime(), now);
}

void EnergySystem::Save() {
    // The refill saves every frame: only what changed reaches the database.
    auto stored = Prefs::Find("totalEnergy");
    if (!stored || stored->type != PrefType::Int || stored->intValue != totalEnergy) DataController::SetTotalEnergy(totalEnergy);
    const std::string next = ToStoredText(nextEnergyTime), added = ToStoredText(lastAddedTime);
    if (DataController::nextEnergyTime() != next) DataController::SetNextEnergyTime(next);
    if (DataController::nextEnergyAddedTime() != added) DataController::SetNextEnergyAddedTime(added);
}

// ---- refill -------------------------------------------------------------------------------

void EnergySystem::StartRestoring() { StartCoroutine(RestoreRoutine()); }

Routine EnergySystem::RestoreRoutine() {
    UpdateTimer();
    UpdateEnergy();
    restoring = true;
    while (totalEnergy < maxEnergy) {
        TimePoint now = Platform::Now();
        TimePoint next = nextEnergyTime;
        bool added = false;
        // Bounded by the cap, and saved once below however many units were due.
        while (now > next && totalEnergy < maxEnergy) {
            totalEnergy += 1;
            added = true;
            if (lastAddedTime > next) next = lastAddedTime;
            next += minutes(restoreDuration);
        }
        if (added) {
            nextEnergyTime = next;
            lastAddedTime = Platform::Now();
            ShowEnergy();
        }
        UpdateTimer();
        Save();
        co_await NextFrame();
    }
    restoring = false;
    UpdateTimer();
}

void EnergySystem::UseEnergy() {
    // With nothing to spend, the energy panel opens and no level starts.
    if (totalEnergy <= 0) {
        display();
        return;
    }
    totalEnergy -= 1;
    // Saves the lower count before the level load begins.
    UpdateEnergy();
    StartSelectedLevel();
    // The running routine already has a countdown, which another spend must not push back.
    if (restoring) return;
    // A drop from full starts a new interval: with maxEnergy 10, going from 10 to 9. Going from 12
    // to 11 leaves the count above the maximum, and the routine ends without waiting.
    if (maxEnergy == totalEnergy + 1) nextEnergyTime = Platform::Now() + minutes(restoreDuration);
    StartRestoring();
}

void EnergySystem::StartSelectedLevel() {
    if (ILevelMenu* menu = FindObjectOfType<ILevelMenu>()) {
        menu->Play();
        return;
    }
    // Without a level menu the selected level still loads, so the energy is not spent for nothing.
    Log::Warning("EnergySystem: no level menu in the scene; loading the gameplay scene directly");
    if (LoadingScreen* loading = LoadingScreen::instance()) loading->display(static_cast<int>(Scenes::Gameplay));
    else SceneManager::LoadScene(static_cast<int>(Scenes::Gameplay));
}

// Despite the name, only "Double" is paid in gold; "Full" costs coins. The checks come before the
// payment, so a refused refill costs nothing.
void EnergySystem::EnergyRefillByGold(const std::string& energyAmount) {
    const bool full = energyAmount == "Full";
    if (!full && energyAmount != "Double") {
        Log::Warning("EnergySystem: unknown refill '" + energyAmount + "'");
        return;
    }
    if (totalEnergy >= kRefillLevel) {
        Log::Info("EnergySystem: energy is already at " + std::to_string(totalEnergy) + "; no refill");
        return;
    }
    if (!_dataController) _dataController = Ref<DataController>(DataController::instance());
    DataController* data = _dataController.get();
    if (!data) {
        Log::Warning("EnergySystem: no data store; the refill cannot be paid");
        return;
    }
    if (full) {
        if (data->coins() < kFullRefillCoins) {
            Log::Info("EnergySystem: not enough coins for a full refill");
            return;
        }
        data->RemoveCoins(kFullRefillCoins);
        totalEnergy = kRefillLevel;
    } else {
        if (data->golds() < kDoubleRefillGold) {
            Log::Info("EnergySystem: not enough gold for a double refill");
            return;
        }
        data->RemoveGold(kDoubleRefillGold);
        // Adds to the count instead of setting it, so one unit below kRefillLevel ends one above
        // it.
        totalEnergy += 2;
    }
    UpdateEnergy();
}

void EnergySystem::EnergyRefillByAd() {
    if (totalEnergy >= kRefillLevel) return;
    totalEnergy = kRefillLevel;
    UpdateEnergy();
}

// Has the same effect as EnergyRefillByAd: for integers, above kRefillLevel - 1 means at least
// kRefillLevel.
void EnergySystem::RefillEnergyReward() {
    if (totalEnergy > kRefillLevel - 1) return;
    totalEnergy = kRefillLevel;
    UpdateEnergy();
}

void EnergySystem::ShowEnergy() {
    if (Text* t = textEnergy.get()) t->text = std::to_string(totalEnergy) + "/" + std::to_string(maxEnergy);
}

void EnergySystem::UpdateEnergy() {
    ShowEnergy();
    Save();
}

void EnergySystem::UpdateTimer() {
    Text* t = textTimer.get();
    if (!t) return;
    // A count above maxEnergy also reads "Full", as no countdown runs then.
    if (totalEnergy < maxEnergy)
        t->text = FormatRemaining(std::chrono::duration_cast<milliseconds>(nextEnergyTime - Platform::Now()));
    else t->text = "Full";
}

void EnergySystem::display() {
    if (GameObject* g = containerGO.get()) g->SetActive(true);
}
void EnergySystem::hide() {
    if (GameObject* g = containerGO.get()) g->SetActive(false);
}

}  // namespace hf

namespace hf {

void RegisterEnergyComponents() {
    Registry::Register<EnergySystem>("EnergySystem")
        .Field("containerGO", &EnergySystem::containerGO)
        .Field("textEnergy", &EnergySystem::textEnergy)
        .Field("textTimer", &EnergySystem::textTimer)
        .Field("maxEnergy", &EnergySystem::maxEnergy)
        .Field("restoreDuration", &EnergySystem::restoreDuration)
        .Field("_dataController", &EnergySystem::_dataController)
        .Method("UseEnergy", &EnergySystem::UseEnergy)
        .Method("EnergyRefillByGold", &EnergySystem::EnergyRefillByGold)
        .Method("EnergyRefillByAd", &EnergySystem::EnergyRefillByAd)
        .Method("display", &EnergySystem::display)
        .Method("hide", &EnergySystem::hide);
}

}  // namespace hf
