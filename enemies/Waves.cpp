/*
 * Runs enemies in waves, with a few placement helpers. WaveManager loads one wave's numbers into
 * the paused NPC spawners, counts down, releases them, and counts deaths until the total is
 * reached, which starts the next warm-up. WaveSystem instead takes ready-made objects from pools;
 * each object's WaveIndexHandler raises a shared static event when it leaves play, and enough of
 * those events bring on the next wave. AgentSpawner drops navigation agents at points drawn from
 * the nav mesh triangulation and can start over on request. The registration functions at the end
 * bind class and field names to these types, so level data depends on those strings.
 */
#include "enemies/Waves.h"

#include "enemies/CallIns.h"
#include "enemies/Turrets.h"

#include "enemies/NPCAttack.h"

#include "enemies/Riders.h"
#include "enemies/Vehicles.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "enemies/CharacterDamage.h"
#include "enemies/RemoveTag.h"
#include "mission/InGameController.h"
#include "mission/PlayJournal.h"
#include "mission/Seams.h"

namespace hf {

// ---- live-enemy counting ------------------------------------------------------------------------------

void RemoveTag::OnEnable() {
    // The flag is set just when a HUD took the registration, so OnDisable hands back only what was
    // counted. An enemy enabled while there is no HUD is never unregistered.
    if (InGameController* hud = InGameController::instance()) {
        hud->RegisterEnemy(this);
        _registered = true;
    }
}

void RemoveTag::OnDisable() {
    if (!_registered) return;
    _registered = false;
    if (InGameController* hud = InGameController::instance()) hud->UnRegisterEnemy(this);
}

// ---- WaveManager ---------------------------------------------------------------------------------------

namespace {
void SetAlpha(Text* t, float a) {
    if (!t) return;
    Color c = t->color;
    c.a = a;
    t->color = c;
}
// A missing text counts as fully faded, so FadeWarmupText can finish with one text or with
// neither.
float Alpha(const Text* t) { return t ? t->color.a : 0; }

RectTransform* RectOf(Text* t) { return t ? t->GetComponent<RectTransform>() : nullptr; }
}  // namespace

// Sets up a flat, non-positional sound source, notes where both texts were placed, hooks the
// spawners and begins the first warm-up. The positions must be read before any fade moves the
// texts, because StartWave puts them back from these copies.
void WaveManager::Start() {
    asource = Ref<AudioSource>(gameObject().AddComponent<AudioSource>());
    asource->playOnAwake = false;
    asource->spatialBlend = 0;
    if (auto* r = RectOf(WarmupUIText1.get())) warmupTextPos1Orig = warmupTextPos1 = r->anchoredPosition;
    if (auto* r = RectOf(WarmupUIText2.get())) warmupTextPos2Orig = warmupTextPos2 = r->anchoredPosition;
    for (auto& ref : NpcSpawners) {
        if (NpcSpawner* s = ref.get()) {
            // The callback captures this, so the connection is kept in _spawnerDeaths and dropped
            // in OnDestroy; it must not outlive the component.
            _spawnerDeaths.push_back(s->npcDied.Subscribe([this](NpcSpawner&, NpcAI*) { NpcKilled(); }));
            _spawnerDeaths.push_back(s->npcSpawned.Subscribe([](NpcSpawner&, NpcAI&) { PlayJournal::Count("spawner_npc"); }));
        }
    }
    StartCoroutine(StartWave());
}

void WaveManager::OnDestroy() { _spawnerDeaths.clear(); }

void WaveManager::PlayOnce(const std::shared_ptr<AudioClip>& clip) {
    if (asource && clip) asource->PlayOneShot(clip, 1);
}

// Equality starts the next wave on the one death that reaches the total, where a greater-or-equal
// test would start it again on each later death. StartWave then zeroes both counters.
void WaveManager::NpcKilled() {
    killedNpcs += 1;
    if (killedNpcs == NpcsToSpawn) StartCoroutine(StartWave());
}

// Closes the wave that just ended, loads the next one into the spawners, then runs the countdown
// frame by frame. It ends by handing the texts to FadeWarmupText.
Routine WaveManager::StartWave() {
    NpcsToSpawn = 0;
    killedNpcs = 0;
    countDown = warmupTime;
    int count = static_cast<int>(waves.size());
    // The number before the step tells a finished wave from the first call: with the default 0 the
    // end sound below is skipped.
    int old = waveNumber;
    // Wave numbers count from 1. With three waves the sequence is 0, 1, 2, 3 and then 1 again; a
    // number beyond the list, such as 5, also goes to 1.
    if (waveNumber > count) waveNumber = 1;
    else if (waveNumber < count) waveNumber += 1;
    else {
        lastWave = true;
        waveNumber = 1;
    }
    tempColor.a = 1;
    tempColor2.a = 1;
    PlayJournal::Count("wave_manager_wave");
    if (old >= 1 && old <= count) {
        startTime = Time::time();
        // fxPlayed2 lets the end sound and the slow motion happen once per wave; it is cleared
        // again when the next wave is released.
        if (waveEndFx && !fxPlayed2) {
            PlayOnce(waveEndFx);
            if (auto* p = FindObjectOfType<IPlayerVitals>()) p->ActivateBulletTime(1);
            fxPlayed2 = true;
        }
        lastWave = false;
    }
    if (waveNumber >= 1 && waveNumber <= count) {
        const MultiDimensionalInt& w = waves[static_cast<size_t>(waveNumber - 1)];
        for (size_t i = 0; i < NpcSpawners.size(); ++i) {
            NpcSpawner* s = NpcSpawners[i].get();
            if (!s) continue;
            // The four lists run parallel to NpcSpawners. A spawner that any list doesn't reach is
            // left as it was and adds nothing to the total, so the kill count can still be met by
            // the others.
            if (i >= w.NpcCounts.size() || i >= w.NpcLoads.size() || i >= w.NpcDelay.size() || i >= w.NpcTypes.size()) {
                Log::Warning("WaveManager: wave " + std::to_string(waveNumber) + " has no entry for spawner " + std::to_string(i));
                continue;
            }
            s->NPCPrefab = w.NpcTypes[i];
            s->NpcsToSpawn = w.NpcCounts[i];
            s->maxActiveNpcs = w.NpcLoads[i];
            s->spawnDelay = w.NpcDelay[i];
            // The sum is the number of deaths that ends the wave: spawners with 4 and 6 make it
            // 10.
            NpcsToSpawn += s->NpcsToSpawn;
            // Held back until the countdown reaches 0, so that the settings can be loaded during
            // the warm-up without anyone appearing.
            s->pauseSpawning = true;
            s->spawnedNpcAmt = 0;
            s->huntPlayer = true;
            s->unlimitedSpawning = false;
        }
    }
    // The warm-up runs out with the frame time; the wave starts at 0 and the text fades at -2.75.
    while (true) {
        // The last fade left the texts lower, transparent and disabled, so place, colour and
        // visibility are all restored. The tuples hold copies of the position and colour; only the
        // text itself is changed.
        for (auto [text, pos, colour] : {std::tuple{WarmupUIText1.get(), warmupTextPos1Orig, tempColor},
                                         std::tuple{WarmupUIText2.get(), warmupTextPos2Orig, tempColor2}}) {
            if (!text) continue;
            if (auto* r = RectOf(text)) r->anchoredPosition = pos;
            text->SetEnabled(true);
            text->color = colour;
        }
        // The loop runs on for 2.75 s past zero, and fxPlayed keeps this release from repeating in
        // each of those frames.
        if (countDown <= 0 && waveStartFx && !fxPlayed) {
            for (auto& c : NpcSpawners)
                if (NpcSpawner* s = c.get()) s->pauseSpawning = false;
            fxPlayed = true;
            fxPlayed2 = false;
            PlayOnce(waveStartFx);
        }
        // With a warm-up of 30 s the spawners open after 30 s and the text starts to fade at about
        // 32.75 s. Clearing fxPlayed here readies the release for the next wave.
        if (countDown <= -2.75f) {
            StartCoroutine(FadeWarmupText());
            fxPlayed = false;
            co_return;
        }
        co_await NextFrame();
        countDown -= Time::deltaTime();
    }
}

// Takes 1 off the alpha per second, so a text at full alpha fades in about a second while sliding
// 9 units down. Both texts must be at 0 before either is disabled.
Routine WaveManager::FadeWarmupText() {
    while (true) {
        float dt = Time::deltaTime();
        Text* t1 = WarmupUIText1.get();
        Text* t2 = WarmupUIText2.get();
        SetAlpha(t1, Alpha(t1) - dt);
        SetAlpha(t2, Alpha(t2) - dt);
        if (auto* r = RectOf(t1)) r->anchoredPosition.y -= 9 * dt;
        if (auto* r = RectOf(t2)) r->anchoredPosition.y -= 9 * dt;
        if (Alpha(t1) <= 0 && Alpha(t2) <= 0) {
            if (t1) t1->SetEnabled(false);
            if (t2) t2->SetEnabled(false);
            co_return;
        }
        co_await NextFrame();
    }
}

// ---- WaveSystem -----------------------------------------------------------------------------------------

WaveSystem* WaveSystem::instance() { return SceneSingleton<WaveSystem>::Get(); }

// The pools have to be filled before the first wave is placed, because SpawnWave only takes
// objects and creates none.
void WaveSystem::Awake() {
    SceneSingleton<WaveSystem>::Register(this);
    IntantiateEnemyType();
    SpawnWave();
}

void WaveSystem::OnDestroy() { SceneSingleton<WaveSystem>::Clear(this); }

// Makes maxCountEnemyType objects of each kind, all inactive. A kind without a prefab keeps an
// empty pool, which setActiveEnemyType answers with null.
void WaveSystem::IntantiateEnemyType() {
    for (int n = 0; n < maxCountEnemyType; ++n) {
        for (auto [prefab, pool] : {std::pair{&EnemyA, &EnemiesA}, std::pair{&EnemyB, &EnemiesB}, std::pair{&EnemyC, &EnemiesC}}) {
            if (!*prefab) continue;
            GameObject* g = Instantiate(*prefab);
            if (!g) continue;
            // Deactivated before the handler is added, so the handler doesn't start its exit timer
            // on an object still waiting in the pool.
            g->SetActive(false);
            // The handler starts disabled so that taking it from the pool is what arms it.
            auto* h = g->AddComponent<WaveIndexHandler>();
            h->SetEnabled(false);
            pool->emplace_back(g);
        }
    }
}

void WaveSystem::OnEnable() {
    _dieListener = WaveIndexHandler::EnemyDieDelegate.Subscribe([this] { checkNextWave(); });
}

// Assigning an empty connection drops the subscription, so exits are not counted while the system
// is disabled.
void WaveSystem::OnDisable() { _dieListener = Connection(); }

// Picks the next object of a kind in turn and doesn't activate it. The index counts from 1: with a
// maximum of 3 it goes 1, 2, 3, 1. The choice goes by turn alone and doesn't check whether the
// object is still in play.
GameObject* WaveSystem::setActiveEnemyType(EnemyType kind) {
    std::vector<Ref<GameObject>>* pool = &EnemiesC;
    int* index = &currentEnemyCIndex;
    if (kind == EnemyType::B) pool = &EnemiesB, index = &currentEnemyBIndex;
    else if (kind == EnemyType::A) pool = &EnemiesA, index = &currentEnemyAIndex;
    *index = *index + 1 > maxCountEnemyType ? 1 : *index + 1;
    size_t at = static_cast<size_t>(*index - 1);
    // The bounds check covers a pool with fewer objects than the maximum, including an empty one.
    return at < pool->size() ? (*pool)[at].get() : nullptr;
}

// Places the wave at currentWaveIndex and moves the index on. Once the index is past the last
// wave, or there are no waves, it raises the system's own OnComplete instead.
void WaveSystem::SpawnWave() {
    if (!Waves.empty() && currentWaveIndex < static_cast<int>(Waves.size())) {
        Wave& w = Waves[static_cast<size_t>(currentWaveIndex)];
        EnemiesLength = static_cast<int>(w.EnemiesDetails.size());
        if (EnemiesLength == 0) return;
        for (const EnemiesDetail& d : w.EnemiesDetails) {
            GameObject* g = setActiveEnemyType(d._EnemyType);
            enemy = Ref<GameObject>(g);
            if (!g) {
                Log::Warning("WaveSystem: no pooled enemy of kind " + std::to_string(static_cast<int>(d._EnemyType)));
                continue;
            }
            // The handler is switched on while the object is still inactive, so activating the
            // object is what starts its timer.
            if (auto* h = g->GetComponent<WaveIndexHandler>()) h->SetEnabled(true);
            g->SetActive(true);
            // Without a placement object the enemy appears wherever it last stood.
            if (GameObject* at = d.Enemypos.get()) {
                g->transform().SetPosition(at->transform().position());
                g->transform().SetEulerAngles(at->transform().eulerAngles());
            }
        }
        // currentWaveIndex already points at the next wave after this, so the wave in play is
        // remembered separately for checkNextWave and SpawnNextWave.
        _lastSpawnedWave = currentWaveIndex;
        PlayJournal::Count("wave_system_wave");
        currentWaveIndex += 1;
    } else {
        OnComplete.Raise();
    }
}

// Runs on each handler's exit. For a wave of 3 enemies the third exit resets the count and starts
// the next one.
void WaveSystem::checkNextWave() {
    currentEnemyDieIndex += 1;
    if (_lastSpawnedWave < 0) return;
    if (currentEnemyDieIndex >= static_cast<int>(Waves[static_cast<size_t>(_lastSpawnedWave)].EnemiesDetails.size())) {
        currentEnemyDieIndex = 0;
        StartCoroutine(SpawnNextWave());
    }
}

// Tells the finished wave's listeners first, then waits that wave's nextwaveTime in seconds before
// placing the next.
Routine WaveSystem::SpawnNextWave() {
    Wave& w = Waves[static_cast<size_t>(_lastSpawnedWave)];
    w.OnComplete.Raise();
    for (const std::string& m : w.OnCompleteMessages) SendMessage(m);
    co_await Wait(w.nextwaveTime);
    SpawnWave();
}

void WaveIndexHandler::OnEnable() {
    // The object may have been taken out early; a new placement arms a new exit.
    CancelInvoke("diable");
    Invoke("diable", 2, &WaveIndexHandler::diable);
}

// Runs on every way out, the timer's or an early one, so each stay in play is reported. Cancelling
// stops a leftover timer from firing after an early exit.
void WaveIndexHandler::OnDisable() {
    CancelInvoke("diable");
    EnemyDieDelegate.Raise();
}

// Switching the handler off first raises the exit event through OnDisable and leaves it disabled
// in the pool, which the next SpawnWave relies on.
void WaveIndexHandler::diable() {
    SetEnabled(false);
    gameObject().SetActive(false);
}

// ---- navigation test spawner ----------------------------------------------------------------------------------

void Enemy::Awake() {
    // The authored health becomes the full mark of the bar. Being a float, it also makes the
    // division in OnTakeDamage fractional: 25 of 100 gives 0.25.
    MaxHealth = static_cast<float>(Health);
    if (!Agent) Agent = Ref<NavMeshAgent>(GetComponent<NavMeshAgent>());
}

void Enemy::OnTakeDamage(int Damage) {
    Health -= Damage;
    if (GameObject* bar = HealthBar.get())
        if (auto* p = bar->GetComponentInChildren<IProgressBar>()) p->SetProgress(Health / MaxHealth, 3);
    if (Health < 0) {
        OnDied();
        // The object stays for another second after death; with its agent off it no longer walks,
        // and MoveAgent stays in its wait.
        if (Agent) Agent->SetEnabled(false);
    }
}

// Rounds to the nearest whole number, so 12.4 takes 12 and 12.5 takes 13. The guard keeps hits
// during the last second from running OnDied again.
void Enemy::ReceiveHit(const HitInfo& hit) {
    if (Health < 0) return;  // already going
    OnTakeDamage(static_cast<int>(std::lround(hit.damage)));
}

void Enemy::OnDied() {
    hf::Destroy(&gameObject(), 1);
    // SetupHealthBar moved the bar under the canvas, so it doesn't go with the enemy and needs its
    // own removal.
    if (GameObject* bar = HealthBar.get()) hf::Destroy(bar, 1);
}

void Enemy::SetupHealthBar(Canvas* canvas, hf::Camera* camera) {
    GameObject* bar = HealthBar.get();
    if (!bar || !canvas) return;
    bar->transform().SetParent(&canvas->transform());
    if (auto* face = bar->GetComponentInChildren<FaceCamera>(true); face && camera) face->Camera = Ref<hf::Camera>(camera);
}

// Draws two vertices, possibly the same one, and returns a point on the line between them: from x
// 0 to x 8 a draw of 0.25 gives x 2. An empty triangulation yields the zero vector.
Vector3 AgentSpawner::ChooseRandomPointOnNavMesh(const NavMeshTriangulation& t) {
    if (t.vertices.empty()) return Vector3::zero();
    int n = static_cast<int>(t.vertices.size());
    const Vector3& a = t.vertices[static_cast<size_t>(Random::Range(0, n))];
    const Vector3& b = t.vertices[static_cast<size_t>(Random::Range(0, n))];
    float s = std::clamp(Random::value(), 0.0f, 1.0f);
    return a + (b - a) * s;
}

void AgentSpawner::Awake() { Triangulation = NavMesh::CalculateTriangulation(); }

void AgentSpawner::Start() { StartCoroutine(SpawnAgents()); }

// Creates the agents one at a time. SpawnRate is agents per second, so 2 waits half a second
// between them, and 0 asks for no delay instead of dividing by zero.
Routine AgentSpawner::SpawnAgents() {
    for (int n = 0; n < AgentsToSpawn; ++n) {
        if (!AgentPrefab) co_return;
        GameObject* g = Instantiate(AgentPrefab, ChooseRandomPointOnNavMesh(Triangulation), Quaternion::identity());
        if (g) {
            PlayJournal::Count("agent_spawned");
            // The mover doesn't compute a triangulation itself and draws its destinations from
            // this one.
            if (auto* mover = g->GetComponent<RandomPositionMover>()) mover->Triangulation = Triangulation;
            if (auto* e = g->GetComponent<Enemy>()) e->SetupHealthBar(HealthBarCanvas.get(), Camera.get());
        }
        co_await Wait(SpawnRate > 0 ? 1.0 / SpawnRate : 0.0);
    }
}

// Stops the running spawn first, so it can't add agents after the sweep. The sweep takes every
// object with a NavMeshAgent that the search finds, not just those made here, and then all
// children of the canvas.
void AgentSpawner::ResetAgents() {
    StopAllCoroutines();
    World* w = World::current();
    for (NavMeshAgent* a : FindObjectsOfType<NavMeshAgent>(true))
        if (w) w->DestroyImmediate(&a->gameObject());
    if (Canvas* c = HealthBarCanvas.get()) {
        // Collected first, because destroying a child changes the list being walked.
        std::vector<GameObject*> children;
        for (Transform* t : c->transform().children()) children.push_back(&t->gameObject());
        for (GameObject* g : children)
            if (w) w->DestroyImmediate(g);
    }
    StartCoroutine(SpawnAgents());
}

void AgentSpawner::OnGUI() {
    if (GUI::Button(Rect(10, 10, 100, 33), "Reset")) ResetAgents();
}

void RandomPositionMover::Start() {
    if (!Agent) Agent = Ref<NavMeshAgent>(GetComponent<NavMeshAgent>());
    StartCoroutine(MoveAgent());
}

// Walks to a random point, waits until the agent is within its own radius of it, rests up to a
// second and repeats. The wait also ends when the agent is gone, which lets the loop finish; a
// disabled agent holds it.
Routine RandomPositionMover::MoveAgent() {
    while (Agent && Agent->enabled()) {
        Agent->SetDestination(AgentSpawner::ChooseRandomPointOnNavMesh(Triangulation));
        co_await WaitUntil([this] { return !Agent || (Agent->enabled() && Agent->remainingDistance() < Agent->radius); });
        co_await Wait(Random::Range(0.0f, 1.0f));
    }
}

// ---- placement helpers --------------------------------------------------------------------------------------

void SpawnObject::Start() {
    if (!Object) return;
    GameObject* g = Instantiate(Object, &transform());
    if (g) g->transform().SetPositionAndRotation(transform().localPosition(), transform().localRotation());
}

// The mesh only marks the spot and is hidden once play starts; the object itself stays.
void Waypoint::Start() {
    if (auto* r = GetComponent<MeshRenderer>()) r->SetEnabled(false);
}

void WaypointManager::Start() {
    Waypoints.clear();
    for (hf::Waypoint* w : FindObjectsOfType<hf::Waypoint>()) Waypoints.emplace_back(w);
}


// ---- registration ----------------------------------------------------------------------------------------------

void RegisterWaveComponents() {
    Registry::Register<RemoveTag>("RemoveTag");
    Registry::RegisterStruct<MultiDimensionalInt>("MultiDimensionalInt")
        .Field("NpcCounts", &MultiDimensionalInt::NpcCounts).Range(0, 1e5)
        .Field("NpcLoads", &MultiDimensionalInt::NpcLoads).Range(0, 1e5)
        .Field("NpcDelay", &MultiDimensionalInt::NpcDelay).Range(0, 1e5)
        .Field("NpcTypes", &MultiDimensionalInt::NpcTypes);
    using M = WaveManager;
    Registry::Register<M>("WaveManager")
        .Field("NpcSpawners", &M::NpcSpawners)
        .Field("waves", &M::waves)
        .Field("warmupTime", &M::warmupTime).Range(0, 1e5)
        .Field("waveNumber", &M::waveNumber)
        .Field("waveStartFx", &M::waveStartFx)
        .Field("waveEndFx", &M::waveEndFx)
        .Field("tempColor", &M::tempColor)
        .Field("tempColor2", &M::tempColor2)
        .Field("WarmupUIText1", &M::WarmupUIText1)
        .Field("WarmupUIText2", &M::WarmupUIText2);
    Registry::RegisterEnum<EnemyType>("EnemyType", {{"A", EnemyType::A}, {"B", EnemyType::B}, {"C", EnemyType::C}});
    Registry::RegisterStruct<EnemiesDetail>("EnemiesDetail")
        .Field("_EnemyType", &EnemiesDetail::_EnemyType)
        .Field("Enemypos", &EnemiesDetail::Enemypos);
    // The authored OnComplete field fills OnCompleteMessages, the list of message names, and not
    // the WaveEvent of the same name, whose listeners are added by code.
    Registry::RegisterStruct<Wave>("Wave")
        .Field("EnemiesDetails", &Wave::EnemiesDetails)
        .Field("nextwaveTime", &Wave::nextwaveTime).Range(0, 1e5)
        .Field("OnComplete", &Wave::OnCompleteMessages);
    using S = WaveSystem;
    Registry::Register<S>("WaveSystem")
        .Field("EnemyA", &S::EnemyA)
        .Field("EnemyB", &S::EnemyB)
        .Field("EnemyC", &S::EnemyC)
        .Field("maxCountEnemyType", &S::maxCountEnemyType).Range(0, 1000)
        .Field("Waves", &S::Waves);
    Registry::Register<WaveIndexHandler>("WaveIndexHandler");
    Registry::Register<Enemy>("Enemy")
        .Field("Health", &Enemy::Health)
        .Range(0, 1e9)
        .Field("HealthBar", &Enemy::HealthBar)
        .Field("Agent", &Enemy::Agent);
    Registry::Register<RandomPositionMover>("RandomPositionMover").Field("Agent", &RandomPositionMover::Agent);
    Registry::Register<AgentSpawner>("AgentSpawner")
        .Field("Camera", &AgentSpawner::Camera)
        .Field("AgentsToSpawn", &AgentSpawner::AgentsToSpawn).Range(0, 1e5)
        .Field("SpawnRate", &AgentSpawner::SpawnRate).Range(0, 1e4)
        .Field("AgentPrefab", &AgentSpawner::AgentPrefab)
        .Field("HealthBarCanvas", &AgentSpawner::HealthBarCanvas);
    Registry::Register<SpawnObject>("SpawnObject").Field("Object", &SpawnObject::Object);
    Registry::Register<Waypoint>("Waypoint");
    Registry::Register<WaypointManager>("WaypointManager");
    Registry::Register<ObjectSpawner>("ObjectSpawner");
}

void RegisterEnemyComponents() {
    // A test switch, set again by each mission that wants it; a new world starts without it.
    World::SetStartReset("enemy damage scale", [] { NPCAttack::damageScale = 1.0f; });
    RegisterDamageComponents();
    RegisterWaveComponents();
    RegisterRiderComponents();
    RegisterVehicleComponents();
    RegisterEnemyFireComponents();
    RegisterCallInComponents();
    RegisterTurretComponents();
}

}  // namespace hf
