#include "engine/kit/MouseLook.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/kit/KitConfig.h"

namespace hf {

namespace {
// Look sticks give a rate, not a distance: full deflection turns this many input units per
// second, so a pad turns at the same speed whatever the frame rate.
constexpr float kStickUnitsPerSecond = 60.0f;

bool Identity(const Quaternion& q) { return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1; }
}  // namespace

void MouseLook::Awake() {
    // A body placed facing somewhere in the level looks that way unless the data says otherwise.
    if (Identity(baseRotation)) baseRotation = transform().rotation();
    _baseTaken = true;
    Apply();
}

void MouseLook::SetBaseRotation(const Quaternion& q) {
    baseRotation = q;
    yaw = pitch = 0;
    Apply();
}

void MouseLook::AddKick(float up, float right) {
    pitch += up;
    yaw += right;
    Apply();
}

Vector3 MouseLook::LookDirection() const {
    if (GameObject* p = pitchObject.get()) return p->transform().forward();
    return transform().rotation() * (Quaternion::AngleAxis(-pitch, Vector3::right()) * Vector3::forward());
}

void MouseLook::LookAt(const Vector3& point) {
    // The eye moves a little as the body turns (it need not sit on the body's axis): a second
    // pass from where the first put it closes that gap.
    for (int pass = 0; pass < 2; ++pass) {
        GameObject* p = pitchObject.get();
        const Vector3 eye = p ? p->transform().position() : transform().position();
        const Vector3 to = point - eye;
        if (to.sqrMagnitude() < 1e-8f) return;
        const Vector3 d = baseRotation.Inverse() * to.normalized();
        yaw = std::atan2(d.x, d.z) * Mathf::Rad2Deg;
        pitch = std::asin(Mathf::Clamp(d.y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
        Apply();
    }
}

void MouseLook::Apply() {
    pitch = Mathf::Clamp(pitch, minimumY, maximumY);
    if (maximumX - minimumX < 360.0f) {
        yaw = Mathf::Clamp(yaw, minimumX, maximumX);
    } else {
        yaw = std::remainder(yaw, 360.0f);  // free turning: keep the number small
    }
    transform().SetRotation(baseRotation * Quaternion::AngleAxis(yaw, Vector3::up()));
    if (GameObject* p = pitchObject.get(); p && p != &gameObject())
        p->transform().SetLocalRotation(Quaternion::AngleAxis(-pitch, Vector3::right()));
}

void MouseLook::Update() {
    if (readInput) {
        const float dt = Time::unscaledDeltaTime();
        const KitInputNames& in = KitSettings().input;
        lookX = KitAxisRaw(in.lookX) + KitAxisRaw(in.stickLookX) * kStickUnitsPerSecond * dt;
        lookY = KitAxisRaw(in.lookY) + KitAxisRaw(in.stickLookY) * kStickUnitsPerSecond * dt;
    }
    // A paused game does not turn the view.
    if (Time::timeScale() <= 0) return;
    const float s = sensitivity * (zoomed ? zoomSensitivityFactor : 1.0f);
    yaw += lookX * s;
    pitch += lookY * s * (invertY ? -1.0f : 1.0f);
    Apply();
}

}  // namespace hf
