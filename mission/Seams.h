#pragma once
// Collaborators that other features provide. A mission looks them up in the scene and skips
// any that are absent. Implementations are components that also derive from these.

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

// The on-screen navigation markers (enemy indicators).
class INavigationMarkers {
public:
    virtual ~INavigationMarkers() = default;
    virtual void SetOffscreenIndicators(bool on) = 0;
    virtual void ShowIndicatorPanel(bool show) = 0;
};

// The account screen's reward claim after a won mission.
class IRewardClaimScreen {
public:
    virtual ~IRewardClaimScreen() = default;
    virtual void OpenClaimReward() = 0;
};

}  // namespace hf
