#pragma once
// Effects carried by vehicles, which must answer to how the vehicle moves: dust kicked up only
// while the wheels roll, and a helicopter's downwash spraying over the ground below it rather
// than around the airframe.
#include "engine/core/Object.h"

namespace hf {

// Scales the ParticleSystem on this object by the object's speed: nothing while it stands,
// the template's emission rate from `fullSpeed` metres per second up.
class EmitWhileMoving : public Component {
public:
    float fullSpeed = 8.0f;

    void Start() override;
    void LateUpdate() override;

private:
    float _rate = -1;
    Vector3 _last;
    bool _hasLast = false;
};

// Keeps this object on the ground (world height `groundHeight`) under its parent, and lets its
// ParticleSystem emit only while the parent is within `maxHeight` metres of that ground.
class HugGround : public Component {
public:
    float groundHeight = 0.0f;
    float maxHeight = 25.0f;

    void Start() override;
    void LateUpdate() override;

private:
    float _rate = -1;
};

}  // namespace hf
