#pragma once
// A canvas is the root of a tree of UI elements. Screen-space canvases cover the screen and
// draw over every camera, lowest sortingOrder first; world-space canvases sit in the scene
// (health bars over soldiers) and are drawn through the main camera. A CanvasScaler on the
// canvas sets how canvas units map to pixels (fixed, or scaled with the screen against a
// reference resolution); a CanvasGroup fades or locks a subtree.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace hf {

class Camera;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    Ref<Camera> worldCamera;  // world-space canvases; the main camera when absent

    // Pixels per canvas unit (from the CanvasScaler, 1 without one). World-space canvases: 1.
    float scaleFactor() const;
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // The camera a world-space canvas is seen through (null for screen-space canvases).
    Camera* eventCamera() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Sizes the canvas to the screen (screen-space canvases); called by the UI pass.
    void UpdateScreenRect();

private:
    friend class UiSystem;
    uint64_t _order = 0;
};

enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1, ConstantPhysicalSize = 2 };
enum class ScreenMatchMode { MatchWidthOrHeight = 0, Expand = 1, Shrink = 2 };

class CanvasScaler : public Component {
public:
    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.0f;  // ConstantPixelSize
    Vector2 referenceResolution{800.0f, 600.0f};
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.0f;  // 0 width, 1 height, blended between
    float physicalUnitDpi = 96.0f;    // ConstantPhysicalSize: canvas units are 1/96 inch

    // Pixels per canvas unit on a screen of this size.
    float ComputeScale(float screenWidth, float screenHeight) const;
};

class CanvasGroup : public Component {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

}  // namespace hf
