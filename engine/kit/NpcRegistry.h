#pragma once
// The NPCs of a scene, so brains can find each other without searching the scene, and the
// spawners that keep waves of them coming.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"

namespace hf {

class NpcAI;
class CoverMap;

class NpcRegistry : public Component {
public:
    // The registered registry of the scene, else the first one found; null when none.
    static NpcRegistry* instance();

    // Adding twice is one entry; removing an absent NPC does nothing.
    void Register(NpcAI& npc);
    void Unregister(NpcAI& npc);
    bool Contains(const NpcAI& npc) const;
    // Live NPCs, in registration order (destroyed ones are dropped as they are met).
    std::vector<NpcAI*> Npcs() const;
    int count() const;
    // Live NPCs whose faction differs from faction, within range metres of position.
    std::vector<NpcAI*> HostilesNear(int faction, const Vector3& position, float range) const;
    // Sends every NPC following `leader` (any leader when null) to point, side by side across
    // the line from the leader, spacing metres apart; they hold it there. Returns how many went.
    int MoveFollowers(const Vector3& point, GameObject* leader = nullptr, float spacing = 1.5f);

    // The scene's cover points, found on first use after the navigation mesh is built (and
    // again whenever it is rebuilt).
    CoverMap& cover();

    Event<NpcAI&> registered;
    Event<NpcAI&> unregistered;

    NpcRegistry();
    ~NpcRegistry() override;
    void Awake() override;
    void OnDestroy() override;

private:
    mutable std::vector<Ref<NpcAI>> _npcs;
    std::unique_ptr<CoverMap> _cover;
    uint64_t _coverMeshKey = 0;
    bool _coverBuilt = false;
};

// Spawns NPCPrefab at its own position (or at one of spawnPoints, in turn): every spawnDelay
// seconds while not paused, as long as fewer than maxActiveNpcs of its NPCs live and fewer
// than NpcsToSpawn were made (unless unlimitedSpawning). Each NPC it makes is marked
// spawned, points back to it, and hunts the player when huntPlayer is set. When one of its
// NPCs dies (the game calls UnregisterSpawn, or the NPC's object goes away) npcDied is raised.
class NpcSpawner : public Component {
public:
    Prefab NPCPrefab;
    int NpcsToSpawn = 10;
    int maxActiveNpcs = 5;
    float spawnDelay = 2.0f;          // s
    bool pauseSpawning = false;
    int spawnedNpcAmt = 0;            // made since the count was last reset
    bool huntPlayer = true;
    bool unlimitedSpawning = false;
    std::vector<Ref<GameObject>> spawnPoints;  // empty: the spawner's own position
    Ref<GameObject> spawnParent;      // parent of the new NPCs (none: scene root)

    // NPCs of this spawner alive now.
    int activeNpcs() const;
    std::vector<NpcAI*> ActiveNpcs() const;
    // Takes npc off this spawner's live list; raises npcDied once per NPC.
    void UnregisterSpawn(NpcAI& npc);
    // Makes one NPC now (outside the timer), if a template is set. Returns it or null.
    NpcAI* SpawnNpc();

    // (spawner, the NPC that died; null when its object was destroyed without a death call)
    Event<NpcSpawner&, NpcAI*> npcDied;
    Event<NpcSpawner&, NpcAI&> npcSpawned;

    void OnEnable() override;
    void Update() override;

private:
    void DropDead();
    std::vector<Ref<NpcAI>> _active;
    std::vector<Ref<GameObject>> _activeObjects;
    float _nextSpawn = 0;
    int _nextPoint = 0;
    bool _timerArmed = false;
};

}  // namespace hf
