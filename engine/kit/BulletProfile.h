#pragma once
// A bullet profile: the per-weapon values a simulated bullet flies by, shared by every shot of
// that weapon. Profiles are data (content/bullets/<name>.json) and are loaded once per name;
// each load hands out the same shared object, so preparing its zero table once serves every
// weapon that uses it.
//
// Units are metric. A profile authored in imperial units keeps its unit tag for the tools
// that wrote it; the flight reads only the metric values.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

enum class MeasurementUnits { Imperial = 0, Metric = 1 };

// One prepared zero distance: where and when the bullet reaches it, and the angle to aim up
// by so the shot meets the line of sight there.
struct TrajectoryEntry {
    Vector3 position;          // m; z is the distance of the row
    float time = 0;            // s of flight to reach it
    float givenZeroDistance = 0;  // m; the zero distance the row was computed for
    float zeroAngle = 0;       // degrees
};

struct BulletProfile {
    static constexpr float kStepTime = 0.01f;  // s; every profile flies in steps of this length

    std::string name;
    float lifetime = 3.0f;          // s of simulated flight per shot
    float muzzleVelocity = 500.0f;  // m/s, constant along the flight
    float mass = 16.0f;             // grams; only the kinetic energy reads it
    MeasurementUnits measurementUnit = MeasurementUnits::Metric;
    bool zeroCalculated = false;    // a profile without its zero table cannot be fired
    std::vector<TrajectoryEntry> zeroTable;

    // Zero angle of the first row whose distance is exactly d; 0 when there is none.
    float ZeroAngleFor(float d) const;
    // The row for distance d computed with a given zero distance, if there is one.
    const TrajectoryEntry* FindRow(float d, float givenZeroDistance) const;
    // Kinetic energy of the bullet at muzzle velocity, joules.
    float KineticEnergy() const { return muzzleVelocity * muzzleVelocity * 0.5f * mass * 0.001f; }
};

// Loads content/bullets/<name>.json once and returns the shared profile; later calls with the
// same name return the same object. Null, with the reason logged (file and field), when the
// file is missing or a value is out of range: lifetime in (0, 60] s, muzzle velocity in
// [1, 5000] m/s, mass in (0, 100000] g, every value of the right type.
std::shared_ptr<BulletProfile> LoadBulletProfile(std::string_view name);
// Parses a profile from JSON text; null with *error set on a bad value.
std::shared_ptr<BulletProfile> ParseBulletProfile(std::string_view name, std::string_view text, std::string* error);
// Forgets the loaded profiles (tests, content reloads).
void ClearBulletProfiles();

}  // namespace hf
