#pragma once
// The end screens' figures and the win screen's sign-in card. The result panel fills its
// texts from the mission's tally when its overlay comes up: kills, head shots, accuracy and
// stars (one for the win, one for hitting at least half the shots, one for keeping more than
// half the health). The card offers a signed-out player the account's sign-in beside the
// results; it never covers them and closes with its own button.
#include <vector>

#include "engine/core/Object.h"
#include "mission/Seams.h"

namespace hf {

class Text;
class Image;

class MissionResultPanel : public Component {
public:
    bool won = false;
    Ref<Text> Kills, HeadShots, Accuracy;
    std::vector<Ref<Image>> Stars;

    // 0 to 3; accuracy is hits over shots (0 without shots), healthLeft a share of full.
    static int StarsFor(bool won, float accuracy, float healthLeft);
    void OnEnable() override;
    void Refresh();
};

class SignInOffer : public Component, public IWinSignInOffer {
public:
    Ref<GameObject> Card;

    bool OfferSignIn() override;
    void SignIn();   // the card's button: the account's sign-in
    void Dismiss();  // the card's close button
};

void RegisterMissionResult();

}  // namespace hf
