// The HUD's buy panels and the power-up field.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"

#include <filesystem>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/Perks.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// The fixture builds a small gameplay scene by hand: a DataController for stock and money, an
// InGameController HUD, and one hidden buy panel whose PerkController sells at 200 coins or 5
// gold. Tests press HUD buttons or call the panel directly, then read the stock, the balance and
// the time scale. Time moves by 1/60 s for each world step, so delays are measured in steps and
// not in real seconds.
class PerksTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMissionComponents();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        GameController::_gameStatus = GameStatus::INGAME;
        world.SetActiveScene(world.CreateScene("Gameplay", 2));
        data = GameObject::Create("Data")->AddComponent<DataController>();
        hud = GameObject::Create("HUD")->AddComponent<InGameController>();
        hud->RepairKitTxt = Ref<Text>(GameObject::Create("Count")->AddComponent<Text>());
        GameObject* panel = GameObject::Create("RepairKitPanel");
        perk = panel->AddComponent<PerkController>();
        perk->CoinText = Ref<Text>(GameObject::Create("Coins")->AddComponent<Text>());
        perk->Price = 200;
        perk->GoldPrice = 5;
        hud->RepairKit = Ref<GameObject>(panel);
        // Hidden before the first step, so a later test can tell that the HUD button opened it.
        panel->SetActive(false);
        world.Step();
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
        // The time scale is shared by the whole process, and the call-in key test ends with a
        // panel open and the scale at 0. Without this reset, a following test could start frozen.
        Time::SetTimeScale(1);
    }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest step, so a product just under a whole number does not
        // lose a frame: 2.95 s gives 177 steps.
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    // Reaches an exact balance through the public call. A negative amount adds: going from 150 to
    // 200 removes -50.
    void SetCoins(int n) { data->RemoveCoins(data->coins() - n); }

    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_perks"};
    std::filesystem::path dir;
    DataController* data = nullptr;
    InGameController* hud = nullptr;
    PerkController* perk = nullptr;
};

TEST_F(PerksTest, ACoinBuyNeedsThePriceAndThenClosesThePanelAndUnfreezesPlay) {
    DataController::SetRepairKit(0);
    int resumed = 0;
    Connection c = InGameController::gameResumed.Subscribe([&] { ++resumed; });
    SetCoins(150);
    // With no kit in stock the button opens the panel and stops time instead of using a kit.
    hud->RepairKitBtn();
    ASSERT_TRUE(perk->gameObject().activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(perk->CoinText->text, "150");

    // The argument is the kind of unit, here 0 for the repair kit. At 150 coins against a price of
    // 200 nothing may change: not the balance, the stock, the panel or the time scale.
    perk->CoinBuy(0);
    EXPECT_EQ(data->coins(), 150);
    EXPECT_EQ(DataController::RepairKit(), 0);
    EXPECT_TRUE(perk->gameObject().activeSelf()) << "short of coins the panel stays open";
    EXPECT_EQ(Time::timeScale(), 0.0f);
    EXPECT_EQ(resumed, 0);

    SetCoins(200);
    perk->CoinBuy(0);
    EXPECT_EQ(data->coins(), 0);
    EXPECT_EQ(DataController::RepairKit(), 1);
    EXPECT_EQ(hud->RepairKitTxt->text, "1") << "the HUD counters are refreshed";
    EXPECT_FALSE(perk->gameObject().activeSelf());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(resumed, 1);
}

TEST_F(PerksTest, EveryKindGrantsItsOwnUnitAndTheReloadKindRefills) {
    struct Case {
        int kind;
        int (*count)();
    } cases[] = {
        {0, &DataController::RepairKit}, {1, &DataController::Airdrop},  {2, &DataController::Infantry},
        {3, &DataController::Helicopter}, {4, &DataController::Airstrike}, {5, &DataController::Rocket},
    };
    for (const Case& c : cases) {
        // The balance is reset on each pass, so each kind is checked against the same sum: 1000 -
        // 200 = 800. The panel holds one price for whichever kind is bought.
        SetCoins(1000);
        int before = c.count();
        perk->CoinBuy(c.kind);
        EXPECT_EQ(c.count(), before + 1) << "kind " << c.kind;
        EXPECT_EQ(data->coins(), 800) << "kind " << c.kind;
    }
    // Starting at 0 of 4 tells a refill from a grant of one unit, which would leave 1.
    hud->TotalReloads = 4;
    hud->CurrentReloads = 0;
    SetCoins(1000);
    perk->CoinBuy(6);
    EXPECT_EQ(hud->CurrentReloads, 4) << "reloads are refilled, not raised by one";
    SetCoins(1000);
    perk->CoinBuy(7);
    EXPECT_EQ(data->coins(), 1000) << "a kind outside the table takes nothing";
}

TEST_F(PerksTest, AGoldBuyPaysInGold) {
    DataController::SetAirstrike(0);
    // Leaves 4 gold, one short of the price of 5. The 4 passed to GoldBuy below is the airstrike
    // kind, not an amount.
    data->RemoveGold(data->golds() - 4);
    perk->GoldBuy(4);
    EXPECT_EQ(DataController::Airstrike(), 0);
    EXPECT_EQ(data->golds(), 4);
    data->AddGold(1);
    int coins = data->coins();
    perk->GoldBuy(4);
    EXPECT_EQ(DataController::Airstrike(), 1);
    EXPECT_EQ(data->golds(), 0);
    EXPECT_EQ(data->coins(), coins);
}

TEST_F(PerksTest, TheBotHookPressesStockedCallInsOnlyForALargeWave) {
    DataController::SetAirstrike(1);
    DataController::SetInfantry(0);
    DataController::SetHelicopter(0);
    DataController::SetAirdrop(0);
    // The threshold is inclusive: 7 enemies against 8 press nothing, while exactly 8 do. The hook
    // returns how many call-ins it pressed.
    hud->CurrentEnemies = 7;
    EXPECT_EQ(PressCallInsForLargeWave(*hud, 8), 0);
    hud->CurrentEnemies = 8;
    EXPECT_EQ(PressCallInsForLargeWave(*hud, 8), 1);
    EXPECT_EQ(DataController::Airstrike(), 0);
    EXPECT_EQ(Time::timeScale(), 1.0f) << "an empty counter is not pressed, so no panel freezes play";
    // The wave is still large, but the one airstrike has been spent, so there is nothing left to
    // press.
    EXPECT_EQ(PressCallInsForLargeWave(*hud, 8), 0);
}

TEST_F(PerksTest, TheCallInKeysDoWhatTheirButtonsDo) {
    // Loads the bindings from the source tree, so the F2 and F6 presses below depend on that
    // content file and must follow it if the keys move.
    ASSERT_TRUE(Input::LoadBindings(std::string(HOLDFAST_SOURCE_DIR) + "/content/input/bindings.json", (dir / "input.json").string()));
    DataController::SetAirstrike(2);
    DataController::SetRepairKit(0);
    Input::scripted().TapKey(KeyCode::F6);
    // Runs six frames after the tap. A key acted on in each of them would use up both airstrikes,
    // so a stock of 1 shows that it fired once.
    Run(0.1);
    EXPECT_EQ(DataController::Airstrike(), 1) << "one tap, one call-in";
    EXPECT_EQ(Time::timeScale(), 1.0f);
    // An empty stock's key opens its buy panel, as a click would.
    Input::scripted().TapKey(KeyCode::F2);
    Run(0.1);
    EXPECT_TRUE(hud->RepairKit->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.0f);
}

// A pick-up that remembers where it was put.
struct Pickup : Component, IPowerupPickup {
    // Stays -1 until the field assigns a point, which lets the test catch a pickup that was never
    // placed.
    int index = -1;
    float madeAt = 0;
    void Awake() override { madeAt = Time::time(); }
    void SetPowerupIndex(int i) override { index = i; }
};

TEST_F(PerksTest, ACollectedPickupIsReplacedOnAFreePointAfterThreeToTenSeconds) {
    // The prefab text names its component by this string, so the type has to be registered before
    // the text is parsed.
    Registry::Register<Pickup>("Pickup");
    std::string error;
    Prefab pick = Prefabs::FromJsonText("Pickup", R"({"root": {"name": "Pickup", "components": [{"type": "Pickup"}]}})", &error);
    ASSERT_TRUE(pick) << error;
    GameObject* f = GameObject::Create("Field");
    // Kept inactive during setup, so the field does not start before its points, prefab and limit
    // are filled in.
    f->SetActive(false);
    auto* field = f->AddComponent<PowerupsController>();
    for (int i = 0; i < 3; ++i) field->Poweruppoints.push_back({Ref<GameObject>(GameObject::Create("P" + std::to_string(i))), false});
    field->Powerups = {pick};
    field->Poweruplimit = 5;  // more than the points: some get two
    f->SetActive(true);
    world.Step();
    auto pickups = FindObjectsOfType<Pickup>();
    ASSERT_EQ(pickups.size(), 5u);
    for (Pickup* p : pickups) {
        ASSERT_GE(p->index, 0);
        EXPECT_EQ(p->transform().parent(), &field->Poweruppoints[static_cast<size_t>(p->index)].Poweruppoint->transform());
    }

    // Collect them all, one after another, and time each replacement.
    for (int round = 0; round < 6; ++round) {
        // Marking the points used and then freeing just the collected one leaves a single place
        // for the replacement, so its index can be checked exactly.
        for (auto& pt : field->Poweruppoints) pt.PositionUsed = true;
        Pickup* taken = FindObjectsOfType<Pickup>().front();
        int at = taken->index;
        float t0 = Time::time();
        Destroy(&taken->gameObject());
        // Must come before RegeneratePowerup, which schedules nothing when no point is free, as
        // the end of this test shows.
        field->ClearBool(at);
        field->RegeneratePowerup();
        // Lets the destruction take effect before the count, so the first round starts from four
        // pickups and ends with five again.
        world.Step();
        auto before = FindObjectsOfType<Pickup>();
        // With the step above this is 178 frames, about 2.97 s, just short of the earliest spawn.
        // The 7.1 s that follow reach about 10.07 s, just past the latest.
        Run(2.95);
        EXPECT_EQ(FindObjectsOfType<Pickup>().size(), before.size()) << "not before 3 s";
        Run(7.1);
        auto after = FindObjectsOfType<Pickup>();
        ASSERT_EQ(after.size(), before.size() + 1) << "by 10 s";
        Pickup* fresh = nullptr;
        for (Pickup* p : after)
            if (std::find(before.begin(), before.end(), p) == before.end()) fresh = p;
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->index, at) << "the only free point";
        // The 0.02 s margin is slightly more than one frame of 1/60 s, since a spawn can only land
        // on a step.
        EXPECT_GE(fresh->madeAt - t0, 3.0f - 0.02f);
        EXPECT_LE(fresh->madeAt - t0, 10.0f + 0.02f);
        EXPECT_TRUE(field->Poweruppoints[static_cast<size_t>(at)].PositionUsed);
    }
    // With every point taken there is nowhere to go: nothing is scheduled (and nothing hangs).
    for (auto& pt : field->Poweruppoints) pt.PositionUsed = true;
    field->RegeneratePowerup();
    EXPECT_EQ(field->pending(), 0);
}

}  // namespace
