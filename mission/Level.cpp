/*
 * Turns a selected mode and level into a running mission. The choice sits in DataController and
 * ApplicationController::SelectedLevel, which a preset can write and which have to be set before
 * the loading and enabling steps read them. Control then passes from the environment load to the
 * mode controller's Start, to the level manager's OnEnable, and to the level controller, whose
 * Start places the player and hands the current wave to SetLevel. Groups without a delay spawn at
 * once, while the others wait in coroutines counted by _pending. The rest switches the player's
 * body by mode, lowers the resolution on small devices, registers the types for scene data and
 * counts a mode's levels.
 */
#include "mission/Level.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/anim/Animator.h"
#include "engine/data/Content.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Screen.h"
#include "engine/ui/Graphic.h"
#include "mission/DataController.h"
#include "mission/InGameController.h"
#include "mission/Seams.h"

#include <map>
#include <nlohmann/json.hpp>

namespace hf {

// ---- EnviromentHandler -----------------------------------------------------------------------

void EnviromentHandler::Start() { StartCoroutine(LoadEnvironment()); }

// The mode is read only after one frame has passed, so a selection written before then still
// decides the scene. Mode 2, for example, loads build index 5.
Routine EnviromentHandler::LoadEnvironment() {
    co_await NextFrame();
    int scene = DataController::lastSelectedGameMode() + 3;
    operation = SceneManager::LoadSceneAsync(scene, LoadSceneMode::Additive);
    operation->allowSceneActivation = false;
    Log::Info("Pro :" + std::to_string(operation->progress()));
    while (!operation->isDone()) {
        // Activation was switched off above, so the loop has to release it here, or the loaded
        // scene would stay held back.
        if (operation->progress() >= 0.9f) operation->allowSceneActivation = true;
        co_await NextFrame();
    }
    if (operation->failed()) Log::Error("EnviromentHandler: environment scene " + std::to_string(scene) + " did not load: " + operation->error());
    // This runs after a failed load too, so a null operation means that the load has ended, not
    // that the scene came in.
    operation.reset();
}

// ---- LevelController ---------------------------------------------------------------------------

LevelController* LevelController::instance() { return SceneSingleton<LevelController>::Registered(); }

// Problems found here are only logged. The level still runs with them, so the later steps do their
// own checks for a missing anchor, player position or wave.
void LevelController::Awake() {
    SceneSingleton<LevelController>::Register(this);
    for (const std::string& problem : Validate()) Log::Error("LevelController: " + problem);
}

int LevelController::StarsFor(float seconds, float damage, int kills, int headshots) const {
    int stars = 1;
    if (seconds <= ParTime && damage <= ParDamage) stars += 1;
    if (kills > 0 && static_cast<float>(headshots) >= HeadshotShare * static_cast<float>(kills)) stars += 1;
    return stars;
}

// The returned reference points into Waveses, so it must not be kept across another call, whose
// append may move the elements.
const Waves& LevelController::AddEndlessWave() {
    // Zero means that the table has not been measured yet. Its length is taken before the first
    // made wave is appended, so that made waves do not become sources for later ones.
    if (_tableWaves == 0) _tableWaves = Waveses.size();
    const size_t k = Waveses.size() - _tableWaves;  // endless waves made so far
    Waves next;
    next.Wave = "Wave " + std::to_string(Waveses.size() + 1);
    if (_tableWaves > 0) {
        // Cycle through the table's waves, each round bringing one more group per wave and
        // the groups a little closer together.
        const Waves& source = Waveses[k % _tableWaves];
        // With three table waves, k = 0 to 2 adds one group and k = 3 to 5 adds two. For k = 4 the
        // source is index 1 and the two donors are indexes 2 and 0.
        const size_t extra = 1 + k / _tableWaves;
        // The spacing shrinks by 6 % a wave down to a floor: k = 0 leaves 10 seconds between
        // groups, k = 5 leaves 7, and from k = 10 on it stays at 4.
        const float squeeze = std::max(0.4f, 1.0f - 0.06f * static_cast<float>(k));
        next.Enemies = source.Enemies;
        for (size_t i = 0; i < extra; ++i) {
            // Donors start with the wave after the source. An empty donor is skipped, which avoids
            // a modulo by zero but leaves the new wave one group shorter.
            const Waves& donor = Waveses[(k + i + 1) % _tableWaves];
            if (!donor.Enemies.empty()) next.Enemies.push_back(donor.Enemies[(k + i) % donor.Enemies.size()]);
        }
        float delay = 0;
        // Copied groups bring names and delays from their own waves, so all are renamed and timed
        // afresh. The first gets delay 0 and arrives at once; at full spacing the next ones follow
        // at 10, 20 and 30 seconds.
        for (size_t i = 0; i < next.Enemies.size(); ++i) {
            next.Enemies[i].EnemyUnit = "Unit " + std::to_string(i + 1);
            next.Enemies[i].SpawnDelay = delay;
            delay += 10.0f * squeeze;
        }
    }
    // The source and donor references point into Waveses, so the append, which may move its
    // elements, has to come after their last use.
    Waveses.push_back(std::move(next));
    TotalWaves = static_cast<int>(Waveses.size());
    return Waveses.back();
}

// Collects every problem instead of stopping at the first, so one run shows all that has to be
// mended in the level's data.
std::vector<std::string> LevelController::Validate() const {
    std::vector<std::string> problems;
    const std::string level = "level '" + gameObject().name() + "'";
    if (!playerTransform) problems.push_back(level + " has no player position");
    if (Waveses.empty()) problems.push_back(level + " has no waves");
    for (size_t w = 0; w < Waveses.size(); ++w) {
        const Waves& wave = Waveses[w];
        if (wave.Enemies.empty()) problems.push_back(level + ", " + wave.Wave + ": the wave has no enemies");
        for (size_t i = 0; i < wave.Enemies.size(); ++i) {
            const Enemies& e = wave.Enemies[i];
            const std::string entry = level + ", " + wave.Wave + ", entry " + std::to_string(i + 1) + " (" + e.EnemyUnit + ")";
            if (!e.EnemyPosition) problems.push_back(entry + " has no anchor");
            // Written as a negated range so that NaN is reported too: both comparisons are false
            // for it, and a plain test for too small or too large would let it through.
            if (!(e.SpawnDelay >= 0 && e.SpawnDelay <= 600)) problems.push_back(entry + ": spawn delay must be 0..600 s");
        }
    }
    return problems;
}

// The reference is either to the live level's own settings or to a static set of defaults. Read it
// afresh when needed rather than storing it, since the level's copy goes away with the level.
const EnemySettings& CurrentEnemySettings() {
    static const EnemySettings defaults;
    LevelController* level = LevelController::instance();
    return level ? level->EnemySettings : defaults;
}

void LevelController::OnDestroy() { SceneSingleton<LevelController>::Clear(this); }

// The order matters: SetPlayerPosition does nothing until PlayerBody is set, and SetLevel needs
// both controller references to fill in the HUD texts.
void LevelController::Start() {
    _modeController = Ref<ModeController>(ModeController::instance());
    _inGameController = Ref<InGameController>(InGameController::instance());
    if (GameObject* player = GameObject::FindWithTag("Player")) PlayerBody = Ref<GameObject>(player);
    if (GameObject* cam = GameObject::FindWithTag("MainCamera")) {
        Transform* parent = cam->transform().parent();
        // The camera's parent is preferred, so that code moving PlayerCamera carries the camera
        // along with it; a camera without a parent is used directly.
        PlayerCamera = Ref<GameObject>(parent ? &parent->gameObject() : cam);
    }
    SetPlayerPosition();
    SetLevel();
}

// The cached controller is set in Start, so an earlier call looks it up directly. An empty prefab
// comes back when there is no mode controller or the drone list is empty, and Spawn turns that
// into a warning.
Prefab LevelController::OutVehicle(int i) const {
    ModeController* mode = _modeController.get();
    if (!mode) mode = ModeController::instance();
    if (!mode) return {};
    switch (static_cast<EnemiesType>(i)) {
        case EnemiesType::Boat: return mode->Boat;
        case EnemiesType::Drone:
            if (mode->Drone.empty()) return {};
            // The result is used as an index, so this relies on the integer Range leaving out its
            // upper bound.
            return mode->Drone[static_cast<size_t>(Random::Range(0, static_cast<int>(mode->Drone.size())))];
        case EnemiesType::Helicopter: return mode->Helicopter;
        case EnemiesType::Plane: return mode->Plane;
        case EnemiesType::Ship: return mode->Ship;
        case EnemiesType::Tank: return mode->Tank;
        case EnemiesType::Jeep: return mode->Jeep;
        case EnemiesType::Quad: return mode->Quad;
        case EnemiesType::Jetski: return mode->Jetski;
        case EnemiesType::AntiHelicopter: return mode->AntiHelicopter;
        // Truck has no case of its own; it arrives here together with numbers outside the enum.
        default: return mode->Truck;
    }
}

// currentEnemy is set before the template is checked, so after a kind without a template it is
// empty instead of still holding the previous one.
void LevelController::Spawn(const Enemies& e) {
    Prefab vehicle = OutVehicle(static_cast<int>(e.EnemiesType));
    currentEnemy = vehicle;
    if (!vehicle) {
        Log::Warning("LevelController: no template for enemy kind " + std::to_string(static_cast<int>(e.EnemiesType)) + " (" +
                     e.EnemyUnit + ")");
        return;
    }
    GameObject* anchor = e.EnemyPosition.get();
    GameObject* copy = Instantiate(vehicle, anchor ? &anchor->transform() : nullptr);
    if (!copy) return;
    // Zeroing the local values puts the copy exactly on its anchor, turned the same way. Without
    // an anchor there is no parent, so the group stands unturned at the world origin.
    copy->transform().SetLocalPosition(Vector3::zero());
    copy->transform().SetLocalEulerAngles(Vector3::zero());
    spawned.push_back(Ref<GameObject>(copy));
}

// The group is taken by value because the coroutine outlives the loop that starts it. A reference
// into Waveses could dangle after AddEndlessWave appends to the vector during the wait.
Routine LevelController::SpawnLater(Enemies e, int wave) {
    co_await Wait(e.SpawnDelay);
    // Lowered before the wave is compared, so a group that is dropped for belonging to another
    // wave does not keep PendingSpawns above zero.
    _pending -= 1;
    // The wave cannot end while this group is owed, so it is still the wave in play.
    if (wave == currentWave) Spawn(e);
}

// Works on currentWave as it stands and does not advance it, so the caller has to set the new
// index before asking for the next wave.
void LevelController::SetLevel() {
    // The wave index is advanced by the in-level controller, which keeps it inside the table;
    // a level without waves (or a bad index from data) spawns nothing rather than reading past it.
    if (currentWave >= 0 && currentWave < static_cast<int>(Waveses.size())) {
        for (const Enemies& e : Waveses[static_cast<size_t>(currentWave)].Enemies) {
            if (e.SpawnDelay > 0) {
                // Raised here, before the coroutine starts, so that PendingSpawns counts the group
                // from the start of the wave; SpawnLater lowers it after the wait.
                _pending += 1;
                StartCoroutine(SpawnLater(e, currentWave));
            } else {
                Spawn(e);
            }
        }
    } else if (!Waveses.empty()) {
        // An empty table gives no warning here, since Validate has already reported it in Awake.
        Log::Warning("LevelController: wave " + std::to_string(currentWave) + " is outside the level's " +
                     std::to_string(Waveses.size()) + " waves");
    }

    InGameController* hud = _inGameController.get();
    if (!hud) return;
    TotalWaves = static_cast<int>(Waveses.size());
    // This HUD value receives the number of waves, not a count of enemies.
    hud->TotalEnemies = TotalWaves;
    // The lambda returns a reference, so the fallback for a missing level manager has to outlive
    // the call; hence the static empty string.
    const std::string& modeName = [&]() -> const std::string& {
        static const std::string none;
        LevelManager* lm = _modeController ? _modeController->_currentLevelManager.get() : nullptr;
        return lm ? lm->ModeName : none;
    }();
    if (hud->CurrentLevelName) hud->CurrentLevelName->text = modeName + " - " + std::to_string(ApplicationController::SelectedLevel + 1);
    // Indexes start at 0 and the display at 1, so index 0 of 5 waves reads 1/5.
    if (hud->CurrentWaveCountText) hud->CurrentWaveCountText->text = std::to_string(currentWave + 1) + "/" + std::to_string(TotalWaves);
    // Line i goes to the text at position i in all three lists. Lines beyond a list's end are
    // skipped, and texts beyond the last line keep what they show.
    for (size_t i = 0; i < Objective.size(); ++i) {
        for (std::vector<Ref<Text>>* texts : {&hud->ObjectiveText, &hud->FailObjectiveText, &hud->CompleteObjectiveText})
            if (i < texts->size() && (*texts)[i]) (*texts)[i]->text = Objective[i];
    }
}

// Needs both the player's body and the level's marker; without either, the player stays where the
// scene put it.
void LevelController::SetPlayerPosition() {
    GameObject* body = PlayerBody.get();
    GameObject* target = playerTransform.get();
    if (!body || !target) return;
    body->transform().SetPosition(target->transform().position());
    // The turn goes to one place only: to the look component as its base rotation if there is one,
    // otherwise straight to the body.
    IPlayerLook* look = body->GetComponentInChildren<IPlayerLook>();
    if (look) look->SetBaseRotation(target->transform().rotation());
    else body->transform().SetRotation(target->transform().rotation());
    // A kinematic body is not moved by gravity or forces, so physics does not push the player off
    // the spot just set.
    if (auto* rb = body->GetComponent<Rigidbody>()) rb->isKinematic = true;
}

// ---- LevelManager and ModeController -------------------------------------------------------------

void LevelManager::OnEnable() {
    if (Levels.empty()) return;
    // The index counts from 0 and the error message from 1. No other level is switched off here,
    // so the level objects must start inactive for just one of them to run.
    int level = ApplicationController::SelectedLevel;
    if (level < 0 || level >= static_cast<int>(Levels.size())) {
        Log::Error("LevelManager: level " + std::to_string(level + 1) + " of '" + ModeName + "' does not exist (" +
                   std::to_string(Levels.size()) + " levels)");
        return;
    }
    if (GameObject* g = Levels[static_cast<size_t>(level)].get()) g->SetActive(true);
}

ModeController* ModeController::instance() { return SceneSingleton<ModeController>::Get(); }

void ModeController::Awake() { SceneSingleton<ModeController>::Register(this); }

void ModeController::OnDestroy() { SceneSingleton<ModeController>::Clear(this); }

void ModeController::Start() {
    // SetLevel reads the mode's name for the HUD through this reference and shows an empty name
    // while it is unset.
    _currentLevelManager = LevelManagers;
    if (LevelManager* lm = _currentLevelManager.get()) {
        // Enabling an already enabled manager would not run OnEnable again.
        if (lm->enabled()) lm->SetEnabled(false);
        lm->SetEnabled(true);
        // An enabled component on an inactive object still does not run, so the object has to be
        // switched on as well.
        if (!lm->gameObject().activeSelf()) lm->gameObject().SetActive(true);
    }
}

// ---- SetModeLevel and PlayerController ---------------------------------------------------------------

void SetModeLevel::Awake() {
    if (applyOnCreate) Apply();
}

// Must run before the environment load reads the mode and the level manager reads the level. The
// values are stored unchecked; a level outside the list is caught later in LevelManager::OnEnable,
// which then switches nothing on.
void SetModeLevel::Apply() {
    DataController::SetLastSelectedGameMode(gameMode);
    ApplicationController::SelectedLevel = level;
    DataController::SetLastSelectedWeaponIndex(WeaponIndex);
    DataController::SetLastSelectedRocketIndex(RocketIndex);
}

PlayerController* PlayerController::instance() { return SceneSingleton<PlayerController>::Get(); }
void PlayerController::Awake() { SceneSingleton<PlayerController>::Register(this); }
void PlayerController::OnDestroy() { SceneSingleton<PlayerController>::Clear(this); }

void PlayerController::Update() {
    GameObject* tps = SurvivalTPSPlayer.get();
    GameObject* fps = FPSPlayer.get();
    if (!tps || !fps || !tps->activeInHierarchy()) return;
    Animator* body = tps->GetComponent<Animator>();
    PlayerWalker* walker = fps->GetComponent<PlayerWalker>();
    if (!body || !walker) return;
    const Vector3 v = walker->velocity;
    // Only horizontal movement counts, so a jump or fall does not speed up the walk: a velocity of
    // (3, -9, 4) gives 5.
    body->SetFloat("Speed", std::sqrt(v.x * v.x + v.z * v.z));
}

// Also switches the body off in the other modes, so it does not matter how the scene left it.
void PlayerController::Initialize() {
    if (GameObject* tps = SurvivalTPSPlayer.get())
        tps->SetActive(ApplicationController::_GameMode() == GameMode::survival);
}

// Takes a plain number so that any value can be asked for. Callers have to check for null, and the
// pointer is good only as long as this component lives.
const std::vector<PersistentCall>* ModeCalls::CallsOf(int m) const {
    switch (m) {
        case static_cast<int>(GameMode::compaign): return &compaign;
        case static_cast<int>(GameMode::sniper): return &sniper;
        case static_cast<int>(GameMode::zombie): return &zombie;
        case static_cast<int>(GameMode::survival): return &survival;
        default: return nullptr;
    }
}

void ModeCalls::Start() {
    if (const auto* calls = CallsOf(static_cast<int>(ApplicationController::_GameMode())))
        for (const PersistentCall& c : *calls) c.Invoke();
}

// ---- ScreenResolution -------------------------------------------------------------------------------

ScreenResolution* ScreenResolution::instance() { return SceneSingleton<ScreenResolution>::Registered(); }

// An override of 0 counts as a real amount. When the system gives no answer, the huge fallback
// lands far above the 2048 MB limit in Awake, so the resolution is left alone.
int ScreenResolution::SystemMemoryMB() {
    if (memoryOverrideMB >= 0) return memoryOverrideMB;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        Log::Warning("ScreenResolution: the device memory cannot be read; keeping the full resolution");
        return 1 << 30;
    }
    // Widened before multiplying, because the byte count overflows a 32-bit long: 524288 pages of
    // 4096 bytes are 2048 MB, already one byte past its maximum.
    return static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
}

// Both memory limits are inclusive, and fractions are cut off. At 1024 MB a 1280x720 screen
// becomes 640x360; at 2048 MB 1366x768 becomes 956x537.
void ScreenResolution::ScaledSize(int memoryMB, int w, int h, int& outW, int& outH) {
    double f = memoryMB <= 1024 ? 0.5 : memoryMB <= 2048 ? 0.7 : 1.0;
    outW = static_cast<int>(w * f);
    outH = static_cast<int>(h * f);
}

// A later copy removes itself before touching the screen. Otherwise it would scale the already
// lowered size once more.
void ScreenResolution::Awake() {
    if (ScreenResolution* first = instance(); first && first != this) {
        Destroy(&gameObject());
        return;
    }
    DontDestroyOnLoad(&gameObject());
    SceneSingleton<ScreenResolution>::Register(this);
    if (Screen::targetFrameRate() <= 0) Screen::SetTargetFrameRate(60);
    int mb = SystemMemoryMB();
    // Above this limit the factor would be 1.0, so the screen is not touched at all. Keep the
    // number in step with ScaledSize.
    if (mb > 2048) return;
    int w = 0, h = 0;
    ScaledSize(mb, Screen::width(), Screen::height(), w, h);
    Log::Info("ScreenResolution: " + std::to_string(mb) + " MB of memory; rendering at " + std::to_string(w) + "x" +
              std::to_string(h));
    Screen::SetResolution(w, h, Screen::fullScreen());
}

void ScreenResolution::OnDestroy() {
    SceneSingleton<ScreenResolution>::Clear(this);
}

// ---- registration -----------------------------------------------------------------------------------

void RegisterLevelComponents() {
    Registry::Register<EnviromentHandler>("EnviromentHandler");
    using K = Enemies::Type;
    // A new kind of vehicle needs an entry here and a case in OutVehicle; without the case it
    // would arrive as a truck.
    Registry::RegisterEnum<K>("EnemiesType", {{"Boat", K::Boat}, {"Drone", K::Drone}, {"Helicopter", K::Helicopter},
                                              {"Plane", K::Plane}, {"Ship", K::Ship}, {"Tank", K::Tank}, {"Truck", K::Truck},
                                              {"Jeep", K::Jeep}, {"Quad", K::Quad}, {"Jetski", K::Jetski},
                                              {"AntiHelicopter", K::AntiHelicopter}});
    // The delay range is the same 0 to 600 that Validate checks, so change the two together.
    Registry::RegisterStruct<Enemies>("Enemies")
        .Field("EnemyUnit", &Enemies::EnemyUnit)
        .Field("EnemyPosition", &Enemies::EnemyPosition)
        .Field("EnemiesType", &Enemies::EnemiesType)
        .Field("SpawnDelay", &Enemies::SpawnDelay)
        .Range(0, 600);
    Registry::RegisterEnum<LevelGoal>("LevelGoal", {{"Hold", LevelGoal::Hold}, {"Defend", LevelGoal::Defend},
                                                    {"Destroy", LevelGoal::Destroy}, {"Survive", LevelGoal::Survive}});
    Registry::RegisterStruct<Waves>("Waves").Field("Wave", &Waves::Wave).Field("Enemies", &Waves::Enemies);
    Registry::RegisterStruct<EnemySettings>("EnemySettings")
        .Field("Accuracy", &EnemySettings::Accuracy).Range(0, 1)
        .Field("Damage", &EnemySettings::Damage).Range(0, 100)
        .Field("HitPoints", &EnemySettings::HitPoints).Range(0.01, 100)
        .Field("ReactionTime", &EnemySettings::ReactionTime).Range(0, 10)
        .Field("BurstLength", &EnemySettings::BurstLength).Range(1, 100);
    // Only the level's design data is registered. Running state such as currentWave, TotalWaves
    // and spawned is left out, as the code sets it during play.
    Registry::Register<LevelController>("LevelController")
        .Field("playerTransform", &LevelController::playerTransform)
        .Field("Waveses", &LevelController::Waveses)
        .Field("Objective", &LevelController::Objective)
        .Field("Goal", &LevelController::Goal)
        .Field("WaveDelay", &LevelController::WaveDelay)
        .Range(0, 120)
        .Field("Reward", &LevelController::Reward)
        .Range(0, 100000)
        .Field("ParTime", &LevelController::ParTime)
        .Range(1, 3600)
        .Field("ParDamage", &LevelController::ParDamage)
        .Range(0, 100000)
        .Field("HeadshotShare", &LevelController::HeadshotShare)
        .Range(0, 1)
        .Field("Endless", &LevelController::Endless)
        .Field("EnemySettings", &LevelController::EnemySettings)
        .Method("StartGame", &LevelController::StartGame)
        .Method("NextWave", &LevelController::NextWave);
    // LevelsInMode searches the raw scene file for the names LevelManager and Levels, so renaming
    // either here means changing it there.
    Registry::Register<LevelManager>("LevelManager")
        .Field("Levels", &LevelManager::Levels)
        .Field("ModeName", &LevelManager::ModeName);
    // Drone is a list, from which OutVehicle draws one, while the other kinds have a single
    // template each. _currentLevelManager is left out because Start fills it.
    Registry::Register<ModeController>("ModeController")
        .Field("LevelManagers", &ModeController::LevelManagers)
        .Field("Boat", &ModeController::Boat)
        .Field("Helicopter", &ModeController::Helicopter)
        .Field("Plane", &ModeController::Plane)
        .Field("Ship", &ModeController::Ship)
        .Field("Tank", &ModeController::Tank)
        .Field("Truck", &ModeController::Truck)
        .Field("Jeep", &ModeController::Jeep)
        .Field("Quad", &ModeController::Quad)
        .Field("Jetski", &ModeController::Jetski)
        .Field("AntiHelicopter", &ModeController::AntiHelicopter)
        .Field("Drone", &ModeController::Drone);
    Registry::Register<SetModeLevel>("SetModeLevel")
        .Field("gameMode", &SetModeLevel::gameMode)
        .Field("level", &SetModeLevel::level)
        .Field("WeaponIndex", &SetModeLevel::WeaponIndex)
        .Field("RocketIndex", &SetModeLevel::RocketIndex)
        .Field("applyOnCreate", &SetModeLevel::applyOnCreate)
        .Method("Apply", &SetModeLevel::Apply);
    Registry::Register<ModeCalls>("ModeCalls")
        .Field("compaign", &ModeCalls::compaign)
        .Field("sniper", &ModeCalls::sniper)
        .Field("zombie", &ModeCalls::zombie)
        .Field("survival", &ModeCalls::survival);
    Registry::Register<PlayerController>("PlayerController")
        .Field("SurvivalTPSPlayer", &PlayerController::SurvivalTPSPlayer)
        .Field("FPSPlayer", &PlayerController::FPSPlayer)
        .Method("Initialize", &PlayerController::Initialize);
    Registry::Register<ScreenResolution>("ScreenResolution");
}

// Returns 0, not -1, when the scene file was read but holds no usable level list, so callers have
// to tell the two apart.
int LevelsInMode(int mode) {
    // By content folder too: tests and tools switch it.
    static std::map<std::pair<std::string, int>, int> known;
    const auto key = std::make_pair(Content::root().string(), mode);
    if (auto it = known.find(key); it != known.end()) return it->second;
    int levels = -1;
    // The offset of 3 has to match the one in LoadEnvironment. Negative modes are stopped first,
    // since -1 would otherwise land on build index 2.
    const std::string scene = mode >= 0 ? SceneManager::ScenePathByBuildIndex(mode + 3) : std::string();
    std::string text, error;
    if (!scene.empty() && Content::ReadText(Content::Path("scenes/" + scene), text, &error)) {
        levels = 0;
        // Parsing is asked not to throw. Broken text yields a discarded value that is not an
        // object, so the walk finds nothing and the count stays 0.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        std::vector<const nlohmann::json*> stack;
        if (j.is_object())
            if (auto o = j.find("objects"); o != j.end())
                for (const auto& e : *o) stack.push_back(&e);
        // Walks the object tree with its own stack instead of recursion. The stored pointers stay
        // valid because j is not changed meanwhile. If several level managers exist, the last one
        // visited sets the count, and later siblings are visited first.
        while (!stack.empty()) {
            const nlohmann::json& n = *stack.back();
            stack.pop_back();
            if (!n.is_object()) continue;
            if (auto cs = n.find("components"); cs != n.end())
                for (const auto& c : *cs)
                    if (c.is_object() && c.value("type", "") == "LevelManager")
                        if (auto l = c.find("Levels"); l != c.end() && l->is_array()) levels = static_cast<int>(l->size());
            if (auto ch = n.find("children"); ch != n.end())
                for (const auto& c : *ch) stack.push_back(&c);
        }
    } else {
        Log::Warning("LevelsInMode: no environment scene for mode " + std::to_string(mode) + (error.empty() ? "" : ": " + error) +
                     "; its levels are not limited");
    }
    // The -1 is remembered too, so a mode without a scene warns once per content folder, and a
    // file added afterwards is not noticed while the program runs.
    known[key] = levels;
    return levels;
}

}  // namespace hf
