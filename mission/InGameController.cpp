/*
 * Keeps the running state of a mission and shows it on the HUD: clock, enemy register, waves,
 * reward, reloads, call-in stock and objectives tray. Update does the work of each frame, but only
 * while GameController's status is INGAME. Deaths reported to CheckEnemies start a delayed check
 * of the register, which either moves on to the next wave or pays the reward and asks
 * GameController for the win. Call-ins and reloads spend a stock, and with none left they open a
 * buy panel that stops time. GameController's static events start and end the display of a
 * mission.
 */
#include "mission/InGameController.h"

#include "mission/PlayJournal.h"

#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "mission/SceneLoading.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/Level.h"
#include "mission/MissionStats.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "mission/Seams.h"

namespace hf {

namespace {
void SetText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}
template <typename I>
I* Find() {
    return FindObjectOfType<I>();
}
}  // namespace

InGameController* InGameController::instance() { return SceneSingleton<InGameController>::Get(); }

void InGameController::Awake() { SceneSingleton<InGameController>::Register(this); }

void InGameController::OnDestroy() { SceneSingleton<InGameController>::Clear(this); }

// The events are static and outlive this component, while the handlers capture this. The
// connections are therefore kept as members and replaced with empty ones in OnDisable.
void InGameController::OnEnable() {
    _started = GameController::gameStarted.Subscribe([this] { OnGameStarted(); });
    _ended = GameController::gameEnded.Subscribe([this] { OnGameEnded(); });
}

void InGameController::OnDisable() {
    _started = Connection();
    _ended = Connection();
}

void InGameController::Start() { StartCoroutine(StartRoutine()); }

Routine InGameController::StartRoutine() {
    // The order matters: the clock must be 0 before ObjectiveTrayStatus works out a hide time from
    // it, and the reloads must be filled before SetPerkValues shows them.
    _timer = 0;
    if (!DataController) DataController = Ref<hf::DataController>(hf::DataController::instance());
    if (!loadingController) loadingController = Ref<LoadingScreen>(LoadingScreen::instance());
    CurrentReloads = TotalReloads;
    SetPerkValues();
    ObjectiveTrayStatus();
    if (loadingController) loadingController->display();
    co_await Wait(3);
    // The call-in controllers are found when pressed; the level may have streamed in by now.
    if (!levelController) levelController = Ref<LevelController>(LevelController::instance());
    if (ApplicationController::_GameMode() == GameMode::compaign && ApplicationController::SelectedLevel == 0)
        if (GameObject* t = Tutorial.get()) t->SetActive(true);
}

void InGameController::OnGameStarted() {
    if (loadingController) loadingController->hide();
    if (auto* sound = Find<IGameplaySound>()) sound->playFromPool("ReadyPlayer");
}

void InGameController::OnGameEnded() {
    std::string reward = std::to_string(_totalReward);
    SetText(RewardGameFailEnd, reward);
    SetText(RewardGameCompleteEnd, reward);
    std::string clock = TimerText ? TimerText->text : FormatClock(_timer);
    SetText(TimerGameFailEnd, clock);
    SetText(TimerGameCompleteEnd, clock);
    MissionStats::Get().missionTime = _timer;
    MissionStats::Get().reward = _totalReward;
}

std::string InGameController::FormatClock(float seconds) {
    // The negated test turns NaN into 0 along with negative values. 125.7 seconds gives 2 whole
    // minutes and a remainder of 5.7, so "02:05". There is no hour part: 3725 seconds reads
    // "62:05".
    if (!(seconds > 0)) seconds = 0;
    long long minutes = static_cast<long long>(std::floor(seconds / 60.0f));
    int secs = static_cast<int>(std::floor(std::fmod(seconds, 60.0f)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02d", minutes, secs);
    return buf;
}

// The call-in buttons differ only in their stock, what they start and the widgets they fill,
// so they are rows of one table. With stock, a press spends one and starts the support; without,
// it opens the call-in's buy panel (a helicopter already flying keeps that panel shut).
namespace {
// Function and member pointers let UseCallIn and SetPerkValues treat each row alike.
struct CallInButton {
    const char* input;    // the input button that presses it
    const char* journal;  // counted as "callin:<journal>"
    int (*stock)();
    void (*setStock)(int);
    void (*deploy)();
    Ref<GameObject> InGameController::*panel;
    Ref<Text> InGameController::*count;
    Ref<Image> InGameController::*icon;
    std::string InGameController::*normalSprite;
    std::string InGameController::*alertSprite;
    bool InGameController::*deployedFlag;  // set on deploy; while set, no buy panel (or null)
};

// These values index kCallIns, so their order must match the rows: kHelicopter is 3, the fourth
// row. A new row needs its value in the same place.
enum CallIn { kRepairKit, kAirdrop, kInfantry, kHelicopter, kAirstrike };

using I = InGameController;
// The deploy lambdas capture nothing, which lets them convert to plain function pointers; each
// looks up its target at the moment of the press. Three sprite pairs serve the table: left for the
// repair kit, right for infantry, mid for the rest.
constexpr CallInButton kCallIns[] = {
    {"Call Repair Kit", "repair_kit", &DataController::RepairKit, &DataController::SetRepairKit,
     [] {
         if (auto* p = FindObjectOfType<IPlayerVitals>()) p->HealPlayer(p->MaxHitPoints());
     },
     &I::RepairKit, &I::RepairKitTxt, &I::RepairKitImg, &I::NormalPerkStateLeft, &I::AlertPerkStateLeft, nullptr},
    {"Call Airdrop", "airdrop", &DataController::Airdrop, &DataController::SetAirdrop,
     [] {
         if (auto* c = Find<IAirdropController>()) c->DeployAirdrop();
     },
     &I::Airdrop, &I::AirdropTxt, &I::AirdropImg, &I::NormalPerkStateMid, &I::AlertPerkStateMid, nullptr},
    {"Call Infantry", "infantry", &DataController::Infantry, &DataController::SetInfantry,
     [] {
         if (auto* c = Find<IInfantryController>()) c->DeploySoldier();
     },
     &I::Infantry, &I::InfantryTxt, &I::InfantryImg, &I::NormalPerkStateRight, &I::AlertPerkStateRight, nullptr},
    {"Call Helicopter", "helicopter", &DataController::Helicopter, &DataController::SetHelicopter,
     [] {
         if (auto* c = Find<IHelicopterSupportController>()) c->DeployHelicopter();
     },
     &I::Helicopter, &I::HelicopterTxt, &I::HelicopterImg, &I::NormalPerkStateMid, &I::AlertPerkStateMid,
     &I::HeliSupportExist},
    {"Call Airstrike", "airstrike", &DataController::Airstrike, &DataController::SetAirstrike,
     [] {
         if (auto* c = Find<IAirstrikeController>()) c->DeployAirstrike();
     },
     &I::AirStrike, &I::AirStrikeTxt, &I::AirStrikeImg, &I::NormalPerkStateMid, &I::AlertPerkStateMid, nullptr},
};
constexpr int kCallInCount = static_cast<int>(std::size(kCallIns));
}  // namespace

void InGameController::Update() {
    if (GameController::gameStatus() != GameStatus::INGAME) return;
    // The call-in buttons from the keyboard or a pad, so they need no pointer; a key does what
    // a click on its button does (an empty stock opens the buy panel).
    if (Time::timeScale() > 0) {
        // A buy panel stops time but leaves the status at INGAME. The scale test keeps these keys
        // from starting a support or opening another panel behind it.
        for (int i = 0; i < kCallInCount; ++i)
            if (Input::GetButtonDown(kCallIns[i].input)) UseCallIn(i);
        if (Input::GetButtonDown("Buy Rockets")) RocketBtn();
        if (Input::GetButtonDown("Auto Fire")) AutoFire();
    }
    if (Input::GetButtonDown("Objectives")) ShowObjectives();
    _timer += Time::deltaTime();
    SetText(TimerText, FormatClock(_timer));
    // Each wave's start shows its objectives for a while.
    if (LevelController* level = levelController.get(); level && level->currentWave != _trayWave) {
        // Remembering the wave opens the tray once per change; otherwise the hide time would be
        // pushed back in each frame.
        _trayWave = level->currentWave;
        ShowObjectives();
    }
    if (ObjTrayStatus && _trayHideAt >= 0 && _timer >= _trayHideAt) ObjectiveTrayStatus();
    // Without an animator the tray's object is its state (whatever else showed or hid it).
    if (!ObjectiveTray)
        if (GameObject* t = ObjectiveTrayObject.get(); t && t->activeSelf() != ObjTrayStatus) t->SetActive(ObjTrayStatus);
    if (!_weapons) _weapons = Ref<WeaponManager>(FindObjectOfType<WeaponManager>());
    Weapon* w = _weapons ? _weapons->CurrentWeapon() : nullptr;
    // Every reload of the player's weapon uses one of the mission's reloads (or, with none
    // left, opens the reload buy panel).
    if (w != _reloadWatched.get()) {
        // Subscribing only when the weapon changes keeps a single handler. Replacing the
        // connection lets go of the previous weapon, so its reloads no longer count, and with no
        // weapon the connection is emptied.
        _reloadWatched = Ref<Weapon>(w);
        _reloadConn = w ? w->reloadStarted.Subscribe([this](Weapon&) { ReloadBtn(); }) : Connection();
    }
    // Rounds in the magazine over the spare rounds of the player's current weapon.
    if (CurrentAmmo && w)
        SetText(CurrentAmmo, std::to_string(w->ammo) + " / " + (w->reserveAmmo < 0 ? std::string("-") : std::to_string(w->reserveAmmo)));
}

// ---- register -----------------------------------------------------------------------------------------

void InGameController::RegisterEnemy(Component* removeTag) {
    // TotalEnemies counts registrations and is the base of the win reward, so UnRegisterEnemy
    // leaves it alone. CurrentEnemies follows the list. Registering one tag twice would count it
    // twice.
    TotalEnemies += 1;
    CurrentEnemies += 1;
    SetText(CurrentEnemyCountText, std::to_string(CurrentEnemies));
    SetText(TotalEnemyCountText, std::to_string(TotalEnemies));
    EnemiesList.push_back(Ref<Component>(removeTag));
}

void InGameController::UnRegisterEnemy(Component* removeTag) {
    // A tag that never registered (it came up before this controller) changes nothing.
    auto it = std::find_if(EnemiesList.begin(), EnemiesList.end(),
                           [&](const Ref<Component>& r) { return r.get() == removeTag; });
    if (it == EnemiesList.end()) return;
    EnemiesList.erase(it);
    CurrentEnemies -= 1;
    SetText(CurrentEnemyCountText, std::to_string(CurrentEnemies));
    SetText(TotalEnemyCountText, std::to_string(TotalEnemies));
}

// ---- wave ends -------------------------------------------------------------------------------------------

void InGameController::CheckEnemies() {
    // This starts a delayed check and does not test the register itself, and it lets just one
    // check run at a time. Once the mission is won it does nothing.
    if (_won) return;
    if (_checkPending) {
        // The waiting check may already have looked at the register in this frame: this death
        // is owed a check of its own, started as soon as that one ends without a result.
        _deathDuringCheck = true;
        return;
    }
    // Both flags are set before the coroutine starts, so another death in the same frame finds a
    // check pending and is only noted.
    _checkPending = true;
    _deathDuringCheck = false;
    StartCoroutine(WaveEndCheck());
}

// The pending flag is cleared first, or CheckEnemies would only note the death and start nothing.
// Say one enemy dies at 0 s and another at 3 s while a third lives: the check at 5 s finds the
// list not empty, and the noted death starts another that looks at about 10 s.
void InGameController::EndCheckWithoutResult() {
    _checkPending = false;
    if (_deathDuringCheck && !_won) CheckEnemies();
}

Routine InGameController::WaveEndCheck() {
    // An enemy that registers during these 5 seconds and is still listed at their end keeps the
    // wave open.
    co_await Wait(5);
    if (!EnemiesList.empty()) {
        EndCheckWithoutResult();
        co_return;
    }
    if (!levelController) levelController = Ref<LevelController>(LevelController::instance());
    LevelController* level = levelController.get();
    if (!level) {
        Log::Warning("InGameController: the wave ended but there is no level in play");
        _checkPending = false;
        co_return;
    }
    // An index already at the end (an earlier check ended the last wave without a win because an
    // enemy turned up in its grace) stays there: this check is then another try at the win.
    if (level->currentWave < level->TotalWaves) level->currentWave += 1;
    waves = level->currentWave;
    // With TotalWaves 3, a check at index 1 moves it to 2 and goes on to SetLevel. The next one
    // moves it to 3, which is no longer below the total, and tries for the win.
    if (level->currentWave >= level->TotalWaves) {
        co_await Wait(2);
        // The register is looked at again after the 2 second grace, since an enemy may have turned
        // up meanwhile. Setting _won first thing keeps the reward from being paid twice.
        if (EnemiesList.empty() && !_won) {
            _won = true;
            // This only schedules the win for 3 seconds later, so the reward worked out below is
            // ready before gameEnded writes it to the end texts. 25 registered enemies give 25 *
            // 10 + 1000 = 1250 coins.
            if (auto* gc = GameController::instance()) gc->displayGameWin(3);
            _totalReward = TotalEnemies * 10 + 1000;
            if (hf::DataController* data = DataController.get()) data->AddCoins(_totalReward);
            MissionStats::Get().reward = _totalReward;
            PlayJournal::Count("mission_won");
        }
        EndCheckWithoutResult();
        co_return;
    }
    level->SetLevel();
    Log::Info("Nextwave");
    PlayJournal::Count("wave_ended");
    // Deaths during the wait belonged to the wave just ended.
    _deathDuringCheck = false;
    _checkPending = false;
}

void InGameController::DoubleReward() {
    // The win has already paid _totalReward once, so adding the same amount doubles it: 1250 paid,
    // 1250 added, 2500 shown. Doubling the total before this line would add 2500 and make it three
    // times the reward.
    if (hf::DataController* data = DataController.get()) data->AddCoins(_totalReward);
    _totalReward *= 2;
    SetText(RewardGameFailEnd, std::to_string(_totalReward));
    SetText(RewardGameCompleteEnd, std::to_string(_totalReward));
    if (GameObject* b = DoubleRewardBtn.get()) b->SetActive(false);
    MissionStats::Get().reward = _totalReward;
}

// ---- call-ins -------------------------------------------------------------------------------------------

IPlayerVitals* InGameController::Player() const { return FindObjectOfType<IPlayerVitals>(); }

void InGameController::OpenPanel(GameObject* panel) {
    if (panel) {
        panel->SetActive(true);
        if (auto* perk = panel->GetComponent<IPerkPanel>()) perk->GetCoins();
    }
    // This is the controller's own event, not GameController::gamePaused: the status stays INGAME,
    // and it is the time scale that stops play.
    gamePaused.Raise();
    Time::SetTimeScale(0);
}

// Raises the event and no more; the time scale goes back to 1 in GameController::GameResumed.
void InGameController::GameResumed() { gameResumed.Raise(); }

// The argument is a row of kCallIns, 0 to kCallInCount - 1. With a stock of 1, a press deploys,
// stores 0 and asks for the alert sprite. The next press opens the buy panel, except that the
// helicopter's does nothing while HeliSupportExist is set.
void InGameController::UseCallIn(int which) {
    const CallInButton& b = kCallIns[which];
    if (b.stock() > 0) {
        b.deploy();
        if (b.deployedFlag) this->*b.deployedFlag = true;
        // The stock is read again here, so a change made during deploy is not overwritten.
        // SetPerkValues has to follow, or the HUD would keep the old number.
        b.setStock(b.stock() - 1);
        PlayJournal::Count(std::string("callin:") + b.journal);
        SetPerkValues();
    } else if (!b.deployedFlag || !(this->*b.deployedFlag)) {
        OpenPanel((this->*b.panel).get());
    }
}

void InGameController::RepairKitBtn() { UseCallIn(kRepairKit); }
void InGameController::AirdropBtn() { UseCallIn(kAirdrop); }
void InGameController::InfantryBtn() { UseCallIn(kInfantry); }
void InGameController::HelicopterBtn() { UseCallIn(kHelicopter); }
void InGameController::AirstrikeBtn() { UseCallIn(kAirstrike); }

void InGameController::RocketBtn() { OpenPanel(Rocket.get()); }

void InGameController::ReloadBtn() {
    // Reached from the HUD button and from reloadStarted of the current weapon. While no enemy is
    // registered a reload costs nothing. With TotalReloads 2, the third counted reload opens the
    // panel.
    if (EnemiesList.empty()) return;
    if (CurrentReloads > 0) {
        CurrentReloads -= 1;
        PlayJournal::Count("reload_used");
        SetPerkValues();
    } else {
        PlayJournal::Count("panel_opened:reload");
        OpenPanel(Reload.get());
    }
}


void InGameController::SetPerkSprite(Image* img, int count, const std::string& normal, const std::string& alert) {
    if (!img) return;
    const std::string& name = count > 0 ? normal : alert;
    // An empty name, or a sprite the library does not return, leaves the present sprite in place.
    if (name.empty()) return;
    if (auto s = SpriteLibrary::Get(name)) img->sprite = s;
}

void InGameController::SetPerkValues() {
    for (const CallInButton& b : kCallIns) {
        const int n = b.stock();
        SetText(this->*b.count, std::to_string(n));
        SetPerkSprite((this->*b.icon).get(), n, this->*b.normalSprite, this->*b.alertSprite);
    }
    const int rocket = hf::DataController::Rocket();
    SetText(RocketTxt, std::to_string(rocket));
    SetPerkSprite(RocketImg.get(), rocket, NormalPerkStateMid, AlertPerkStateMid);
    SetText(ReloadTxt, std::to_string(CurrentReloads));
    if (Image* r = ReloadImg.get()) r->gameObject().SetActive(CurrentReloads == 0);
}

void InGameController::AutoFire() {
    IPlayerVitals* p = Player();
    // Read before TurnAutoFire, so this is the old state and the two widgets are set for the
    // opposite: with autofire off, AutofireOn is shown. Without a player it counts as off.
    bool on = p && p->autofire();
    if (GameObject* g = AutofireOn.get()) g->SetActive(!on);
    if (GameObject* g = AutofireOff.get()) g->SetActive(on);
    if (auto* input = Find<IInputControl>()) input->TurnAutoFire();
}

void InGameController::Zoom() {
    if (auto* input = Find<IInputControl>()) input->ZoomBtnClicked();
}

// This flips the tray, so code that wants a given state tests ObjTrayStatus first, as Update and
// ShowObjectives do. The hide time is on the mission clock: opened at 40 with 6 seconds to show,
// it is 46. A value of -1 means no automatic hiding.
void InGameController::ObjectiveTrayStatus() {
    bool wasOn = ObjTrayStatus;
    ObjTrayStatus = !ObjTrayStatus;
    if (Animator* a = ObjectiveTray.get()) a->Play(wasOn ? "ObjectiveTrayOff" : "ObjectiveTrayOn");
    // Shown, it goes again by itself after a few seconds of play, so it never sits over the
    // battlefield for the whole mission; OBJ brings it back.
    _trayHideAt = ObjTrayStatus && objectiveShowSeconds > 0 ? _timer + objectiveShowSeconds : -1;
    // Without an animator the tray's own object stands for its slide.
    if (!ObjectiveTray)
        if (GameObject* t = ObjectiveTrayObject.get()) t->SetActive(ObjTrayStatus);
}

// Does not close an open tray but restarts its countdown: a call at 44 with 6 seconds to show
// moves the hide time from 46 to 50.
void InGameController::ShowObjectives() {
    if (!ObjTrayStatus) ObjectiveTrayStatus();
    else _trayHideAt = objectiveShowSeconds > 0 ? _timer + objectiveShowSeconds : -1;
}

void InGameController::Message(const std::string& message) { SetText(MessageText, message); }

// ---- registration ---------------------------------------------------------------------------------------

void RegisterInGameComponents() {
    using I = InGameController;
    auto b = Registry::Register<I>("InGameController");
    b.Field("Tutorial", &I::Tutorial).Field("Crosshair", &I::Crosshair);
    b.Field("MessageText", &I::MessageText).Field("TimerText", &I::TimerText);
    b.Field("CurrentWaveCountText", &I::CurrentWaveCountText).Field("CurrentEnemyCountText", &I::CurrentEnemyCountText);
    b.Field("TotalEnemyCountText", &I::TotalEnemyCountText).Field("CurrentAmmo", &I::CurrentAmmo);
    b.Field("CurrentLevelName", &I::CurrentLevelName);
    b.Field("RewardGameFailEnd", &I::RewardGameFailEnd).Field("RewardGameCompleteEnd", &I::RewardGameCompleteEnd);
    b.Field("TimerGameFailEnd", &I::TimerGameFailEnd).Field("TimerGameCompleteEnd", &I::TimerGameCompleteEnd);
    b.Field("ObjectiveText", &I::ObjectiveText).Field("FailObjectiveText", &I::FailObjectiveText);
    b.Field("CompleteObjectiveText", &I::CompleteObjectiveText).Field("ObjectiveTray", &I::ObjectiveTray);
    b.Field("ObjectiveTrayObject", &I::ObjectiveTrayObject).Field("objectiveShowSeconds", &I::objectiveShowSeconds);
    b.Field("AutofireOn", &I::AutofireOn).Field("AutofireOff", &I::AutofireOff).Field("DoubleRewardBtn", &I::DoubleRewardBtn);
    b.Field("AlertPerkStateLeft", &I::AlertPerkStateLeft).Field("AlertPerkStateMid", &I::AlertPerkStateMid);
    b.Field("AlertPerkStateRight", &I::AlertPerkStateRight).Field("NormalPerkStateLeft", &I::NormalPerkStateLeft);
    b.Field("NormalPerkStateMid", &I::NormalPerkStateMid).Field("NormalPerkStateRight", &I::NormalPerkStateRight);
    b.Field("RepairKitImg", &I::RepairKitImg).Field("AirdropImg", &I::AirdropImg).Field("InfantryImg", &I::InfantryImg);
    b.Field("HelicopterImg", &I::HelicopterImg).Field("AirStrikeImg", &I::AirStrikeImg).Field("RocketImg", &I::RocketImg);
    b.Field("ReloadImg", &I::ReloadImg);
    // These are the buy panels; the stock counts of the same names come from DataController's
    // static functions.
    b.Field("RepairKit", &I::RepairKit).Field("Airdrop", &I::Airdrop).Field("Infantry", &I::Infantry);
    b.Field("Helicopter", &I::Helicopter).Field("AirStrike", &I::AirStrike).Field("Rocket", &I::Rocket).Field("Reload", &I::Reload);
    b.Field("RepairKitTxt", &I::RepairKitTxt).Field("AirdropTxt", &I::AirdropTxt).Field("InfantryTxt", &I::InfantryTxt);
    b.Field("HelicopterTxt", &I::HelicopterTxt).Field("AirStrikeTxt", &I::AirStrikeTxt).Field("ReloadTxt", &I::ReloadTxt);
    // StartRoutine copies TotalReloads into CurrentReloads, which changes during play and has no
    // field here.
    b.Field("RocketTxt", &I::RocketTxt).Field("TotalReloads", &I::TotalReloads);
    // HUD buttons reach the controller by these names.
    b.Method("RepairKitBtn", &I::RepairKitBtn).Method("AirdropBtn", &I::AirdropBtn);
    b.Method("InfantryBtn", &I::InfantryBtn).Method("HelicopterBtn", &I::HelicopterBtn);
    b.Method("AirstrikeBtn", &I::AirstrikeBtn).Method("RocketBtn", &I::RocketBtn);
    b.Method("ReloadBtn", &I::ReloadBtn).Method("AutoFire", &I::AutoFire);
    b.Method("Zoom", &I::Zoom).Method("ObjectiveTrayStatus", &I::ObjectiveTrayStatus);
    b.Method("ShowObjectives", &I::ShowObjectives).Method("DoubleReward", &I::DoubleReward);
    b.Method("GameResumed", &I::GameResumed).Method("Message", &I::Message);
}

}  // namespace hf
