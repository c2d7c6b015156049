// Soldiers in the shipped mission shoulder their rifles when they stop to shoot and show the
// kick while the gun fires, get down between bursts, then walk on at ease; while shooting the
// head stays where shots are aimed.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/PlayerWalker.h"
#include "enemies/NPCAttack.h"
#include "player/FPSPlayer.h"
#include "player/InputControl.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class SoldierPoseTest : public hf::testing::MissionSceneTest {
protected:
    GameObject* Spawn(const char* name, const Vector3& at, float yaw) {
        std::string error;
        Prefab p = Prefabs::Load(name, &error);
        EXPECT_TRUE(p) << error;
        return p ? Instantiate(p, at, Quaternion::Euler(0, yaw, 0)) : nullptr;
    }
};

std::string StateOf(const Animator& a) {
    return (a.IsInTransition() ? a.GetNextAnimatorStateInfo() : a.GetCurrentAnimatorStateInfo()).name;
}

TEST_F(SoldierPoseTest, ASoldierThatStopsToShootAimsAndFiresThenWalksOnAtEase) {
    Run(3.5);  // the mission's opening
    FPSPlayer* player = FPSPlayer::instance();
    ASSERT_TRUE(player && player->FPSWalker);
    player->FPSWalker->Teleport({20, 0.1f, -20});
    player->_autofire = false;
    if (player->input) player->input->AutoFireClicked(false);
    for (const char* name : {"Soldier", "FriendlySoldier", "BazookaSoldier"}) {
        SCOPED_TRACE(name);
        GameObject* s = Spawn(name, {20, 0, -5}, 0);  // facing away: not seen yet
        ASSERT_TRUE(s);
        Ref<GameObject> soldier(s);
        auto* ai = s->GetComponent<NpcAI>();
        auto* anim = s->GetComponentInChildren<Animator>();
        Transform* head = s->transform().Find("Body/Torso/Head/Head Mesh");
        ASSERT_TRUE(ai && anim && head);
        Run(0.3);
        EXPECT_EQ(StateOf(*anim), "OnFoot");
        const float standingHead = head->position().y - s->transform().position().y;

        ai->SetTarget(&player->gameObject(), nullptr, 1.5f);
        bool aimed = false, fired = false, knelt = false;
        float lowestHead = standingHead, lowestKneeling = standingHead;
        for (int f = 0; f < 60 * 4 && soldier; ++f) {
            Run(1.0 / 60);
            if (ai->state() != NpcState::Attack) continue;
            const std::string st = StateOf(*anim);
            aimed |= st == "Aim";
            fired |= st == "Fire";
            knelt |= st == "Crouch";
            const float h = head->position().y - s->transform().position().y;
            if ((st == "Aim" || st == "Fire") && !anim->IsInTransition()) lowestHead = std::min(lowestHead, h);
            if (st == "Crouch" && !anim->IsInTransition()) lowestKneeling = std::min(lowestKneeling, h);
        }
        ASSERT_TRUE(soldier);
        EXPECT_TRUE(aimed || fired) << "it never shouldered its weapon";
        EXPECT_TRUE(fired) << "it never showed a shot";
        // With nothing to hide behind in the open it takes a knee between bursts, and is smaller.
        if (ai->useCover) {
            EXPECT_TRUE(knelt) << "it never got down between bursts";
            EXPECT_LT(lowestKneeling, standingHead - 0.3f);
        }
        // The shouldered stance keeps the head, the zone a marksman aims at, within a hand.
        EXPECT_GT(lowestHead, standingHead - 0.1f);

        // With no one to shoot at it lowers the rifle.
        player->FPSWalker->Teleport({20, 0.1f, 400});
        ai->ClearTarget();
        Run(0.6);
        ASSERT_TRUE(soldier);
        EXPECT_NE(ai->state(), NpcState::Attack);
        EXPECT_EQ(StateOf(*anim), "OnFoot");
        Destroy(s);
        player->FPSWalker->Teleport({20, 0.1f, -20});
        Run(0.1);
    }
}

}  // namespace
