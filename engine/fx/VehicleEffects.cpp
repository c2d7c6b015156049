/*
 * Drives a ParticleSystem's emissionRate from its object's speed or its parent's height. Both
 * components take the authored rate in Start and overwrite the live one from LateUpdate; a
 * negative _rate means Start found no system, and the rate is then left alone.
 */
#include "engine/fx/VehicleEffects.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/fx/ParticleSystem.h"

namespace hf {

void EmitWhileMoving::Start() {
    if (ParticleSystem* ps = GetComponent<ParticleSystem>()) {
        _rate = ps->emissionRate;
        ps->emissionRate = 0;
    }
}

void EmitWhileMoving::LateUpdate() {
    ParticleSystem* ps = GetComponent<ParticleSystem>();
    const Vector3 p = transform().position();
    const float dt = Time::deltaTime();
    if (ps && _rate >= 0 && _hasLast && dt > 0) {
        Vector3 d = p - _last;
        d.y = 0;  // bouncing on the suspension raises no dust
        const float speed = d.magnitude() / dt;
        // With fullSpeed 8, moving at 4 gives half the authored rate; the 0.01 floor avoids
        // dividing by zero.
        ps->emissionRate = _rate * std::clamp(speed / std::max(fullSpeed, 0.01f), 0.0f, 1.0f);
    }
    _last = p;
    _hasLast = true;
}

void HugGround::Start() {
    if (ParticleSystem* ps = GetComponent<ParticleSystem>()) _rate = ps->emissionRate;
    LateUpdate();
}

void HugGround::LateUpdate() {
    Transform* parent = transform().parent();
    if (!parent) return;
    const Vector3 above = parent->position();
    transform().SetPosition({above.x, groundHeight, above.z});
    if (ParticleSystem* ps = GetComponent<ParticleSystem>(); ps && _rate >= 0)
        ps->emissionRate = above.y - groundHeight <= maxHeight ? _rate : 0.0f;
}

}  // namespace hf
