// Soldiers killed while riding stay dead when their vehicle lets them off; the living ones get
// off into the on-foot pose. The shipped vehicle and rider templates in the shipped gameplay
// scene, in sight of the player so that a corpse that rose would see and shoot.
#include <functional>
#include <vector>

#include "enemies/CharacterDamage.h"
#include "enemies/NPCAttack.h"
#include "enemies/Riders.h"
#include "enemies/Vehicles.h"
#include "engine/anim/Animator.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/nav/NavMeshAgent.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class RiderDeathTest : public hf::testing::MissionSceneTest {
protected:
    void SetUp() override {
        MissionSceneTest::SetUp();
        Run(3.5);  // the mission is under way
        GameObject* player = GameObject::FindWithTag("Player");
        ASSERT_TRUE(player);
        Vector3 fwd = player->transform().forward();
        fwd.y = 0;
        ahead = player->transform().position() + fwd.normalized() * 25.0f;
        behind = player->transform().position() - fwd.normalized() * 25.0f;
    }
    GameObject* Place(const char* templateName, const Vector3& at) {
        std::string err;
        Prefab p = Prefabs::Load(templateName, &err);
        EXPECT_TRUE(p) << err;
        return p ? Instantiate(p, at, Quaternion::identity()) : nullptr;
    }
    static void Kill(GameObject& rider) {
        auto* cd = rider.GetComponent<CharacterDamage>();
        ASSERT_TRUE(cd);
        Transform* head = rider.transform().Find("Body/Torso/Head/Head Mesh");
        ASSERT_TRUE(head);
        head->gameObject().GetComponent<LocationDamage>()->ApplyDamage(1000, {0, 0, 1}, rider.transform().position() + Vector3(0, 0, -5),
                                                                      nullptr, true, false);
        ASSERT_TRUE(cd->isDead());
    }
    // Steps for so long, killing every rider of the list as soon as it can be hit (a rider
    // waiting to slide down the rope is not out yet).
    void RunKilling(const std::vector<Ref<GameObject>>& riders, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            for (auto& r : riders)
                if (GameObject* g = r.get(); g && g->activeInHierarchy() && !g->GetComponent<CharacterDamage>()->isDead()) Kill(*g);
            world.Step();
        }
    }
    // A corpse: brain, gun and legs off, out of the soldiers' register, its death pose kept.
    static void ExpectStaysDead(GameObject& rider, const std::string& how) {
        SCOPED_TRACE(how);
        auto* ai = rider.GetComponent<NpcAI>();
        ASSERT_TRUE(ai);
        EXPECT_FALSE(ai->isActiveAndEnabled());
        EXPECT_FALSE(rider.GetComponent<NPCAttack>()->isActiveAndEnabled());
        EXPECT_FALSE(rider.GetComponent<NavMeshAgent>()->isActiveAndEnabled());
        if (NpcRegistry* reg = NpcRegistry::instance()) {
            for (NpcAI* npc : reg->Npcs()) EXPECT_NE(npc, ai);
        }
        if (auto* a = rider.GetComponentInChildren<Animator>(true)) {
            EXPECT_EQ(a->GetInteger("AnimState"), -1);
        }
    }
    Vector3 ahead;
    Vector3 behind;  // out of the player's sights (the auto-fire would take these)
};

TEST_F(RiderDeathTest, RidersKilledAboardStayDownWhenTheirVehicleLetsThemOff) {
    // Boat seats: killed on the seat, then the boat beaches and they jump.
    GameObject* boat = Place("Boat", ahead + Vector3(-6, 0, 0));
    ASSERT_TRUE(boat);
    Run(0.3);
    auto* boatCtl = boat->GetComponent<BoatController>();
    ASSERT_FALSE(boatCtl->EnemyList.empty());
    std::vector<Ref<GameObject>> onBoat = boatCtl->EnemyList;
    boatCtl->GetComponent<SplinePathMover>()->SetEnabled(false);
    RunKilling(onBoat, 0.1);
    boatCtl->DeployEnemies();

    // Helicopter rope: each soldier is killed as it hangs on the rope.
    GameObject* heli = Place("Helicopter", ahead + Vector3(6, 12, 0));
    ASSERT_TRUE(heli);
    Run(0.1);
    auto* heliCtl = heli->GetComponent<HelicopterController>();
    heli->GetComponent<SplinePathMover>()->SetEnabled(false);
    heliCtl->DeployEnemies();

    // Truck tailgate: killed in the second before it is switched on.
    GameObject* truck = Place("Truck", ahead + Vector3(0, 0, 8));
    ASSERT_TRUE(truck);
    Run(0.1);
    auto* truckCtl = truck->GetComponent<TruckController>();
    truckCtl->DeployEnemies();

    for (int i = 0; i < 12 * 60; ++i) {
        std::vector<Ref<GameObject>> all = heliCtl->EnemyList;
        all.insert(all.end(), truckCtl->EnemyList.begin(), truckCtl->EnemyList.end());
        RunKilling(all, 1.0 / 60);
    }
    ASSERT_EQ(heliCtl->EnemyList.size(), 3u);
    ASSERT_FALSE(truckCtl->EnemyList.empty());
    for (auto& r : onBoat) ExpectStaysDead(*r, "boat seat");
    for (auto& r : heliCtl->EnemyList) ExpectStaysDead(*r, "helicopter rope");
    for (auto& r : truckCtl->EnemyList) ExpectStaysDead(*r, "truck tailgate");

    // Parachute: killed in the air, then it lands.
    GameObject* para = Place("RiderParaBeach", ahead + Vector3(0, 3, -4));
    ASSERT_TRUE(para);
    Run(0.3);
    Kill(*para);
    para->GetComponent<OnParachuteController>()->DeployingSolider();
    Run(3);
    ExpectStaysDead(*para, "parachute");

    EXPECT_EQ(PlayJournal::CountOf("shots_by_dead"), 0);
}

TEST_F(RiderDeathTest, LivingRidersLeaveTheRidingPoseOnFoot) {
    GameObject* truck = Place("Truck", behind);
    ASSERT_TRUE(truck);
    Run(0.1);
    auto* truckCtl = truck->GetComponent<TruckController>();
    truckCtl->DeployEnemies();
    Run(1.5);
    ASSERT_FALSE(truckCtl->EnemyList.empty());
    GameObject* para = Place("RiderParaBeach", behind + Vector3(3, 3, 0));
    Run(0.3);
    para->GetComponent<OnParachuteController>()->DeployingSolider();
    Run(1.5);

    struct Case {
        const char* how;
        GameObject* rider;
    } cases[] = {{"truck tailgate", truckCtl->EnemyList[0].get()}, {"parachute", para}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(c.rider);
        EXPECT_TRUE(c.rider->GetComponent<NpcAI>()->isActiveAndEnabled());
        Animator* a = c.rider->GetComponentInChildren<Animator>(true);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->GetInteger("AnimState"), 1);
    }
}

}  // namespace
