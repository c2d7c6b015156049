#pragma once
// A camera for bullet-time replays: while a bullet flies it rides behind and a little beside
// it, looking at it; at the end it circles the target. It works on real time, so the slowed
// world does not slow it. Its Camera (on the same object) is enabled only while it is in use,
// and drawn over the others (its depth is raised above theirs).
#include "engine/core/Object.h"

namespace hf {

class Camera;

class BulletTimeCamera : public Component {
public:
    float followDistance = 1.2f;  // m behind the bullet
    float followHeight = 0.25f;   // m above
    float followSide = 0.35f;     // m to the right
    float followSharpness = 12;   // how fast it closes on its place, per second
    float orbitRadius = 3.5f;     // m from the target
    float orbitHeight = 1.0f;
    float orbitSpeed = 40;        // degrees per real second

    enum class Mode { Idle, Follow, Orbit };
    Mode mode() const { return _mode; }

    // Starts following the bullet (the camera jumps to its place behind it).
    void Follow(Transform* bullet);
    // Circles the target from where the camera is now.
    void Orbit(Transform* target);
    // Back to idle; its camera is switched off.
    void Stop();

    void Awake() override;
    void LateUpdate() override;

private:
    Vector3 FollowPlace(const Transform& b) const;
    void Enable(bool on);
    Mode _mode = Mode::Idle;
    Vector3 _followOffset;  // from the bullet to the camera while following
    Ref<GameObject> _bullet, _target;
    float _orbitAngle = 0;
};

}  // namespace hf
