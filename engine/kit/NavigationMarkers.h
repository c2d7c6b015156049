#pragma once
// Markers over targets (enemies) and the display that draws them in the immediate-mode GUI
// pass: a marker where the target is on screen, an arrow on the screen's edge pointing
// towards it when it is off screen or behind the camera (when off-screen indicators are on).
#include <vector>

#include "engine/core/Object.h"
#include "engine/kit/INavigationMarkers.h"

namespace hf {

class Camera;

class NavigationMarker : public Component {
public:
    Color color{1, 0.25f, 0.2f, 1};
    Vector3 offset{0, 2.1f, 0};  // m above the object's origin (over the head)
    bool showOffscreen = true;   // gets an edge arrow when off screen
    float maxDistance = 0;       // m; beyond it the marker is not drawn (0: no limit)

    Vector3 worldPosition() const;
    // Enabled markers on active objects, in the order they were enabled.
    static std::vector<NavigationMarker*> Active();

    void OnEnable() override;
    void OnDisable() override;
};

// Where one marker is drawn this frame.
struct MarkerPlacement {
    Ref<NavigationMarker> marker;
    Vector2 position;      // GUI pixels, origin top-left: the marker, or the arrow's tip
    bool onScreen = false;
    float arrowAngle = 0;  // degrees, clockwise from pointing up (edge arrows only)
};

class NavigationMarkerDisplay : public Component, public INavigationMarkers {
public:
    bool offscreenIndicators = true;
    bool panelVisible = true;
    float markerSize = 14.0f;  // px
    float arrowSize = 22.0f;   // px
    float edgePadding = 24.0f; // px between an edge arrow and the screen's edge
    Ref<Camera> camera;        // the main camera when not set

    void SetOffscreenIndicators(bool on) override { offscreenIndicators = on; }
    void ShowIndicatorPanel(bool show) override { panelVisible = show; }

    // Where every active marker goes on a screen of the given size (what OnGUI draws).
    std::vector<MarkerPlacement> Layout(float screenWidth, float screenHeight) const;

    void OnGUI() override;
};

}  // namespace hf
