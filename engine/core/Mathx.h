#pragma once
// Math helpers beyond the basic value types: gradient noise and critically damped smoothing.
// They join the Mathf namespace so game code calls them as Mathf::PerlinNoise(x, y).
#include "engine/core/Math.h"

namespace hf::Mathf {

// 2-D gradient (Perlin) noise in [0, 1]. Smooth and continuous everywhere, 0.5 at every
// integer lattice point, and repeating every 256 units on each axis. The same inputs give
// the same value on every platform; no random state is involved. Non-finite input gives 0.5.
float PerlinNoise(float x, float y);

// Moves current toward target like a critically damped spring that takes about smoothTime
// seconds to arrive, never overshooting it. currentVelocity is carried between calls by the
// caller. maxSpeed caps the speed (units per second); deltaTime is the step in seconds.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime);
// Same, with no speed cap and the frame's game time as the step.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity, float smoothTime,
                   float maxSpeed, float deltaTime);
Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity, float smoothTime);

}  // namespace hf::Mathf
