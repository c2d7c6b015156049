/*
 * Builds and serves a list of standing places around box-shaped shelters. Build and AddAround lay
 * a ring of candidates around each box, snap them to the navigation mesh and store those that fit.
 * Find scores the stored points for one request without reserving anything, so a soldier must
 * Claim the returned index to keep others away. Geometry is judged in the ground plane, apart from
 * the limits on shelter height.
 */
#include "engine/kit/CoverMap.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace hf {

namespace {
float FlatDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Does the flat segment a-b cross the flat rectangle of box (grown by pad)? Slab test.
bool SegmentCrossesBox(const Vector3& a, const Vector3& b, const Bounds& box, float pad) {
    const float lo[2] = {box.min().x - pad, box.min().z - pad}, hi[2] = {box.max().x + pad, box.max().z + pad};
    const float p[2] = {a.x, a.z}, d[2] = {b.x - a.x, b.z - a.z};
    // The part of the segment inside the slabs so far. Starting from 0 to 1 means that a box
    // beyond the threat does not count.
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 2; ++k) {
        // A segment parallel to the slab cannot be divided by its length here; it either misses
        // outright or leaves the range unchanged.
        if (std::abs(d[k]) < 1e-6f) {
            if (p[k] < lo[k] || p[k] > hi[k]) return false;
            continue;
        }
        // From x = 0 to 10, a box spanning 4 to 6 gives 0.4 to 0.6. The segment crosses if the
        // ranges of both axes overlap.
        float ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}
}  // namespace

void CoverMap::Build() {
    // Claims vanish with the points, and indices obtained earlier no longer hold.
    _points.clear();
    if (!NavMesh::isBuilt()) return;
    for (Collider* c : FindObjectsOfType<Collider>()) {
        // A collider with a body may move away and leave its points without shelter.
        if (!c->isActiveAndEnabled() || c->isTrigger || c->attachedRigidbody()) continue;
        // Props and scenery only: hit zones, the player and moving things live on other layers.
        if (c->gameObject().layer() != 0) continue;
        AddAround(*c);
    }
}

int CoverMap::AddAround(const Collider& shelter) { return AddAround(shelter.bounds()); }

int CoverMap::AddAround(const Bounds& box) {
    const Vector3 size = box.size();
    if (size.y < kMinShelterHeight || size.y > kMaxShelterHeight) return 0;
    if (size.x > kMaxShelterWidth || size.z > kMaxShelterWidth) return 0;
    const float x0 = box.min().x - kStandOff, x1 = box.max().x + kStandOff;
    const float z0 = box.min().z - kStandOff, z1 = box.max().z + kStandOff;
    const float y = box.min().y;
    std::vector<Vector3> ring;
    // Along each side, a point every 1.5 m or so (at least one, at the side's middle).
    auto side = [&](Vector3 a, Vector3 b) {
        float len = FlatDistance(a, b);
        // A 4 m side gets 2 points, at 1 m and 3 m, each in the middle of its share, which keeps
        // them off the corners.
        int n = std::max(1, static_cast<int>(len / 1.5f));
        for (int i = 0; i < n; ++i) ring.push_back(Vector3::Lerp(a, b, (static_cast<float>(i) + 0.5f) / static_cast<float>(n)));
    };
    side({x0, y, z0}, {x1, y, z0});
    side({x1, y, z0}, {x1, y, z1});
    side({x1, y, z1}, {x0, y, z1});
    side({x0, y, z1}, {x0, y, z0});
    int added = 0;
    for (const Vector3& p : ring) {
        NavMeshHit hit;
        // A point may shift at most 0.6 m of its 0.75 m stand-off. It therefore stays at least
        // 0.15 m outside the box, beyond the 0.05 m margin used by Shelters; inside, it would seem
        // covered from every direction.
        if (!NavMesh::SamplePosition(p, hit, 1.5f) || FlatDistance(hit.position, p) > 0.6f) continue;
        // Not where another soldier's point already stands.
        bool taken = std::any_of(_points.begin(), _points.end(),
                                 [&](const CoverPoint& o) { return FlatDistance(o.position, hit.position) < 0.8f; });
        if (taken) continue;
        _points.push_back({hit.position, box, 0});
        ++added;
    }
    return added;
}

bool CoverMap::Shelters(int i, const Vector3& threat) const {
    if (i < 0 || i >= count()) return false;
    const CoverPoint& p = _points[static_cast<size_t>(i)];
    return SegmentCrossesBox(p.position, threat, p.shelter, 0.05f);
}

int CoverMap::Find(const CoverQuery& q) const {
    int best = -1;
    float bestScore = 1e30f;
    for (int i = 0; i < count(); ++i) {
        const CoverPoint& p = _points[static_cast<size_t>(i)];
        // The asker's own point stays in the running, so it can be chosen again.
        if (p.owner != 0 && p.owner != q.owner) continue;
        const float travel = FlatDistance(p.position, q.from);
        if (travel > q.maxTravel) continue;
        const float threatDist = FlatDistance(p.position, q.threat);
        if (threatDist < q.minThreatDistance || threatDist > q.maxThreatDistance) continue;
        if (!Shelters(i, q.threat)) continue;
        bool crowded = false;
        for (const CoverPoint& o : _points)
            if (&o != &p && o.owner != 0 && o.owner != q.owner && FlatDistance(o.position, p.position) < q.spacing) {
                crowded = true;
                break;
            }
        if (crowded) continue;
        // Lower wins: 10 m of running with 8 m left to go scores 14 and beats 12 m with 6 m left,
        // which scores 15. On a tie the earlier point stays.
        float score = travel + (q.hasToward ? 0.5f * FlatDistance(p.position, q.toward) : 0.0f);
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

void CoverMap::Claim(int i, uint64_t owner) {
    if (i < 0 || i >= count()) return;
    // Releasing first leaves an owner with one point at most; done after the assignment, it would
    // free the new claim too. The previous holder is not checked here, as Find is what skips
    // points held by others.
    Release(owner);
    _points[static_cast<size_t>(i)].owner = owner;
}

void CoverMap::Release(uint64_t owner) {
    // Zero marks a free point, so it is not a valid owner to release.
    if (owner == 0) return;
    for (CoverPoint& p : _points)
        if (p.owner == owner) p.owner = 0;
}

}  // namespace hf
