#pragma once
// Collaborators that other features provide. A mission looks them up in the scene and skips
// any that are absent. Implementations are components that also derive from these.

#include "engine/kit/INavigationMarkers.h"

namespace hf {

// Ad placement entry points (the ads controller implements them).
class IAdPlacement {
public:
    virtual ~IAdPlacement() = default;
    virtual void ShowBanner() = 0;
    virtual void ShowLargeBanner() = 0;
    virtual void HideBanner() = 0;
    virtual void HideLargeBanner() = 0;
    virtual void ShowMenuInterstitial() = 0;
    virtual void ShowGameInterstitial() = 0;
    virtual void ShowVideo() = 0;
};

// The win screen's own sign-in offer for a signed-out player: a card beside the results
// instead of a prompt over them. OfferSignIn is true when it took the offer.
class IWinSignInOffer {
public:
    virtual ~IWinSignInOffer() = default;
    virtual bool OfferSignIn() = 0;
};

// The account screen's reward claim after a won mission.
class IRewardClaimScreen {
public:
    virtual ~IRewardClaimScreen() = default;
    virtual void OpenClaimReward() = 0;
};

}  // namespace hf

namespace hf {

struct Quaternion;

// The player as the in-level controller needs it (the player's vitals implement it).
class IPlayerVitals {
public:
    virtual ~IPlayerVitals() = default;
    virtual void HealPlayer(float amount) = 0;
    virtual float MaxHitPoints() const = 0;
    virtual bool autofire() const = 0;
    // Starts the slow-motion routine on the player for that many seconds.
    virtual void ActivateBulletTime(float duration) = 0;
};

// The input layer's HUD toggles.
class IInputControl {
public:
    virtual ~IInputControl() = default;
    virtual void TurnAutoFire() = 0;
    virtual void ZoomBtnClicked() = 0;
};

// The player's look controller: the base orientation a level starts the view at.
class IPlayerLook {
public:
    virtual ~IPlayerLook() = default;
    virtual void SetBaseRotation(const Quaternion& rotation) = 0;
};

// Support call-ins, each started through its controller's instance.
class IAirdropController {
public:
    virtual ~IAirdropController() = default;
    virtual void DeployAirdrop() = 0;
};
class IAirstrikeController {
public:
    virtual ~IAirstrikeController() = default;
    virtual void DeployAirstrike() = 0;
};
class IHelicopterSupportController {
public:
    virtual ~IHelicopterSupportController() = default;
    virtual void DeployHelicopter() = 0;
};
class IInfantryController {
public:
    virtual ~IInfantryController() = default;
    virtual void DeploySoldier() = 0;
};

// A buy panel's perk controller: fills its coin, price and quantity texts.
class IPerkPanel {
public:
    virtual ~IPerkPanel() = default;
    virtual void GetCoins() = 0;
};

// The gameplay sound pool, by cue name ("ReadyPlayer", "DeathSolider").
class IGameplaySound {
public:
    virtual ~IGameplaySound() = default;
    virtual void playFromPool(const char* cue) = 0;
};

}  // namespace hf
