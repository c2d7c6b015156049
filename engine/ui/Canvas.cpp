/*
 * Turns canvas units into screen pixels and keeps enabled canvases registered with the current
 * world's UiSystem. A screen-space root canvas takes its scale from the CanvasScaler, and both its
 * rect size and its matrix are derived from that scale, so the two must agree. A world-space
 * canvas goes through a camera instead and has no scale of its own.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/detail/UiInternal.h"

namespace hf {

namespace detail {

Matrix4x4 LocalMatrix(const Transform& t) { return Matrix4x4::TRS(t.localPosition(), t.localRotation(), t.localScale()); }

Matrix4x4 CanvasToScreen(Canvas& canvas, float w, float h, bool& valid) {
    valid = true;
    if (canvas.renderMode == RenderMode::WorldSpace) {
        Camera* cam = canvas.eventCamera();
        if (!cam) {
            valid = false;
            return Matrix4x4::identity();
        }
        Rect pr = cam->pixelRect();
        // Maps clip -1..1 to the camera's pixel rect: with x 100 and width 800, -1 lands on 100
        // and 1 on 900. The product is not divided by w here.
        Matrix4x4 viewport;
        viewport(0, 0) = pr.width * 0.5f;
        viewport(0, 3) = pr.x + pr.width * 0.5f;
        viewport(1, 1) = pr.height * 0.5f;
        viewport(1, 3) = pr.y + pr.height * 0.5f;
        return viewport * cam->viewProjectionMatrix() * canvas.transform().localToWorldMatrix();
    }
    // The canvas origin sits at the screen centre: at scale 2 on a screen 800 wide, canvas x 100
    // becomes 400 + 200 = 600.
    float s = canvas.scaleFactor();
    return Matrix4x4::TRS({w * 0.5f, h * 0.5f, 0}, Quaternion::identity(), {s, s, 1});
}

}  // namespace detail

using detail::CanvasToScreen;
using detail::LocalMatrix;

float Canvas::scaleFactor() const {
    if (renderMode == RenderMode::WorldSpace) return 1.0f;
    const CanvasScaler* scaler = GetComponent<CanvasScaler>();
    if (!scaler || !scaler->enabled()) return 1.0f;
    return scaler->ComputeScale(static_cast<float>(Screen::width()), static_cast<float>(Screen::height()));
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* root = this;
    // The walk does not stop at the first match, so the topmost canvas wins.
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    return root;
}

Camera* Canvas::eventCamera() const {
    if (renderMode != RenderMode::WorldSpace) return nullptr;
    if (Camera* c = worldCamera.get(); c && c->isActiveAndEnabled()) return c;
    return Camera::main();
}

void Canvas::Awake() { EnsureRectTransform(gameObject()); }

void Canvas::OnEnable() {
    if (World* w = World::current()) {
        InstallUi(*w);
        UiSystem::Of(*w).Add(this);
    }
}

void Canvas::OnDisable() {
    if (World* w = World::current()) UiSystem::Of(*w).Remove(this);
}

void Canvas::UpdateScreenRect() {
    if (renderMode == RenderMode::WorldSpace || !isRootCanvas()) return;
    RectTransform& rt = EnsureRectTransform(gameObject());
    float s = scaleFactor();
    // A physical-size scaler gives 0 when the dpi is 0, and the size below divides by the scale.
    if (s <= 0) s = 1;
    rt.anchorMin = rt.anchorMax = {0.5f, 0.5f};
    rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
    rt.anchoredPosition = {0, 0};
}

float CanvasScaler::ComputeScale(float w, float h) const {
    switch (uiScaleMode) {
        case ScaleMode::ConstantPixelSize: return scaleFactor > 0 ? scaleFactor : 1.0f;
        case ScaleMode::ConstantPhysicalSize: return Screen::dpi() / (physicalUnitDpi > 0 ? physicalUnitDpi : 96.0f);
        case ScaleMode::ScaleWithScreenSize: break;
    }
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1.0f;
    float rw = w / referenceResolution.x, rh = h / referenceResolution.y;
    // For a 1600x600 screen and an 800x600 reference the ratios are 2 and 1. Expand picks 1, so
    // the whole reference area fits; Shrink picks 2, leaving 800x300 units.
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return std::min(rw, rh);
        case ScreenMatchMode::Shrink: return std::max(rw, rh);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blend in log space so that doubling one side and halving the other cancel out.
    float t = Mathf::Clamp01(matchWidthOrHeight);
    float logW = std::log2(rw), logH = std::log2(rh);
    // Ratios 2 and 0.5 at t 0.5 have logs 1 and -1, which blend to 0 and give a scale of 1.
    return std::pow(2.0f, Mathf::LerpUnclamped(logW, logH, t));
}

}  // namespace hf
