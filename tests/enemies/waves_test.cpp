/*
 * Exercises the enemy side of the game in a simulated world: pooled waves, the warm-up countdown,
 * and the register of live enemies. The fixture registers component types, makes a scene active
 * and parses two templates before a test builds its objects. Those objects are configured while
 * inactive and then switched on, so activation sees finished settings. Time passes only through
 * Run, which turns seconds into fixed steps, so the expectations are points on a timeline that can
 * be added up by hand.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/Kit.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "enemies/RemoveTag.h"
#include "enemies/Waves.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"

using namespace hf;

namespace {

class WavesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Npc template below names its component by the string "NpcAI", so the types are
        // registered before any template is parsed.
        RegisterKitComponents();
        RegisterMissionComponents();
        RegisterEnemyComponents();
        world.SetActiveScene(world.CreateScene("Test", 2));
        std::string err;
        enemy = Prefabs::FromJsonText("PoolEnemy", R"({"root": {"name": "PoolEnemy"}})", &err);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null
        // template.
        ASSERT_TRUE(enemy) << err;
        npc = Prefabs::FromJsonText("Npc", R"({"root": {"name": "Npc", "components": [{"type": "NpcAI"}]}})", &err);
        ASSERT_TRUE(npc) << err;
    }
    void Run(double seconds) {
        // Adding 0.5 rounds to the nearest step, so a product just under a whole number is not cut
        // short: 1.9 s gives 114 steps.
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    // A wave system with one wave of the given kinds; created inactive so fields can be set first.
    WaveSystem* System(std::vector<std::vector<int>> waves, int pool) {
        GameObject* g = world.CreateObject("Waves");
        g->SetActive(false);
        auto* ws = g->AddComponent<WaveSystem>();
        // The three pools share one template, so tests tell kinds apart by which pool's object is
        // active.
        ws->EnemyA = ws->EnemyB = ws->EnemyC = enemy;
        ws->maxCountEnemyType = pool;
        for (auto& kinds : waves) {
            Wave w;
            // The cast accepts numbers with no matching kind, which is how the rotation test
            // passes 7.
            for (int k : kinds) w.EnemiesDetails.push_back({static_cast<EnemyType>(k), {}});
            w.nextwaveTime = 1;
            ws->Waves.push_back(w);
        }
        g->SetActive(true);
        return ws;
    }
    // The factor 60 in Run relies on this step length; change both together.
    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    Prefab enemy, npc;
};

TEST_F(WavesTest, PoolsServeInRotationAndUnknownKindsDrawFromPoolC) {
    // The first wave is placed during activation, so these checks need no Run. Three enemies of
    // kind 0 share a pool of two, and the index reads 1 after three placements just as pool C's
    // does after one, because it wraps at the pool size.
    WaveSystem* ws = System({{0, 0, 0, 7}}, 2);
    ASSERT_EQ(ws->EnemiesA.size(), 2u);
    EXPECT_EQ(ws->currentEnemyAIndex, 1);  // elements 1, 2, 1
    EXPECT_TRUE(ws->EnemiesA[0]->activeSelf());
    EXPECT_EQ(ws->currentEnemyCIndex, 1);
    EXPECT_TRUE(ws->EnemiesC[0]->activeSelf());
    EXPECT_EQ(ws->currentWaveIndex, 1);
}

TEST_F(WavesTest, EveryPlacedEnemyLeavesAfterTwoSecondsAndTheNextWaveFollows) {
    // Timeline: wave one is placed at 0 s, is still there at 1.9 and gone by 2.1. The one-second
    // pause puts wave two in place by 3.1 s, and its enemy leaves about 5 s, so completion has
    // been reported once by 7.1 s.
    WaveSystem* ws = System({{0, 1}, {2}}, 2);
    int completed = 0;
    Connection c = ws->OnComplete.Subscribe([&] { ++completed; });
    Run(1.9);
    EXPECT_TRUE(ws->EnemiesA[0]->activeSelf());
    Run(0.2);
    EXPECT_FALSE(ws->EnemiesA[0]->activeSelf());
    Run(1.0);  // nextwaveTime 1
    EXPECT_TRUE(ws->EnemiesC[0]->activeSelf());
    EXPECT_EQ(ws->currentWaveIndex, 2);
    Run(4);
    EXPECT_EQ(completed, 1);
}

TEST_F(WavesTest, AnEmptyWavePlacesNothingAndNeverAdvances) {
    // Advancing depends on enemies leaving. An empty wave has none to leave, so the second wave is
    // not reached even after 5 s, though its pool has been filled.
    WaveSystem* ws = System({{}, {0}}, 1);
    Run(5);
    EXPECT_EQ(ws->currentWaveIndex, 0);
    EXPECT_FALSE(ws->EnemiesA[0]->activeSelf());
}

TEST_F(WavesTest, AHandlerTakenOutEarlyDropsItsPendingExit) {
    WaveSystem* ws = System({{0}, {0}}, 1);
    ws->Waves[0].nextwaveTime = 0;
    // With a pool of one, both waves use this same object, so a leftover exit from the first
    // placement would hit the second.
    GameObject* e = ws->EnemiesA[0].get();
    Run(1);
    e->SetActive(false);  // taken out by other means: counts as the wave's one exit
    Run(0.1);             // the next wave places the same pooled object again at once
    ASSERT_TRUE(e->activeSelf());
    EXPECT_EQ(ws->currentWaveIndex, 2);
    // The clock now reads 2.5 s. The first placement's exit was due at 2 s, while the second
    // placement, made just after 1 s, is due just after 3 s and is gone at the 3.2 s check.
    Run(1.4);  // past the first placement's exit, which must not take the new one out
    EXPECT_TRUE(e->activeSelf());
    Run(0.7);
    EXPECT_FALSE(e->activeSelf());
}

TEST_F(WavesTest, WarmUpCountsDownByFrameTimeAndOnlyAStartSoundUnpausesTheSpawners) {
    for (bool withSound : {false, true}) {
        SCOPED_TRACE(withSound);
        GameObject* g = world.CreateObject("Manager");
        g->SetActive(false);
        auto* spawner = g->AddComponent<NpcSpawner>();
        auto* m = g->AddComponent<WaveManager>();
        m->NpcSpawners.emplace_back(spawner);
        m->waves.resize(2);
        // Each wave holds 4 soldiers in total, at most 2 alive, one second apart, made from the
        // Npc template.
        for (auto& w : m->waves) w = {{4}, {2}, {1.0f}, {npc}};
        m->warmupTime = 2;
        // The samples are silent because the presence of a clip is what matters here, not its
        // sound.
        if (withSound) m->waveStartFx = AudioClip::FromSamples("start", std::vector<float>(100, 0.f), 1, 44100);
        g->SetActive(true);
        Run(0.1);
        EXPECT_EQ(m->waveNumber, 1);
        EXPECT_EQ(m->NpcsToSpawn, 4);
        EXPECT_TRUE(spawner->pauseSpawning);
        EXPECT_EQ(spawner->NpcsToSpawn, 4);
        EXPECT_EQ(spawner->maxActiveNpcs, 2);
        Run(2.0);
        EXPECT_EQ(spawner->pauseSpawning, !withSound);
        EXPECT_LT(m->countDown, 0);
        // The spawner's soldiers dying up to the total start the next wave.
        if (withSound) {
            Run(4.0);  // two alive at once, one a second
            ASSERT_EQ(spawner->activeNpcs(), 2);
            for (NpcAI* npc : spawner->ActiveNpcs()) spawner->UnregisterSpawn(*npc);
            // Two of the wave's four are dead, so the wave number must stay put until the
            // remaining two have spawned and died.
            EXPECT_EQ(m->killedNpcs, 2);
            EXPECT_EQ(m->waveNumber, 1);
            Run(2.5);
            for (NpcAI* npc : spawner->ActiveNpcs()) spawner->UnregisterSpawn(*npc);
        } else {
            // The spawner is still paused, so no soldier exists to die and the kills are reported
            // straight to the manager.
            for (int i = 0; i < 4; ++i) m->NpcKilled();
        }
        Run(0.1);
        EXPECT_EQ(m->waveNumber, 2);
        // Both passes share one world, so the first manager is switched off before the second is
        // built.
        g->SetActive(false);
    }
}

TEST_F(WavesTest, TheRegisterCountsLiveTagsAndTotalsEveryRegistration) {
    GameObject* hud = world.CreateObject("HUD");
    auto* igc = hud->AddComponent<InGameController>();
    GameObject* a = world.CreateObject("A");
    a->AddComponent<RemoveTag>();
    GameObject* b = world.CreateObject("B");
    b->AddComponent<RemoveTag>();
    Destroy(a);
    // The destroyed object gets three steps to leave the register, whereas the deactivation of B
    // below must show at once. The total stays at 2 because it counts registrations, not
    // survivors.
    Run(0.05);
    EXPECT_EQ(igc->CurrentEnemies, 1);
    EXPECT_EQ(igc->TotalEnemies, 2);
    EXPECT_EQ(igc->EnemiesList.size(), 1u);
    b->SetActive(false);
    EXPECT_EQ(igc->CurrentEnemies, 0);
    EXPECT_TRUE(igc->EnemiesList.empty());
}

}  // namespace
