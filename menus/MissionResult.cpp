/*
 * Fills the figures and stars of the end screens and runs the sign-in card. Enabling the panel
 * triggers a refresh, which reads the shared mission tally and the player's vitals, so both must
 * hold their final values by then. The card works apart from this: a stored login flag decides
 * whether it opens, and both of its buttons close it.
 */
#include "menus/MissionResult.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "account/screen/SSOManager.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"

namespace hf {

// With 10 shots, 5 hits give 0.5 and earn the accuracy star, while exactly half the health left
// earns none.
int MissionResultPanel::StarsFor(bool won, float accuracy, float healthLeft) {
    if (!won) return 0;
    return 1 + (accuracy >= 0.5f ? 1 : 0) + (healthLeft > 0.5f ? 1 : 0);
}

void MissionResultPanel::OnEnable() { Refresh(); }

void MissionResultPanel::Refresh() {
    const MissionStats& m = MissionStats::Get();
    const float accuracy = m.shots > 0 ? static_cast<float>(m.hits) / static_cast<float>(m.shots) : 0.0f;
    // Stays 0 when no player is found or the maximum is 0, which rules out the health star. 40
    // damage on a maximum of 100 leaves 0.6; damage beyond the maximum is held at 0.
    float healthLeft = 0;
    if (auto* p = FindObjectOfType<IPlayerVitals>(); p && p->MaxHitPoints() > 0)
        healthLeft = std::max(0.0f, p->MaxHitPoints() - m.damageTaken) / p->MaxHitPoints();
    if (Text* t = Kills.get()) t->text = std::to_string(m.kills);
    if (Text* t = HeadShots.get()) t->text = std::to_string(m.headshots);
    if (Text* t = Accuracy.get()) t->text = std::to_string(static_cast<int>(std::lround(accuracy * 100))) + "%";
    const int stars = StarsFor(won, accuracy, healthLeft);
    const auto gold = SpriteLibrary::Get("IconStarGold"), grey = SpriteLibrary::Get("IconStar");
    for (size_t i = 0; i < Stars.size(); ++i)
        if (Image* img = Stars[i].get()) img->sprite = static_cast<int>(i) < stars ? gold : grey;
}

bool SignInOffer::OfferSignIn() {
    if (Prefs::GetInt(Quarlo::SSOManager::kLoginSuccessKey, 0) == 1) return false;
    if (GameObject* c = Card.get()) c->SetActive(true);
    PlayJournal::Count("sign_in_offered");
    return true;
}

void SignInOffer::SignIn() {
    Dismiss();
    if (auto* sso = FindObjectOfType<Quarlo::SSOManager>()) sso->OpenLoginScreen();
}

void SignInOffer::Dismiss() {
    if (GameObject* c = Card.get()) c->SetActive(false);
}

void RegisterMissionResult() {
    Registry::Register<MissionResultPanel>("MissionResultPanel")
        .Field("won", &MissionResultPanel::won)
        .Field("Kills", &MissionResultPanel::Kills)
        .Field("HeadShots", &MissionResultPanel::HeadShots)
        .Field("Accuracy", &MissionResultPanel::Accuracy)
        .Field("Stars", &MissionResultPanel::Stars);
    Registry::Register<SignInOffer>("SignInOffer")
        .Field("Card", &SignInOffer::Card)
        .Method("SignIn", &SignInOffer::SignIn)
        .Method("Dismiss", &SignInOffer::Dismiss);
}

}  // namespace hf
