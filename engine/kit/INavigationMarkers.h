#pragma once
// What the mission asks of the on-screen navigation markers: the edge arrows for targets
// off screen, and the panel of markers as a whole (hidden while a tutorial card is up).
namespace hf {

class INavigationMarkers {
public:
    virtual ~INavigationMarkers() = default;
    virtual void SetOffscreenIndicators(bool on) = 0;
    virtual void ShowIndicatorPanel(bool show) = 0;
};

}  // namespace hf
