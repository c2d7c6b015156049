/*
 * Markers enter a per-world list when enabled and leave it when disabled; the display reads that
 * list in the GUI pass, projects each marker through the camera and draws a diamond or an edge
 * arrow. Layout only computes placements, so it works for a given screen size without drawing, and
 * OnGUI turns its result into rotated rectangles.
 */
#include "engine/kit/NavigationMarkers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/GUI.h"

namespace hf {

namespace {
// The current world's markers: another world's are never drawn in this one.
struct MarkerList {
    std::vector<Ref<NavigationMarker>> markers;
};
// The list depends on the world that is current at the call, so a marker must be disabled under
// the same world it was enabled in for its entry to be found.
std::vector<Ref<NavigationMarker>>& Markers() {
    static std::vector<Ref<NavigationMarker>> outsideAnyWorld;
    World* w = World::current();
    return w ? w->Service<MarkerList>().markers : outsideAnyWorld;
}
constexpr float kDegrees = 57.29578f;
}  // namespace

Vector3 NavigationMarker::worldPosition() const { return transform().position() + offset; }

void NavigationMarker::OnEnable() {
    auto& m = Markers();
    std::erase_if(m, [](const Ref<NavigationMarker>& r) { return !r; });
    m.emplace_back(this);
}

void NavigationMarker::OnDisable() {
    std::erase_if(Markers(), [this](const Ref<NavigationMarker>& r) { return !r || r.get() == this; });
}

std::vector<NavigationMarker*> NavigationMarker::Active() {
    std::vector<NavigationMarker*> out;
    // Handles whose marker is gone can stay in the list until the next enable or disable, hence
    // the test here too.
    for (auto& r : Markers())
        if (r && r->isActiveAndEnabled()) out.push_back(r.get());
    return out;
}

std::vector<MarkerPlacement> NavigationMarkerDisplay::Layout(float w, float h) const {
    std::vector<MarkerPlacement> out;
    Camera* cam = camera ? camera.get() : Camera::main();
    if (!cam || w <= 0 || h <= 0) return out;
    const Vector3 eye = cam->transform().position();
    const Vector2 centre{w * 0.5f, h * 0.5f};
    for (NavigationMarker* m : NavigationMarker::Active()) {
        Vector3 world = m->worldPosition();
        if (m->maxDistance > 0 && Vector3::Distance(world, eye) > m->maxDistance) continue;
        Vector3 vp = cam->WorldToViewportPoint(world);
        // Viewport y grows upwards and GUI y downwards: on 1920x1080, viewport (0.25, 0.75)
        // becomes pixel (480, 270).
        Vector2 gui{vp.x * w, (1.0f - vp.y) * h};
        MarkerPlacement p;
        p.marker = Ref<NavigationMarker>(m);
        if (vp.z > 0 && vp.x >= 0 && vp.x <= 1 && vp.y >= 0 && vp.y <= 1) {
            p.onScreen = true;
            p.position = gui;
            out.push_back(p);
            continue;
        }
        if (!offscreenIndicators || !m->showOffscreen) continue;
        // Behind the camera the projection comes out mirrored through the centre.
        Vector2 d = gui - centre;
        if (vp.z <= 0) d = Vector2{-d.x, -d.y};
        if (d.magnitude() < 1e-3f) d = Vector2{0, 1};  // dead behind: point down
        float halfW = std::max(centre.x - edgePadding, 1.0f), halfH = std::max(centre.y - edgePadding, 1.0f);
        // Finds the scale that brings d onto the border of the padded box; the axis that meets it
        // first wins. At 1920x1080 with 24 px padding the half box is 936 by 516, so d = (1872,
        // 258) gives sx 0.5 and sy 2, and the tip lands at centre + (936, 129), on the right side.
        // The huge value lets the other axis decide when one is near zero.
        float sx = std::fabs(d.x) > 1e-6f ? halfW / std::fabs(d.x) : 1e30f;
        float sy = std::fabs(d.y) > 1e-6f ? halfH / std::fabs(d.y) : 1e30f;
        float s = std::min(sx, sy);
        p.position = centre + d * s;
        // y is negated because GUI y points down: d = (0, -1) gives 0, up, and d = (1, 0) gives
        // 90, right.
        p.arrowAngle = std::atan2(d.x, -d.y) * kDegrees;
        out.push_back(p);
    }
    return out;
}

void NavigationMarkerDisplay::OnGUI() {
    if (!panelVisible) return;
    float w = GUI::screenWidth(), h = GUI::screenHeight();
    for (const MarkerPlacement& p : Layout(w, h)) {
        Color c = p.marker->color;
        Matrix4x4 saved = GUI::matrix();
        if (p.onScreen) {
            // A diamond over the head.
            GUI::RotateAroundPivot(45, p.position);
            GUI::DrawRect({p.position.x - markerSize * 0.5f, p.position.y - markerSize * 0.5f, markerSize, markerSize}, c);
            GUI::SetMatrix(saved);
            continue;
        }
        // An arrow whose tip sits at the edge, pointing out towards the target: a shaft
        // and two barbs, drawn pointing up and turned by the arrow's angle.
        const Vector2 tip = p.position;
        const float t = std::max(arrowSize * 0.18f, 2.0f);
        GUI::RotateAroundPivot(p.arrowAngle, tip);
        Matrix4x4 turned = GUI::matrix();
        GUI::DrawRect({tip.x - t * 0.5f, tip.y, t, arrowSize}, c);
        for (float barb : {35.0f, -35.0f}) {
            // Each barb starts again from the shaft's matrix. Without this the rotations would add
            // up, and 35 followed by -35 would lay the second barb on the shaft.
            GUI::SetMatrix(turned);
            GUI::RotateAroundPivot(barb, tip);
            GUI::DrawRect({tip.x - t * 0.5f, tip.y, t, arrowSize * 0.55f}, c);
        }
        GUI::SetMatrix(saved);
    }
}

}  // namespace hf
