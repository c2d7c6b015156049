/*
 * Reads bullet profiles from JSON, shares them by name and looks up rows in their zero tables.
 * LoadBulletProfile tries the map in Loaded first, then reads the file, hands its text to
 * ParseBulletProfile and stores the result. Parsing does not touch the map, so it can be used on
 * text from elsewhere. Failures come back as null with a message, which the loader logs.
 */
#include "engine/kit/BulletProfile.h"

#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/Content.h"

namespace hf {

// The match is exact, so d must be the very float stored in the row. A result of 0 can also be a
// row whose angle is 0; FindRow tells the two apart.
float BulletProfile::ZeroAngleFor(float d) const {
    for (const TrajectoryEntry& row : zeroTable)
        if (row.position.z == d) return row.zeroAngle;
    return 0.0f;
}

// The returned pointer refers into zeroTable, so adding or removing rows can leave it dangling.
const TrajectoryEntry* BulletProfile::FindRow(float d, float givenZeroDistance) const {
    for (const TrajectoryEntry& row : zeroTable)
        if (row.position.z == d && row.givenZeroDistance == givenZeroDistance) return &row;
    return nullptr;
}

namespace {

// The transparent std::less<> lets find take a string_view without building a string.
std::map<std::string, std::shared_ptr<BulletProfile>, std::less<>>& Loaded() {
    static std::map<std::string, std::shared_ptr<BulletProfile>, std::less<>> m;
    return m;
}

// A missing key succeeds and leaves the default in out. Zero, negative and non-numeric values
// fail, also without touching out.
bool ReadPositive(const nlohmann::json& j, const char* key, float& out, std::string* error) {
    if (!j.contains(key)) return true;
    const auto& v = j.at(key);
    if (!v.is_number() || !(v.get<float>() > 0.0f)) {
        if (error) *error = std::string("field '") + key + "' must be a number above 0";
        return false;
    }
    out = v.get<float>();
    return true;
}

}  // namespace

std::shared_ptr<BulletProfile> ParseBulletProfile(std::string_view name, std::string_view text, std::string* error) {
    // With exceptions turned off here, malformed text yields a discarded value, which the next
    // check catches.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "not a JSON object";
        return nullptr;
    }
    auto p = std::make_shared<BulletProfile>();
    p->name = std::string(name);
    if (!ReadPositive(j, "lifetime", p->lifetime, error) || !ReadPositive(j, "muzzleVelocity", p->muzzleVelocity, error) ||
        !ReadPositive(j, "mass", p->mass, error))
        return nullptr;
    if (j.contains("measurementUnit")) {
        const auto& u = j.at("measurementUnit");
        // The numbers accepted are the enum's own values. Only the tag is stored; no value is
        // converted.
        if (u == "Metric" || u == 1) p->measurementUnit = MeasurementUnits::Metric;
        else if (u == "Imperial" || u == 0) p->measurementUnit = MeasurementUnits::Imperial;
        else {
            if (error) *error = "field 'measurementUnit' must be \"Metric\" or \"Imperial\"";
            return nullptr;
        }
    }
    // A stored zero table counts as prepared only when the file says so.
    if (j.contains("zeroTable")) {
        const auto& rows = j.at("zeroTable");
        if (!rows.is_array()) {
            if (error) *error = "field 'zeroTable' must be a list of rows";
            return nullptr;
        }
        for (const auto& r : rows) {
            TrajectoryEntry e;
            if (!r.is_object() || !r.contains("distance")) {
                if (error) *error = "each 'zeroTable' row needs a 'distance'";
                return nullptr;
            }
            e.position = {0, 0, r.at("distance").get<float>()};
            e.time = r.value("time", 0.0f);
            e.givenZeroDistance = r.value("givenZeroDistance", 0.0f);
            e.zeroAngle = r.value("zeroAngle", 0.0f);
            p->zeroTable.push_back(e);
        }
        // Read only when there is a table, so a file with the flag alone still counts as not
        // prepared.
        p->zeroCalculated = j.value("zeroCalculated", false);
    }
    return p;
}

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
    // Only a successful parse is stored, so a failed name is read from disk again on the next
    // call.
    loaded.emplace(std::string(name), p);
    return p;
}

// Profiles still held elsewhere stay alive, but the next load of that name makes a separate
// object.
void ClearBulletProfiles() { Loaded().clear(); }

}  // namespace hf
