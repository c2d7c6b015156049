/*
 * Freezes the game behind a hint card and lets it run again when the card is dismissed. Start
 * checks the mission and launches Opening, later cards come through CardAfter and ShowCard, and
 * TutorialOff undoes either. The root object's active flag, the global time scale and the
 * visibility of the indicators change together.
 */
#include "mission/TutorialController.h"

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "mission/DataController.h"
#include "mission/GameTypes.h"
#include "mission/PlayJournal.h"
#include "mission/Seams.h"

namespace hf {

bool TutorialController::RunsIn(int gameMode, int level) {
    return gameMode == static_cast<int>(GameMode::compaign) && level == 0;
}

void TutorialController::Start() {
    // The in-level controller only switches the tutorial on in campaign level 0; a tutorial
    // object left active in another mission's scene stays out of the way.
    if (!RunsIn(DataController::lastSelectedGameMode(), ApplicationController::SelectedLevel)) {
        gameObject().SetActive(false);
        return;
    }
    StartCoroutine(Opening());
}

// Shows only the root object; which hint is visible inside it is left to the scene. The wait has
// to come before the time scale drops to 0, as it counts game time.
Routine TutorialController::Opening() {
    co_await Wait(startDelay);
    SetIndicators(false);
    if (GameObject* g = TutorialGo.get()) g->SetActive(true);
    Time::SetTimeScale(0);
}

// Prefers the marker interface, on the given canvas or, with no canvas set, anywhere in the scene.
// A canvas without that interface is switched on or off whole; with neither, nothing is changed or
// counted.
void TutorialController::SetIndicators(bool show) {
    GameObject* canvas = _hudNavigationCanvas.get();
    INavigationMarkers* markers = canvas ? canvas->GetComponent<INavigationMarkers>() : FindObjectOfType<INavigationMarkers>();
    if (markers) markers->ShowIndicatorPanel(show);
    else if (canvas) canvas->SetActive(show);
    if (markers || canvas) PlayJournal::Count(show ? "nav_markers_shown" : "nav_markers_hidden");
}

bool TutorialController::cardShown() const {
    const GameObject* g = TutorialGo.get();
    return g && g->activeSelf();
}

// A null card still raises the root and freezes the game, so TutorialOff is needed either way.
void TutorialController::ShowCard(GameObject* card) {
    if (GameObject* g = TutorialGo.get()) g->SetActive(true);
    if (card) card->SetActive(true);
    SetIndicators(false);
    Time::SetTimeScale(0);
}

void TutorialController::TutorialOff(GameObject* gt) {
    if (GameObject* g = TutorialGo.get()) g->SetActive(false);
    if (gt) gt->SetActive(false);
    SetIndicators(true);
    // Goes to 1 whatever the scale was before the card.
    Time::SetTimeScale(1);
}

// An unknown name is logged but still passed on as null, so a misspelt button closes the root and
// unfreezes the game. An empty name does the same without the warning.
void TutorialController::TutorialOffByName(const std::string& cardName) {
    GameObject* card = nullptr;
    for (const Ref<GameObject>* r : {&AimTutorial, &ShootTutorial, &InfantryTutorial, &AirstrikeTutorial, &RocketTutorial})
        if (GameObject* g = r->get(); g && g->name() == cardName) card = g;
    if (!card && !cardName.empty()) Log::Warning("TutorialController: no card named '" + cardName + "'");
    TutorialOff(card);
}

// The Ref is held by value and resolved only after the wait, when ShowCard checks it for null.
Routine TutorialController::CardAfter(Ref<GameObject> card, float time) {
    co_await Wait(time);
    ShowCard(card.get());
}

void TutorialController::FireTutorialGo(float time) { StartCoroutine(CardAfter(ShootTutorial, time)); }
void TutorialController::InfantryTutorialGo(float time) { StartCoroutine(CardAfter(InfantryTutorial, time)); }
void TutorialController::AirstrikeTutorialGo(float time) { StartCoroutine(CardAfter(AirstrikeTutorial, time)); }
void TutorialController::RocketTutorialGo(float time) { StartCoroutine(CardAfter(RocketTutorial, time)); }
void TutorialController::TimeScale(int i) { Time::SetTimeScale(static_cast<float>(i)); }

// Scene data calls TutorialOff with a card name, so that entry is bound to TutorialOffByName and
// not to the method taking a pointer.
void RegisterTutorialComponents() {
    using T = TutorialController;
    Registry::Register<T>("TutorialController")
        .Field("TutorialGo", &T::TutorialGo)
        .Field("AimTutorial", &T::AimTutorial)
        .Field("ShootTutorial", &T::ShootTutorial)
        .Field("InfantryTutorial", &T::InfantryTutorial)
        .Field("AirstrikeTutorial", &T::AirstrikeTutorial)
        .Field("RocketTutorial", &T::RocketTutorial)
        .Field("_hudNavigationCanvas", &T::_hudNavigationCanvas)
        .Field("startDelay", &T::startDelay)
        .Method("TutorialOff", &T::TutorialOffByName)
        .Method("FireTutorialGo", &T::FireTutorialGo)
        .Method("InfantryTutorialGo", &T::InfantryTutorialGo)
        .Method("AirstrikeTutorialGo", &T::AirstrikeTutorialGo)
        .Method("RocketTutorialGo", &T::RocketTutorialGo)
        .Method("TimeScale", &T::TimeScale);
}

}  // namespace hf
