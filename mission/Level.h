#pragma once
// How a mission assembles itself: the gameplay scene streams in the environment of the selected
// mode, the environment's mode controller switches on its level manager, the manager switches
// on the selected level object, and that level places the player and spawns its waves.
// Beside them: the start-up preset, the survival-mode player switch and the screen guard.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/data/Registry.h"
#include "engine/ui/Selectable.h"
#include "mission/EnemySettings.h"

namespace hf {

class AsyncOperation;
class InGameController;
class ModeController;

// Streams the environment scene of the selected mode (build number mode + 3) in on top of the
// gameplay scene, holding its activation until the load has reached 90 %.
class EnviromentHandler : public Component {
public:
    void Start() override;

    // The load in flight (null before the first frame and once it is done).
    std::shared_ptr<AsyncOperation> operation;

private:
    Routine LoadEnvironment();
};

// One enemy group of a wave: what kind of vehicle arrives, the anchor it becomes a child of,
// and how long after the wave's start it arrives (groups of a wave come one after another,
// so the fight keeps going instead of one crowd and a long wait).
struct Enemies {
    enum class Type { Boat = 0, Drone = 1, Helicopter = 2, Plane = 3, Ship = 4, Tank = 5, Truck = 6, Jeep = 7,
                      Quad = 8, Jetski = 9, AntiHelicopter = 10 };
    std::string EnemyUnit = "Enemy Unit";
    Ref<GameObject> EnemyPosition;
    Type EnemiesType = Type::Truck;
    float SpawnDelay = 0;
};

struct Waves {
    std::string Wave = "Wave";
    std::vector<hf::Enemies> Enemies;
};

// What the player is asked to do; every kind is won by clearing the level's waves, the kind
// picks how the objective reads and how the result is scored.
enum class LevelGoal { Hold = 0, Defend = 1, Destroy = 2, Survive = 3 };

class LevelController : public Component {
public:
    using EnemiesType = Enemies::Type;

    // The most recently created level object.
    static LevelController* instance();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The template for a kind of vehicle (a random one of the drones; a truck for unknown kinds).
    Prefab OutVehicle(int i) const;
    // Spawns the current wave's groups at their anchors and refreshes the HUD's mission texts.
    void SetLevel();
    // Stands and turns the player where this level wants them.
    void SetPlayerPosition();
    void StartGame() { SetLevel(); }
    void NextWave() { SetLevel(); }
    // Groups of the current wave still waiting for their arrival time: the wave is not over
    // while any are left.
    int PendingSpawns() const { return _pending; }
    // Stars for a won mission: one for the win, one for finishing inside both the par time and
    // the par damage, one for head shots making HeadshotShare of the kills.
    int StarsFor(float seconds, float damage, int kills, int headshots) const;
    // Endless levels: appends and returns the wave after the table's last, built from the table
    // and growing with each wave (more groups, closer together).
    const Waves& AddEndlessWave();
    // Checks what the loader cannot: every entry has an anchor, and the level has waves and a
    // player position. Returns the problems, each naming the level and the entry.
    std::vector<std::string> Validate() const;

    Ref<GameObject> playerTransform;
    std::vector<Waves> Waveses;
    std::vector<std::string> Objective;
    LevelGoal Goal = LevelGoal::Hold;
    // Seconds between one wave's last enemy falling and the next wave's start.
    float WaveDelay = 5;
    // Coins for winning the level (before the per-enemy bonus); 0 keeps the old flat 1,000.
    int Reward = 0;
    // Targets for the result's stars: a mission under ParTime seconds, and damage taken under
    // ParDamage, each earn one; the third is for head shots (HeadshotShare of the kills).
    float ParTime = 240;
    float ParDamage = 300;
    float HeadshotShare = 0.25f;
    // Waves never run out: once the table is cleared, AddEndlessWave makes the next.
    bool Endless = false;
    hf::EnemySettings EnemySettings;
    Ref<GameObject> PlayerBody;
    Ref<GameObject> PlayerCamera;
    Ref<ModeController> _modeController;
    Ref<InGameController> _inGameController;
    int currentWave = 0;
    int TotalWaves = 0;
    Prefab currentEnemy;
    // The groups spawned by SetLevel, wave by wave (tools and tests).
    std::vector<Ref<GameObject>> spawned;

private:
    void Spawn(const Enemies& e);
    Routine SpawnLater(Enemies e, int wave);
    int _pending = 0;
    size_t _tableWaves = 0;  // waves the level's data gave (endless waves come after)
};

// How many levels a mode really has: the level objects its environment scene's level manager
// holds (read from the scene file once, then remembered); -1 when the mode has no scene file
// to tell (nothing is then limited).
int LevelsInMode(int mode);

// Switches on the level object that matches the selected level.
class LevelManager : public Component {
public:
    void OnEnable() override;

    std::vector<Ref<GameObject>> Levels;
    std::string ModeName;
};

// The mode's environment: its vehicle templates and its level manager.
class ModeController : public Component {
public:
    static ModeController* instance();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    Ref<LevelManager> LevelManagers;
    Prefab Boat, Helicopter, Plane, Ship, Tank, Truck, Jeep, Quad, Jetski, AntiHelicopter;
    std::vector<Prefab> Drone;
    Ref<LevelManager> _currentLevelManager;
};

// Start-up preset: a scene that must open on one mission and weapon writes them at creation.
// With applyOnCreate off it waits for Apply() instead (a menu button that starts a set mission).
class SetModeLevel : public Component {
public:
    void Awake() override;
    void Apply();

    int gameMode = 0;
    int level = 0;
    int WeaponIndex = 1;
    int RocketIndex = 0;
    bool applyOnCreate = true;
};

// Scene calls made once at start for the selected mode only: the HUD's layout of the mode,
// the survival player switch.
class ModeCalls : public Component {
public:
    void Start() override;
    // The calls of mode m (none for an unknown mode).
    const std::vector<PersistentCall>* CallsOf(int m) const;

    std::vector<PersistentCall> compaign, sniper, zombie, survival;
};

// Shows the third-person player only in survival mode.
class PlayerController : public Component {
public:
    static PlayerController* instance();
    void Awake() override;
    void OnDestroy() override;
    // While the third-person body is shown, its walk follows the first-person player's pace.
    void Update() override;
    void Initialize();

    Ref<GameObject> SurvivalTPSPlayer;
    Ref<GameObject> FPSPlayer;
};

// Lowers the render resolution on devices with little memory; one per process. It paces at
// 60 frames a second unless a rate was already chosen (the player's cap, --fps), and keeps
// the window mode the player chose.
class ScreenResolution : public Component {
public:
    static ScreenResolution* instance();
    void Awake() override;
    void OnDestroy() override;

    // Physical memory of the device in MB (from the system).
    static int SystemMemoryMB();
    // The rule itself: the render size for a screen of w x h on a device with that memory.
    static void ScaledSize(int memoryMB, int w, int h, int& outW, int& outH);
    // Tests stand in a device's memory; negative reads the system again.
    static inline int memoryOverrideMB = -1;
};

void RegisterLevelComponents();

}  // namespace hf
