/*
 * Runs a rewarded ad from the button click to the payment. A reward button stores its trigger in
 * ApplicationController and asks the controller to show the rewarded placement. The network opens
 * a card, times it in Update and reports the outcome to its listener. A completed show only sets a
 * flag there, and a later Update of the controller reads the stored trigger and pays.
 * Initialisation has to come before loading, and loading before showing; each show uses up its
 * load, so the controller asks for another when the show ends.
 */
#include "menus/Ads.h"

#include "mission/PlayJournal.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "mission/DataController.h"
#include "mission/EconomyLinks.h"
#include "mission/EnergySystem.h"
#include "mission/Inventory.h"

namespace hf {

namespace {
// Stored as a plain int in Pending::kind. The switch in LocalAdNetwork::Update has no case for
// kShowFailed and treats it as the default, so a new kind needs a case of its own there or it is
// reported as a show failure.
enum PendingKind { kInitOk = 0, kInitFailed = 1, kLoaded = 2, kLoadFailed = 3, kShowFailed = 4 };

// Gives null for a null root, a missing child or a child without a Text. The callers test the
// result, so a card template may leave out any of these labels.
Text* TextAt(GameObject* root, const char* path) {
    if (!root) return nullptr;
    Transform* t = root->transform().Find(path);
    return t ? t->gameObject().GetComponent<Text>() : nullptr;
}
}  // namespace

// ---- the local network --------------------------------------------------------------------

IAdsListener* LocalAdNetwork::ListenerOf(const Ref<Component>& c) const { return dynamic_cast<IAdsListener*>(c.get()); }

// Queues its report for Update instead of calling the listener from inside this call. On success
// the flag is set at once, so a Load made straight after is accepted without waiting for the
// report. An empty identifier returns before the flag is set.
void LocalAdNetwork::Initialize(const std::string& gameId, bool testMode, Component* listener) {
    _gameId = gameId;
    _testMode = testMode;
    if (gameId.empty()) {
        _pending.push_back({Ref<Component>(listener), "", kInitFailed, "no game identifier"});
        return;
    }
    _initialized = true;
    _pending.push_back({Ref<Component>(listener), "", kInitOk, ""});
}

// Both refusals and successes are queued. Loading a placement that is already loaded keeps a
// single entry but still reports success, so two loads in a row allow one show, not two.
void LocalAdNetwork::Load(const std::string& placementId, Component* listener) {
    if (!_initialized) {
        _pending.push_back({Ref<Component>(listener), placementId, kLoadFailed, "the network is not initialised"});
        return;
    }
    if (std::find(placements.begin(), placements.end(), placementId) == placements.end()) {
        _pending.push_back({Ref<Component>(listener), placementId, kLoadFailed, "unknown placement"});
        return;
    }
    if (std::find(_loaded.begin(), _loaded.end(), placementId) == _loaded.end()) _loaded.push_back(placementId);
    _pending.push_back({Ref<Component>(listener), placementId, kLoaded, ""});
}

// One card at a time: a second request is refused through the queue, and the running ad goes on
// untouched. A successful start is reported directly, before this call returns, unlike the queued
// failures.
void LocalAdNetwork::Show(const std::string& placementId, Component* listener) {
    auto it = std::find(_loaded.begin(), _loaded.end(), placementId);
    if (_showing || it == _loaded.end()) {
        _pending.push_back({Ref<Component>(listener), placementId, kShowFailed,
                            _showing ? "another ad is showing" : "the placement is not loaded"});
        return;
    }
    _loaded.erase(it);  // a shown ad is used up; the next show needs a new load
    // The showing state is complete before the card opens and before OnShowStart, so a listener
    // that asks for isShowing() or tries another Show from that callback meets the new state.
    _showing = true;
    _showingPlacement = placementId;
    _showListener = Ref<Component>(listener);
    _shownFor = 0.0f;
    OpenCard();
    if (IAdsListener* l = ListenerOf(_showListener)) l->OnShowStart(placementId);
}

// The template is looked up by name on the first show and then kept. If the lookup fails the
// member stays empty, so the next show tries again. Without a card the timer in Update still runs,
// and the ad can still complete and pay.
void LocalAdNetwork::OpenCard() {
    if (!cardTemplate) {
        std::string err;
        cardTemplate = Prefabs::Load("AdCard", &err);
        if (!cardTemplate) Log::Warning("LocalAdNetwork: no card template (" + err + "); the ad runs without a picture");
    }
    if (!cardTemplate) return;
    GameObject* card = Instantiate(cardTemplate, &transform());
    _card = Ref<GameObject>(card);
    if (!promoTitles.empty()) {
        // Titles take turns: with four of them _promo goes 0, 1, 2, 3 and back to 0. The remainder
        // taken here also keeps the index in range if the list has become shorter since the last
        // show. A title with no matching line leaves the template's body text.
        size_t i = static_cast<size_t>(_promo) % promoTitles.size();
        if (Text* t = TextAt(card, "Panel/Title")) t->text = promoTitles[i];
        if (Text* t = TextAt(card, "Panel/Body"); t && i < promoLines.size()) t->text = promoLines[i];
        _promo = static_cast<int>((i + 1) % promoTitles.size());
    }
    if (Text* t = TextAt(card, "Panel/Tag")) t->text = _testMode ? "TEST AD" : "AD";
    _countdown = Ref<Text>(TextAt(card, "Panel/Countdown"));
    // Cleared first so that a card without a skip child does not leave Update holding the previous
    // card's button.
    _skipButton.Reset();
    if (Transform* skip = card->transform().Find("Panel/Skip")) {
        _skipButton = Ref<GameObject>(&skip->gameObject());
        // Hidden until Update sees that skipAfterSeconds has passed. The click handler captures
        // this, so Finish and OnDestroy both disconnect it.
        skip->gameObject().SetActive(false);
        if (Button* b = skip->gameObject().GetComponent<Button>()) _skipClicked = b->onClick.Subscribe([this] { Skip(); });
    }
}

bool LocalAdNetwork::skipAvailable() const { return _showing && _shownFor >= skipAfterSeconds; }

// Can also be called by name through the registry, so it checks the time itself and does not count
// on the button being hidden. With the default of 3 seconds, a call at 2.9 does nothing and one at
// 3.0 ends the ad as SKIPPED, which pays nothing.
void LocalAdNetwork::Skip() {
    if (!skipAvailable()) return;
    Finish(ShowCompletionState::SKIPPED);
}

// The single way out of a show, for both skipped and completed ads. All show state except the
// placement name is cleared before the listener is told, and the listener is copied to a local
// first, because clearing the member would otherwise lose the one to call.
void LocalAdNetwork::Finish(ShowCompletionState state) {
    _showing = false;
    _skipClicked.Disconnect();
    if (GameObject* c = _card.get()) Destroy(c);
    _card.Reset();
    Ref<Component> listener = _showListener;
    _showListener.Reset();
    if (IAdsListener* l = ListenerOf(listener)) l->OnShowComplete(_showingPlacement, state);
}

void LocalAdNetwork::Update() {
    if (!_pending.empty()) {
        std::vector<Pending> now;
        // The queue is swapped out before delivery because callbacks add to it:
        // OnInitializationComplete calls Load twice. Those new reports wait for the next Update,
        // and the loop never walks a vector that is growing.
        now.swap(_pending);
        for (auto& p : now) {
            IAdsListener* l = ListenerOf(p.listener);
            // A report whose reference no longer yields a listener, or whose component does not
            // implement IAdsListener, is dropped.
            if (!l) continue;
            switch (p.kind) {
                case kInitOk: l->OnInitializationComplete(); break;
                case kInitFailed: l->OnInitializationFailed(p.message); break;
                case kLoaded: l->OnAdLoaded(p.placement); break;
                case kLoadFailed: l->OnAdFailedToLoad(p.placement, p.message); break;
                default: l->OnShowFailure(p.placement, p.message); break;
            }
        }
    }
    if (!_showing) return;
    // Real time: a buy panel may have frozen the game while the ad runs.
    _shownFor += Time::unscaledDeltaTime();
    if (Text* t = _countdown.get()) {
        // Rounded up so the last second reads 1, not 0. With a 6 second card, 2.4 seconds in
        // leaves 3.6 and shows "Reward in 4". The lower bound of zero covers a long frame that
        // overshoots the end.
        int left = static_cast<int>(std::ceil(std::max(0.0f, cardSeconds - _shownFor)));
        t->text = "Reward in " + std::to_string(left);
    }
    if (GameObject* s = _skipButton.get(); s && !s->activeSelf() && _shownFor >= skipAfterSeconds) s->SetActive(true);
    if (_shownFor >= cardSeconds) Finish(ShowCompletionState::COMPLETED);
}

void LocalAdNetwork::OnDestroy() { _skipClicked.Disconnect(); }

// ---- the controller -----------------------------------------------------------------------

AdsController* AdsController::instance() {
    // Falls back to a search so that callers can reach a controller that is in the world but not
    // registered yet; the one found is registered and kept across scenes just as Awake would do.
    // Callers must handle null when there is none.
    if (AdsController* a = SceneSingleton<AdsController>::Registered()) return a;
    if (AdsController* found = FindObjectOfType<AdsController>()) {
        SceneSingleton<AdsController>::Register(found);
        DontDestroyOnLoad(&found->gameObject());
        return found;
    }
    return nullptr;
}

// The first controller registered wins. A later copy, such as one in a newly loaded scene,
// destroys its whole game object and leaves the registration alone.
void AdsController::Awake() {
    if (AdsController* existing = SceneSingleton<AdsController>::Registered(); existing && existing != this) {
        Destroy(&gameObject());
        return;
    }
    SceneSingleton<AdsController>::Register(this);
    DontDestroyOnLoad(&gameObject());
}

void AdsController::OnDestroy() { SceneSingleton<AdsController>::Clear(this); }

// With requireReachability off, the platform is not asked at all and ads work offline.
bool AdsController::Reachable() const {
    return !requireReachability || Platform::internetReachability() != NetworkReachability::NotReachable;
}

// Takes the network set in scene data, then one on the same object, then adds one, and keeps the
// result for later calls.
LocalAdNetwork* AdsController::Network() {
    if (!network) {
        LocalAdNetwork* n = GetComponent<LocalAdNetwork>();
        if (!n) n = gameObject().AddComponent<LocalAdNetwork>();
        network = Ref<LocalAdNetwork>(n);
    }
    return network.get();
}

void AdsController::Start() {
    // A duplicate turned away in Awake must not initialise a second network.
    if (SceneSingleton<AdsController>::Registered() != this) return;
    Time::SetTimeScale(1);
    // Checked once, at start. If this fails nothing gets loaded, so a ShowRewarded made after the
    // connection returns is answered with a show failure.
    if (!Reachable()) {
        Log::Info("AdsController: no network; ads stay off this run");
        return;
    }
    Invoke("Initialise", 0.5f, &AdsController::Initialise);
}

void AdsController::Initialise() {
    gameId = adIds.gameId;
    // testIDs becomes the network's test mode, which there changes just the card's tag: "TEST AD"
    // or "AD".
    if (LocalAdNetwork* n = Network()) n->Initialize(gameId, adIds.testIDs, this);
    if (showDebugs) Log::Info("<color=green> Ads Initialized </color>");
}

// Loads have to wait for this report, since the network refuses them before it is initialised.
// Both placements are loaded, though ShowRewarded asks for the rewarded one.
void AdsController::OnInitializationComplete() {
    LocalAdNetwork* n = Network();
    n->Load(normalplacementId, this);
    n->Load(myPlacementId, this);
}

void AdsController::OnInitializationFailed(const std::string& message) {
    Log::Warning("AdsController: the ad network did not initialise: " + message);
}
void AdsController::OnAdLoaded(const std::string& placementId) {
    if (showDebugs) Log::Info("AdsController: loaded " + placementId);
}
void AdsController::OnAdFailedToLoad(const std::string& placementId, const std::string& message) {
    if (showDebugs) Log::Info("AdsController: " + placementId + " did not load: " + message);
}
void AdsController::OnShowFailure(const std::string& placementId, const std::string& message) {
    if (showDebugs) Log::Info("AdsController: " + placementId + " did not show: " + message);
}
void AdsController::OnShowStart(const std::string& placementId) {
    if (showDebugs) Log::Info("AdsController: showing " + placementId);
}

// Notes the completion but does not pay, because this runs inside the network's Finish. A skipped
// ad leaves the flag alone, yet still goes on to the new load below.
void AdsController::OnShowComplete(const std::string& placementId, ShowCompletionState state) {
    if (placementId != myPlacementId) return;
    if (state == ShowCompletionState::COMPLETED) {
        if (showDebugs) Log::Info("<color=green> Rewarded ad completed </color>");
        PlayJournal::Count("ad_completed");
        complete = true;
        _completeFrame = Time::frameCount();
    }
    // A shown ad is used up, watched or not: ask for the next one so the buttons keep working.
    Network()->Load(myPlacementId, this);
}

void AdsController::Update() {
    // Waits for a later frame than the report, so the result is the same whichever component
    // updates first: an ad completed in frame 100 is paid in frame 101 at the earliest.
    if (complete && Time::frameCount() > _completeFrame) {
        OncompleteRewarded();
        complete = false;
    }
}

// Returns nothing about the outcome; that arrives through the OnShow callbacks. Without
// reachability the request is dropped with no callback.
void AdsController::ShowRewarded() {
    if (!Reachable()) return;
    Network()->Show(myPlacementId, this);
}

// Placement hooks: the game shows no banners or interstitials.
void AdsController::ShowBanner() { (void)Reachable(); }
void AdsController::ShowLargeBanner() { (void)Reachable(); }
void AdsController::HideBanner() { (void)Reachable(); }
void AdsController::HideLargeBanner() { (void)Reachable(); }
void AdsController::ShowMenuInterstitial() { (void)Reachable(); }
void AdsController::ShowGameInterstitial() { (void)Reachable(); }
void AdsController::ShowVideo() { (void)Reachable(); }
void AdsController::HideBannerAd() {}

// Each stock reward adds one to its DataController count, so 2 airstrikes become 3. These are paid
// even with no mission running. Airsupport pays a helicopter and HealthKit a repair kit.
void AdsController::PayCallIn(RewardTriggers trigger) {
    switch (trigger) {
        case RewardTriggers::Airstrike: DataController::SetAirstrike(DataController::Airstrike() + 1); break;
        case RewardTriggers::Airsupport: DataController::SetHelicopter(DataController::Helicopter() + 1); break;
        case RewardTriggers::Infantary: DataController::SetInfantry(DataController::Infantry() + 1); break;
        case RewardTriggers::Airdrop: DataController::SetAirdrop(DataController::Airdrop() + 1); break;
        case RewardTriggers::HealthKit: DataController::SetRepairKit(DataController::RepairKit() + 1); break;
        case RewardTriggers::ExtraRocket: DataController::SetRocket(DataController::Rocket() + 1); break;
        default: break;
    }
    IMissionRewards* mission = FindObjectOfType<IMissionRewards>();
    // Reloads belong to the running mission, not to DataController, so without one the method
    // leaves early and the buy panel stays open. The reward sets the number to 5; it does not add
    // 5.
    if (trigger == RewardTriggers::ExtraReload) {
        if (!mission) {
            Log::Warning("AdsController: the reload reward needs a mission; nothing paid");
            return;
        }
        mission->SetCurrentReloads(5);
    }
    // Called after the new count is stored, and before the panel closes.
    if (mission) mission->SetPerkValues();
    if (IBuyPanel* panel = FindObjectOfType<IBuyPanel>()) panel->Close();
}

void AdsController::OncompleteRewarded() {
    const RewardTriggers trigger = ApplicationController::_RewardTriggerValue;
    static const char* const kPaid[] = {"ad_reward:upgrade", "ad_reward:energy", "ad_reward:airstrike", "ad_reward:helicopter",
                                        "ad_reward:infantry", "ad_reward:airdrop", "ad_reward:repair_kit", "ad_reward:rocket",
                                        "ad_reward:reload", "ad_reward:double"};
    // The table is indexed by the trigger's numeric value, so its order must follow
    // RewardTriggers: value 3 counts as "ad_reward:helicopter". The range test keeps a value
    // outside 0 to 9 from reading past the ten entries.
    if (const int t = static_cast<int>(trigger); t >= 0 && t <= 9) PlayJournal::Count(kPaid[t]);
    switch (trigger) {
        case RewardTriggers::UpgradeGun:
            if (InventoryController* inv = InventoryController::instance()) inv->WatchAdUpgrade();
            else Log::Warning("AdsController: no inventory for the upgrade reward");
            break;
        case RewardTriggers::RefillEnergy:
            if (EnergySystem* energy = EnergySystem::instance()) energy->RefillEnergyReward();
            else Log::Warning("AdsController: no energy system for the energy reward");
            break;
        case RewardTriggers::DoubleReward:
            if (IMissionRewards* mission = FindObjectOfType<IMissionRewards>()) mission->DoubleReward();
            else Log::Warning("AdsController: the double reward needs a mission; nothing paid");
            break;
        default: PayCallIn(trigger); break;
    }
    // Also cleared here, not just in Update, so that a direct call does not leave the flag set for
    // a second payment.
    complete = false;
}

// ---- reward buttons -----------------------------------------------------------------------

void RewardedBtnClicked::OnEnable() {
    // Without a Button the connection stays empty, which is how OnPointerClick knows it must
    // handle the click itself.
    if (Button* b = GetComponent<Button>()) _buttonClick = b->onClick.Subscribe([this] { Clicked(); });
}

void RewardedBtnClicked::OnDisable() { _buttonClick.Disconnect(); }

void RewardedBtnClicked::OnPointerClick(PointerEventData&) {
    if (!_buttonClick.connected()) Clicked();  // a Button beside it passes its clicks on already
}

// The trigger must be stored before the show starts, because OncompleteRewarded reads it from
// there when the ad has finished.
void RewardedBtnClicked::Clicked() {
    ApplicationController::_RewardTriggerValue = Triggers;
    if (AdsController* ads = AdsController::instance()) ads->ShowRewarded();
    else Log::Warning("RewardedBtnClicked: no ads controller in the game");
}

void RegisterAdComponents() {
    Registry::Register<LocalAdNetwork>("LocalAdNetwork")
        .Field("placements", &LocalAdNetwork::placements)
        .Field("cardSeconds", &LocalAdNetwork::cardSeconds)
        .Field("skipAfterSeconds", &LocalAdNetwork::skipAfterSeconds)
        .Field("cardTemplate", &LocalAdNetwork::cardTemplate)
        .Field("promoTitles", &LocalAdNetwork::promoTitles)
        .Field("promoLines", &LocalAdNetwork::promoLines)
        .Method("Skip", &LocalAdNetwork::Skip);
    Registry::RegisterStruct<Ad_Ids>("Ad_Ids").Field("gameId", &Ad_Ids::gameId).Field("testIDs", &Ad_Ids::testIDs);
    Registry::Register<AdsController>("AdsController")
        .Field("adIds", &AdsController::adIds)
        .Field("myPlacementId", &AdsController::myPlacementId)
        .Field("normalplacementId", &AdsController::normalplacementId)
        .Field("showDebugs", &AdsController::showDebugs)
        .Field("requireReachability", &AdsController::requireReachability)
        .Field("network", &AdsController::network)
        .Method("ShowRewarded", &AdsController::ShowRewarded)
        .Method("HideBannerAd", &AdsController::HideBannerAd);
    using R = RewardTriggers;
    // The strings are the names data uses for the values, so their spelling, "Infantary" included,
    // has to stay in step with that data.
    Registry::RegisterEnum<R>("RewardTriggers", {{"UpgradeGun", R::UpgradeGun}, {"RefillEnergy", R::RefillEnergy},
                                                 {"Airstrike", R::Airstrike}, {"Airsupport", R::Airsupport},
                                                 {"Infantary", R::Infantary}, {"Airdrop", R::Airdrop}, {"HealthKit", R::HealthKit},
                                                 {"ExtraRocket", R::ExtraRocket}, {"ExtraReload", R::ExtraReload},
                                                 {"DoubleReward", R::DoubleReward}});

    Registry::Register<RewardedBtnClicked>("RewardedBtnClicked").Field("Triggers", &RewardedBtnClicked::Triggers);
}

}  // namespace hf
