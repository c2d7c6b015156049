/*
 * Runs the player's view once per frame in LateUpdate, which takes one of two paths. While alive,
 * it handles the view toggle, eases the field of view and places the camera relative to its
 * parent. After ActivateDeathCamera it plays the fall and returns before any of that. Awake has to
 * run first, because it records the local rest position that later placements start from. The
 * fall's start and end are worked out once at activation, and the frames after that interpolate
 * between them.
 */
#include "engine/kit/CameraControl.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/kit/KitConfig.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace hf {

namespace {
constexpr float kWallGap = 0.2f;  // the third-person camera stays this far off walls
}

void CameraControl::Awake() {
    if (!mainCamera) mainCamera = Ref<Camera>(GetComponent<Camera>());
    // LateUpdate rebuilds the local position from this value instead of adding to the current one,
    // so offsets cannot pile up from frame to frame.
    _restLocal = transform().localPosition();
    if (Camera* c = mainCamera.get()) c->fieldOfView = defaultFieldOfView;
    if (GameObject* d = deathCamera.get()) d->SetActive(false);
}

void CameraControl::SetThirdPerson(bool on) {
    thirdPerson = on;
}

Vector3 CameraControl::viewPosition() const {
    // If the death camera object is gone, the answer falls back to this object's own transform.
    if (deathCameraActive)
        if (GameObject* d = deathCamera.get()) return d->transform().position();
    return transform().position();
}

Vector3 CameraControl::viewForward() const {
    if (deathCameraActive)
        if (GameObject* d = deathCamera.get()) return d->transform().forward();
    return transform().forward();
}

void CameraControl::ActivateDeathCamera() {
    // A repeated call must not reset the timer or the end points, or the fall would start over.
    if (deathCameraActive) return;
    deathCameraActive = true;
    GameObject* d = deathCamera.get();
    if (!d) {
        // No death camera authored: make one, so a death always has a view.
        d = GameObject::Create("Death Camera");
        d->SetTag("MainCamera");
        auto* cam = d->AddComponent<Camera>();
        if (Camera* m = mainCamera.get()) {
            cam->fieldOfView = m->fieldOfView;
            cam->nearClipPlane = m->nearClipPlane;
            cam->farClipPlane = m->farClipPlane;
            cam->cullingMask = m->cullingMask;
        }
        deathCamera = Ref<GameObject>(d);
    }
    if (d->transform().parent()) d->transform().SetParent(nullptr);

    _deathStart = transform().position();
    _deathStartRotation = transform().rotation();
    // It drops where the head was, a little behind it, so the body stays in view.
    Vector3 back = -transform().forward();
    // Flattened so that looking up or down does not shift the end of the fall vertically.
    back.y = 0;
    back = back.normalized();
    const float backOff = 1.2f;
    RaycastHit hit;
    float free = backOff;
    // The sweep keeps the camera out of walls behind the head: a hit at 0.7 m leaves 0.7 - 0.2 =
    // 0.5 m of the 1.2 m.
    if (Physics::SphereCast(_deathStart, 0.15f, back, hit, backOff, collisionMask, QueryTriggerInteraction::Ignore))
        free = std::max(0.0f, hit.distance - kWallGap);
    Vector3 above = _deathStart + back * free;
    // Stands in for the ground when the ray below finds none within 50 m.
    float groundY = above.y - 2.0f;
    if (Physics::Raycast(above, Vector3::down(), hit, 50.0f, collisionMask, QueryTriggerInteraction::Ignore))
        groundY = hit.point.y;
    // The min keeps the camera from rising: with the head 0.2 m above ground and a rest height of
    // 0.35 m, it stays at 0.2 m.
    _deathEnd = Vector3(above.x, std::min(above.y, groundY + deathCameraHeight), above.z);
    _deathTime = 0;

    d->transform().SetPositionAndRotation(_deathStart, _deathStartRotation);
    d->SetActive(true);
    // This switches off the Camera component and not the object, whose LateUpdate still has to
    // drive the fall.
    if (Camera* m = mainCamera.get()) m->SetEnabled(false);
}

void CameraControl::UpdateDeathCamera(float dt) {
    GameObject* d = deathCamera.get();
    if (!d) return;
    _deathTime += dt;
    // A fall time of zero or less lands at once, and the clamp holds the camera at rest
    // afterwards.
    float t = deathFallTime > 0 ? Mathf::Clamp01(_deathTime / deathFallTime) : 1.0f;
    float fall = t * t;  // it falls: slow first, fast at the end
    Vector3 pos = Vector3::LerpUnclamped(_deathStart, _deathEnd, fall);
    Vector3 look = d->transform().forward();
    if (GameObject* target = deathTarget.get()) {
        // Aims 0.4 m above the target's origin, read anew each frame so that a moving body is
        // followed. If the two nearly coincide, the previous direction is kept.
        Vector3 to = target->transform().position() + Vector3::up() * 0.4f - pos;
        if (to.sqrMagnitude() > 1e-6f) look = to.normalized();
    }
    Quaternion face = Quaternion::LookRotation(look);
    // Multiplied on the right, the roll turns about the view axis and leaves the look direction
    // alone. Halfway through the time, the drop is at a quarter and the roll at half.
    Quaternion roll = Quaternion::AngleAxis(deathRoll * t, Vector3::forward());
    d->transform().SetPositionAndRotation(pos, face * roll);
}

void CameraControl::LateUpdate() {
    const float dt = Time::deltaTime();
    if (deathCameraActive) {
        UpdateDeathCamera(dt);
        return;
    }
    if (readInput) toggleCameraDown = KitButtonDown(KitSettings().input.toggleCamera);
    if (toggleCameraDown) SetThirdPerson(!thirdPerson);

    if (Camera* c = mainCamera.get()) {
        float target = targetFieldOfView();
        if (_overrideFov > 0) c->fieldOfView = target;
        // The exponential makes the easing independent of frame rate: speed 8 at 1/60 s closes
        // about 12.5% of the gap. Unscaled time keeps zooming at full pace in slow motion.
        float k = 1.0f - std::exp(-fovSpeed * Time::unscaledDeltaTime());
        c->fieldOfView += (target - c->fieldOfView) * k;
        if (std::fabs(c->fieldOfView - target) < 0.01f) c->fieldOfView = target;
    }

    // Third person: back off from the pivot (the parent: the eyes), pulled in by walls.
    Transform* pivot = transform().parent();
    float want = thirdPerson ? std::max(0.0f, thirdPersonDistance - (_zoomFov > 0 ? zoomDistance : 0.0f)) : 0.0f;
    Vector3 offset = _restLocal + Vector3(thirdPersonOffset.x, thirdPersonOffset.y, 0);
    if (pivot && want > 0) {
        Vector3 from = pivot->position();
        Vector3 desired = pivot->TransformPoint(offset + Vector3(0, 0, -want));
        Vector3 dir = desired - from;
        float len = dir.magnitude();
        RaycastHit hit;
        // The distance shrinks by the clear share of the line: with want 2.6, a line of 2.7 m and
        // a hit at 1.55 m, (1.55 - 0.2) / 2.7 = 0.5 gives 1.3.
        if (len > 1e-4f && Physics::SphereCast(from, 0.15f, dir / len, hit, len, collisionMask,
                                               QueryTriggerInteraction::Ignore))
            want *= std::max(0.0f, hit.distance - kWallGap) / len;
    }
    // Walls pull in at once; moving out again is eased.
    if (want < currentDistance) currentDistance = want;
    else currentDistance = Mathf::MoveTowards(currentDistance, want, distanceSpeed * dt);
    if (pivot) {
        // The shoulder offset grows with the distance, so the camera slides out from the eyes
        // without a sideways jump. At 1.3 of 2.6 m, half of it applies.
        float k = thirdPersonDistance > 0 ? Mathf::Clamp01(currentDistance / thirdPersonDistance) : 0.0f;
        transform().SetLocalPosition(_restLocal + Vector3(thirdPersonOffset.x, thirdPersonOffset.y, 0) * k +
                                     Vector3(0, 0, -currentDistance));
    }
}

}  // namespace hf
