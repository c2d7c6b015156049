#pragma once
// The player's view. First person: the camera sits at the eyes (this object, a child of the
// walker's eyes). Third person: it backs off behind and above the eyes by currentDistance,
// pulled in when a wall is in the way (a sphere cast from the eyes). The field of view eases
// toward the weapon's zoom field of view while aiming (SetZoomFieldOfView) and back.
//
// Death camera: ActivateDeathCamera switches the main camera off and a separate camera on,
// which starts at the eyes, falls to deathCameraHeight above the ground with a roll and a
// tilt, and keeps looking at the body (deathTarget).
#include "engine/core/Object.h"

namespace hf {

class Camera;

class CameraControl : public Component {
public:
    Ref<Camera> mainCamera;            // found on this object when not set
    Ref<GameObject> deathCamera;       // an object with its own Camera, off until death
    Ref<GameObject> deathTarget;       // what the death camera looks at (the player's body)
    float defaultFieldOfView = 65.0f;  // degrees
    float fovSpeed = 8.0f;             // fraction of the gap closed per second (exponential)
    bool thirdPerson = false;
    float zoomDistance = 0.0f;         // m the third-person view comes closer while aiming
    float thirdPersonDistance = 2.6f;  // m behind the eyes
    Vector3 thirdPersonOffset{0.45f, 0.25f, 0};  // shoulder offset (right, up) in the view's axes
    float distanceSpeed = 6.0f;        // m/s at which the third-person distance follows
    int collisionMask = -1;            // what pulls the third-person camera in
    float deathCameraHeight = 0.35f;   // m above the ground where the death camera comes to rest
    float deathFallTime = 1.2f;        // s of the fall
    float deathRoll = 25.0f;           // degrees of roll when it lands
    bool readInput = true;             // the game's toggle-camera input switches the view

    // ---- inputs --------------------------------------------------------------------------
    bool toggleCameraDown = false;

    // ---- state ---------------------------------------------------------------------------
    float currentDistance = 0;         // m behind the eyes now (0 in first person)
    bool deathCameraActive = false;

    // Aims the field of view at fov (degrees) while zoomed; 0 or less returns to the default.
    void SetZoomFieldOfView(float fov) { _zoomFov = fov; }
    // A scope's own field of view (degrees) holds the camera there, unswayed by the easing,
    // until it is taken back with 0 or less; the easing then resumes from it.
    void SetFieldOfViewOverride(float fov) { _overrideFov = fov; }
    float fieldOfViewOverride() const { return _overrideFov; }
    float targetFieldOfView() const { return _overrideFov > 0 ? _overrideFov : _zoomFov > 0 ? _zoomFov : defaultFieldOfView; }
    void SetThirdPerson(bool on);
    void ActivateDeathCamera();
    // Where the view is and where it looks (the death camera while it is active).
    Vector3 viewPosition() const;
    Vector3 viewForward() const;

    void Awake() override;
    void LateUpdate() override;

private:
    void UpdateDeathCamera(float dt);
    float _zoomFov = 0;
    float _overrideFov = 0;
    Vector3 _restLocal;  // first-person place of the camera under its pivot
    float _deathTime = 0;
    Vector3 _deathStart, _deathEnd;
    Quaternion _deathStartRotation;
};

}  // namespace hf
