#pragma once
// Mouse and stick look. Yaw turns this object (the body) about the world up, pitch turns
// pitchObject (the camera pivot) about its right axis; both are relative to a base
// (rest) rotation, so a level can face the player any way at start. Pitch is clamped to
// minimumY..maximumY, and yaw to minimumX..maximumX unless that range spans 360 degrees.
//
// With readInput on, Update takes the game's look axes plus its look stick (KitConfig.h); a
// game input mapping turns it off and writes lookX/lookY itself.
#include "engine/core/Object.h"

namespace hf {

class MouseLook : public Component {
public:
    float sensitivity = 3.0f;   // degrees per unit of look input; the game sets it from the stored setting
    bool invertY = false;
    float minimumY = -80.0f;    // degrees of pitch, down is negative
    float maximumY = 85.0f;
    float minimumX = -360.0f;   // degrees of yaw about the base
    float maximumX = 360.0f;
    float zoomSensitivityFactor = 0.5f;  // look input is scaled by this while zoomed
    bool readInput = true;
    Ref<GameObject> pitchObject;  // the camera pivot; pitch is not applied when absent
    Quaternion baseRotation;      // rest rotation of the body

    // ---- inputs --------------------------------------------------------------------------
    float lookX = 0;
    float lookY = 0;
    bool zoomed = false;

    // ---- state ---------------------------------------------------------------------------
    float yaw = 0;    // degrees from the base, right positive
    float pitch = 0;  // degrees, up positive

    // Makes q the rest rotation and looks straight along it (level start points).
    void SetBaseRotation(const Quaternion& q);
    // Turns the view by a kick (recoil, hits): degrees up and right. Clamped like the input.
    void AddKick(float up, float right);
    // Direction the view looks in now.
    Vector3 LookDirection() const;
    // Turns yaw and pitch so the view (the pitch object) looks at a world point, within the
    // look limits.
    void LookAt(const Vector3& point);

    void Awake() override;
    void Update() override;

private:
    void Apply();
    bool _baseTaken = false;
};

}  // namespace hf
