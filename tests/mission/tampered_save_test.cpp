// Saves edited by hand or by another program: every number read back is kept in the range the
// game can use, sums cannot wrap, and nothing gives money or energy that was not earned.
#include <gtest/gtest.h>

#include <climits>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/EnergySystem.h"
#include "mission/Inventory.h"
#include "tests/support/TempDir.h"

using namespace hf;
using namespace std::chrono_literals;

namespace {

// These tests write raw values into a temporary preferences store, beneath the controllers, and
// then check what the game makes of them. The fixture opens the store before creating its
// DataController; some tests add a second controller, an armory or an energy system on the same
// store. DataController caches coins and gold, so a test that changes a balance behind its back
// may have to clear that cache first. The energy tests also replace the platform clock, which
// teardown restores.
class TamperedSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir));
        data = GameObject::Create("Data")->AddComponent<DataController>();
    }
    void TearDown() override {
        Platform::ResetClock();
        Prefs::Close();
    }
    hf::test::TempDir scratch{"hf_tampered"};
    // Initialised from scratch, so it has to stay declared after it.
    std::filesystem::path dir = scratch.path();
    World world;
    DataController* data = nullptr;
};

}  // namespace

TEST_F(TamperedSaveTest, StoredNumbersOutOfRangeReadAsTheNearestUsableValueWithOneWarning) {
    struct Case {
        const char* key;
        int stored;
        std::function<int()> read;
        int expected;
    };
    // Negative numbers read as 0, and large ones as the limit of their own key. A digit at the
    // front of a key is the item index, so 0UpgradeLevel belongs to item 0.
    const Case cases[] = {
        {"coins", -5, [&] { return data->coins(); }, 0},
        {"gold", INT_MIN, [&] { return data->golds(); }, 0},
        {"0UpgradeLevel", -1000000, [&] { return data->upgradeLevel(0); }, 0},
        {"0UpgradeLevel", INT_MAX, [&] { return data->upgradeLevel(0); }, DataController::kMaxUpgradeLevel},
        {"0lastDamageLevel", -5, [&] { return data->lastDamageLevel(); }, 0},
        {"totalEnergy", INT_MIN, [] { return DataController::totalEnergy(); }, 0},
        {"repairkit", -3, [] { return DataController::RepairKit(); }, 0},
        {"rocket", INT_MAX, [] { return DataController::Rocket(); }, DataController::kMaxStock},
        {"lastSelectedGameMode", 99, [] { return DataController::lastSelectedGameMode(); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.stored));
        Prefs::SetInt(c.key, c.stored);
        // Setting -1 drops the cached balances, so coins() and golds() go back to the store
        // instead of answering with an earlier value.
        data->_coins = data->_gold = -1;
        LogCapture log;
        EXPECT_EQ(c.read(), c.expected);
        // The second read is deliberate: a warning logged on each read would be counted twice and
        // fail the check below.
        EXPECT_EQ(c.read(), c.expected);
        EXPECT_LE(log.Count(c.key), 1) << "one warning, not one a read";
    }
}

TEST_F(TamperedSaveTest, MoneyAndCountersSaturateInsteadOfWrapping) {
    Prefs::SetInt("coins", INT_MAX);
    // The plain sum would overflow int, so the reward stops at INT_MAX, both in the result and in
    // the store.
    EXPECT_EQ(data->AddCoins(1190), INT_MAX);
    EXPECT_EQ(Prefs::GetInt("coins", 0), INT_MAX);
    EXPECT_EQ(data->RemoveCoins(INT_MAX), 0);
    EXPECT_EQ(data->RemoveCoins(100), 0) << "a balance never goes below zero";
    Prefs::SetInt("gold", INT_MAX - 1);
    EXPECT_EQ(data->AddGold(10), INT_MAX);

    Prefs::SetInt("2UpgradeLevel", INT_MAX);
    // Unlike the lower-case upgradeLevel, which reads, this call also writes the item's
    // lastDamageLevel key, so that copy must respect the limit too.
    EXPECT_EQ(data->UpgradeLevel(2), DataController::kMaxUpgradeLevel);
    EXPECT_EQ(Prefs::GetInt("2lastDamageLevel", 0), DataController::kMaxUpgradeLevel);

    Prefs::SetInt("airstrike", INT_MAX);
    // The read already gives kMaxStock, so this tries to store one more than the limit.
    DataController::SetAirstrike(DataController::Airstrike() + 1);
    EXPECT_EQ(DataController::Airstrike(), DataController::kMaxStock);
}

TEST_F(TamperedSaveTest, TwoControllersOnOneStoreBothCountTheirRewards) {
    // Each holds its own cached balance, as two game processes on one data folder would.
    auto* other = GameObject::Create("Other")->AddComponent<DataController>();
    // Both balances are read first so that each controller holds a cached value. If AddCoins built
    // on its cache, the second controller would store the starting coins plus 1190 and lose the
    // first reward.
    EXPECT_EQ(data->coins(), DataController::kStartingCoins);
    EXPECT_EQ(other->coins(), DataController::kStartingCoins);
    data->AddCoins(1190);
    EXPECT_EQ(other->AddCoins(1190), DataController::kStartingCoins + 1190 + 1190);
    EXPECT_EQ(Prefs::GetInt("coins", 0), DataController::kStartingCoins + 1190 + 1190);
    // A value set from outside (holdfast prefs set) is what the next change builds on.
    Prefs::SetInt("coins", 42);
    // The cache still holds the larger earlier balance, so 42 + 8 = 50 proves that the stored
    // value was used.
    EXPECT_EQ(data->AddCoins(8), 50);
}

namespace {
// The shipped armory's shape: one rifle owned from the start with three upgrade steps.
struct Armory {
    InventoryController* inv;
    explicit Armory(World& world) {
        inv = GameObject::Create("Inventory")->AddComponent<InventoryController>();
        InventoryItem item;
        item.nameOfInventory = "Rifle";
        item.unlockByDefault = true;
        // The first number is the price of leaving that level: 200 leads from level 0 to level 1.
        // The last entry is the top level, and its price of 0 must not turn into a free purchase.
        item.Upgrades.UpgradeLevel = {{200, 1.0f}, {300, 1.2f}, {400, 1.5f}, {0, 2.0f}};
        inv->InventoryItems.push_back(item);
        inv->UpgradeBtn = Ref<GameObject>(GameObject::Create("Upgrade"));
        inv->UpgradePanel = Ref<GameObject>(GameObject::Create("UpgradePanel"));
        inv->coinsText = Ref<Text>(GameObject::Create("StepPrice")->AddComponent<Text>());
        world.Step();
        // Unlocking comes before selecting, so item 0 is already owned when the upgrade panel is
        // shown for it.
        inv->SetInventoryItemUnlockByDefault();
        inv->SelectInventoryItem(0);
    }
};
}  // namespace

TEST_F(TamperedSaveTest, AnUpgradeFromATamperedLevelNeitherPaysOutNorComesFree) {
    struct Case {
        int storedLevel;
        int coinsAfter;  // from 100,000
        int levelAfter;
    };
    // Both negative levels read as 0, so the first step is sold for 200 and level 1 is stored.
    // INT_MAX lies above the last step, so no coins move; a levelAfter of -1 means the button is
    // checked instead of the level.
    for (Case c : {Case{-1000000, 100000 - 200, 1}, Case{-5, 100000 - 200, 1}, Case{INT_MAX, 100000, -1}}) {
        SCOPED_TRACE(c.storedLevel);
        Prefs::SetInt("coins", 100000);
        data->_coins = -1;
        Prefs::SetInt("0UpgradeLevel", c.storedLevel);
        // Built after the level is stored, so that selecting the rifle already works from the
        // altered number.
        Armory armory(world);
        armory.inv->DisplayUpgradePanel();
        // Called directly, even where the button is hidden, so the purchase itself has to refuse
        // at the top level.
        armory.inv->PurchaseUpgrade();
        EXPECT_EQ(data->coins(), c.coinsAfter);
        EXPECT_EQ(Prefs::GetInt("coins", 0), c.coinsAfter);
        if (c.levelAfter >= 0) EXPECT_EQ(Prefs::GetInt("0UpgradeLevel", 0), c.levelAfter);
        else EXPECT_FALSE(armory.inv->UpgradeBtn->activeSelf()) << "at the top there is nothing to buy";
        // Removes this armory before the next case builds its own, so two inventory controllers
        // never share the scene.
        Destroy(&armory.inv->gameObject());
        world.Step();
    }
}

namespace {
// Gives the scene an ILevelMenu whose Play does nothing, so no level can start while energy is
// being checked.
struct NoLevelMenu : Component, ILevelMenu {
    void Play() override {}
};
}  // namespace

TEST_F(TamperedSaveTest, EnergyStampsOutsideAPlausibleRangeCountAsNowAndGiveNothing) {
    const Platform::TimePoint t0 = Platform::TimePoint(std::chrono::seconds(1'780'000'000));
    GameObject::Create("Menu")->AddComponent<NoLevelMenu>();
    // The test clock stands in May 2026. The first four stamps are real dates but years or
    // centuries away from it, and the last has month 13 and hour 99, so it is no date at all.
    for (const char* stamp : {"9999-12-31T23:59:59.000+00:00", "0001-01-01T00:00:00.000+00:00",
                              "1970-01-01T00:00:00.000Z", "2031-01-01T00:00:00.000Z", "2026-13-45T99:00:00"}) {
        SCOPED_TRACE(stamp);
        Platform::SetClockForTests(t0, 60);
        DataController::SetTotalEnergy(2);
        DataController::SetNextEnergyTime(stamp);
        DataController::SetNextEnergyAddedTime(stamp);
        LogCapture log;
        auto* energy = GameObject::Create("Energy")->AddComponent<EnergySystem>();
        energy->maxEnergy = 6;
        energy->textTimer = Ref<Text>(GameObject::Create("Timer")->AddComponent<Text>());
        world.Step();
        EXPECT_EQ(energy->totalEnergy, 2) << "no refill for a date far away";
        // The bad stamp is replaced by the current time. At exactly that moment no unit is added
        // yet, which is why the total is still 2.
        EXPECT_EQ(energy->nextEnergyTime, t0);
        EXPECT_EQ(log.Count("nextEnergyTime"), 1);
        // Counting on from now: the unit due now, then one an interval, not all of them at once.
        Platform::AdvanceClockForTests(1ms);
        world.Step();
        EXPECT_EQ(energy->totalEnergy, 3);
        // One millisecond past the due time, the next unit is 4 min 59.999 s away on a five-minute
        // interval, and the display drops the fraction.
        EXPECT_EQ(energy->textTimer->text, "04:59");
        Destroy(&energy->gameObject());
        world.Step();
    }
}

TEST_F(TamperedSaveTest, NegativeEnergyStartsFromZeroAndTheCatchUpStopsAtTheCap) {
    const Platform::TimePoint t0 = Platform::TimePoint(std::chrono::seconds(1'780'000'000));
    Platform::SetClockForTests(t0, 60);
    DataController::SetTotalEnergy(INT_MIN);
    // Due long ago (within the plausible range): every unit up to the cap, no more.
    DataController::SetNextEnergyTime(EnergySystem::ToStoredText(t0 - std::chrono::hours(24 * 300)));
    DataController::SetNextEnergyAddedTime(EnergySystem::ToStoredText(t0 - std::chrono::hours(24 * 300)));
    auto* energy = GameObject::Create("Energy")->AddComponent<EnergySystem>();
    energy->maxEnergy = 6;
    world.Step();
    // A second step checks that the total stays at the cap once the catch-up has run.
    world.Step();
    EXPECT_EQ(energy->totalEnergy, 6);
    EXPECT_EQ(Prefs::GetInt("totalEnergy", 0), 6);
}
