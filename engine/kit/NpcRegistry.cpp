/*
 * Keeps the scene's list of NPCs and runs the spawners that refill it. The registry's queries read
 * the list through Npcs, which first drops entries whose NPC is gone, and its cover map is rebuilt
 * lazily when the navigation mesh changes. A spawner holds two parallel lists, brains and their
 * objects, which must grow and shrink at the same index. Its Update clears out the dead, checks
 * the limits, arms a delay and then calls SpawnNpc.
 */
#include "engine/kit/NpcRegistry.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/CoverMap.h"
#include "engine/kit/NpcAI.h"
#include "engine/nav/NavMesh.h"

namespace hf {

// ---- registry -------------------------------------------------------------------------------

NpcRegistry* NpcRegistry::instance() { return SceneSingleton<NpcRegistry>::Get(); }
// Constructor and destructor are defined here because the header only forward-declares CoverMap,
// and unique_ptr needs the complete type to delete it.
NpcRegistry::NpcRegistry() : _cover(std::make_unique<CoverMap>()) {}
NpcRegistry::~NpcRegistry() = default;

CoverMap& NpcRegistry::cover() {
    // Until a mesh is built the map is returned as it stands. The flag forces the first build even
    // if the mesh key equals the initial 0.
    if (NavMesh::isBuilt() && (!_coverBuilt || NavMesh::lastBuild().key != _coverMeshKey)) {
        _cover->Build();
        _coverMeshKey = NavMesh::lastBuild().key;
        _coverBuilt = true;
        Log::Info("NpcRegistry: " + std::to_string(_cover->count()) + " cover points");
    }
    return *_cover;
}

void NpcRegistry::Awake() { SceneSingleton<NpcRegistry>::Register(this); }
void NpcRegistry::OnDestroy() { SceneSingleton<NpcRegistry>::Clear(this); }

void NpcRegistry::Register(NpcAI& npc) {
    if (Contains(npc)) return;
    _npcs.emplace_back(&npc);
    registered.Raise(npc);
}

void NpcRegistry::Unregister(NpcAI& npc) {
    auto it = std::find_if(_npcs.begin(), _npcs.end(), [&](const Ref<NpcAI>& r) { return r.get() == &npc; });
    if (it == _npcs.end()) return;
    _npcs.erase(it);
    // Raised after the removal, so a handler that asks Contains gets false. NPCs pruned in Npcs
    // leave without this event.
    unregistered.Raise(npc);
}

bool NpcRegistry::Contains(const NpcAI& npc) const {
    for (auto& r : _npcs)
        if (r.get() == &npc) return true;
    return false;
}

std::vector<NpcAI*> NpcRegistry::Npcs() const {
    // Pruning changes the list inside a const method, hence the mutable member. The result is a
    // separate snapshot of raw pointers: callers may register or unregister while looping over it,
    // but should not keep it.
    std::erase_if(_npcs, [](const Ref<NpcAI>& r) { return !r; });
    std::vector<NpcAI*> out;
    out.reserve(_npcs.size());
    for (auto& r : _npcs) out.push_back(r.get());
    return out;
}

int NpcRegistry::count() const { return static_cast<int>(Npcs().size()); }

std::vector<NpcAI*> NpcRegistry::HostilesNear(int faction, const Vector3& position, float range) const {
    std::vector<NpcAI*> out;
    float r2 = range * range;
    for (NpcAI* n : Npcs())
        if (n->factionNum != faction && (n->transform().position() - position).sqrMagnitude() <= r2)
            out.push_back(n);
    return out;
}

int NpcRegistry::MoveFollowers(const Vector3& point, GameObject* leader, float spacing) {
    std::vector<NpcAI*> followers;
    for (NpcAI* n : Npcs())
        if (n->squadOrder() == SquadOrder::Follow && (!leader || n->leader() == leader)) followers.push_back(n);
    // World right serves when there is no leader or it already stands at the point, since neither
    // gives a direction to be across.
    Vector3 across = Vector3::right();
    if (leader) {
        Vector3 to = point - leader->transform().position();
        to.y = 0;
        if (to.sqrMagnitude() > 1e-6f) across = Vector3::Cross(Vector3::up(), to.normalized());
    }
    // Centres the row on the point: with spacing 1.5, three followers get offsets -1.5, 0 and 1.5,
    // and two get -0.75 and 0.75.
    const float mid = (static_cast<float>(followers.size()) - 1) * 0.5f;
    for (size_t i = 0; i < followers.size(); ++i)
        followers[i]->MoveToPoint(point + across * ((static_cast<float>(i) - mid) * spacing));
    return static_cast<int>(followers.size());
}

// ---- spawner --------------------------------------------------------------------------------

void NpcSpawner::OnEnable() { _timerArmed = false; }

// Counts objects, not brains, so a template without an NpcAI still takes up a place under
// maxActiveNpcs.
int NpcSpawner::activeNpcs() const {
    int n = 0;
    for (auto& o : _activeObjects)
        if (o) ++n;
    return n;
}

std::vector<NpcAI*> NpcSpawner::ActiveNpcs() const {
    std::vector<NpcAI*> out;
    for (auto& r : _active)
        if (r) out.push_back(r.get());
    return out;
}

void NpcSpawner::UnregisterSpawn(NpcAI& npc) {
    for (size_t i = 0; i < _active.size(); ++i) {
        if (_active[i].get() != &npc) continue;
        _active.erase(_active.begin() + static_cast<std::ptrdiff_t>(i));
        _activeObjects.erase(_activeObjects.begin() + static_cast<std::ptrdiff_t>(i));
        // Both entries are gone before the event, so a repeated call for the same NPC finds
        // nothing and the later loss of its object is not counted as a second death.
        npcDied.Raise(*this, &npc);
        return;
    }
}

// An NPC whose object went away without a death call still leaves the live count, and
// still counts as a death, so a wave cannot hang on a soldier that fell out of the world.
void NpcSpawner::DropDead() {
    for (size_t i = 0; i < _activeObjects.size();) {
        // An object already asked to be destroyed counts as gone. The index advances only past
        // kept entries, because an erase moves the next one into its place.
        if (_activeObjects[i] && !_activeObjects[i]->destroyRequested()) {
            ++i;
            continue;
        }
        _active.erase(_active.begin() + static_cast<std::ptrdiff_t>(i));
        _activeObjects.erase(_activeObjects.begin() + static_cast<std::ptrdiff_t>(i));
        npcDied.Raise(*this, nullptr);
    }
}

NpcAI* NpcSpawner::SpawnNpc() {
    if (!NPCPrefab) return nullptr;
    Vector3 pos = transform().position();
    Quaternion rot = transform().rotation();
    if (!spawnPoints.empty()) {
        // Skip points whose objects are gone; none left means the spawner's own place.
        for (size_t tries = 0; tries < spawnPoints.size(); ++tries) {
            // With three points, the second gone and _nextPoint at 1, the first try skips it, the
            // second uses index 2, and the next spawn starts at 0. The modulo keeps the index
            // valid if the list has shrunk since.
            auto& p = spawnPoints[static_cast<size_t>(_nextPoint) % spawnPoints.size()];
            _nextPoint = (_nextPoint + 1) % static_cast<int>(spawnPoints.size());
            if (p) {
                pos = p->transform().position();
                rot = p->transform().rotation();
                break;
            }
        }
    }
    GameObject* obj = Instantiate(NPCPrefab, pos, rot, spawnParent ? &spawnParent->transform() : nullptr);
    if (!obj) {
        Log::Error("NpcSpawner " + name() + ": cannot make its template '" + NPCPrefab.name() + "'");
        return nullptr;
    }
    // Counted only once the object exists, so a failed attempt uses up none of NpcsToSpawn. Direct
    // calls count too, though no limit is checked here.
    ++spawnedNpcAmt;
    NpcAI* ai = obj->GetComponent<NpcAI>();
    if (!ai) ai = obj->GetComponentInChildren<NpcAI>(true);
    _activeObjects.emplace_back(obj);
    // Added even when null, to keep the two lists aligned.
    _active.emplace_back(ai);
    if (ai) {
        ai->spawned = true;
        ai->NPCSpawnerComponent = Ref<NpcSpawner>(this);
        // Only ever switches hunting on; a template that already hunts keeps doing so when the
        // spawner's flag is off.
        if (huntPlayer) ai->huntPlayer = true;
        npcSpawned.Raise(*this, *ai);
    } else {
        Log::Warning("NpcSpawner " + name() + ": template '" + NPCPrefab.name() + "' has no NpcAI");
    }
    return ai;
}

void NpcSpawner::Update() {
    // Runs first so that places freed by lost NPCs count in this frame's room check.
    DropDead();
    if (pauseSpawning) {
        _timerArmed = false;
        return;
    }
    bool room = activeNpcs() < maxActiveNpcs && (unlimitedSpawning || spawnedNpcAmt < NpcsToSpawn);
    if (!room) {
        _timerArmed = false;
        return;
    }
    // The delay runs from the moment there is room, so a death does not bring the next
    // soldier in the same frame.
    if (!_timerArmed) {
        _timerArmed = true;
        // With spawnDelay 2 and room found at 10.0, the spawn comes on the first frame at or after
        // 12.0. A pause or a loss of room disarms the timer, and the full delay starts again
        // afterwards.
        _nextSpawn = Time::time() + spawnDelay;
        return;
    }
    if (Time::time() + 1e-5f < _nextSpawn) return;
    _timerArmed = false;
    SpawnNpc();
}

}  // namespace hf
