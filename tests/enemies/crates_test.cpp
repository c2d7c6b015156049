// The battlefield's power-up crates break under every kind of fire and pay their pick-up: the
// shipped crate templates in the shipped gameplay scene, hit by the player's own rifle, by an
// explosion and through the hit path the soldiers' guns use.
#include "enemies/Turrets.h"
#include "engine/kit/Damage.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "mission/DataController.h"
#include "player/FPSPlayer.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class CrateTest : public hf::testing::MissionSceneTest {
protected:
    void SetUp() override {
        MissionSceneTest::SetUp();
        Run(3.5);
        FPSPlayer* p = FPSPlayer::instance();
        ASSERT_TRUE(p && p->mainCamera);
        eye = &p->mainCamera->transform();
    }
    // A shipped crate template, so many metres along the player's view.
    GameObject* CrateAhead(const char* name, float metres, const Vector3& side = Vector3::zero()) {
        std::string err;
        Prefab p = Prefabs::Load(name, &err);
        EXPECT_TRUE(p) << err;
        Vector3 fwd = eye->forward();
        return Instantiate(p, eye->position() + fwd * metres + side, Quaternion::identity());
    }
    Transform* eye = nullptr;
};

TEST_F(CrateTest, EveryWeaponBreaksACrateAndItsPickUpIsCollectedOnce) {
    struct Case {
        const char* crate;
        const char* by;
    } cases[] = {{"PowerupRocket", "rifle"}, {"PowerupHealth", "explosion"}, {"SupplyRocket", "soldier's gun"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.crate) + " by " + c.by);
        const int rockets = DataController::Rocket(), kits = DataController::RepairKit();
        const int collected = PlayJournal::CountOf("pickup_collected");
        GameObject* crate = CrateAhead(c.crate, 12);
        ASSERT_TRUE(crate);
        Ref<BreakableObject> box(crate->GetComponent<BreakableObject>());
        ASSERT_TRUE(box);
        Run(0.1);
        const std::string by = c.by;
        if (by == "rifle") {
            auto* manager = FindObjectOfType<WeaponManager>();
            Weapon* rifle = manager ? manager->CurrentWeapon() : nullptr;
            ASSERT_TRUE(rifle);
            FPSPlayer::instance()->mouseLook->LookAt(crate->transform().position());
            Run(0.1);
            for (int shot = 0; shot < 6 && box && !box->broken; ++shot) {
                rifle->currentSpread = 0;
                rifle->Fire();
                Run(0.5);
            }
        } else if (by == "explosion") {
            GameObject* bomb = GameObject::Create("Bomb");
            bomb->transform().SetPosition(crate->transform().position() + Vector3(1, 0, 0));
            bomb->AddComponent<ExplosiveObject>()->Detonate();
        } else {
            // A soldier's shot on layer 0 goes to the hit receiver of what it struck.
            IHitReceiver* r = FindHitReceiver(*crate);
            ASSERT_TRUE(r);
            HitInfo hit;
            hit.damage = 40;
            for (int i = 0; i < 4; ++i) r->ReceiveHit(hit);
        }
        Run(0.5);
        EXPECT_FALSE(box) << "the broken crate is removed";
        EXPECT_EQ(DataController::Rocket() + DataController::RepairKit(), rockets + kits + 1);
        EXPECT_EQ(PlayJournal::CountOf("pickup_collected"), collected + 1);
    }
    EXPECT_EQ(PlayJournal::CountOf("crate_broken"), 3);
}

}  // namespace
