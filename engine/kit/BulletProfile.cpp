/*
 * Reads bullet profiles from JSON, checks every value it uses and keeps the good ones in a cache
 * by name. A load looks in the cache first, then reads the file and hands its text to the parser,
 * whose field helpers throw on a bad value; the parser turns that into a null result and a
 * message, which the loader logs. Only complete profiles enter the cache. The zero table lookups
 * work on the rows stored in the profile.
 */
#include "engine/kit/BulletProfile.h"

#include <cmath>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"

namespace hf {

// Compares floats exactly, without rounding or interpolation: with rows at 100 and 200, asking for
// 150 gives 0. A result of 0 can also be a stored angle, so use FindRow where the difference
// matters.
float BulletProfile::ZeroAngleFor(float d) const {
    for (const TrajectoryEntry& row : zeroTable)
        if (row.position.z == d) return row.zeroAngle;
    return 0.0f;
}

// The pointer leads into zeroTable and goes stale once the table grows or is replaced.
const TrajectoryEntry* BulletProfile::FindRow(float d, float givenZeroDistance) const {
    for (const TrajectoryEntry& row : zeroTable)
        if (row.position.z == d && row.givenZeroDistance == givenZeroDistance) return &row;
    return nullptr;
}

namespace {

// std::less<> lets the map be searched with a string_view without building a string first.
std::map<std::string, std::shared_ptr<BulletProfile>, std::less<>>& Loaded() {
    static std::map<std::string, std::shared_ptr<BulletProfile>, std::less<>> m;
    return m;
}

// Stream formatting keeps the messages short: 60 prints as "60", where std::to_string would give
// "60.000000".
std::string Format(double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

// Bounds on what a profile may say. Each shot flies lifetime / 0.01 steps and preparing a zero
// row steps distance / (velocity * 0.01) times, so both must stay finite and modest: a lifetime
// of 1e308 s or a velocity of 1e-30 m/s would never finish or fill the memory.
constexpr double kMaxLifetime = 60.0;          // s: 6,000 steps a shot
constexpr double kMinMuzzleVelocity = 1.0;     // m/s
constexpr double kMaxMuzzleVelocity = 5000.0;  // m/s, well above any rifle
constexpr double kMaxMass = 100000.0;          // g
constexpr double kMaxDistance = 100000.0;      // m, zero table rows
constexpr double kMaxZeroAngle = 90.0;         // degrees

// Carries a message from the field helpers out to ParseBulletProfile, which catches it.
struct FieldError {
    std::string text;
};

// A number within [lo, hi] (above lo when lowOpen); the message names the field.
float Number(const nlohmann::json& v, const std::string& field, double lo, double hi, bool lowOpen) {
    // The type test must come first, because get<double> throws its own exception on a value that
    // is not a number. The range is checked as a double, before narrowing to float.
    const bool ok = v.is_number() && std::isfinite(v.get<double>()) &&
                    (lowOpen ? v.get<double>() > lo : v.get<double>() >= lo) && v.get<double>() <= hi;
    if (!ok) {
        std::string range = (lowOpen ? "above " : "at least ") + Format(lo) + " and at most " + Format(hi);
        throw FieldError{"field '" + field + "' must be a number " + range + " (it is " + v.dump() + ")"};
    }
    return static_cast<float>(v.get<double>());
}

// A missing key leaves `out` at its default, but a key that is present must hold a valid number,
// so null is an error. The prefix locates the field in messages, as in "zeroTable[2].time".
void Optional(const nlohmann::json& obj, const char* key, const std::string& prefix, double lo, double hi, bool lowOpen,
              float& out) {
    if (auto it = obj.find(key); it != obj.end()) out = Number(*it, prefix + key, lo, hi, lowOpen);
}

}  // namespace

// All or nothing: one bad field discards the whole profile. `error` may be null, and it is written
// only on failure.
std::shared_ptr<BulletProfile> ParseBulletProfile(std::string_view name, std::string_view text, std::string* error) {
    nlohmann::json j;
    std::string parseError;
    if (!ParseJsonText(text, j, parseError)) {
        if (error) *error = "not valid JSON: " + parseError;
        return nullptr;
    }
    if (!j.is_object()) {
        if (error) *error = "not a JSON object";
        return nullptr;
    }
    auto p = std::make_shared<BulletProfile>();
    p->name = std::string(name);
    try {
        Optional(j, "lifetime", "", 0.0, kMaxLifetime, true, p->lifetime);
        Optional(j, "muzzleVelocity", "", kMinMuzzleVelocity, kMaxMuzzleVelocity, false, p->muzzleVelocity);
        Optional(j, "mass", "", 0.0, kMaxMass, true, p->mass);
        if (j.contains("measurementUnit")) {
            const auto& u = j.at("measurementUnit");
            // Accepts the name or the enum's number, so 1 and "Metric" mean the same. Without the
            // field the default, Metric, stands.
            if (u == "Metric" || u == 1) p->measurementUnit = MeasurementUnits::Metric;
            else if (u == "Imperial" || u == 0) p->measurementUnit = MeasurementUnits::Imperial;
            else throw FieldError{"field 'measurementUnit' must be \"Metric\" or \"Imperial\""};
        }
        // A stored zero table counts as prepared only when the file says so.
        if (j.contains("zeroTable")) {
            const auto& rows = j.at("zeroTable");
            if (!rows.is_array()) throw FieldError{"field 'zeroTable' must be a list of rows"};
            for (size_t i = 0; i < rows.size(); ++i) {
                const auto& r = rows[i];
                const std::string at = "zeroTable[" + std::to_string(i) + "].";
                // The distance is the one required field, since both lookups find a row by it; the
                // others fall back to TrajectoryEntry's defaults.
                if (!r.is_object() || !r.contains("distance"))
                    throw FieldError{"field 'zeroTable[" + std::to_string(i) + "]' needs a 'distance'"};
                TrajectoryEntry e;
                e.position = {0, 0, Number(r.at("distance"), at + "distance", 0.0, kMaxDistance, false)};
                Optional(r, "time", at, 0.0, kMaxLifetime, false, e.time);
                Optional(r, "givenZeroDistance", at, 0.0, kMaxDistance, false, e.givenZeroDistance);
                Optional(r, "zeroAngle", at, -kMaxZeroAngle, kMaxZeroAngle, false, e.zeroAngle);
                p->zeroTable.push_back(e);
            }
            // Read only alongside a zeroTable, so the flag alone cannot mark a profile as
            // prepared.
            if (auto it = j.find("zeroCalculated"); it != j.end()) {
                if (!it->is_boolean()) throw FieldError{"field 'zeroCalculated' must be true or false"};
                p->zeroCalculated = it->get<bool>();
            }
        }
    } catch (const FieldError& e) {
        if (error) *error = e.text;
        return nullptr;
    }
    return p;
}

// Failures are not remembered: the next call with that name reads the file and logs again, so a
// corrected file is picked up without clearing the cache.
std::shared_ptr<BulletProfile> LoadBulletProfile(std::string_view name) {
    auto& loaded = Loaded();
    if (auto it = loaded.find(name); it != loaded.end()) return it->second;
    std::filesystem::path file = Content::Path("bullets") / (std::string(name) + ".json");
    std::string text, error;
    if (!Content::ReadText(file, text, &error)) {
        Log::Error("Bullet profile '" + std::string(name) + "': " + error);
        return nullptr;
    }
    auto p = ParseBulletProfile(name, text, &error);
    if (!p) {
        Log::Error("Bullet profile '" + file.string() + "': " + error);
        return nullptr;
    }
    loaded.emplace(std::string(name), p);
    return p;
}

// Profiles already handed out stay alive through their shared pointers, but a later load creates a
// separate object with its own zero table.
void ClearBulletProfiles() { Loaded().clear(); }

}  // namespace hf
