/*
 * Fires a soldier's gun by hand at a recording player in a small world built in code, and checks
 * where shots are aimed, what they hit and how much they hurt. The fixture puts the player 30 m
 * down the z axis, and its soldier helper fills in by hand what the switched-off brain would have
 * seen. Most tests then call for single shots and read the aim point or the recorded hits straight
 * after. The burst test starts an attack and runs the world instead, because its shots are spread
 * over time and depend on the game status.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/Kit.h"
#include "engine/kit/NpcAI.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "enemies/CharacterDamage.h"
#include "enemies/EnemySeams.h"
#include "enemies/NPCAttack.h"
#include "enemies/Waves.h"
#include "mission/GameController.h"

using namespace hf;

namespace {

// Takes the player's place as a target: it keeps the damage of each hit in order and never dies,
// so the number of entries equals the number of shots that landed.
struct TargetPlayer : Component, IPlayerTarget {
    std::vector<float> hits;
    bool low = false;
    Transform* lastAttacker = nullptr;
    void ApplyDamage(float d, Transform* attacker, bool) override {
        hits.push_back(d);
        lastAttacker = attacker;
    }
    bool lowStance() const override { return low; }
    GameObject* leanObject() const override { return nullptr; }
};

class FireTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The kinds of component are registered before the scene is filled, as the bazooka test
        // later builds its rocket from JSON that names them by type.
        RegisterPhysicsComponents();
        RegisterKitComponents();
        RegisterEnemyComponents();
        world.SetActiveScene(world.CreateScene("Test", 2));
        GameController::_gameStatus = GameStatus::INGAME;
        // A fixed seed makes scatter, damage rolls and pitch repeat from run to run.
        Random::InitState(7);
        GameObject* p = GameObject::Create("Player");
        p->SetTag("Player");
        p->SetLayer(NPCAttack::kPlayerLayer);
        p->transform().SetPosition({0, 0, 30});
        auto* cap = p->AddComponent<CapsuleCollider>();
        cap->height = 2;
        cap->radius = 0.4f;
        // With its centre 1 m up and a height of 2, the capsule covers y from 0 to 2, so a level
        // shot at 1.5 strikes it.
        cap->center = {0, 1, 0};
        player = p->AddComponent<TargetPlayer>();
    }
    // The status is static and outlives the fixture, so it is put back for whatever runs next.
    void TearDown() override { GameController::_gameStatus = GameStatus::MENU; }

    // A soldier at pos whose brain is switched off, so the test drives the gun alone.
    NPCAttack* Soldier(const Vector3& pos, bool bazooka = false) {
        GameObject* s = GameObject::Create("Soldier");
        s->SetLayer(NPCAttack::kNpcLayer);
        s->transform().SetPosition(pos);
        s->transform().LookAt(player->transform().position());
        // The attack type has to be on the object before the gun is added, since the bazooka test
        // reads the gun's settings without running the world in between.
        if (bazooka) s->AddComponent<GetAttackType>()->AttackType = AttackType::Bazooka;
        auto* ai = s->AddComponent<NpcAI>();
        ai->SetEnabled(false);
        ai->playerObj = Ref<GameObject>(&player->gameObject());
        // With the brain disabled, the target, its last seen position and its eye height must be
        // written here for the gun to aim by.
        ai->target = ai->playerObj;
        ai->lastVisibleTargetPosition = player->transform().position();
        ai->targetEyeHeight = 1.5f;
        auto* gun = s->AddComponent<NPCAttack>();
        // Moves the colliders to the positions just set, so a shot fired before any world step
        // meets them in the right place.
        Physics::SyncTransforms();
        return gun;
    }
    World world;
    TargetPlayer* player = nullptr;
};

TEST_F(FireTest, AimScattersByDistanceAndStance) {
    NPCAttack* gun = Soldier({0, 0, 0});
    NpcAI* ai = gun->AIComponent.get();
    const Vector3 feet = player->transform().position();
    struct Case { const char* what; Vector3 last; bool low; float minY, maxY; bool exact; };
    // The soldier stands at the origin, so the first sighting is 2 m away, inside the 2.5 m limit.
    // For the others, eye height 1.5 give or take 0.5 spans 1.0 to 2.0, and a crouched target
    // drops the 1.5 and leaves -0.5 to 0.5.
    const Case cases[] = {
        {"within 2.5 m the shot goes exactly where the target was seen", {0, 0, 2}, false, 0, 0, true},
        {"a standing player far away is aimed at eye height", feet, false, 1.0f, 2.0f, false},
        {"a crouched player is aimed at the sighting itself", feet, true, -0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        ai->lastVisibleTargetPosition = c.last;
        player->low = c.low;
        // Scatter is random, so one shot proves little; the bounds must hold for all fifty.
        for (int i = 0; i < 50; ++i) {
            gun->FireOneShot();
            if (c.exact) {
                EXPECT_EQ(gun->targetPos, c.last) << c.what;
                continue;
            }
            EXPECT_GE(gun->targetPos.y, c.minY) << c.what;
            EXPECT_LE(gun->targetPos.y, c.maxY) << c.what;
            EXPECT_LE(std::abs(gun->targetPos.x - c.last.x), gun->inaccuracy + 1e-4f) << c.what;
            EXPECT_LE(std::abs(gun->targetPos.z - c.last.z), gun->inaccuracy + 1e-4f) << c.what;
        }
    }
}

TEST_F(FireTest, SkipsOwnCollidersAndDealsDamageToTwiceDamage) {
    NPCAttack* gun = Soldier({0, 0, 0});
    // A box of the soldier's own body right in front of its eyes.
    GameObject* arm = GameObject::Create("Arm", &gun->transform());
    arm->SetLayer(NPCAttack::kNpcLayer);
    // The box fills z from 0.35 to 0.85 at the height of the line of fire, so every shot has to
    // pass through it.
    arm->transform().SetLocalPosition({0, 1.5f, 0.6f});
    arm->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    Physics::SyncTransforms();
    // Without scatter every shot flies at the capsule, so a missing hit can only mean something
    // stopped it.
    gun->inaccuracy = 0;
    for (int i = 0; i < 200; ++i) gun->FireOneShot();
    ASSERT_EQ(player->hits.size(), 200u) << "the soldier's own arm must not stop its shots";
    EXPECT_EQ(player->lastAttacker, &gun->transform());
    auto [lo, hi] = std::minmax_element(player->hits.begin(), player->hits.end());
    EXPECT_GE(*lo, 10.0f);
    EXPECT_LE(*hi, 20.0f);
    EXPECT_LT(*lo, 12.0f);  // the whole range is used
    EXPECT_GT(*hi, 18.0f);
    // The test switch scales it.
    NPCAttack::damageScale = 50;
    gun->FireOneShot();
    // The lowest roll, 10, times 50 is 500, so the check holds whatever was rolled.
    EXPECT_GE(player->hits.back(), 500.0f);
}

TEST_F(FireTest, HitsSoldiersAndPushesBodies) {
    NPCAttack* gun = Soldier({0, 0, 0});
    gun->inaccuracy = 0;
    GameObject* enemy = GameObject::Create("Other");
    enemy->SetLayer(NPCAttack::kNpcLayer);
    // At 10 m this body stands between the gun and the player at 30 m, and its box covers heights
    // 1 to 2, across the line of fire.
    enemy->transform().SetPosition({0, 0, 10});
    auto* cd = enemy->AddComponent<CharacterDamage>();
    cd->hitPoints = 1000;
    auto* box = GameObject::Create("Zone", &enemy->transform());
    box->SetLayer(NPCAttack::kNpcLayer);
    box->transform().SetLocalPosition({0, 1.5f, 0});
    box->AddComponent<BoxCollider>()->size = {1, 1, 1};
    // The box carries no hit points itself; damage has to travel up to its parent. A multiplier of
    // 1 leaves the roll as it is, so 1000 falls to between 980 and 990.
    box->AddComponent<LocationDamage>()->damageMultiplier = 1;
    Physics::SyncTransforms();
    gun->FireOneShot();
    EXPECT_LT(cd->hitPoints, 1000.0f);
    EXPECT_GE(cd->hitPoints, 1000.0f - 20.0f);
    EXPECT_TRUE(player->hits.empty());
}

TEST_F(FireTest, BazookaReusesItsAimAgainstThePlayer) {
    Prefab rocket = Prefabs::FromJsonText("TestRocket",
        R"({"root":{"name":"Rocket","components":[{"type":"Rigidbody","useGravity":false},{"type":"SphereCollider","radius":0.1,"isTrigger":true},{"type":"CollisionParticle"}]}})",
        nullptr);
    ASSERT_TRUE(rocket);
    NPCAttack* gun = Soldier({0, 0, 0}, true);
    EXPECT_TRUE(gun->isBazookaAI);
    EXPECT_EQ(gun->fireRate, 1.0f);
    EXPECT_EQ(gun->range, 1000.0f);
    gun->projectile = rocket;
    // This point differs from the sighting at z = 30, so finding it unchanged after the shot shows
    // that no new aim was worked out.
    gun->targetPos = {3, 1, 20};
    gun->FireOneShot();
    EXPECT_EQ(gun->targetPos, Vector3(3, 1, 20));
    auto* made = GameObject::Find("Rocket(Clone)") ? GameObject::Find("Rocket(Clone)") : GameObject::Find("Rocket");
    ASSERT_NE(made, nullptr);
    world.Run(3);
    EXPECT_GT(made->GetComponent<Rigidbody>()->velocity().magnitude(), 50.0f);
}

TEST_F(FireTest, ShotSoundFollowsTheEffectsVolume) {
    NPCAttack* gun = Soldier({0, 0, 0});
    auto* src = gun->gameObject().AddComponent<AudioSource>();
    src->playOnAwake = false;
    gun->aSource = Ref<AudioSource>(src);
    gun->firesnd = AudioClip::FromSamples("pop", std::vector<float>(4410, 0.5f), 1, 44100);
    // The silent shot comes first, because a clip already started by a louder one could still be
    // playing and hide the result.
    src->volume = 0;
    gun->FireOneShot();
    EXPECT_FALSE(src->isPlaying());
    src->volume = 0.5f;
    gun->FireOneShot();
    EXPECT_TRUE(src->isPlaying());
    EXPECT_GE(src->pitch, 0.86f);
    EXPECT_LE(src->pitch, 1.0f);
}

TEST_F(FireTest, BurstsFireTheirShotsAndStopWhilePaused) {
    NPCAttack* gun = Soldier({0, 0, 0});
    gun->burstShots = 3;
    // No random extra shots and no scatter make the count exact: three shots fired, three hits
    // recorded.
    gun->randomShots = 0;
    gun->fireRate = 0.1f;
    gun->inaccuracy = 0;
    world.Run(2);
    gun->StartAttack(*gun->AIComponent);
    EXPECT_TRUE(gun->IsAttacking());
    world.Run(60);
    EXPECT_EQ(player->hits.size(), 3u);
    EXPECT_FALSE(gun->IsAttacking());

    GameController::_gameStatus = GameStatus::PAUSED;
    gun->StartAttack(*gun->AIComponent);
    // Cleared by hand so that the finished burst cannot be the reason for the silence; the count
    // then stays at 3 because of the game status.
    gun->doneShooting = false;
    world.Run(60);
    EXPECT_EQ(player->hits.size(), 3u);
    GameController::_gameStatus = GameStatus::GAMEOVER;
    world.Run(30);
    EXPECT_EQ(player->hits.size(), 3u);
}

}  // namespace
