#pragma once
// A half-line from origin along a unit direction: camera picking and physics casts share it.
#include "engine/core/Math.h"

namespace hf {

struct Ray {
    Vector3 origin;
    Vector3 direction = Vector3::forward();

    Ray() = default;
    Ray(const Vector3& o, const Vector3& d) : origin(o), direction(d.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace hf
