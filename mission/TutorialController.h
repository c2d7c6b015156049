#pragma once
// The hint cards of the first campaign mission. A card freezes the game (time scale 0) and
// hides the enemy indicators until the player dismisses it; the next card is asked for with
// a delay in game seconds, so the delay only runs while the game runs.
//
// Scene buttons name a card by its object name: TutorialOff("ShootTutorial"),
// FireTutorialGo(5).
#include <string>

#include "engine/core/Object.h"

namespace hf {

class INavigationMarkers;

class TutorialController : public Component {
public:
    void Start() override;

    void TutorialOff(GameObject* gt);
    void TutorialOffByName(const std::string& cardName);
    void FireTutorialGo(float time);
    void InfantryTutorialGo(float time);
    void AirstrikeTutorialGo(float time);
    void RocketTutorialGo(float time);
    void TimeScale(int i);

    // Whether the tutorial belongs to this mission: campaign level 0 only.
    static bool RunsIn(int gameMode, int level);
    // A card is on screen.
    bool cardShown() const;

    Ref<GameObject> TutorialGo;
    Ref<GameObject> AimTutorial;
    Ref<GameObject> ShootTutorial, InfantryTutorial, AirstrikeTutorial, RocketTutorial;
    Ref<GameObject> _hudNavigationCanvas;
    float startDelay = 1.0f;  // game seconds after the tutorial object starts

private:
    Routine Opening();
    Routine CardAfter(Ref<GameObject> card, float time);
    void ShowCard(GameObject* card);
    void SetIndicators(bool show);
};

void RegisterTutorialComponents();

}  // namespace hf
