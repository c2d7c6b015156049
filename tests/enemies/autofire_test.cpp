// Auto-fire and the hit count on the shipped gameplay scene: the probe fires only while the
// aim rests on a live enemy's hit zone, never on the player's own infantry, and the mission's
// hit count and marker take only real hits on enemies.
#include "enemies/CharacterDamage.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "player/FPSPlayer.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class AutoFireTest : public hf::testing::MissionSceneTest {
protected:
    void SetUp() override {
        MissionSceneTest::SetUp();
        Run(3.5);
        player = FPSPlayer::instance();
        ASSERT_TRUE(player && player->mainCamera && player->mouseLook);
        auto* manager = FindObjectOfType<WeaponManager>();
        rifle = manager ? manager->CurrentWeapon() : nullptr;
        ASSERT_TRUE(rifle);
    }
    // A shipped soldier template standing still 15 m along the view, its brain off.
    GameObject* Stand(const char* name) {
        std::string err;
        Prefab p = Prefabs::Load(name, &err);
        EXPECT_TRUE(p) << err;
        Transform& eye = player->mainCamera->transform();
        Vector3 fwd = eye.forward();
        fwd.y = 0;
        Vector3 at = eye.position() + fwd.normalized() * 15.0f;
        at.y = player->transform().position().y;
        GameObject* s = Instantiate(p, at, Quaternion::identity());
        if (auto* ai = s->GetComponent<NpcAI>()) ai->SetEnabled(false);
        return s;
    }
    // Holds the aim on the soldier's chest for so long; returns the shots fired meanwhile.
    int AimAt(GameObject& soldier, double seconds) {
        Transform* chest = soldier.transform().Find("Body/Torso/Torso Mesh");
        EXPECT_TRUE(chest);
        const int before = rifle->shotsFired;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (chest) player->mouseLook->LookAt(chest->position());
            world.Step();
        }
        return rifle->shotsFired - before;
    }
    FPSPlayer* player = nullptr;
    Weapon* rifle = nullptr;
};

TEST_F(AutoFireTest, FiresOnLiveEnemiesOnlyAndCountsOnlyTheirHits) {
    player->_autofire = true;
    GameObject* friendSoldier = Stand("FriendlySoldier");
    ASSERT_TRUE(friendSoldier);
    Run(0.2);
    EXPECT_EQ(AimAt(*friendSoldier, 2.0), 0) << "auto-fire shot at the player's own infantry";
    Destroy(friendSoldier);
    Run(0.1);

    GameObject* enemy = Stand("Soldier");
    Run(0.2);
    Ref<CharacterDamage> cd(enemy->GetComponent<CharacterDamage>());
    MissionStats::Get().hits = 0;
    EXPECT_GT(AimAt(*enemy, 3.0), 0) << "auto-fire never fired at a live enemy";
    ASSERT_TRUE(cd);
    EXPECT_TRUE(cd->isDead());
    const int hitsOnTheLiving = MissionStats::Get().hits;
    EXPECT_GT(hitsOnTheLiving, 0);
    // The corpse draws no auto-fire, and a shot fired into it by hand is no hit.
    EXPECT_EQ(AimAt(*enemy, 1.0), 0);
    player->_autofire = false;
    Transform* chest = enemy->transform().Find("Body/Torso/Torso Mesh");
    ASSERT_TRUE(chest);
    player->mouseLook->LookAt(chest->position());
    Run(0.6);
    rifle->currentSpread = 0;
    ASSERT_TRUE(rifle->Fire());
    Run(0.1);
    EXPECT_EQ(MissionStats::Get().hits, hitsOnTheLiving);
}

}  // namespace
