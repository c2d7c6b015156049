#pragma once
// What one mission did, for the summary a headless run prints: filled by the code that sees
// each thing happen (kills and head shots by the enemies, shots and hits by the player's
// weapon, damage by the player's vitals, reward and time by the in-level controller).
#include "engine/core/World.h"

namespace hf {

struct MissionStats {
    int kills = 0;
    int headshots = 0;
    int shots = 0;
    int hits = 0;
    float damageTaken = 0;
    int reward = 0;
    float missionTime = 0;

    // The current world's (each world starts a mission's count afresh).
    static MissionStats& Get() {
        if (World* w = World::current()) return w->Service<MissionStats>();
        static MissionStats outsideAnyWorld;
        return outsideAnyWorld;
    }
    static void Reset() { Get() = MissionStats(); }
};

}  // namespace hf
