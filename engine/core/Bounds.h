/*
 * Keeps a box as a centre and half-sizes, and works out its corners on demand for the containment,
 * overlap and closest-point tests. Faces belong to the box, so boxes that merely touch intersect.
 * Growing to hold a point or another box takes the outer corners of both and rebuilds the box
 * through FromMinMax.
 */
#pragma once
// Axis-aligned box in world space: collider bounds, culling volumes, nav-mesh extents.
#include "engine/core/Math.h"

namespace hf {

struct Bounds {
    Vector3 center;
    Vector3 extents;  // half the size on each axis

    constexpr Bounds() = default;
    Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx) { return Bounds((mn + mx) * 0.5f, mx - mn); }

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }

    bool Contains(const Vector3& p) const {
        Vector3 a = min(), b = max();
        return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    }
    bool Intersects(const Bounds& o) const {
        Vector3 a = min(), b = max(), c = o.min(), d = o.max();
        return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
    }
    // Clamps each axis separately; a point inside comes back unchanged, which makes SqrDistance 0
    // there.
    Vector3 ClosestPoint(const Vector3& p) const { return Vector3::Max(min(), Vector3::Min(max(), p)); }
    float SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
    void Encapsulate(const Vector3& p) { *this = FromMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }
    void Encapsulate(const Bounds& b) {
        *this = FromMinMax(Vector3::Min(min(), b.min()), Vector3::Max(max(), b.max()));
    }
    // The amount is added to the full size: Expand(2) moves each face out by 1.
    void Expand(float amount) { extents += Vector3::one() * (amount * 0.5f); }
};

}  // namespace hf
