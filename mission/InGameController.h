#pragma once
// The mission's HUD and referee: the register of living enemies and its counters, the mission
// clock, the objective tray, the call-in counters and buttons, the wave ends and the reward.
//
// Wave ends: every countable death asks for a check; the check waits 5 s and, with no enemy
// registered, advances the wave or, after the last one and 2 more quiet seconds, wins. Only
// one check waits at a time (a death during the wait is covered by the waiting check, which
// looks at the register after it), the wave index never passes the level's last wave, and the
// mission is won once.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "mission/EconomyLinks.h"

namespace hf {

class Text;
class Weapon;
class Image;
class Animator;
struct Sprite;
class LevelController;
class DataController;
class LoadingScreen;
class IPlayerVitals;
class IInputControl;
class IAirdropController;
class IAirstrikeController;
class IHelicopterSupportController;
class IInfantryController;
class WeaponManager;

class InGameController : public Component, public IMissionRewards {
public:
    static InGameController* instance();

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnDestroy() override;

    // The enemy's counting tag (a RemoveTag) registers while it is enabled.
    void RegisterEnemy(Component* removeTag);
    void UnRegisterEnemy(Component* removeTag);
    void CheckEnemies();
    void SetPerkValues() override;
    // A rewarded ad's extra reloads.
    void SetCurrentReloads(int reloads) override {
        CurrentReloads = reloads;
    }
    void RepairKitBtn();
    void AirdropBtn();
    void InfantryBtn();
    void HelicopterBtn();
    void AirstrikeBtn();
    void RocketBtn();
    void ReloadBtn();
    void AutoFire();
    void Zoom();
    void ObjectiveTrayStatus();
    // Slides the tray in (or keeps it in) for objectiveShowSeconds more of play.
    void ShowObjectives();
    void Message(const std::string& message);
    void DoubleReward() override;
    void GameResumed();

    // "mm:ss" of a mission time in seconds (minutes take as many digits as they need).
    static std::string FormatClock(float seconds);

    // A wave-end check is waiting (tools and tests).
    bool checkPending() const { return _checkPending; }
    // A check that neither ended the wave nor won: the next death's check may run, and one
    // owed to a death during the wait starts now.
    void EndCheckWithoutResult();
    bool won() const { return _won; }

    Ref<GameObject> Tutorial;
    Ref<Image> Crosshair;
    Ref<Text> MessageText, TimerText, CurrentWaveCountText, CurrentEnemyCountText, TotalEnemyCountText, CurrentAmmo,
        CurrentLevelName;
    Ref<Text> RewardGameFailEnd, RewardGameCompleteEnd, TimerGameFailEnd, TimerGameCompleteEnd;
    std::vector<Ref<Text>> ObjectiveText, FailObjectiveText, CompleteObjectiveText;
    Ref<Animator> ObjectiveTray;
    bool ObjTrayStatus = false;
    Ref<GameObject> ObjectiveTrayObject;  // shown and hidden with the tray when it has no animator
    float objectiveShowSeconds = 6;       // mission seconds the tray stays in; 0 keeps it
    Ref<GameObject> AutofireOn, AutofireOff;
    Ref<GameObject> DoubleRewardBtn;
    std::string AlertPerkStateLeft, AlertPerkStateMid, AlertPerkStateRight;  // sprite names
    std::string NormalPerkStateLeft, NormalPerkStateMid, NormalPerkStateRight;
    Ref<Image> RepairKitImg, AirdropImg, InfantryImg, HelicopterImg, AirStrikeImg, RocketImg, ReloadImg;
    Ref<GameObject> RepairKit, Airdrop, Infantry, Helicopter, AirStrike, Rocket, Reload;
    Ref<Text> RepairKitTxt, AirdropTxt, InfantryTxt, HelicopterTxt, AirStrikeTxt, ReloadTxt, RocketTxt;
    int TotalReloads = 3;
    int CurrentReloads = 0;
    float _timer = 0;
    int _totalReward = 0;
    int TotalEnemies = 0;
    int CurrentEnemies = 0;
    Ref<hf::DataController> DataController;
    Ref<LoadingScreen> loadingController;
    Ref<LevelController> levelController;
    std::vector<Ref<Component>> EnemiesList;
    int waves = 0;
    bool HeliSupportExist = false;

    static inline Event<> gamePaused;
    static inline Event<> gameResumed;

private:
    Routine StartRoutine();
    Routine WaveEndCheck();
    void OpenPanel(GameObject* panel);
    // One of the call-in buttons (the table in the .cpp).
    void UseCallIn(int which);
    IPlayerVitals* Player() const;
    void SetPerkSprite(Image* img, int count, const std::string& normal, const std::string& alert);
    void OnGameStarted();
    void OnGameEnded();

    Connection _started, _ended;
    Ref<WeaponManager> _weapons;  // the player's, for the ammunition text
    Ref<Weapon> _reloadWatched;   // the weapon whose reloads spend the mission's reloads
    Connection _reloadConn;
    float _trayHideAt = -1;
    int _trayWave = -1;
    bool _checkPending = false;
    bool _deathDuringCheck = false;  // a countable death came while a check was waiting
    bool _won = false;
};

void RegisterInGameComponents();

}  // namespace hf
