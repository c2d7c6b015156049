// Explosives: hit points, the blast's falloff, who it reaches, chains, pushes and effects.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/kit/ExplosiveObject.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

// A soldier as the blast sees it: one receiver on the root, hit zones on child objects.
class Victim : public Component, public IHitReceiver {
public:
    std::vector<HitInfo> hits;
    // Keeps each hit apart and not just a sum, so a test can tell one hit from two.
    void ReceiveHit(const HitInfo& h) override { hits.push_back(h); }
};

class ExplosiveTest : public KitTest {
protected:
    // 100 damage over a 10 m radius loses 10 per metre, which the expected numbers in the tests
    // are worked out from.
    ExplosiveObject* Barrel(const Vector3& pos, float hp = 100) {
        GameObject* g = Object("Barrel", pos);
        g->AddComponent<BoxCollider>();
        auto* e = g->AddComponent<ExplosiveObject>();
        e->hitPoints = hp;
        e->explosionRadius = 10;
        e->explosionDamage = 100;
        e->explosionForce = 50;
        return e;
    }
    // The two 1 m boxes stack from the feet to 2 m. They carry no receiver, so a blast that finds
    // them has to look up to the root.
    Victim* Soldier(const std::string& name, const Vector3& pos) {
        GameObject* root = Object(name, pos);
        auto* v = root->AddComponent<Victim>();
        for (float y : {0.5f, 1.5f}) {
            GameObject* part = Object(name + "Part", pos + Vector3(0, y, 0), &root->transform());
            part->AddComponent<BoxCollider>()->size = {1, 1, 1};
        }
        return v;
    }
};

TEST_F(ExplosiveTest, HitPointsRunOutOnceAndLaterHitsDoNothing) {
    ExplosiveObject* e = Barrel({0, 0, 0}, 100);
    // Keeps the object in the world after its blast, so the later calls have something to act on.
    e->destroyOnExplode = false;
    int blasts = 0;
    Connection c = e->exploding.Subscribe([&](ExplosiveObject&) { ++blasts; });
    // Three hits of 30 leave 100 - 90 = 10 points, which the next hit takes to exactly 0.
    for (int i = 0; i < 3; ++i) e->ApplyDamage(30, 0);
    EXPECT_FALSE(e->exploded());
    EXPECT_FLOAT_EQ(e->hitPoints, 10);
    e->ApplyDamage(10, 0);  // exactly 0 goes off
    EXPECT_TRUE(e->exploded());
    e->ApplyDamage(500, 0);
    e->Detonate();
    EXPECT_EQ(blasts, 1);
}

TEST_F(ExplosiveTest, TheBlastHurtsEachReceiverOnceByDistanceAndPushesBodies) {
    ExplosiveObject* e = Barrel({0, 0, 0});
    Victim* near = Soldier("Near", {5, 0, 0});    // closest surface 4.5 m away: 55
    Victim* far = Soldier("Far", {0, 0, 11});     // surface at 10.5 m: outside
    GameObject* crate = Object("Crate", {3, 0.5f, 0});
    crate->AddComponent<BoxCollider>();
    auto* body = crate->AddComponent<Rigidbody>();
    // Without gravity, any upward speed after the blast comes from the push alone.
    body->useGravity = false;
    Ref<GameObject> barrel(&e->gameObject());
    world->Step();

    e->ApplyDamage(1000, 0);
    // The hit arrives inside ApplyDamage, before any frame runs.
    ASSERT_EQ(near->hits.size(), 1u) << "two hit zones, one hit";
    const HitInfo& h = near->hits[0];
    // The lower box is 4.5 m from the blast, giving 100 * (1 - 0.45) = 55. The upper one is about
    // 4.61 m away and would give 53.9, outside the tolerance, so the nearest zone has to set the
    // damage.
    EXPECT_NEAR(h.damage, 55.0f, 0.5f);
    EXPECT_TRUE(h.isExplosion);
    EXPECT_FALSE(h.isPlayer);
    EXPECT_TRUE(Near(h.attackerPosition, {0, 0, 0}, 1e-4f));
    EXPECT_GT(h.direction.x, 0.9f) << "from the barrel towards the soldier";
    EXPECT_TRUE(far->hits.empty());

    // Removal of the barrel and the crate's motion are checked only after a frame has run.
    world->Step();
    EXPECT_FALSE(barrel) << "the barrel is gone after its blast";
    EXPECT_GT(body->velocity().x, 0.5f) << "thrown away from the centre";
    EXPECT_GT(body->velocity().y, 0.0f) << "and upwards";
}

TEST_F(ExplosiveTest, ANeighbourGoesOffAMomentLaterNotInTheSameFrame) {
    ExplosiveObject* first = Barrel({0, 0, 0});
    // Its near face is 4 - 0.5 = 3.5 m from the first barrel, so it takes 100 * (1 - 0.35) = 65,
    // more than its 50 points.
    ExplosiveObject* second = Barrel({4, 0, 0}, 50);  // takes about 65
    Ref<ExplosiveObject> chained(second);
    // Both handlers draw from one counter, so the values give the order of the blasts, and -1
    // means not yet.
    int order = 0, firstAt = -1, secondAt = -1;
    Connection a = first->exploding.Subscribe([&](ExplosiveObject&) { firstAt = order++; });
    Connection b = second->exploding.Subscribe([&](ExplosiveObject&) { secondAt = order++; });
    world->Step();
    first->Detonate();
    EXPECT_EQ(firstAt, 0);
    EXPECT_EQ(secondAt, -1);
    // The damage lands at once, 50 - 65 = -15; only the blast it causes waits for a later frame.
    EXPECT_LT(second->hitPoints, 0);
    RunFor(0.15f);
    EXPECT_EQ(secondAt, 1);
    EXPECT_FALSE(chained) << "and is gone";
}

TEST_F(ExplosiveTest, ADelayedDetonationWaitsAndTheEffectIsMadeAndCleanedUp) {
    std::string error;
    // The effect emits a single burst of 20 and nothing after it, so the particles seen later come
    // from that burst.
    Prefab fx = Prefabs::FromJsonText("Blast",
        R"({"root": {"name": "Blast", "components": [{"type": "ParticleSystem", "loop": false, "duration": 0.2,
            "emissionRate": 0, "bursts": [{"time": 0, "count": 20}], "startLifetime": 2}]}})", &error);
    ASSERT_TRUE(fx) << error;
    ExplosiveObject* e = Barrel({2, 1, 3});
    e->explosionEffect = fx;
    // Shorter than the particles' 2 second life, so the effect must be removed by this time and
    // not because it ran empty.
    e->effectLifetime = 1.0f;
    // The checks fall on both sides of the half second delay, at 0.45 and 0.55.
    e->ApplyDamage(150, 0.5f);
    RunFor(0.45f);
    EXPECT_FALSE(e->exploded());
    bool early = false;
    world->ForEachObject([&](GameObject& g) { early |= g.GetComponent<ParticleSystem>() != nullptr; });
    EXPECT_FALSE(early);
    RunFor(0.1f);
    GameObject* blast = nullptr;
    // The blast object is not handed back by any call, so it is found by searching the world for
    // its particle system.
    world->ForEachObject([&](GameObject& g) {
        if (g.GetComponent<ParticleSystem>()) blast = &g;
    });
    ASSERT_NE(blast, nullptr);
    EXPECT_TRUE(Near(blast->transform().position(), {2, 1, 3}, 1e-4f));
    Ref<GameObject> alive(blast);
    // The burst needs a frame to run before there are particles to count.
    world->Step();
    EXPECT_GT(blast->GetComponent<ParticleSystem>()->particleCount(), 0);
    RunFor(1.1f);
    EXPECT_FALSE(alive);
}

TEST_F(ExplosiveTest, DamageFallsOffLinearlyToTheRadius) {
    ExplosiveObject* e = Barrel({});
    struct Case { float distance, damage; };
    // Follows 100 * (1 - distance / 10): 2.5 m gives 75. At 12 m the formula would give -20, so
    // the result has to stop at 0.
    for (Case c : {Case{0, 100}, Case{2.5f, 75}, Case{5, 50}, Case{10, 0}, Case{12, 0}})
        EXPECT_NEAR(e->DamageAt(c.distance), c.damage, 1e-3f) << "at " << c.distance << " m";
}

}  // namespace
}  // namespace hf::test
