/*
 * Folds the state of a running mission into one 64-bit number by feeding names, poses, health,
 * stats and random state into Mix. The result depends on the order of the values as much as on the
 * values, so the order of objects, of components and of the calls in StateHash is part of the
 * format. Health comes through a process-wide list of reader functions, which has to be filled
 * before hashing.
 */
#include "mission/StateHash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/World.h"
#include "mission/GameController.h"
#include "mission/MissionStats.h"

namespace hf {

namespace {
std::vector<StateHashHealth>& Readers() {
    static std::vector<StateHashHealth> readers;
    return readers;
}

// FNV-1a over the values' bytes.
class Mix {
public:
    template <typename T>
    void Add(const T& v) {
        // Hashes the raw memory of v, so T must be a plain value without padding or pointers.
        Bytes(&v, sizeof v);
    }
    void Add(const std::string& s) {
        // The length goes first, so "ab" then "c" differs from "a" then "bc".
        Add(s.size());
        Bytes(s.data(), s.size());
    }
    // Rounded to a step, so a value is hashed as the simulation means it.
    void Round(float v, double step) { Add(static_cast<int64_t>(std::llround(static_cast<double>(v) / step))); }
    uint64_t value() const { return _h; }

private:
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) _h = (_h ^ p[i]) * 1099511628211ull;
    }
    uint64_t _h = 1469598103934665603ull;
};
}  // namespace

void AddStateHashHealth(StateHashHealth reader) {
    auto& r = Readers();
    if (reader && std::find(r.begin(), r.end(), reader) == r.end()) r.push_back(reader);
}

uint64_t StateHash(const World& world) {
    Mix m;
    world.ForEachObject([&](GameObject& g) {
        m.Add(g.name());
        m.Add(g.activeInHierarchy());
        const Vector3 p = g.transform().position();
        const Quaternion q = g.transform().rotation();
        for (float c : {p.x, p.y, p.z}) m.Round(c, 1e-4);
        // q and -q are one rotation: hashed with w made non-negative.
        const float sign = q.w < 0 ? -1.0f : 1.0f;
        for (float c : {q.x, q.y, q.z, q.w}) m.Round(c * sign, 1e-6);
        for (const auto& c : g.components()) {
            if (!c->alive()) continue;
            float health = 0;
            // The first reader that knows the component wins, so registration order decides where
            // two would accept it.
            for (StateHashHealth read : Readers())
                if (read(*c, health)) {
                    m.Round(health, 1e-3);
                    break;
                }
        }
    });
    const MissionStats& s = MissionStats::Get();
    m.Add(s.kills);
    m.Add(s.headshots);
    m.Add(s.shots);
    m.Add(s.hits);
    m.Round(s.damageTaken, 1e-3);
    m.Add(s.reward);
    m.Add(static_cast<int>(GameController::_gameStatus));
    m.Round(s.missionTime, 1e-3);
    // Tells apart runs that look alike but left the random source in different states.
    const RandomState r = world.randomState();
    m.Add(r.seed);
    for (uint64_t v : r.s) m.Add(v);
    return m.value();
}

std::string StateHashText(uint64_t hash) {
    // Sixteen digits and the terminator; 255 becomes 00000000000000ff.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace hf
