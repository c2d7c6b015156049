/*
 * Moves a replay camera behind a bullet, then around a target. Follow and Orbit choose the mode
 * and switch the Camera on, LateUpdate places it each frame, and Stop clears the references and
 * switches it off. The bullet and target are held as references that are checked each frame, so
 * either may be destroyed during a replay.
 */
#include "engine/kit/BulletTimeCamera.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"

namespace hf {

void BulletTimeCamera::Awake() { Enable(false); }

void BulletTimeCamera::Enable(bool on) {
    Camera* cam = GetComponent<Camera>();
    if (!cam) return;
    if (on) {
        float top = cam->depth;
        // Ends above every other camera in the list, ties included. From depth 0 with others at 0
        // and 3, top goes to 1 and then 4. Skipping its own camera keeps it from outbidding
        // itself.
        for (Camera* other : Camera::allCameras())
            if (other != cam && other->depth >= top) top = other->depth + 1;
        cam->depth = top;
    }
    cam->SetEnabled(on);
}

Vector3 BulletTimeCamera::FollowPlace(const Transform& b) const {
    return b.position() - b.forward() * followDistance + Vector3::up() * followHeight + b.right() * followSide;
}

void BulletTimeCamera::Follow(Transform* bullet) {
    if (!bullet) return;
    _bullet = Ref<GameObject>(&bullet->gameObject());
    _mode = Mode::Follow;
    transform().SetPosition(FollowPlace(*bullet));
    _followOffset = transform().position() - bullet->position();
    transform().LookAt(bullet->position());
    Enable(true);
}

void BulletTimeCamera::Orbit(Transform* target) {
    if (!target) return;
    _target = Ref<GameObject>(&target->gameObject());
    _mode = Mode::Orbit;
    const Vector3 off = transform().position() - target->position();
    // The angle is measured from +Z towards +X, matching the sin and cos in LateUpdate: an offset
    // of (2, 0, 0) gives 90 degrees. Only this bearing carries over; radius and height come from
    // the fields.
    _orbitAngle = std::atan2(off.x, off.z) * 57.29578f;
    Enable(true);
}

void BulletTimeCamera::Stop() {
    _mode = Mode::Idle;
    _bullet.Reset();
    _target.Reset();
    Enable(false);
}

void BulletTimeCamera::LateUpdate() {
    const float dt = Time::unscaledDeltaTime();
    if (_mode == Mode::Follow) {
        GameObject* b = _bullet.get();
        // With the bullet gone the camera holds its last place until Orbit or Stop is called.
        if (!b) return;
        // The camera eases its place relative to the bullet, not in the world: chasing a
        // 360 m/s bullet's world position it would trail tens of metres behind and lose it.
        const Vector3 at = b->transform().position();
        const Vector3 want = FollowPlace(b->transform()) - at;
        // Exponential easing closes the same share of the gap per second at any frame rate.
        // Sharpness 12 at 1/60 s gives k of about 0.18.
        const float k = 1.0f - std::exp(-followSharpness * dt);
        _followOffset = Vector3::LerpUnclamped(_followOffset, want, k);
        transform().SetPosition(at + _followOffset);
        transform().LookAt(b->transform().position());
    } else if (_mode == Mode::Orbit) {
        GameObject* t = _target.get();
        if (!t) return;
        _orbitAngle += orbitSpeed * dt;
        const float a = _orbitAngle * 0.017453292f;
        const Vector3 centre = t->transform().position();
        transform().SetPosition(centre + Vector3(std::sin(a) * orbitRadius, orbitHeight, std::cos(a) * orbitRadius));
        transform().LookAt(centre);
    }
}

}  // namespace hf
