#pragma once
// Places on the navigation mesh where a soldier can shelter: found at load beside every
// solid, static collider of about a person's height (sandbags, crates, walls, drifts, tree
// trunks), and added at run time around things that stop and stay (a parked truck), so the
// cover follows whatever layout a level has instead of being authored point by point.
//
// A point gives cover from a threat when its shelter lies across the flat line from the point
// to the threat. Points are claimed by one soldier at a time and kept apart by a spacing, so a
// squad spreads along the cover instead of queueing behind one crate.
//
// Units: metres.
#include <cstdint>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Math.h"

namespace hf {

class Collider;

struct CoverPoint {
    Vector3 position;       // on the navigation mesh
    Bounds shelter;         // world box of what it hides behind
    uint64_t owner = 0;     // instance id of the soldier holding it; 0 when free
};

struct CoverQuery {
    Vector3 from;                 // where the soldier is
    Vector3 threat;               // whom it hides from
    float maxTravel = 30;         // farthest point it would run to
    float minThreatDistance = 8;  // closer than this to the threat is no place to hide
    float maxThreatDistance = 1e9f;
    float spacing = 2.5f;         // from points other soldiers hold
    uint64_t owner = 0;           // the asking soldier (its own claim does not count against it)
    // Prefer points toward this one (the next point of the soldier's route, or the threat).
    Vector3 toward;
    bool hasToward = false;
};

class CoverMap {
public:
    // Shelters are between these heights above their foot (lower hides nobody; higher is a
    // building the mesh already walks around).
    static constexpr float kMinShelterHeight = 0.6f;
    static constexpr float kMaxShelterHeight = 6.0f;
    static constexpr float kMaxShelterWidth = 25.0f;  // wider is ground, not cover
    static constexpr float kStandOff = 0.75f;         // m from the shelter's side to the point

    // Collects the points around every fitting collider of the loaded scenes. Without a
    // navigation mesh nothing is found (and Build may be called again once one exists).
    void Build();
    // Adds points around one collider's box (a vehicle that has parked). Returns how many.
    int AddAround(const Collider& shelter);
    int AddAround(const Bounds& shelter);
    void Clear() { _points.clear(); }

    // Index of the best free point for q, or -1. Best: least running, then nearest the
    // `toward` point, among points sheltered from the threat.
    int Find(const CoverQuery& q) const;
    // Whether point i is sheltered from a threat at `threat`.
    bool Shelters(int i, const Vector3& threat) const;
    void Claim(int i, uint64_t owner);
    // Frees every point owner holds.
    void Release(uint64_t owner);

    const std::vector<CoverPoint>& points() const { return _points; }
    int count() const { return static_cast<int>(_points.size()); }

private:
    std::vector<CoverPoint> _points;
};

}  // namespace hf
