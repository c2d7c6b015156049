#include "engine/kit/ScopeView.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/kit/CameraControl.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/GUI.h"

namespace hf {

Camera* ScopeView::TheCamera() const {
    if (Camera* c = scopeCamera.get()) return c;
    return Camera::main();
}

float ScopeView::magnification() const {
    if (zoomLevels.empty()) return 1.0f;
    int i = zoomIndex < 0 ? 0 : (zoomIndex >= static_cast<int>(zoomLevels.size()) ? static_cast<int>(zoomLevels.size()) - 1 : zoomIndex);
    return zoomLevels[static_cast<size_t>(i)] > 1.0f ? zoomLevels[static_cast<size_t>(i)] : 1.0f;
}

void ScopeView::SetScope(bool on, float delay) {
    if (!on) {
        _pendingAt = -1;
        _scoped = false;
        Apply(false);
        return;
    }
    if (delay <= 0) {
        _pendingAt = -1;
        _scoped = true;
        Apply(!_suspended);
    } else {
        _pendingAt = Time::time() + delay;
    }
}

void ScopeView::CycleZoom() {
    if (zoomLevels.empty()) return;
    zoomIndex = (zoomIndex + 1) % static_cast<int>(zoomLevels.size());
    if (_applied)
        if (Camera* c = TheCamera()) HoldFieldOfView(c, _baseFov / magnification());
}

void ScopeView::StepZoom(int steps) {
    if (zoomLevels.empty() || steps == 0) return;
    const int last = static_cast<int>(zoomLevels.size()) - 1;
    int i = zoomIndex + steps;
    zoomIndex = i < 0 ? 0 : (i > last ? last : i);
    if (_applied)
        if (Camera* c = TheCamera()) HoldFieldOfView(c, _baseFov / magnification());
}

// A camera control on the camera eases its field of view toward the weapon's aim every frame;
// the scope's view must win over it, or every magnification ends at the weapon's aim view.
void ScopeView::HoldFieldOfView(Camera* c, float fov) {
    c->fieldOfView = fov > 0 ? fov : _baseFov;
    if (CameraControl* cc = c->GetComponent<CameraControl>()) cc->SetFieldOfViewOverride(fov);
}

void ScopeView::SetSuspended(bool suspended) {
    _suspended = suspended;
    Apply(_scoped && !suspended);
}

void ScopeView::Apply(bool on) {
    if (on == _applied) return;
    Camera* c = TheCamera();
    if (on) {
        if (c) {
            // Magnified from the unaided view: the camera's field of view may be half-way
            // through its ease toward the aim when the scope comes up.
            CameraControl* cc = c->GetComponent<CameraControl>();
            _baseFov = cc ? cc->defaultFieldOfView : c->fieldOfView;
            HoldFieldOfView(c, _baseFov / magnification());
        }
        HideModel(true);
    } else {
        RemoveSway();
        if (c) HoldFieldOfView(c, 0);
        HideModel(false);
    }
    _applied = on;
}

// Only the model's renderers go dark: the object keeps running, so a scope that sits on the
// weapon itself (and the weapon's own logic) still sees the aim toggle that ends the scope.
void ScopeView::HideModel(bool hide) {
    if (hide) {
        GameObject* h = hideWhileScoped.get();
        if (!h) return;
        _hidden.clear();
        for (MeshRenderer* r : h->GetComponentsInChildren<MeshRenderer>(true))
            if (r->enabled()) {
                r->SetEnabled(false);
                _hidden.emplace_back(r);
            }
    } else {
        for (Ref<MeshRenderer>& r : _hidden)
            if (MeshRenderer* m = r.get()) m->SetEnabled(true);
        _hidden.clear();
    }
}

void ScopeView::RemoveSway() {
    Camera* c = TheCamera();
    // Only take back what this scope put there: a look script that set the rotation since has
    // already replaced it.
    if (c && c->transform().localRotation() == _lastSet)
        c->transform().SetLocalRotation(c->transform().localRotation() * _swayRot.Inverse());
    _swayRot = Quaternion::identity();
    _sway = {};
}

void ScopeView::Update() {
    if (_pendingAt >= 0 && Time::time() >= _pendingAt) {
        _pendingAt = -1;
        _scoped = true;
        Apply(!_suspended);
    }
}

void ScopeView::LateUpdate() {
    if (!_applied) return;
    Camera* c = TheCamera();
    if (!c) return;
    PlayerWalker* w = walker.get();
    if (!w) w = c->GetComponentInParent<PlayerWalker>();
    const bool held = w && w->holdingBreath;
    const float t = Time::unscaledTime() * swaySpeed * 6.2831853f;
    const float amp = swayAmount * (held ? swayHeldFactor : 1.0f);
    // Two unrelated rates trace a slow figure of eight, as a resting rifle drifts.
    Vector2 sway{std::sin(t) * amp, std::sin(t * 0.53f + 1.3f) * amp * 1.4f};
    Transform& tr = c->transform();
    Quaternion base = tr.localRotation() == _lastSet ? tr.localRotation() * _swayRot.Inverse() : tr.localRotation();
    _swayRot = Quaternion::Euler(sway.x, sway.y, 0);
    _sway = sway;
    tr.SetLocalRotation(base * _swayRot);
    _lastSet = tr.localRotation();
}

std::shared_ptr<Texture> ScopeView::MakeOverlay(int size) {
    std::vector<std::uint8_t> px(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    const float c = (static_cast<float>(size) - 1) * 0.5f, r = c * 0.98f;
    auto put = [&](int x, int y, std::uint8_t a) {
        size_t i = (static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4;
        px[i] = px[i + 1] = px[i + 2] = 0;
        if (a > px[i + 3]) px[i + 3] = a;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) - c, dy = static_cast<float>(y) - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= r) put(x, y, 255);                      // the tube
            else if (d > r * 0.93f) put(x, y, static_cast<std::uint8_t>(255 * (d - r * 0.93f) / (r * 0.07f)));  // its soft edge
            const bool onLine = (std::fabs(dx) < 0.8f || std::fabs(dy) < 0.8f) && d < r;
            const bool thick = (std::fabs(dx) < 2.5f || std::fabs(dy) < 2.5f) && d > r * 0.45f && d < r;
            if (onLine && d > r * 0.02f) put(x, y, 230);  // the reticle, open at its centre
            if (thick) put(x, y, 255);
            // Ranging dots every tenth of the radius on the lower and side arms.
            for (int k = 1; k < 5; ++k) {
                const float at = r * 0.09f * static_cast<float>(k);
                if ((dx - at) * (dx - at) + dy * dy < 4 || (dx + at) * (dx + at) + dy * dy < 4 ||
                    dx * dx + (dy - at) * (dy - at) < 4)
                    put(x, y, 255);
            }
        }
    auto t = std::make_shared<Texture>(size, size, std::move(px));
    t->name = "ScopeOverlay";
    return t;
}

void ScopeView::OnGUI() {
    if (!_applied) return;
    if (!_overlay) _overlay = MakeOverlay(512);
    const float W = GUI::screenWidth(), H = GUI::screenHeight();
    const float side = H;
    const float x = (W - side) * 0.5f;
    GUI::DrawTexture({x, 0, side, side}, _overlay.get());
    GUI::DrawRect({0, 0, x, H}, Color::black());
    GUI::DrawRect({x + side, 0, W - x - side, H}, Color::black());
    if (showZoomSlider) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "x%.0f", magnification());
        GUI::Label({x + side + 20, H * 0.5f - 30, 200, 24}, buf);
        if (!infoText.empty()) GUI::Label({x + side + 20, H * 0.5f, 300, 24}, infoText);
    }
}

void ScopeView::OnDisable() { Apply(false); }

}  // namespace hf
