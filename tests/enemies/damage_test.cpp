/*
 * Sends hits into soldiers and checks what follows: lost hit points, a provoked AI, the kind of
 * death, the head-shot sound and the body left behind. DamageTest assembles bare soldiers beside a
 * fake player and an NPC registry. Its hits go either straight to CharacterDamage or through a
 * LocationDamage zone on a body part. Component types must be registered and a scene made active
 * before objects are created. The last two tests build worlds of their own, one for Enemy and one
 * that lets the shipped Soldier prefab fall as a ragdoll.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/Game.h"
#include "engine/physics/Joint.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "enemies/CharacterDamage.h"
#include "enemies/EnemySeams.h"
#include "enemies/Waves.h"
#include "engine/kit/Kit.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "mission/Seams.h"

using namespace hf;

namespace {

// The player's weapon manager as far as a back-stab needs it.
struct FakeWeapons : Component, IPlayerWeapons {
    // Off by default, so ordinary hits in the other tests don't count as back-stabs.
    bool melee = false;
    bool meleeSwinging() const override { return melee; }
};

// Stands in for the player's vitals and keeps the length of every slow motion it is asked for, so
// a test can check both how many there were and how long.
struct FakePlayer : Component, IPlayerVitals {
    std::vector<float> bulletTimes;
    void HealPlayer(float) override {}
    float MaxHitPoints() const override { return 100; }
    bool autofire() const override { return false; }
    void ActivateBulletTime(float d) override { bulletTimes.push_back(d); }
};

class DamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterKitComponents();
        RegisterEnemyComponents();
        world.SetActiveScene(world.CreateScene("Test", 2));
        GameObject* p = GameObject::Create("Player");
        p->SetTag("Player");
        p->AddComponent<CapsuleCollider>()->height = 2;
        player = p->AddComponent<FakePlayer>();
        weapons = p->AddComponent<FakeWeapons>();
        registry = GameObject::Create("Registry")->AddComponent<NpcRegistry>();
    }
    // A soldier with a head and a torso zone and `bodies` rigid bodies among its parts.
    CharacterDamage* Soldier(float hp, int bodies, NpcAI** aiOut = nullptr) {
        GameObject* s = GameObject::Create("Soldier");
        s->transform().SetPosition({0, 0, 10});
        auto* ai = s->AddComponent<NpcAI>();
        // The links to the player are filled in by hand, because many tests hit the soldier before
        // the world has taken a single step.
        ai->playerObj = Ref<GameObject>(&player->gameObject());
        ai->PlayerWeaponsComponent = Ref<Component>(weapons);
        registry->Register(*ai);
        const char* names[] = {"Head", "Chest", "Legs"};
        for (int i = 0; i < 3; ++i) {
            GameObject* part = GameObject::Create(names[i], &s->transform());
            // The parts stack downwards from the head: 1.7, 1.1 and 0.5 above the soldier's
            // origin.
            part->transform().SetLocalPosition({0, 1.7f - 0.6f * i, 0});
            part->AddComponent<BoxCollider>();
            auto* loc = part->AddComponent<LocationDamage>();
            // Only a hit through the head zone is multiplied, so 100 points there become 400.
            loc->damageMultiplier = i == 0 ? 4 : 1;
            // Bodies are handed out from the head down: with one, only the head gets a Rigidbody;
            // with three, every part has one.
            if (i < bodies) part->AddComponent<Rigidbody>();
        }
        // Added after the parts, since the soldier takes its bodies when it comes up and a test
        // may kill it before the first step.
        auto* cd = s->AddComponent<CharacterDamage>();
        cd->hitPoints = hp;
        cd->initialHitPoints = hp;
        if (aiOut) *aiOut = ai;
        return cd;
    }
    void Hit(CharacterDamage* cd, float dmg, bool isPlayer = true) {
        // Bypasses the zones, so no part multiplier applies and a hit of 40 costs exactly 40
        // points.
        cd->ApplyDamage(dmg, {0, 0, 1}, {0, 1.5f, 0}, &player->gameObject().transform(), isPlayer, false);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step();
    }
    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    FakePlayer* player = nullptr;
    FakeWeapons* weapons = nullptr;
    NpcRegistry* registry = nullptr;
};

TEST_F(DamageTest, OnlyASoldierAlreadyBelowSixtyFivePercentTurnsOnThePlayer) {
    NpcAI* ai;
    CharacterDamage* cd = Soldier(100, 0, &ai);
    // The 65 percent limit is tested against the health before the hit. This one finds 100 of 100
    // and provokes nothing although it leaves 60; the next finds 60, which is below the limit, and
    // turns the soldier on the player.
    Hit(cd, 40);
    EXPECT_FLOAT_EQ(cd->hitPoints, 60);
    EXPECT_FALSE(ai->damaged);
    Hit(cd, 10);
    EXPECT_TRUE(ai->damaged);
    EXPECT_TRUE(ai->playerAttacked);
    EXPECT_EQ(ai->target.get(), &player->gameObject());
    EXPECT_FLOAT_EQ(ai->targetEyeHeight, 0.5f);
}

TEST_F(DamageTest, ASoldierOfTheSameFactionDoesNotProvokeAndFriendlyFireIsIgnored) {
    NpcAI* ai;
    CharacterDamage* cd = Soldier(100, 0, &ai);
    NpcAI* otherAi;
    CharacterDamage* other = Soldier(100, 0, &otherAi);
    otherAi->factionNum = ai->factionNum;
    // Brings the soldier down to 60 first, so that health no longer holds back the reaction and
    // only the attacker's faction decides the two hits that follow.
    Hit(cd, 40, false);
    cd->ApplyDamage(10, {}, {}, &other->transform(), false, false);
    EXPECT_FALSE(ai->damaged);
    otherAi->factionNum = ai->factionNum + 1;
    cd->ApplyDamage(10, {}, {}, &other->transform(), false, false);
    EXPECT_TRUE(ai->damaged);
    EXPECT_EQ(ai->TargetAIComponent.get(), otherAi);

    NpcAI* friendlyAi;
    CharacterDamage* friendly = Soldier(100, 0, &friendlyAi);
    friendlyAi->ignoreFriendlyFire = true;
    // The multipliers are 1 or 4, so this hit would cost at least 50 points through whichever zone
    // it lands; an untouched 100 shows it was dropped.
    friendly->GetComponentsInChildren<LocationDamage>()[0]->ApplyDamage(50, {}, {}, nullptr, true, false);
    EXPECT_FLOAT_EQ(friendly->hitPoints, 100);
}

TEST_F(DamageTest, BackStabTakesThirtyTwoTimesAndStartsSlowMotion) {
    NpcAI* ai;
    CharacterDamage* cd = Soldier(200, 0, &ai);
    // A back-stab needs both: the player behind the soldier and a melee swing under way.
    ai->playerIsBehind = weapons->melee = true;
    Hit(cd, 5);
    // 5 times 32 is 160, which leaves 40 of 200. The soldier is given enough health to survive, so
    // the factor can be read from what remains.
    EXPECT_FLOAT_EQ(cd->hitPoints, 40);
    ASSERT_EQ(player->bulletTimes.size(), 1u);
    EXPECT_FLOAT_EQ(player->bulletTimes[0], 0.9f);
}

TEST_F(DamageTest, TheBodyCountPicksTheDeathAndTheDeathCallRunsOnce) {
    // Too few bodies for a ragdoll, none or one, give death kind 2; three give kind 1.
    struct Case {
        int bodies;
        int kind;
    } cases[] = {{0, 2}, {1, 2}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bodies);
        CharacterDamage* cd = Soldier(100, c.bodies);
        int died = 0, events = 0;
        // onDie belongs to this one soldier, while onDeathEvent is shared by the whole class, so
        // both are counted separately.
        Connection a = cd->onDie.Subscribe([&] { ++died; });
        Connection b = CharacterDamage::onDeathEvent.Subscribe([&] { ++events; });
        // Killed on the first frame: the bodies were taken when the soldier came up.
        Hit(cd, 500);
        // The soldier is already dead here; a second hit must not raise either event again, or one
        // kill would count twice.
        Hit(cd, 500);
        EXPECT_EQ(cd->deathKind, c.kind);
        EXPECT_TRUE(cd->isDead());
        EXPECT_EQ(died, 1);
        EXPECT_EQ(events, 1);
        EXPECT_TRUE(cd->TagLocationDamages.empty());
        EXPECT_FALSE(registry->Contains(*cd->AIComponent())) << "the dead leave the NPC registry";
        // Kind 1 hands the soldier's own bodies to physics, and after two steps none of them may
        // still be kinematic.
        if (c.kind == 1) {
            Frames(2);
            for (auto& rb : cd->bodies) EXPECT_FALSE(rb->isKinematic);
        }
    }
}

TEST_F(DamageTest, ReplacementDeathSwapsInThePreparedBodyAtTheSoldiersPose) {
    std::string err;
    Prefab dead = Prefabs::FromJsonText("TestDead", R"({"root": {"name": "Dead", "children": [
        {"name": "Head"}, {"name": "Chest", "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]}})", &err);
    ASSERT_TRUE(dead) << err;
    CharacterDamage* cd = Soldier(100, 1);
    // The prepared body has a head and a chest but no legs, so carrying over the pose has to cope
    // with a part that has no counterpart.
    cd->deadReplacement = dead;
    // Moves the head away from its built position of 1.7, so a corpse left in a default pose would
    // fail. With the soldier at z = 10, the offset of 0.1 puts the head at 10.1 in the world.
    cd->transform().Find("Head")->SetLocalPosition({0, 1.9f, 0.1f});
    GameObject* soldier = &cd->gameObject();
    // A Ref turns false once its object is destroyed, which the raw pointer could not tell.
    Ref<GameObject> alive(soldier);
    Hit(cd, 500);
    GameObject* corpse = cd->dead.get();
    ASSERT_TRUE(corpse);
    EXPECT_NEAR((corpse->transform().Find("Head")->position() - Vector3{0, 1.9f, 10.1f}).magnitude(), 0, 1e-4);
    Frames(1);
    EXPECT_FALSE(alive);
}

TEST_F(DamageTest, HeadShotSoundOnlyWithinFifteenUnitsAndOnce) {
    auto clip = AudioClip::FromSamples("headshot", std::vector<float>(4410, 0.1f), 1, 44100);
    // Counts the objects that carry one-shot sounds. The test compares counts before and after its
    // hits, so sounds from an earlier pass don't matter.
    auto count = [] {
        int n = 0;
        World::current()->ForEachObject([&](GameObject& g) { n += g.name() == "One shot audio"; });
        return n;
    };
    for (float distance : {20.0f, 10.0f}) {
        SCOPED_TRACE(distance);
        CharacterDamage* cd = Soldier(100, 0);
        LocationDamage* head = cd->transform().Find("Head")->gameObject().GetComponent<LocationDamage>();
        head->headShot = clip;
        int before = count();
        // The range is measured from this point, not from the player object: the player stays
        // about 10 units from the head in both passes, yet the pass at 20 must be silent.
        Vector3 from = head->transform().position() - Vector3{0, 0, distance};
        head->ApplyDamage(100, {0, 0, 1}, from, &player->transform(), true, false);
        // The first hit has already killed the soldier with 4 times 100 points, so this one checks
        // that a dead head makes no second sound.
        head->ApplyDamage(100, {0, 0, 1}, from, &player->transform(), true, false);
        EXPECT_EQ(count() - before, distance < 15 ? 1 : 0);
    }
}

TEST_F(DamageTest, HitPointsComeFromTheUpgradeTableAndAPartWithoutASoldierDropsTheHit) {
    CharacterDamage* cd = Soldier(100, 0);
    EXPECT_FLOAT_EQ(cd->hitPoints, 100);  // no data store: the template value stays
    // Multiplier scales the table in place by its last field: 10 and 20 times 3 become 30 and 60.
    DamageScriptable t{{10, 20}, "", "", 3};
    t.Multiplier();
    EXPECT_EQ(t.damageValue, (std::vector<float>{30, 60}));

    LogCapture log;
    GameObject* stray = GameObject::Create("Stray");
    stray->AddComponent<LocationDamage>()->ApplyDamage(10, {}, {}, nullptr, true, false);
    EXPECT_TRUE(log.Contains("NPC body part hit without reference"));
}

TEST(EnemyTest, ZeroHealthIsAliveAndBelowZeroDies) {
    RegisterEnemyComponents();
    World world{std::make_unique<VirtualClock>(0.1)};
    world.SetActiveScene(world.CreateScene("Test", 2));
    GameObject* g = GameObject::Create("Agent");
    auto* e = g->AddComponent<Enemy>();
    e->Health = 10;
    e->MaxHealth = 10;
    Ref<GameObject> alive(g);
    // Ten points off ten leave exactly zero, which still counts as alive. Fifteen steps of 0.1 s
    // give a delayed removal 1.5 s to show itself before the check.
    e->OnTakeDamage(10);
    for (int i = 0; i < 15; ++i) world.Step();
    EXPECT_TRUE(alive);
    e->OnTakeDamage(1);
    for (int i = 0; i < 15; ++i) world.Step();
    EXPECT_FALSE(alive);
}

}  // namespace

// The shipped soldier killed through its hit zones: the death path takes the ragdoll, which
// stays in one piece and settles on the ground.
TEST(SoldierRagdollTest, AKilledSoldierStaysJoinedAndComesToRestOnTheGround) {
    app::RegisterAllComponents();
    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    world.SetActiveScene(world.CreateScene("Test", 2));
    GameObject* ground = GameObject::Create("Ground");
    // The box is 1 thick and centred at -0.5, so its top lies at y = 0 and the heights checked at
    // the end are heights above the ground.
    ground->transform().SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {40, 1, 40};
    std::string error;
    Prefab soldierTemplate = Prefabs::Load("Soldier", &error);
    ASSERT_TRUE(soldierTemplate) << error;
    GameObject* soldier = Instantiate(soldierTemplate, {0, 0, 0}, Quaternion::identity());
    auto* cd = soldier->GetComponent<CharacterDamage>();
    ASSERT_NE(cd, nullptr);
    world.Run(30);  // animated for half a second

    std::vector<Joint*> joints = soldier->GetComponentsInChildren<Joint>();
    ASSERT_GE(cd->bodies.size(), 10u);
    // One joint fewer than bodies means each body but the root hangs on another, as in a tree: ten
    // bodies would need nine joints.
    ASSERT_EQ(joints.size(), cd->bodies.size() - 1);
    std::vector<float> rest;
    // Records the distance across each joint in the living pose, in the same order as joints, so
    // the loop below can compare by index.
    for (Joint* j : joints) {
        ASSERT_TRUE(j->connectedBody) << j->name();
        rest.push_back(Vector3::Distance(j->transform().position(), j->connectedBody->transform().position()));
    }
    GameObject* torso = GameObject::Find("Torso Mesh");
    ASSERT_NE(torso, nullptr);
    Vector3 from = torso->transform().position() - Vector3{8, 0, 0};
    torso->GetComponent<LocationDamage>()->ApplyDamage(1000, {1, 0, 0}, from, nullptr, true, false);
    ASSERT_TRUE(cd->isDead());
    EXPECT_EQ(cd->deathKind, 1);

    float worstStretch = 0;
    // Eight seconds of falling and settling. The worst stretch is kept over all frames, so a limb
    // that comes loose and snaps back still fails; parts moving closer together give a negative
    // difference and don't count.
    for (int frame = 0; frame < 480; ++frame) {
        world.Step();
        for (size_t i = 0; i < joints.size(); ++i) {
            float d = Vector3::Distance(joints[i]->transform().position(), joints[i]->connectedBody->transform().position());
            worstStretch = std::max(worstStretch, d - rest[i]);
        }
    }
    EXPECT_LT(worstStretch, 0.05f) << "a limb came loose from its parent";
    for (const Ref<Rigidbody>& b : cd->bodies) {
        ASSERT_TRUE(b);
        SCOPED_TRACE(b->name());
        EXPECT_FALSE(b->isKinematic);
        EXPECT_LT(b->velocity().magnitude(), 0.05f) << "at rest";
        float y = b->worldCenterOfMass().y;
        EXPECT_GT(y, 0.0f) << "above the ground";
        EXPECT_LT(y, 0.45f) << "lying on it";
    }
    EXPECT_TRUE(cd->gunInst) << "the gun was dropped as a pickup";
}
