#pragma once
// A tracer: a short bright streak of a LineRenderer on this object that runs along a shot's
// line at the bullet's speed, or trails a moving bullet, and fades when the shot ends.
#include "engine/core/Object.h"

namespace hf {

class LineRenderer;

class TracerRenderer : public Component {
public:
    float length = 8.0f;      // m of streak
    float width = 0.04f;      // m
    Color color{1.0f, 0.85f, 0.5f, 0.9f};
    float fadeTime = 0.15f;   // s (real) for the streak to fade after its end
    bool realTime = false;    // runs on real time (replays) instead of game time

    // Runs the streak from `from` to `to` at `speed` m/s.
    void Launch(const Vector3& from, const Vector3& to, float speed);
    // Trails behind a moving object until Release.
    void Trail(Transform* bullet);
    // Lets the streak catch up with its head and fade.
    void Release();
    bool active() const { return _phase != Phase::Idle; }
    // The streak's tail and head now (world space).
    Vector3 tail() const { return _tail; }
    Vector3 head() const { return _head; }

    void Awake() override;
    void LateUpdate() override;

private:
    enum class Phase { Idle, Running, Trailing, Fading };
    void Show();
    LineRenderer* Line();
    Phase _phase = Phase::Idle;
    Vector3 _from, _to, _head, _tail;
    float _speed = 0, _travel = 0, _fade = 0;
    Ref<GameObject> _bullet;
    Ref<LineRenderer> _line;
};

}  // namespace hf
