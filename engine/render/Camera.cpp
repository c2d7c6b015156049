/*
 * Maps points between world, viewport and screen space and lists enabled cameras with the current
 * RenderPipeline. pixelRect gives the aspect, the aspect shapes the projection, and projection
 * times view serves both directions: WorldToViewportPoint multiplies by it, ViewportPointToRay by
 * its inverse. The screen variants only rescale pixels through pixelRect. Matrices are computed on
 * each call, so a changed field or transform counts at once.
 */
#include "engine/render/Camera.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

namespace hf {

void Camera::OnEnable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Add(this);
}

void Camera::OnDisable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Remove(this);
}

Camera* Camera::main() {
    RenderPipeline* p = RenderPipeline::Current();
    if (!p) return nullptr;
    // Draw order decides between several tagged cameras: the one drawn first is returned.
    for (Camera* c : p->CamerasInOrder())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    RenderPipeline* p = RenderPipeline::Current();
    return p ? p->CamerasInOrder() : std::vector<Camera*>{};
}

Rect Camera::pixelRect() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    float x0 = Mathf::Clamp01(rect.x), y0 = Mathf::Clamp01(rect.y);
    // Edges are clamped, not the width, so a rect hanging off the screen is cut: x 0.5 with width
    // 1 on a 1920 pixel screen gives x 960 and width 960.
    float x1 = Mathf::Clamp01(rect.x + rect.width), y1 = Mathf::Clamp01(rect.y + rect.height);
    return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }

float Camera::aspect() const {
    Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::projectionMatrix() const {
    float n = std::max(nearClipPlane, 1e-4f);
    // Far is pushed beyond near, since equal planes would divide by zero in the projection.
    float f = std::max(farClipPlane, n + 1e-3f);
    if (orthographic) {
        float h = orthographicSize, w = orthographicSize * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, n, f);
    }
    return Matrix4x4::Perspective(Mathf::Clamp(fieldOfView, 0.01f, 179.0f), aspect(), n, f);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    return Matrix4x4::View(t.position(), t.rotation());
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Matrix4x4 vp = viewProjectionMatrix();
    float x = vp(0, 0) * world.x + vp(0, 1) * world.y + vp(0, 2) * world.z + vp(0, 3);
    float y = vp(1, 0) * world.x + vp(1, 1) * world.y + vp(1, 2) * world.z + vp(1, 3);
    float w = vp(3, 0) * world.x + vp(3, 1) * world.y + vp(3, 2) * world.z + vp(3, 3);
    if (std::fabs(w) < 1e-12f) w = 1e-12f;
    float depthAlong = Vector3::Dot(world - transform().position(), transform().forward());
    return {x / w * 0.5f + 0.5f, y / w * 0.5f + 0.5f, depthAlong};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Ray Camera::ViewportPointToRay(const Vector2& viewport) const {
    Matrix4x4 inv = viewProjectionMatrix().Inverse();
    float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
    // Clip-space z runs from -1 at the near plane to 1 at the far one, so the ray starts on the
    // near plane, not at the eye.
    Vector3 nearP = inv.MultiplyPoint({nx, ny, -1});
    Vector3 farP = inv.MultiplyPoint({nx, ny, 1});
    return Ray(nearP, farP - nearP);
}

Ray Camera::ScreenPointToRay(const Vector2& screen) const {
    Rect r = pixelRect();
    return ViewportPointToRay({r.width > 0 ? (screen.x - r.x) / r.width : 0.5f, r.height > 0 ? (screen.y - r.y) / r.height : 0.5f});
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    // z is the distance along the camera's forward axis, as for screen points.
    Ray ray = ViewportPointToRay({viewport.x, viewport.y});
    Vector3 fwd = transform().forward();
    Vector3 eye = transform().position();
    if (orthographic) {
        float along = Vector3::Dot(ray.origin - eye, fwd);
        // The ray origin is already some way in front of the eye; only the rest is added. With
        // near 0.3 and z 10 that is 9.7.
        return ray.origin + fwd * (viewport.z - along);
    }
    // Turns distance along forward into distance along the ray: at 60 degrees off axis the cosine
    // is 0.5, so z 10 needs 20 units.
    float cosA = Vector3::Dot(ray.direction, fwd);
    if (std::fabs(cosA) < 1e-6f) return eye;
    return eye + ray.direction * (viewport.z / cosA);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    Rect r = pixelRect();
    return ViewportToWorldPoint({r.width > 0 ? (screen.x - r.x) / r.width : 0.5f,
                                 r.height > 0 ? (screen.y - r.y) / r.height : 0.5f, screen.z});
}

}  // namespace hf
