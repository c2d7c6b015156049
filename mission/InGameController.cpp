#include "mission/InGameController.h"

#include "mission/PlayJournal.h"

#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "menus/SceneFlow.h"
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
    _timer = 0;
    if (!DataController) DataController = Ref<hf::DataController>(hf::DataController::instance());
    if (!loadingController) loadingController = Ref<LoadingController>(LoadingController::instance());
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
    // An endless run ends only in a fall: its waves cleared and its time go to the records.
    if (LevelController* level = levelController.get(); level && level->Endless && !_won) {
        if (hf::DataController::RecordSurvival(level->currentWave, _timer)) PlayJournal::Count("survival_record");
    }
}

std::string InGameController::FormatClock(float seconds) {
    if (!(seconds > 0)) seconds = 0;
    long long minutes = static_cast<long long>(std::floor(seconds / 60.0f));
    int secs = static_cast<int>(std::floor(std::fmod(seconds, 60.0f)));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02d", minutes, secs);
    return buf;
}

void InGameController::Update() {
    if (GameController::gameStatus() != GameStatus::INGAME) return;
    // The call-in buttons from the keyboard or a pad, so they need no pointer; a key does what
    // a click on its button does (an empty stock opens the buy panel).
    if (Time::timeScale() > 0) {
        if (Input::GetButtonDown("Call Repair Kit")) RepairKitBtn();
        if (Input::GetButtonDown("Call Airdrop")) AirdropBtn();
        if (Input::GetButtonDown("Call Infantry")) InfantryBtn();
        if (Input::GetButtonDown("Call Helicopter")) HelicopterBtn();
        if (Input::GetButtonDown("Call Airstrike")) AirstrikeBtn();
        if (Input::GetButtonDown("Buy Rockets")) RocketBtn();
        if (Input::GetButtonDown("Auto Fire")) AutoFire();
    }
    if (Input::GetButtonDown("Objectives")) ShowObjectives();
    _timer += Time::deltaTime();
    WatchStalledWave();
    SetText(TimerText, FormatClock(_timer));
    // Each wave's start shows its objectives for a while.
    if (LevelController* level = levelController.get(); level && level->currentWave != _trayWave) {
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
        _reloadWatched = Ref<Weapon>(w);
        _reloadConn = w ? w->reloadStarted.Subscribe([this](Weapon&) { ReloadBtn(); }) : Connection();
    }
    // Rounds in the magazine over the spare rounds of the player's current weapon.
    if (CurrentAmmo && w)
        SetText(CurrentAmmo, std::to_string(w->ammo) + " / " + (w->reserveAmmo < 0 ? std::string("-") : std::to_string(w->reserveAmmo)));
}

// ---- register -----------------------------------------------------------------------------------------

void InGameController::RegisterEnemy(Component* removeTag) {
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
    // The last enemy may leave without a death (a fall into the kill zone, a wreck taking its
    // crew): the wave's end is checked all the same, or the mission would wait forever.
    if (EnemiesList.empty()) CheckEnemies();
}

// ---- wave ends -------------------------------------------------------------------------------------------

void InGameController::WatchStalledWave() {
    LevelController* level = levelController.get();
    // Nothing to fight, nothing owed and no check running: a vehicle of the wave is still on its
    // way, or stuck behind a wreck with its crew aboard. Past any honest drive time the wave is
    // checked as over, so a mission never waits forever on a crew that cannot get off.
    if (_won || _checkPending || !level || !EnemiesList.empty() || level->PendingSpawns() > 0 ||
        GameController::gameStatus() != GameStatus::INGAME) {
        _quietFor = 0;
        return;
    }
    const float before = _quietFor;
    _quietFor += Time::deltaTime();
    if (before < kStallEnd && _quietFor >= kStallEnd) {
        PlayJournal::Count("wave_stall_end");
        CheckEnemies();
    }
}

void InGameController::CheckEnemies() {
    if (_won) return;
    if (_checkPending) {
        // The waiting check may already have looked at the register in this frame: this death
        // is owed a check of its own, started as soon as that one ends without a result.
        _deathDuringCheck = true;
        return;
    }
    _checkPending = true;
    _deathDuringCheck = false;
    StartCoroutine(WaveEndCheck());
}

void InGameController::EndCheckWithoutResult() {
    _checkPending = false;
    if (_deathDuringCheck && !_won) CheckEnemies();
}

Routine InGameController::WaveEndCheck() {
    if (!levelController) levelController = Ref<LevelController>(LevelController::instance());
    co_await Wait(levelController ? levelController->WaveDelay : 5.0f);
    LevelController* level = levelController.get();
    // Groups of the wave still on their way keep it going: their deaths start the next check.
    if (!EnemiesList.empty() || (level && level->PendingSpawns() > 0)) {
        EndCheckWithoutResult();
        co_return;
    }
    if (!level) {
        Log::Warning("InGameController: the wave ended but there is no level in play");
        _checkPending = false;
        co_return;
    }
    // An index already at the end (an earlier check ended the last wave without a win because an
    // enemy turned up in its grace) stays there: this check is then another try at the win.
    if (level->currentWave < level->TotalWaves) level->currentWave += 1;
    waves = level->currentWave;
    // An endless level never runs out of waves: the next one is made from the table.
    if (level->Endless && level->currentWave >= level->TotalWaves) {
        level->AddEndlessWave();
        PlayJournal::Count("endless_wave");
    }
    if (level->currentWave >= level->TotalWaves) {
        co_await Wait(2);
        level = levelController.get();
        if (level && EnemiesList.empty() && !_won) {
            _won = true;
            if (auto* gc = GameController::instance()) gc->displayGameWin(3);
            _totalReward = TotalEnemies * 10 + (level->Reward > 0 ? level->Reward : 1000);
            const MissionStats& stats = MissionStats::Get();
            const int stars = level->StarsFor(_timer, stats.damageTaken, stats.kills, stats.headshots);
            hf::DataController::RecordLevelStars(hf::DataController::lastSelectedGameMode(), ApplicationController::SelectedLevel, stars);
            PlayJournal::Count("stars:" + std::to_string(stars));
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
    gamePaused.Raise();
    Time::SetTimeScale(0);
}

void InGameController::GameResumed() { gameResumed.Raise(); }

void InGameController::RepairKitBtn() {
    if (hf::DataController::RepairKit() > 0) {
        if (IPlayerVitals* p = Player()) p->HealPlayer(p->MaxHitPoints());
        hf::DataController::SetRepairKit(hf::DataController::RepairKit() - 1);
        PlayJournal::Count("callin:repair_kit");
        SetPerkValues();
    } else {
        OpenPanel(RepairKit.get());
    }
}

void InGameController::AirdropBtn() {
    if (hf::DataController::Airdrop() > 0) {
        if (auto* c = Find<IAirdropController>()) c->DeployAirdrop();
        hf::DataController::SetAirdrop(hf::DataController::Airdrop() - 1);
        PlayJournal::Count("callin:airdrop");
        SetPerkValues();
    } else {
        OpenPanel(Airdrop.get());
    }
}

void InGameController::InfantryBtn() {
    if (hf::DataController::Infantry() > 0) {
        if (auto* c = Find<IInfantryController>()) c->DeploySoldier();
        hf::DataController::SetInfantry(hf::DataController::Infantry() - 1);
        PlayJournal::Count("callin:infantry");
        SetPerkValues();
    } else {
        OpenPanel(Infantry.get());
    }
}

void InGameController::HelicopterBtn() {
    if (hf::DataController::Helicopter() > 0) {
        if (auto* c = Find<IHelicopterSupportController>()) c->DeployHelicopter();
        HeliSupportExist = true;
        hf::DataController::SetHelicopter(hf::DataController::Helicopter() - 1);
        PlayJournal::Count("callin:helicopter");
        SetPerkValues();
    } else if (!HeliSupportExist) {
        OpenPanel(Helicopter.get());
    }
}

void InGameController::AirstrikeBtn() {
    if (hf::DataController::Airstrike() > 0) {
        if (auto* c = Find<IAirstrikeController>()) c->DeployAirstrike();
        hf::DataController::SetAirstrike(hf::DataController::Airstrike() - 1);
        PlayJournal::Count("callin:airstrike");
        SetPerkValues();
    } else {
        OpenPanel(AirStrike.get());
    }
}

void InGameController::RocketBtn() { OpenPanel(Rocket.get()); }

void InGameController::ReloadBtn() {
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
    if (name.empty()) return;
    if (auto s = SpriteLibrary::Get(name)) img->sprite = s;
}

void InGameController::SetPerkValues() {
    int repair = hf::DataController::RepairKit(), airdrop = hf::DataController::Airdrop(),
        infantry = hf::DataController::Infantry(), heli = hf::DataController::Helicopter(),
        strike = hf::DataController::Airstrike(), rocket = hf::DataController::Rocket();
    SetText(RepairKitTxt, std::to_string(repair));
    SetText(AirdropTxt, std::to_string(airdrop));
    SetText(InfantryTxt, std::to_string(infantry));
    SetText(HelicopterTxt, std::to_string(heli));
    SetText(AirStrikeTxt, std::to_string(strike));
    SetText(RocketTxt, std::to_string(rocket));
    SetText(ReloadTxt, std::to_string(CurrentReloads));
    if (Image* r = ReloadImg.get()) r->gameObject().SetActive(CurrentReloads == 0);
    SetPerkSprite(RepairKitImg.get(), repair, NormalPerkStateLeft, AlertPerkStateLeft);
    SetPerkSprite(InfantryImg.get(), infantry, NormalPerkStateRight, AlertPerkStateRight);
    SetPerkSprite(AirdropImg.get(), airdrop, NormalPerkStateMid, AlertPerkStateMid);
    SetPerkSprite(HelicopterImg.get(), heli, NormalPerkStateMid, AlertPerkStateMid);
    SetPerkSprite(AirStrikeImg.get(), strike, NormalPerkStateMid, AlertPerkStateMid);
    SetPerkSprite(RocketImg.get(), rocket, NormalPerkStateMid, AlertPerkStateMid);
}

void InGameController::AutoFire() {
    IPlayerVitals* p = Player();
    bool on = p && p->autofire();
    if (GameObject* g = AutofireOn.get()) g->SetActive(!on);
    if (GameObject* g = AutofireOff.get()) g->SetActive(on);
    if (auto* input = Find<IInputControl>()) input->TurnAutoFire();
}

void InGameController::Zoom() {
    if (auto* input = Find<IInputControl>()) input->ZoomBtnClicked();
}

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
    b.Field("RepairKit", &I::RepairKit).Field("Airdrop", &I::Airdrop).Field("Infantry", &I::Infantry);
    b.Field("Helicopter", &I::Helicopter).Field("AirStrike", &I::AirStrike).Field("Rocket", &I::Rocket).Field("Reload", &I::Reload);
    b.Field("RepairKitTxt", &I::RepairKitTxt).Field("AirdropTxt", &I::AirdropTxt).Field("InfantryTxt", &I::InfantryTxt);
    b.Field("HelicopterTxt", &I::HelicopterTxt).Field("AirStrikeTxt", &I::AirStrikeTxt).Field("ReloadTxt", &I::ReloadTxt);
    b.Field("RocketTxt", &I::RocketTxt).Field("TotalReloads", &I::TotalReloads);
    static bool messagesAdded = false;
    if (messagesAdded) return;
    messagesAdded = true;
    // HUD buttons reach the controller by these names.
    Messages::Register<I>("RepairKitBtn", &I::RepairKitBtn);
    Messages::Register<I>("AirdropBtn", &I::AirdropBtn);
    Messages::Register<I>("InfantryBtn", &I::InfantryBtn);
    Messages::Register<I>("HelicopterBtn", &I::HelicopterBtn);
    Messages::Register<I>("AirstrikeBtn", &I::AirstrikeBtn);
    Messages::Register<I>("RocketBtn", &I::RocketBtn);
    Messages::Register<I>("ReloadBtn", &I::ReloadBtn);
    Messages::Register<I>("AutoFire", &I::AutoFire);
    Messages::Register<I>("Zoom", &I::Zoom);
    Messages::Register<I>("ObjectiveTrayStatus", &I::ObjectiveTrayStatus);
    Messages::Register<I>("ShowObjectives", &I::ShowObjectives);
    Messages::Register<I>("DoubleReward", &I::DoubleReward);
    Messages::Register<I>("GameResumed", &I::GameResumed);
    Messages::Register<I>("Message", &I::Message);
}

}  // namespace hf
