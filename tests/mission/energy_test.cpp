/*
 * Checks the energy counter against a wall clock that moves only when a test moves it. A test
 * stores its starting values through DataController, calls Open to build the system and run one
 * frame, then spends, refills or lets time pass and compares the live count, the saved one and the
 * texts. Starting values go in before Open, because the first frame already works from them. The
 * other tests cover the remaining-time text, paid refills and stored timestamps.
 */
#include <gtest/gtest.h>

#include <regex>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/EnergySystem.h"
#include "tests/support/TempDir.h"

using namespace hf;
using namespace std::chrono_literals;

namespace {

// No test links this menu to the energy system: UseEnergy finds it because it exists in the scene.
// The counter shows whether a play was spent on a level or refused.
struct FakeLevelMenu : Component, ILevelMenu {
    int plays = 0;
    void Play() override { ++plays; }
};

// A main-menu scene with the energy system, its texts and panel, and a level menu. The wall
// clock is fixed (local time one hour ahead of UTC) and moved by hand.
class EnergyTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch / "data";
        // The store has to be open before a test writes its starting energy, and the clock has to
        // stand at t0 before Open compares stored times with the present.
        ASSERT_TRUE(Prefs::Open(dir));
        Platform::SetClockForTests(t0, 60);
        data = GameObject::Create("Data")->AddComponent<DataController>();
        menu = GameObject::Create("LevelMenu")->AddComponent<FakeLevelMenu>();
        panel = GameObject::Create("OutOfEnergy");
        panel->SetActive(false);
    }
    void TearDown() override {
        Platform::ResetClock();
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // Creates the energy system as the scene would and runs its first frame.
    EnergySystem* Open() {
        GameObject* g = GameObject::Create("Energy");
        energy = g->AddComponent<EnergySystem>();
        energy->maxEnergy = 6;
        energy->containerGO = Ref<GameObject>(panel);
        energy->textEnergy = Ref<Text>(GameObject::Create("EnergyText")->AddComponent<Text>());
        energy->textTimer = Ref<Text>(GameObject::Create("TimerText")->AddComponent<Text>());
        world.Step();
        return energy;
    }
    std::string timer() const { return energy->textTimer->text; }
    // The clock jumps by the whole amount but only one frame runs, so a unit that is minutes away
    // must be found by comparing times, not by counting frames.
    void Advance(std::chrono::milliseconds by) {
        Platform::AdvanceClockForTests(by);
        world.Step();
    }

    // This instant is 2026-05-28 20:26:40 UTC, which the 60-minute offset given in SetUp turns
    // into 21:26:40 local time; the timestamp tests spell out both forms.
    const Platform::TimePoint t0 = Platform::TimePoint(std::chrono::seconds(1'780'000'000));
    hf::test::TempDir scratch{"hf_energy"};
    std::filesystem::path dir;
    World world;
    DataController* data = nullptr;
    FakeLevelMenu* menu = nullptr;
    GameObject* panel = nullptr;
    EnergySystem* energy = nullptr;
};

}  // namespace

TEST_F(EnergyTest, FreshInstallIsAboveTheCapAndShowsFull) {
    Open();
    EXPECT_EQ(energy->totalEnergy, 10);
    EXPECT_EQ(energy->textEnergy->text, "10/6");
    EXPECT_EQ(timer(), "Full");
    // Half an hour would be worth six units at five minutes each, yet a count above the cap
    // neither grows nor is cut down to 6.
    Advance(30min);
    EXPECT_EQ(energy->totalEnergy, 10);
    EXPECT_FALSE(energy->restoring);
}

TEST_F(EnergyTest, PlayingFromTheCapCountsDownFiveMinutesThenRefills) {
    DataController::SetTotalEnergy(6);
    Open();
    ASSERT_EQ(timer(), "Full");
    energy->UseEnergy();
    EXPECT_EQ(menu->plays, 1);
    EXPECT_EQ(energy->totalEnergy, 5);
    EXPECT_EQ(DataController::totalEnergy(), 5) << "spent energy is saved at once";
    EXPECT_EQ(timer(), "05:00");
    Advance(1s);
    EXPECT_EQ(timer(), "04:59");
    Advance(4min + 58s);
    EXPECT_EQ(timer(), "00:01");
    EXPECT_EQ(energy->totalEnergy, 5);
    // So far 4:59 has passed since the play. This step ends at 5:00.001, one millisecond beyond
    // the due time, so the unit must have arrived.
    Advance(1001ms);
    EXPECT_EQ(energy->totalEnergy, 6);
    EXPECT_EQ(timer(), "Full");
    world.Step();
    EXPECT_FALSE(energy->restoring);
}

TEST_F(EnergyTest, ClosedGameCatchesUpEveryUnitThatFellDue) {
    // 2 units, next due a minute after t0, the game then closed for 17 minutes: units fall due
    // at +1, +6, +11 and +16 minutes.
    DataController::SetTotalEnergy(2);
    DataController::SetNextEnergyTime(EnergySystem::ToStoredText(t0 + 1min));
    DataController::SetNextEnergyAddedTime(EnergySystem::ToStoredText(t0 - 4min));
    Platform::AdvanceClockForTests(17min);
    Open();
    EXPECT_EQ(energy->totalEnergy, 6);
    EXPECT_EQ(DataController::totalEnergy(), 6);
    EXPECT_EQ(timer(), "Full");
}

TEST_F(EnergyTest, ClosedGameCatchUpStopsShortOfTheNextDueUnit) {
    DataController::SetTotalEnergy(2);
    DataController::SetNextEnergyTime(EnergySystem::ToStoredText(t0 + 1min));
    DataController::SetNextEnergyAddedTime(EnergySystem::ToStoredText(t0 - 4min));
    Platform::AdvanceClockForTests(15min);
    Open();
    EXPECT_EQ(energy->totalEnergy, 5);
    EXPECT_EQ(timer(), "01:00") << "the fourth unit is due at +16 minutes";
}

TEST_F(EnergyTest, NoEnergyOpensThePanelAndLoadsNothing) {
    DataController::SetTotalEnergy(0);
    Open();
    energy->UseEnergy();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(menu->plays, 0);
    EXPECT_EQ(energy->totalEnergy, 0);
}

TEST(EnergyFormat, RemainingTimeShowsMinutesAndSecondsOnly) {
    struct Case {
        std::chrono::milliseconds left;
        const char* shown;
    };
    // Hours are dropped (1:02:03 shows 02:03), fractions of a second are cut off and not rounded
    // (59.999 s shows 00:59), and a due time already past shows 00:00.
    for (Case c : {Case{1h + 2min + 3s, "02:03"}, Case{4min + 5s, "04:05"}, Case{5min, "05:00"},
                   Case{std::chrono::milliseconds(59'999), "00:59"}, Case{0ms, "00:00"}, Case{-3s, "00:00"}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(EnergySystem::FormatRemaining(c.left), c.shown);
    }
}

TEST_F(EnergyTest, PaidRefillsAreRefusedWhenUnaffordableOrNotNeeded) {
    struct Case {
        const char* amount;
        int energy, coins, gold;
        int energyAfter, coinsAfter, goldAfter;
    };
    // Full takes 500 coins and fills up to the cap of 6. Double takes 10 gold and adds two units,
    // so 5 becomes 7 and may pass the cap. Both are refused once the count has reached the cap.
    const Case cases[] = {
        {"Full", 3, 500, 50, 6, 0, 50},    // pays exactly its price
        {"Full", 3, 499, 50, 3, 499, 50},  // cannot pay: nothing changes, no negative balance
        {"Double", 5, 0, 10, 7, 0, 0},
        {"Double", 5, 900, 9, 5, 900, 9},
        {"Full", 6, 900, 50, 6, 900, 50},  // already full enough
        {"Double", 8, 900, 50, 8, 900, 50},
        {"Full", 9, 900, 50, 9, 900, 50},  // would have lowered the count to 6
        {"Triple", 2, 900, 50, 2, 900, 50},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.amount) + " at " + std::to_string(c.energy));
        // Removing a negative amount adds it: the first case leaves 0 coins, so the second removes
        // 0 - 499 and begins with 499.
        data->RemoveCoins(data->coins() - c.coins);
        data->RemoveGold(data->golds() - c.gold);
        energy->totalEnergy = c.energy;
        energy->EnergyRefillByGold(c.amount);
        EXPECT_EQ(energy->totalEnergy, c.energyAfter);
        EXPECT_EQ(data->coins(), c.coinsAfter);
        EXPECT_EQ(data->golds(), c.goldAfter);
        // The starting count is put straight into the field, not into the store, so the saved
        // value can only be compared after a refill that went through.
        if (c.energyAfter != c.energy) {
            EXPECT_EQ(DataController::totalEnergy(), c.energyAfter) << "saved";
        }
    }
}

TEST_F(EnergyTest, TimestampsAreIsoLocalTimeAndReadBackExactly) {
    const std::string text = EnergySystem::ToStoredText(t0 + 1234ms);
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+01:00)"))) << text;
    EXPECT_EQ(EnergySystem::FromStoredText(text), t0 + 1234ms);
    // Written in another zone, read in this one: the same instant.
    EXPECT_EQ(EnergySystem::FromStoredText("2026-05-28T20:26:40.000Z"), t0);
    EXPECT_EQ(EnergySystem::FromStoredText("2026-05-28T15:26:40-05:00"), t0);
    EXPECT_EQ(EnergySystem::FromStoredText("2026-05-28T21:26:40"), t0) << "no offset: the device's local time";
    // Refused in turn: another date order, a month 13, an offset with a single digit, plain words,
    // and a date without a time of day.
    for (const char* bad : {"5/28/2026 9:26:40 PM", "2026-13-01T00:00:00Z", "2026-05-28T21:26:40+1", "garbage", "2026-05-28"})
        EXPECT_FALSE(EnergySystem::FromStoredText(bad).has_value()) << bad;
}

TEST_F(EnergyTest, UnreadableStoredTimeCountsAsNowWithAWarning) {
    DataController::SetTotalEnergy(3);
    DataController::SetNextEnergyTime("28.05.2026 21:26:40");
    LogCapture log;
    Open();
    EXPECT_EQ(log.Count("is not a date and time"), 1);
    EXPECT_EQ(energy->nextEnergyTime, t0);
    // Due now: the next frame adds a unit and the menu goes on counting.
    Advance(1ms);
    EXPECT_EQ(energy->totalEnergy, 4);
    // The following unit is due five minutes after t0 and 1 ms has passed, so 4:59.999 remains and
    // is cut to 04:59.
    EXPECT_EQ(timer(), "04:59");
    EXPECT_TRUE(EnergySystem::FromStoredText(DataController::nextEnergyTime()).has_value()) << "rewritten readable";
}
