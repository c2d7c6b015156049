// The kill zone under each shipped environment: whatever falls through the world dies there
// (so a wave never waits on a soldier lost under the ground), and the zone, a trigger, is no
// part of the ground the soldiers' navigation mesh is built from.
#include <algorithm>

#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "enemies/CallIns.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class KillZoneTest : public hf::testing::MissionSceneTest, public ::testing::WithParamInterface<int> {
protected:
    int Mode() const override { return GetParam(); }

    static Destructor* Zone() {
        for (Destructor* d : FindObjectsOfType<Destructor>())
            if (d->gameObject().name() == "KillZone") return d;
        return nullptr;
    }
    static size_t GroundTriangles() {
        std::vector<Vector3> v;
        std::vector<int> i;
        World* w = World::current();
        for (auto& s : w->scenes()) NavMesh::CollectSceneGeometry(*s, ~0, v, i);
        return i.size() / 3;
    }
};

TEST_P(KillZoneTest, LiesUnderTheWorldAndIsNotBakedIntoTheNavigationMesh) {
    // The environment comes in as a scene of its own, a few frames after the gameplay scene.
    RunUntil([] { return Zone() != nullptr; }, 5);
    Destructor* zone = Zone();
    ASSERT_TRUE(zone) << "mode " << GetParam() << " has no kill zone";
    auto* box = zone->GetComponent<Collider>();
    ASSERT_TRUE(box && box->isTrigger);
    // Its top is below every piece of ground, so nothing standing is touched.
    EXPECT_LT(box->bounds().max().y, -2.0f);
    const size_t with = GroundTriangles();
    ASSERT_GT(with, 0u);
    // Even over every layer, switching the zone off changes nothing in the bake's input.
    zone->gameObject().SetActive(false);
    EXPECT_EQ(GroundTriangles(), with);
    zone->gameObject().SetActive(true);
}

TEST_P(KillZoneTest, ASoldierFallingBelowTheGroundDiesAndLeavesTheEnemyRegister) {
    InGameController* hud = InGameController::instance();
    ASSERT_TRUE(hud);
    ASSERT_TRUE(RunUntil([&] { return !Live().empty(); }, 60)) << "no soldier came";
    Ref<CharacterDamage> fallen = Live().front();
    CharacterDamage* cd = fallen.get();
    auto registered = [&] {
        return std::any_of(hud->EnemiesList.begin(), hud->EnemiesList.end(), [&](const Ref<Component>& t) {
            return t && fallen && t->GetComponentInParent<CharacterDamage>() == fallen.get();
        });
    };
    ASSERT_TRUE(registered());
    // Through the ground, as a body does that slips past its collider.
    const Vector3 at = cd->transform().position();
    cd->transform().SetPosition({at.x, -30, at.z});
    ASSERT_TRUE(RunUntil([&] { return !fallen || fallen->isDead(); }, 2)) << "the soldier under the world lives on";
    Run(0.5);
    EXPECT_FALSE(registered()) << "a dead soldier is still counted as an enemy";
}

INSTANTIATE_TEST_SUITE_P(EveryMode, KillZoneTest, ::testing::Values(0, 1, 2, 3));

}  // namespace
