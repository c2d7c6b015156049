/*
 * Drives a two-point line from tail to head through a small phase machine. Launch or Trail starts
 * a streak, LateUpdate moves both ends and redraws them, and Release hands over to the fade, which
 * ends in Idle with no points drawn.
 */
#include "engine/kit/TracerRenderer.h"

#include "engine/core/Time.h"
#include "engine/fx/LineRenderer.h"

namespace hf {

void TracerRenderer::Awake() {
    if (LineRenderer* l = Line()) l->SetPositionCount(0);
}

LineRenderer* TracerRenderer::Line() {
    if (!_line) {
        LineRenderer* l = GetComponent<LineRenderer>();
        if (!l) l = gameObject().AddComponent<LineRenderer>();
        _line = Ref<LineRenderer>(l);
    }
    return _line.get();
}

void TracerRenderer::Launch(const Vector3& from, const Vector3& to, float speed) {
    _from = _head = _tail = from;
    _to = to;
    // A speed of zero or less becomes 1 m/s, since the run ends only once the travel covers the
    // distance.
    _speed = speed > 0 ? speed : 1.0f;
    _travel = 0;
    _phase = Phase::Running;
    _bullet.Reset();
    Show();
}

void TracerRenderer::Trail(Transform* bullet) {
    if (!bullet) return;
    _bullet = Ref<GameObject>(&bullet->gameObject());
    _head = _tail = bullet->position();
    _phase = Phase::Trailing;
    Show();
}

// Does nothing when idle; a repeat call during the fade restarts its clock.
void TracerRenderer::Release() {
    if (_phase == Phase::Idle) return;
    _phase = Phase::Fading;
    _fade = 0;
}

void TracerRenderer::Show() {
    LineRenderer* l = Line();
    if (!l) return;
    l->useWorldSpace = true;
    l->glow = true;
    l->startWidth = l->endWidth = width;
    l->startColor = Color{color.r, color.g, color.b, 0};  // the tail fades into the air
    l->endColor = color;
    l->SetPositions({_tail, _head});
}

void TracerRenderer::LateUpdate() {
    if (_phase == Phase::Idle) return;
    const float dt = realTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    const float total = (_to - _from).magnitude();
    switch (_phase) {
        case Phase::Running: {
            _travel += _speed * dt;
            // Equal end points give a zero direction instead of a division by zero.
            const Vector3 dir = total > 0 ? (_to - _from) / total : Vector3::zero();
            const float headAt = _travel < total ? _travel : total;
            // With length 8 and 20 m travelled of 50, the head is at 20 and the tail at 12.
            const float tailAt = _travel - length > 0 ? _travel - length : 0;
            _head = _from + dir * headAt;
            _tail = _from + dir * (tailAt < total ? tailAt : total);
            if (_travel >= total) Release();
            break;
        }
        case Phase::Trailing: {
            GameObject* b = _bullet.get();
            if (!b) {
                Release();
                break;
            }
            _head = b->transform().position();
            const Vector3 back = _head - _tail;
            // The tail stays put until the head is more than length away, then is dragged along.
            if (back.magnitude() > length) _tail = _head - back.normalized() * length;
            break;
        }
        case Phase::Fading: {
            _fade += dt;
            // Each step starts from the already moved tail, so the gap closes faster than
            // linearly.
            _tail = Vector3::Lerp(_tail, _head, fadeTime > 0 ? _fade / fadeTime : 1.0f);
            if (_fade >= fadeTime) {
                _phase = Phase::Idle;
                if (LineRenderer* l = Line()) l->SetPositionCount(0);
                // Returning here keeps the final SetPositions from drawing the cleared line again.
                return;
            }
            break;
        }
        case Phase::Idle: break;
    }
    if (LineRenderer* l = Line()) l->SetPositions({_tail, _head});
}

}  // namespace hf
