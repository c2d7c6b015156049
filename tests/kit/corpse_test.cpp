// Corpses, dropped guns, and the registry and spawner that keep waves of soldiers coming.
#include <gtest/gtest.h>

#include "engine/data/Content.h"
#include "engine/kit/BodyRemover.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/WeaponPickup.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

using CorpseTest = KitTest;

// With a stay of 2 and a sink of 1 the body goes 3 seconds after the remover is switched on. The
// checks fall at 1.9 (untouched), 2.5 (halfway down) and 3.1 (gone).
TEST_F(CorpseTest, ABodyStaysItsTimeThenSinksAndGoes) {
    GameObject* body = Object("Corpse", {0, 0, 0});
    auto* col = body->AddComponent<BoxCollider>();
    auto* rb = body->AddComponent<Rigidbody>();
    // There is no ground in this test, so gravity would pull the body down and spoil the height
    // checks.
    rb->useGravity = false;
    auto* remover = body->AddComponent<BodyRemover>();
    remover->SetEnabled(false);  // a living soldier carries it switched off
    remover->bodyStayTime = 2;
    remover->sinkTime = 1;
    remover->sinkDepth = 1.5f;
    // The Ref turns false once the object is destroyed, which a raw pointer could not tell.
    Ref<GameObject> alive(body);
    // Longer than stay and sink together, so time spent switched off must not count towards the
    // wait.
    RunFor(5);
    EXPECT_TRUE(alive) << "off, it keeps the body";

    remover->SetEnabled(true);
    RunFor(1.9f);
    EXPECT_TRUE(alive);
    EXPECT_FALSE(remover->removing());
    EXPECT_NEAR(body->transform().position().y, 0.0f, 1e-4f);
    RunFor(0.6f);
    EXPECT_TRUE(remover->removing());
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_FALSE(col->enabled()) << "nothing pushes it back up";
    EXPECT_LT(body->transform().position().y, -0.3f);
    RunFor(0.6f);
    EXPECT_FALSE(alive);
}

TEST_F(CorpseTest, DisablingTheRemoverInTimeKeepsTheBodyAndEnablingRestartsTheWait) {
    GameObject* body = Object("Corpse", {});
    auto* remover = body->AddComponent<BodyRemover>();
    remover->bodyStayTime = 1;
    // With no sink time the body goes as soon as the wait is over.
    remover->sinkTime = 0;
    Ref<GameObject> alive(body);
    RunFor(0.8f);
    remover->SetEnabled(false);
    RunFor(2);
    EXPECT_TRUE(alive);
    remover->SetEnabled(true);
    // Enabled time now adds up to 1.6 seconds, past the stay of 1, so the body survives only if
    // the count began again. The last 0.3 brings the new wait to 1.1.
    RunFor(0.8f);
    EXPECT_TRUE(alive) << "the wait started over";
    RunFor(0.3f);
    EXPECT_FALSE(alive);
}

TEST_F(CorpseTest, ADroppedGunIsRemovedAfterItsTimeUnlessTakenFirst) {
    GameObject* gun = Object("Gun", {});
    auto* pickup = gun->AddComponent<WeaponPickup>();
    Ref<GameObject> alive(gun);
    // The first delay stands: the gun is still there at 2.9 seconds and gone at 3.1, whatever the
    // calls after this one ask for.
    pickup->DestroyWeapon(3);
    pickup->DestroyWeapon(10);  // a later, longer delay does not postpone it
    pickup->SetEnabled(false);   // nor does switching the pickup off
    RunFor(2.9f);
    EXPECT_TRUE(alive);
    RunFor(0.2f);
    EXPECT_FALSE(alive);

    GameObject* other = Object("Gun2", {});
    auto* p2 = other->AddComponent<WeaponPickup>();
    p2->weaponNumber = 4;
    GameObject* player = Object("Player", {});
    int given = -1;
    GameObject* by = nullptr;
    Connection c = p2->pickedUp.Subscribe([&](WeaponPickup& w, GameObject* u) {
        given = w.weaponNumber;
        by = u;
    });
    Ref<GameObject> second(other);
    EXPECT_TRUE(p2->PickUp(player));
    // No frame has run since the first call, so the object still exists and the refusal comes from
    // the pickup's own state.
    EXPECT_FALSE(p2->PickUp(player)) << "taken once";
    EXPECT_EQ(given, 4);
    EXPECT_EQ(by, player);
    world->Step();
    EXPECT_FALSE(second);

    // The use action reaches it by message.
    GameObject* third = Object("Gun3", {});
    auto* p3 = third->AddComponent<WeaponPickup>();
    third->SendMessage("PickUpItem");
    // Read before the next step, since a taken pickup is removed by then, as the second gun was.
    EXPECT_TRUE(p3->taken());
}

// One spawner with room for 2 living soldiers, 4 in total and a second between spawns. The soldier
// prefab is built from text, so the tests need no content on disk.
class SpawnerTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        std::string error;
        soldier = Prefabs::FromJsonText("TestSoldier",
            R"({"root": {"name": "TestSoldier", "components": [{"type": "NpcAI", "factionNum": 2}]}})", &error);
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with an empty prefab.
        ASSERT_TRUE(soldier) << error;
        registry = Object("Registry", {})->AddComponent<NpcRegistry>();
        spawner = Object("Spawner", {5, 0, 5})->AddComponent<NpcSpawner>();
        spawner->NPCPrefab = soldier;
        spawner->NpcsToSpawn = 4;
        spawner->maxActiveNpcs = 2;
        spawner->spawnDelay = 1;
    }
    Prefab soldier;
    NpcRegistry* registry = nullptr;
    NpcSpawner* spawner = nullptr;
};

// The first soldier comes at about 1 second and the second at about 2; then the load of 2 holds
// the spawner back until one leaves. Two losses bring the third and fourth, and the total of 4
// ends it.
TEST_F(SpawnerTest, SpawnsOnItsDelayUpToTheLoadAndTheTotal) {
    int died = 0;
    Connection c = spawner->npcDied.Subscribe([&](NpcSpawner&, NpcAI*) { ++died; });
    RunFor(0.95f);
    EXPECT_EQ(spawner->spawnedNpcAmt, 0);
    RunFor(0.1f);
    ASSERT_EQ(spawner->spawnedNpcAmt, 1);
    NpcAI* first = spawner->ActiveNpcs()[0];
    EXPECT_TRUE(first->spawned);
    EXPECT_EQ(first->NPCSpawnerComponent.get(), spawner);
    EXPECT_TRUE(first->huntPlayer);
    EXPECT_TRUE(Near(first->transform().position(), {5, 0, 5}, 1e-4f));
    EXPECT_TRUE(registry->Contains(*first)) << "the brain registers itself";

    RunFor(3);
    EXPECT_EQ(spawner->activeNpcs(), 2) << "never more alive than the load";
    EXPECT_EQ(spawner->spawnedNpcAmt, 2);

    // A death: the game takes the soldier off its spawner; one more comes a delay later.
    spawner->UnregisterSpawn(*first);
    // Uses the same soldier again, so taking one off the spawner must leave the object itself
    // alive.
    spawner->UnregisterSpawn(*first);
    EXPECT_EQ(died, 1) << "one death, however often it is reported";
    // The spawner had been full for about two seconds, so a spawn here would mean the delay ran
    // from the last spawn and not from the death.
    RunFor(0.5f);
    EXPECT_EQ(spawner->spawnedNpcAmt, 2);
    RunFor(0.6f);
    EXPECT_EQ(spawner->spawnedNpcAmt, 3);

    // A soldier that is destroyed without a death call still leaves and counts.
    Destroy(&spawner->ActiveNpcs()[0]->gameObject());
    // The extra 0.2 seconds leaves room for the destruction to be noticed before the delay runs.
    RunFor(1.2f);
    EXPECT_EQ(died, 2);
    EXPECT_EQ(spawner->spawnedNpcAmt, 4);
    RunFor(5);
    EXPECT_EQ(spawner->spawnedNpcAmt, 4) << "the total is reached";
}

TEST_F(SpawnerTest, APausedSpawnerWaitsAndAnUnlimitedOneKeepsGoing) {
    spawner->pauseSpawning = true;
    RunFor(5);
    EXPECT_EQ(spawner->spawnedNpcAmt, 0);
    spawner->pauseSpawning = false;
    spawner->unlimitedSpawning = true;
    spawner->NpcsToSpawn = 1;
    spawner->maxActiveNpcs = 1;
    // With room for one soldier, each round spawns exactly one and then frees its place. Three
    // rounds and the spawn after them make 4, where a limited spawner would have stopped at 1.
    for (int i = 0; i < 3; ++i) {
        RunFor(1.05f);
        ASSERT_EQ(spawner->activeNpcs(), 1);
        spawner->UnregisterSpawn(*spawner->ActiveNpcs()[0]);
    }
    RunFor(1.05f);
    EXPECT_EQ(spawner->spawnedNpcAmt, 4) << "past NpcsToSpawn";
}

}  // namespace
}  // namespace hf::test
