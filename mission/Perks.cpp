/*
 * Sells perks for coins or gold and scatters pick-ups over a field of points. A purchase checks
 * the kind and the balance, takes the payment, closes the panel and then grants the perk, which
 * raises a stored count or refills the reloads and refreshes the HUD. The field marks a point as
 * used when it places a pick-up there; freeing the point with ClearBool comes before
 * RegeneratePowerup, which draws a free point and fills it after a random wait. A helper for
 * automated play presses the call-in buttons once a wave is large enough.
 */
#include "mission/Perks.h"

#include "mission/PlayJournal.h"

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/ui/Graphic.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"

namespace hf {

namespace {
// A text that the scene has not wired up is skipped, so a panel may leave out any of its labels.
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}
}  // namespace

// ---- buy panels ---------------------------------------------------------------------------------------

PerkController* PerkController::instance() { return SceneSingleton<PerkController>::Get(); }

void PerkController::Awake() { SceneSingleton<PerkController>::Register(this); }

void PerkController::OnDestroy() { SceneSingleton<PerkController>::Clear(this); }

// Looked up on first use and again whenever the stored reference is empty. The result can still be
// null, so callers check it.
hf::DataController* PerkController::Data() {
    if (!_dataController) _dataController = Ref<hf::DataController>(hf::DataController::instance());
    return _dataController.get();
}

// Returns nothing; it refreshes the panel's three labels. Without a data store the coin label
// keeps its old text, while price and quantity are still written.
void PerkController::GetCoins() {
    if (hf::DataController* data = Data()) SetText(CoinText, std::to_string(data->coins()));
    SetText(PriceText, std::to_string(Price));
    SetText(QuantityText, std::to_string(Quantity));
}

// Takes no payment and does not check the balance: CoinBuy and GoldBuy do both first. A kind
// outside the table changes no count and only refreshes the HUD.
void PerkController::Grant(int i) {
    switch (static_cast<PerkKind>(i)) {
    case PerkKind::RepairKit: hf::DataController::SetRepairKit(hf::DataController::RepairKit() + 1); break;
    case PerkKind::Airdrop: hf::DataController::SetAirdrop(hf::DataController::Airdrop() + 1); break;
    case PerkKind::Infantry: hf::DataController::SetInfantry(hf::DataController::Infantry() + 1); break;
    case PerkKind::Helicopter: hf::DataController::SetHelicopter(hf::DataController::Helicopter() + 1); break;
    case PerkKind::Airstrike: hf::DataController::SetAirstrike(hf::DataController::Airstrike() + 1); break;
    case PerkKind::Rocket: hf::DataController::SetRocket(hf::DataController::Rocket() + 1); break;
    case PerkKind::Reload:
        // A reload purchase is not stored like the others. It fills the current mission's reloads
        // up to their total, however many were left.
        if (InGameController* hud = InGameController::instance()) hud->CurrentReloads = hud->TotalReloads;
        break;
    }
    // Indexed by the kind's number, so the order has to follow PerkKind with Reload last; the
    // range check below keeps other numbers from reading past the end.
    static const char* const kBought[] = {"bought:repair_kit", "bought:airdrop", "bought:infantry", "bought:helicopter",
                                          "bought:airstrike", "bought:rocket", "reload_bought"};
    if (i >= 0 && i <= static_cast<int>(PerkKind::Reload)) PlayJournal::Count(kBought[i]);
    // Comes after the counts have changed, so that the HUD picks up the new values.
    if (InGameController* hud = InGameController::instance()) hud->SetPerkValues();
}

void PerkController::CoinBuy(int i) {
    // A kind outside the table would take the coins for nothing.
    if (i < 0 || i > static_cast<int>(PerkKind::Reload)) {
        Log::Warning("PerkController: no purchase of kind " + std::to_string(i));
        return;
    }
    hf::DataController* data = Data();
    if (!data) {
        Log::Warning("PerkController: no data store to pay from");
        return;
    }
    // Too few coins end the call silently with the panel still open. An exact match is enough: 500
    // coins buy a perk priced at 500 and leave 0.
    if (data->coins() < Price) return;
    // All checks are done by now and nothing after this returns early, so a payment is followed by
    // its perk.
    data->RemoveCoins(Price);
    Close();
    Grant(i);
}

void PerkController::GoldBuy(int i) {
    // A gold price of 0 or less means that the perk is not for sale for gold, so it is refused
    // instead of being given away. CoinBuy has no such rule for Price.
    if (i < 0 || i > static_cast<int>(PerkKind::Reload) || GoldPrice <= 0) {
        Log::Warning("PerkController: no gold purchase of kind " + std::to_string(i));
        return;
    }
    hf::DataController* data = Data();
    if (!data) {
        Log::Warning("PerkController: no data store to pay from");
        return;
    }
    if (data->golds() < GoldPrice) return;
    data->RemoveGold(GoldPrice);
    Close();
    Grant(i);
}

void PerkController::Close() {
    // A panel opened from the pause closes back into it: time stays stopped.
    if (GameController::gameStatus() != GameStatus::PAUSED) Time::SetTimeScale(1);
    // The HUD is told in both cases, even when the game stays paused behind the panel.
    if (InGameController* hud = InGameController::instance()) hud->GameResumed();
    gameObject().SetActive(false);
}

// ---- power-up field -----------------------------------------------------------------------------------

PowerupsController* PowerupsController::instance() { return SceneSingleton<PowerupsController>::Get(); }

void PowerupsController::Awake() { SceneSingleton<PowerupsController>::Register(this); }

void PowerupsController::OnDestroy() { SceneSingleton<PowerupsController>::Clear(this); }

// A limit of 0 is a valid way to have no pick-ups, so an empty field warns only when some were
// asked for.
void PowerupsController::Start() {
    if (Poweruppoints.empty() || Powerups.empty()) {
        if (Poweruplimit > 0) Log::Warning("PowerupsController: no points or no pick-up templates; nothing placed");
        return;
    }
    // Points may be picked twice: a limit above the point count stacks pick-ups.
    for (int n = 0; n < Poweruplimit; ++n) Place(Random::Range(0, static_cast<int>(Poweruppoints.size())));
}

// The index is not checked here, so callers must pass a valid one; both draw it from the current
// list of points.
void PowerupsController::Place(int i) {
    AvoidRedundencyTransform& point = Poweruppoints[static_cast<size_t>(i)];
    GameObject* at = point.Poweruppoint.get();
    if (!at) {
        Log::Warning("PowerupsController: point " + std::to_string(i) + " is gone");
        return;
    }
    // Holds the point used last, not the pick-up that was created there.
    Powerup = point.Poweruppoint;
    point.PositionUsed = true;
    const Prefab& prefab = Powerups[static_cast<size_t>(Random::Range(0, static_cast<int>(Powerups.size())))];
    Transform& t = at->transform();
    GameObject* copy = Instantiate(prefab, t.position(), t.rotation(), &t);
    if (!copy) {
        Log::Warning("PowerupsController: a pick-up template is empty");
        return;
    }
    // The pick-up receives the number of its point, which is the same number that ClearBool
    // expects.
    if (auto* pickup = copy->GetComponentInChildren<IPowerupPickup>(true)) pickup->SetPowerupIndex(i);
}

// Only marks the point as free. It neither removes a pick-up nor places a new one, so
// RegeneratePowerup has to be called separately.
void PowerupsController::ClearBool(int i) {
    if (i < 0 || i >= static_cast<int>(Poweruppoints.size())) {
        Log::Warning("PowerupsController: no point " + std::to_string(i) + " to free");
        return;
    }
    Poweruppoints[static_cast<size_t>(i)].PositionUsed = false;
}

void PowerupsController::RegeneratePowerup() {
    // Drawing until a free point turns up never ends when none is free (a call without a
    // ClearBool first); the free ones are listed instead and one is drawn from them.
    std::vector<int> free;
    for (size_t i = 0; i < Poweruppoints.size(); ++i)
        if (!Poweruppoints[i].PositionUsed) free.push_back(static_cast<int>(i));
    if (free.empty() || Powerups.empty()) {
        Log::Warning("PowerupsController: no free point for a new pick-up");
        return;
    }
    // Draws a position in the list of free points, not a point number. If 0, 2 and 3 of five
    // points are used, the list is {1, 4}, and a draw of 1 gives point 4.
    int i = free[static_cast<size_t>(Random::Range(0, static_cast<int>(free.size())))];
    StartCoroutine(PlaceLater(i, Random::Range(3.0f, 10.0f)));
}

// _pending counts the placements still waiting. The index is kept across the wait, so the list of
// points must not shrink in the meantime.
Routine PowerupsController::PlaceLater(int i, float delay) {
    ++_pending;
    co_await Wait(delay);
    --_pending;
    Place(i);
}

// ---- bot hook -------------------------------------------------------------------------------------------

int PressCallInsForLargeWave(InGameController& hud, int largeWave) {
    // The limit is inclusive: with largeWave 12, a wave of 12 enemies triggers the presses and one
    // of 11 does not. The result counts buttons pressed, at most four and only for perks in stock,
    // not what each press achieved.
    if (hud.CurrentEnemies < largeWave) return 0;
    int pressed = 0;
    if (hf::DataController::Airstrike() > 0) hud.AirstrikeBtn(), ++pressed;
    if (hf::DataController::Helicopter() > 0) hud.HelicopterBtn(), ++pressed;
    if (hf::DataController::Infantry() > 0) hud.InfantryBtn(), ++pressed;
    if (hf::DataController::Airdrop() > 0) hud.AirdropBtn(), ++pressed;
    return pressed;
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterPerkComponents() {
    using P = PerkController;
    // These names are how scene data reaches the fields and how buttons reach the methods. Grant
    // is not registered, so a perk cannot be called for by name without paying.
    Registry::Register<P>("PerkController")
        .Field("CoinText", &P::CoinText)
        .Field("PriceText", &P::PriceText)
        .Field("QuantityText", &P::QuantityText)
        .Field("Price", &P::Price).Range(0, 1e8)
        .Field("GoldPrice", &P::GoldPrice).Range(0, 1e8)
        .Field("Quantity", &P::Quantity).Range(0, 1e6)
        .Method("GetCoins", &P::GetCoins)
        .Method("CoinBuy", &P::CoinBuy)
        .Method("GoldBuy", &P::GoldBuy)
        .Method("Close", &P::Close);
    Registry::RegisterStruct<AvoidRedundencyTransform>("AvoidRedundencyTransform")
        .Field("Poweruppoint", &AvoidRedundencyTransform::Poweruppoint)
        .Field("PositionUsed", &AvoidRedundencyTransform::PositionUsed);
    using W = PowerupsController;
    // Poweruplimit has no range here; zero or a negative number simply makes the loop in Start
    // place nothing.
    Registry::Register<W>("PowerupsController")
        .Field("Poweruppoints", &W::Poweruppoints)
        .Field("Powerups", &W::Powerups)
        .Field("Poweruplimit", &W::Poweruplimit)
        .Field("Powerup", &W::Powerup)
        .Method("ClearBool", &W::ClearBool)
        .Method("RegeneratePowerup", &W::RegeneratePowerup);
}

}  // namespace hf
