#pragma once
// One mission, from the gameplay scene coming up until the player leaves it: the status, the
// global time scale during play, the status events, the two end overlays and the ways out.
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "mission/GameTypes.h"

namespace hf {

class LoadingScreen;

using GameStatusHandler = Event<>;

// An end-of-mission overlay: display() enables its canvas, hide() disables it.
class GameOverController : public Component {
public:
    static GameOverController* instance();
    void Awake() override;
    void OnDestroy() override;
    void display();
    void hide();
    Ref<GameObject> containerGO;
};

class GameWinController : public Component {
public:
    static GameWinController* instance();
    void Awake() override;
    void OnDestroy() override;
    void display();
    void hide();
    Ref<GameObject> containerGO;
};

class GameController : public Component {
public:
    static GameController* instance();

    static GameStatus gameStatus() { return _gameStatus; }
    static void SetGameStatus(GameStatus s);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void GameStarting(float time);
    void InGame();
    void displayGameOver(float waitTime);
    void GameOver();
    void displayGameWin(float waitTime);
    void GameWin();
    void GamePaused();
    void GameResumed();
    void GameRestart();
    void Home();
    void Next();

    static inline GameStatusHandler gamePaused;
    static inline GameStatusHandler gameResumed;
    static inline GameStatusHandler gameStarted;
    static inline GameStatusHandler gameEnded;
    static inline GameStatusHandler gameRestarted;
    static inline GameStatusHandler cinematicEvent;
    // Every change of the status with the old and new value (tools, logs).
    static inline Event<GameStatus, GameStatus> statusChanged;

    Ref<GameOverController> _gameOverController;
    Ref<GameWinController> _gameWinController;
    Ref<LoadingScreen> _loadingController;
    // The navigation-marker display and its controller; either may carry the marker seam.
    Ref<GameObject> _hudNavigationCanvas;
    Ref<GameObject> _hudNavigationSystem;

    // The status when the type is first used.
    static inline GameStatus _gameStatus = GameStatus::INGAME;

private:
    void FillCollaborators();
    void AdHooks();
    void LoadThroughLoadingScreen(int scene);
};

void RegisterMissionComponents();

}  // namespace hf
