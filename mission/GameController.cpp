/*
 * Moves one mission's status from STARTING to INGAME, in and out of PAUSED, and on to GAMEOVER for
 * a win as for a loss. Awake starts a delayed InGame, and a mission's end also arrives through a
 * delayed call, which shows an overlay and raises gameEnded. Pausing sets the global time scale to
 * 0, so resuming and the three ways out first put it back to 1. The ways out then change scenes
 * through the loading screen when there is one.
 */
#include "mission/GameController.h"

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "mission/SceneLoading.h"
#include "mission/DataController.h"
#include "mission/InGameController.h"
#include "mission/Level.h"
#include "mission/Perks.h"
#include "mission/EconomyRegistration.h"
#include "mission/Seams.h"

namespace hf {

namespace {
template <typename I>
I* FindSeam(GameObject* preferred) {
    if (preferred)
        if (I* i = preferred->GetComponent<I>()) return i;
    return FindObjectOfType<I>();
}
}  // namespace

// ---- overlays -----------------------------------------------------------------------------

GameOverController* GameOverController::instance() { return SceneSingleton<GameOverController>::Get(); }
void GameOverController::Awake() { SceneSingleton<GameOverController>::Register(this); }
void GameOverController::OnDestroy() { SceneSingleton<GameOverController>::Clear(this); }
void GameOverController::display() {
    if (containerGO) containerGO->SetActive(true);
}
void GameOverController::hide() {
    if (containerGO) containerGO->SetActive(false);
}

GameWinController* GameWinController::instance() { return SceneSingleton<GameWinController>::Get(); }
void GameWinController::Awake() { SceneSingleton<GameWinController>::Register(this); }
void GameWinController::OnDestroy() { SceneSingleton<GameWinController>::Clear(this); }
void GameWinController::display() {
    if (containerGO) containerGO->SetActive(true);
}
void GameWinController::hide() {
    if (containerGO) containerGO->SetActive(false);
}

// ---- GameController -----------------------------------------------------------------------

GameController* GameController::instance() { return SceneSingleton<GameController>::Get(); }

// The new value is stored before the event goes out, so a handler that calls gameStatus() already
// sees it. Setting the value it already has raises nothing.
void GameController::SetGameStatus(GameStatus s) {
    GameStatus old = _gameStatus;
    _gameStatus = s;
    if (old != s) statusChanged.Raise(old, s);
}

void GameController::Awake() {
    SceneSingleton<GameController>::Register(this);
    // InGameController::Update returns early unless the status is INGAME, so these 3 seconds of
    // STARTING do not count on the mission clock.
    GameStarting(3);
}

void GameController::Start() { FillCollaborators(); }

void GameController::OnDestroy() { SceneSingleton<GameController>::Clear(this); }

// Fills only empty references, so one wired in the scene is kept. It runs again before an overlay
// or scene change, so a component that registered after Start is still found. A reference can
// remain null, and callers check for that.
void GameController::FillCollaborators() {
    if (!_gameOverController) _gameOverController = Ref<GameOverController>(GameOverController::instance());
    if (!_gameWinController) _gameWinController = Ref<GameWinController>(GameWinController::instance());
    if (!_loadingController) _loadingController = Ref<LoadingScreen>(LoadingScreen::instance());
}

void GameController::GameStarting(float time) {
    SetGameStatus(GameStatus::STARTING);
    Invoke("InGame", time, &GameController::InGame);
}

void GameController::InGame() {
    Time::SetTimeScale(1);
    // Taken before SetGameStatus overwrites the status. Coming from PAUSED raises gameResumed;
    // coming from STARTING raises gameStarted, on which InGameController hides the loading screen.
    bool wasPaused = _gameStatus == GameStatus::PAUSED;
    SetGameStatus(GameStatus::INGAME);
    if (wasPaused) gameResumed.Raise();
    else gameStarted.Raise();
    if (auto* markers = FindSeam<INavigationMarkers>(_hudNavigationSystem.get())) markers->SetOffscreenIndicators(true);
    if (auto* panel = FindSeam<INavigationMarkers>(_hudNavigationCanvas.get())) panel->ShowIndicatorPanel(true);
}

// The status does not change until the wait is over, so in INGAME the mission clock goes on
// running meanwhile.
void GameController::displayGameOver(float waitTime) { Invoke("GameOver", waitTime, &GameController::GameOver); }

void GameController::GameOver() {
    SetGameStatus(GameStatus::GAMEOVER);
    FillCollaborators();
    if (_gameOverController) _gameOverController->display();
    // The overlay is already enabled when InGameController's handler for this event writes the
    // reward and the clock into the end texts.
    gameEnded.Raise();
    AdHooks();
}

void GameController::displayGameWin(float waitTime) { Invoke("GameWin", waitTime, &GameController::GameWin); }

void GameController::GameWin() {
    SetGameStatus(GameStatus::GAMEOVER);
    FillCollaborators();
    if (_gameWinController) _gameWinController->display();
    gameEnded.Raise();
    // The next level opens only where the mode has one: the last real level unlocks nothing.
    const int levels = LevelsInMode(DataController::lastSelectedGameMode());
    // A negative count means no limit. With 10 levels, finishing index 8 passes because 9 is below
    // 10, while finishing index 9 gives 10 and unlocks nothing.
    if (DataController* data = DataController::instance(); data && (levels < 0 || ApplicationController::SelectedLevel + 1 < levels))
        data->SetUnlockLevel(ApplicationController::SelectedLevel);
    // A signed-out player gets the win screen's card; the claim itself is the account screen's.
    auto* offer = FindObjectOfType<IWinSignInOffer>();
    // The claim screen opens when the scene has no offer or OfferSignIn returns false; an offer
    // that returns true takes its place.
    if (!(offer && offer->OfferSignIn()))
        if (auto* claim = FindObjectOfType<IRewardClaimScreen>()) claim->OpenClaimReward();
    AdHooks();
}

void GameController::GamePaused() {
    SetGameStatus(GameStatus::PAUSED);
    gamePaused.Raise();
    AdHooks();
    Time::SetTimeScale(0);
}

void GameController::GameResumed() {
    Time::SetTimeScale(1);
    // Time runs again even when this returns: InGameController::OpenPanel sets the scale to 0
    // without setting PAUSED, so a resume from such a panel finds INGAME here. The return also
    // keeps a finished mission in GAMEOVER.
    if (_gameStatus != GameStatus::PAUSED) return;
    SetGameStatus(GameStatus::INGAME);
    gameResumed.Raise();
}

void GameController::GameRestart() {
    Time::SetTimeScale(1);
    gameRestarted.Raise();
    LoadThroughLoadingScreen(static_cast<int>(Scenes::Gameplay));
}

void GameController::Home() {
    Time::SetTimeScale(1);
    LoadThroughLoadingScreen(static_cast<int>(Scenes::Mainmenu));
    AdHooks();
}

void GameController::Next() {
    Time::SetTimeScale(1);
    // The mode's own level list says where it ends; without an environment, ten levels.
    int levels = 10;
    if (ModeController* mode = ModeController::instance())
        if (LevelManager* manager = mode->LevelManagers.get()) levels = static_cast<int>(manager->Levels.size());
    // With 10 levels, index 8 moves to 9 and loads the gameplay scene. Index 9 would give 10, so
    // it goes to the menu, as does a negative index.
    if (ApplicationController::SelectedLevel >= 0 && ApplicationController::SelectedLevel + 1 < levels) {
        ApplicationController::SelectedLevel += 1;
        DataController::SetLastSelectedLevel(ApplicationController::SelectedLevel);
        LoadThroughLoadingScreen(static_cast<int>(Scenes::Gameplay));
    } else {
        // Past the last level there is nothing to select: back to the mode's level menu, with
        // the stored selection left on a level that exists.
        ApplicationController::ReturnToLevelMenu = true;
        LoadThroughLoadingScreen(static_cast<int>(Scenes::Mainmenu));
    }
    AdHooks();
}

void GameController::AdHooks() {
    IAdPlacement* ads = FindObjectOfType<IAdPlacement>();
    if (!ads) return;
    ads->ShowLargeBanner();
    ads->ShowBanner();
    ads->ShowGameInterstitial();
}

void GameController::LoadThroughLoadingScreen(int scene) {
    FillCollaborators();
    if (_loadingController) {
        _loadingController->display(scene);
        return;
    }
    // A scene without a loading screen can still be left this way.
    Log::Warning("GameController: no loading screen in the scene; loading scene " + std::to_string(scene) + " directly");
    SceneManager::LoadScene(scene, LoadSceneMode::Single);
}

void RegisterMissionComponents() {
    // The status and the menus' choices stay static (the game's events and scenes read them)
    // yet start over with each world.
    World::SetStartReset("game status", [] {
        // Written directly and not through SetGameStatus, so no statusChanged goes out for the
        // reset. In a mission, GameController::Awake then replaces INGAME with STARTING.
        GameController::_gameStatus = GameStatus::INGAME;
        ApplicationController::SelectedLevel = 0;
        ApplicationController::ReturnToLevelMenu = false;
        ApplicationController::_RewardTriggerValue = RewardTriggers::UpgradeGun;
    });
    RegisterLevelComponents();
    RegisterInGameComponents();
    RegisterPerkComponents();
    Registry::Register<DataController>("DataController");
    Registry::Register<ApplicationController>("ApplicationController");
    Registry::Register<GameOverController>("GameOverController").Field("containerGO", &GameOverController::containerGO);
    Registry::Register<GameWinController>("GameWinController").Field("containerGO", &GameWinController::containerGO);
    // The quoted names are the keys scene data uses, so a C++ member can be renamed but its string
    // has to stay as the scenes have it.
    Registry::Register<GameController>("GameController")
        .Field("_gameOverController", &GameController::_gameOverController)
        .Field("_gameWinController", &GameController::_gameWinController)
        .Field("_loadingController", &GameController::_loadingController)
        .Field("_hudNavigationCanvas", &GameController::_hudNavigationCanvas)
        .Field("_hudNavigationSystem", &GameController::_hudNavigationSystem)
        // Scene buttons reach the controller by these names.
        .Method("GamePaused", &GameController::GamePaused)
        .Method("GameResumed", &GameController::GameResumed)
        .Method("GameRestart", &GameController::GameRestart)
        .Method("Home", &GameController::Home)
        .Method("Next", &GameController::Next);
    RegisterEconomyComponents();
}

}  // namespace hf
