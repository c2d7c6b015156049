#pragma once
// Spawning drivers a level may place beside the mission flow: the warm-up wave driver over the
// kit's NPC spawners, the pooled wave system, the navigation test spawner, and small placement
// helpers.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/kit/Damage.h"
#include "engine/nav/NavMesh.h"
#include "enemies/EnemySeams.h"

namespace hf {

class AudioClip;
class AudioSource;
class Text;
class Camera;
class Canvas;
class NavMeshAgent;
class NpcSpawner;

// One wave of the warm-up driver, parallel arrays indexed by spawner.
struct MultiDimensionalInt {
    std::vector<int> NpcCounts;
    std::vector<int> NpcLoads;
    std::vector<float> NpcDelay;
    std::vector<Prefab> NpcTypes;
};

class WaveManager : public Component {
public:
    void Start() override;
    void OnDestroy() override;

    Routine StartWave();
    Routine FadeWarmupText();
    // Counts one dead soldier of a spawner; the last of the wave starts the next warm-up.
    void NpcKilled();

    std::vector<Ref<NpcSpawner>> NpcSpawners;
    std::vector<MultiDimensionalInt> waves;
    float warmupTime = 30;
    float startTime = -512;
    float countDown = 0;
    int NpcsToSpawn = 0;
    int killedNpcs = 0;
    int waveNumber = 0;
    std::shared_ptr<AudioClip> waveStartFx, waveEndFx;
    Ref<AudioSource> asource;
    bool fxPlayed = false, fxPlayed2 = false;
    bool lastWave = false;
    Color tempColor{1, 1, 1, 1}, tempColor2{1, 1, 1, 1};
    Ref<Text> WarmupUIText1, WarmupUIText2;
    Vector2 warmupTextPos1Orig, warmupTextPos2Orig, warmupTextPos1, warmupTextPos2;

private:
    void PlayOnce(const std::shared_ptr<AudioClip>& clip);
    std::vector<Connection> _spawnerDeaths;
};

enum class EnemyType { A = 0, B = 1, C = 2 };

struct EnemiesDetail {
    EnemyType _EnemyType = EnemyType::A;
    Ref<GameObject> Enemypos;
};

// An event inside copied data: a copy starts with no listeners of its own.
struct WaveEvent : Event<> {
    WaveEvent() = default;
    WaveEvent(const WaveEvent&) : Event<>() {}
    WaveEvent& operator=(const WaveEvent&) { return *this; }
};

struct Wave {
    std::vector<EnemiesDetail> EnemiesDetails;
    int nextwaveTime = 0;
    WaveEvent OnComplete;
    std::vector<std::string> OnCompleteMessages;  // authored listeners: messages sent to the system's object
};

class WaveSystem : public Component {
public:
    static WaveSystem* instance();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void SpawnWave();
    void checkNextWave();
    Routine SpawnNextWave();
    GameObject* setActiveEnemyType(EnemyType kind);
    void IntantiateEnemyType();

    Prefab EnemyA, EnemyB, EnemyC;
    int maxCountEnemyType = 1;
    std::vector<Wave> Waves;
    Event<> OnComplete;
    std::vector<Ref<GameObject>> EnemiesA, EnemiesB, EnemiesC;
    Ref<GameObject> enemy;
    int currentWaveIndex = 0;
    int currentEnemyAIndex = 0, currentEnemyBIndex = 0, currentEnemyCIndex = 0;
    int currentEnemyDieIndex = 0;
    int i = 0;
    int EnemiesLength = 0;

private:
    Connection _dieListener;
    int _lastSpawnedWave = -1;
};

// Added to each pooled enemy: takes it out of play 2 s after it is placed and reports the exit.
class WaveIndexHandler : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
    void diable();

    static inline Event<> EnemyDieDelegate;
};

// Test soldier of the navigation test spawner. The player's guns and blasts reach it as well.
class Enemy : public Component, public IDamageable, public IHitReceiver {
public:
    void Awake() override;
    void OnTakeDamage(int Damage) override;
    void ReceiveHit(const HitInfo& hit) override;
    void SetupHealthBar(Canvas* canvas, Camera* camera);
    void OnDied();

    int Health = 100;
    Ref<GameObject> HealthBar;
    Ref<NavMeshAgent> Agent;
    float MaxHealth = 100;
};

class RandomPositionMover : public Component {
public:
    void Start() override;
    Routine MoveAgent();

    Ref<NavMeshAgent> Agent;
    NavMeshTriangulation Triangulation;
};

class AgentSpawner : public Component {
public:
    void Awake() override;
    void Start() override;
    void OnGUI() override;

    Routine SpawnAgents();
    static Vector3 ChooseRandomPointOnNavMesh(const NavMeshTriangulation& triangulation);
    // What the "Reset" button does.
    void ResetAgents();

    Ref<hf::Camera> Camera;
    int AgentsToSpawn = 10;
    float SpawnRate = 2;
    Prefab AgentPrefab;
    Ref<Canvas> HealthBarCanvas;
    NavMeshTriangulation Triangulation;
};

class SpawnObject : public Component {
public:
    void Start() override;
    Prefab Object;
};

class Waypoint : public Component {
public:
    void Start() override;
};

class WaypointManager : public Component {
public:
    void Start() override;
    std::vector<Ref<hf::Waypoint>> Waypoints;
};

class ObjectSpawner : public Component {};

void RegisterWaveComponents();
// Every component of the enemies folder.
void RegisterEnemyComponents();

}  // namespace hf
