#pragma once
// Rewarded ads: the player watches an ad to the end and gets the reward its button names.
//
// LocalAdNetwork is the ad network on desktop builds, where no outside network exists: it
// initialises with a game identifier and a test flag, loads placements it knows by
// identifier, and shows a full-screen card that promotes the game's own modes for a set
// time, with a skip button after a shorter one. Its reports reach the listener on the main
// loop. AdsController is the one object that talks to the network; it survives scene loads
// and pays a completed rewarded ad's reward on the frame after the report.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/ui/EventSystem.h"
#include "mission/GameTypes.h"
#include "mission/Seams.h"

namespace hf {

class Text;

enum class ShowCompletionState { COMPLETED = 0, SKIPPED = 1, UNKNOWN = 2 };

// What an ad network reports. Components implement it and pass themselves as the listener.
class IAdsListener {
public:
    virtual ~IAdsListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(const std::string& message) = 0;
    virtual void OnAdLoaded(const std::string& placementId) = 0;
    virtual void OnAdFailedToLoad(const std::string& placementId, const std::string& message) = 0;
    virtual void OnShowFailure(const std::string& placementId, const std::string& message) = 0;
    virtual void OnShowStart(const std::string& placementId) = 0;
    virtual void OnShowComplete(const std::string& placementId, ShowCompletionState state) = 0;
};

class LocalAdNetwork : public Component {
public:
    void Update() override;
    void OnDestroy() override;

    // Reports completion (or failure, for an empty identifier) on the next frame.
    void Initialize(const std::string& gameId, bool testMode, Component* listener);
    // Reports loaded for a known placement, else a load failure.
    void Load(const std::string& placementId, Component* listener);
    // Shows the card of a loaded placement, else reports a show failure.
    void Show(const std::string& placementId, Component* listener);
    // The skip button's action while a card is up (after skipAfterSeconds).
    void Skip();

    bool isInitialized() const { return _initialized; }
    bool isShowing() const { return _showing; }
    bool testMode() const { return _testMode; }
    const std::string& gameId() const { return _gameId; }
    bool skipAvailable() const;
    GameObject* card() const { return _card.get(); }

    std::vector<std::string> placements{"Rewarded_Android", "Interstitial_Android"};
    float cardSeconds = 6.0f;       // real seconds a card stays up when watched to the end
    float skipAfterSeconds = 3.0f;  // real seconds before the skip button shows
    Prefab cardTemplate;            // the promotional card ("AdCard" when not set)
    // One promotion per show, in turn: title and line.
    std::vector<std::string> promoTitles{"SNIPER MODE", "ZOMBIE MODE", "SURVIVAL MODE", "CAMPAIGN"};
    std::vector<std::string> promoLines{"One shot, one target. Long range across the valley.",
                                        "They keep coming. Hold the wire until dawn.",
                                        "No waves to count. Last as long as you can.",
                                        "Hold the line through ten missions."};

private:
    struct Pending {
        Ref<Component> listener;
        std::string placement;
        int kind;  // 0 init ok, 1 init failed, 2 loaded, 3 load failed, 4 show failed
        std::string message;
    };
    IAdsListener* ListenerOf(const Ref<Component>& c) const;
    void Finish(ShowCompletionState state);
    void OpenCard();

    std::vector<Pending> _pending;
    std::vector<std::string> _loaded;
    bool _initialized = false, _testMode = false, _showing = false;
    std::string _gameId;
    std::string _showingPlacement;
    Ref<Component> _showListener;
    Ref<GameObject> _card;
    Ref<Text> _countdown;
    Ref<GameObject> _skipButton;
    Connection _skipClicked;
    float _shownFor = 0.0f;
    int _promo = 0;
};

// Identifiers for the network (scene data).
struct Ad_Ids {
    std::string gameId;
    bool testIDs = true;
};

class AdsController : public Component, public IAdPlacement, public IAdsListener {
public:
    static AdsController* instance();
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void ShowRewarded();
    void ShowBanner() override;
    void ShowLargeBanner() override;
    void HideBanner() override;
    void HideLargeBanner() override;
    void ShowMenuInterstitial() override;
    void ShowGameInterstitial() override;
    void ShowVideo() override;
    void HideBannerAd();
    // Pays the pending reward (ApplicationController::_RewardTriggerValue).
    void OncompleteRewarded();

    void OnInitializationComplete() override;
    void OnInitializationFailed(const std::string& message) override;
    void OnAdLoaded(const std::string& placementId) override;
    void OnAdFailedToLoad(const std::string& placementId, const std::string& message) override;
    void OnShowFailure(const std::string& placementId, const std::string& message) override;
    void OnShowStart(const std::string& placementId) override;
    void OnShowComplete(const std::string& placementId, ShowCompletionState state) override;

    Ad_Ids adIds;
    std::string gameId;
    std::string myPlacementId = "Rewarded_Android";
    std::string normalplacementId = "Interstitial_Android";
    bool showDebugs = false;
    bool complete = false;
    // The network answers only with network reachability; the local network needs none.
    bool requireReachability = true;
    Ref<LocalAdNetwork> network;

private:
    bool Reachable() const;
    LocalAdNetwork* Network();
    void Initialise();
    void PayCallIn(RewardTriggers trigger);
    int _completeFrame = -1;
};

// On a button that offers a reward for watching an ad. Beside a Button it follows the button's
// clicks (pointer, keyboard and gamepad alike); on a bare graphic, pointer clicks.
class RewardedBtnClicked : public Component, public IPointerClickHandler {
public:
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;
    void Clicked();
    RewardTriggers Triggers = RewardTriggers::UpgradeGun;

private:
    Connection _buttonClick;
};

void RegisterAdComponents();

}  // namespace hf
