// The enemies of the shipped templates in the shipped beach mission: cover a player can use and
// a soldier can too, a truck's crew that gets off together and spreads over the cover, the
// undead's blow, and the per-level enemy settings.
#include "enemies/RouteKinds.h"
#include <gtest/gtest.h>

#include <set>

#include "enemies/NPCAttack.h"
#include "enemies/RouteKinds.h"
#include "enemies/Vehicles.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/CoverMap.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcMelee.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "mission/Level.h"
#include "player/InputControl.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class FightTest : public hf::testing::MissionSceneTest {
protected:
    void SetUp() override {
        MissionSceneTest::SetUp();
        Run(3.5);  // the mission's opening: the player stands at the level's start
        // Only the soldiers a test brings fight: the wave's vehicles and riders go.
        if (LevelController* level = LevelController::instance()) {
            for (auto& r : level->spawned)
                if (r) Destroy(r.get());
            // The soldiers fight as their templates say; a test that wants a level's settings
            // sets them, rather than hanging on what the shipped table gives level one.
            level->EnemySettings = {};
        }
        for (NpcAI* ai : FindObjectsOfType<NpcAI>()) Destroy(&ai->gameObject());
        Run(0.1);
        player = FPSPlayer::instance();
        ASSERT_TRUE(player && player->FPSWalker);
        player->_autofire = false;
        if (player->input) player->input->AutoFireClicked(false);
        // It must live through the whole fight to count what reaches it.
        player->maximumHitPoints = player->hitPoints = 1e9f;
    }
    void TearDown() override {
        Input::scripted().ReleaseAll();
        MissionSceneTest::TearDown();
    }
    GameObject* Spawn(const char* name, const Vector3& at, float yaw = 180) {
        std::string error;
        Prefab p = Prefabs::Load(name, &error);
        EXPECT_TRUE(p) << error;
        return p ? Instantiate(p, at, Quaternion::Euler(0, yaw, 0)) : nullptr;
    }
    void Crouch(bool down) {
        PlayerWalker* w = player->FPSWalker.get();
        for (int i = 0; i < 10 && w->crouched != down; ++i) {
            Input::scripted().Tap("Crouch", 2);
            Run(0.3);
        }
        ASSERT_EQ(w->crouched, down);
    }
    // Damage the player takes from four riflemen 30 m out over `seconds` of their fire.
    float FightFor(double seconds) {
        std::vector<Ref<GameObject>> squad;
        for (float x : {-6.0f, -2.0f, 2.0f, 6.0f}) squad.emplace_back(Spawn("Soldier", {x, 0, 20}));
        const float before = MissionStats::Get().damageTaken;
        Run(seconds);
        for (auto& s : squad)
            if (s) Destroy(s.get());
        Run(0.1);
        return MissionStats::Get().damageTaken - before;
    }

    FPSPlayer* player = nullptr;
};

TEST_F(FightTest, ACrouchedPlayerBehindTheSandbagsIsHitFarLessThanAStandingOneButIsNotImmune) {
    // The shipped sandbags stand between the level's start and the enemy.
    const Vector3 at = player->transform().position();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(at + Vector3(0, 0.5f, 0), {0, 0, 1}, hit, 4.0f));
    ASSERT_EQ(hit.collider->gameObject().name(), "Sandbags");

    const float standing = FightFor(30);
    Crouch(true);
    const float crouched = FightFor(30);
    Crouch(false);
    std::printf("damage over 30 s: standing %.0f, crouched %.0f\n", standing, crouched);
    EXPECT_GT(standing, 200) << "a standing player behind low sandbags is in plain view";
    EXPECT_LT(crouched, standing * 0.6f) << "ducking behind the sandbags is worth doing";
    EXPECT_GT(crouched, 0) << "the head still shows over the sandbags";
}

TEST_F(FightTest, ATrucksCrewGetsOffTogetherAndTakesDistinctCoverPoints) {
    // The crew is to fight from where it gets off, not walk a route first.
    for (WaypointGroup* g : WaypointGroup::FindByType(WaypointType::Truck)) Destroy(&g->gameObject());
    Run(0.1);
    GameObject* truck = Spawn("Truck", {4, 0, 36});
    ASSERT_TRUE(truck);
    auto* controller = truck->GetComponent<TruckController>();
    ASSERT_TRUE(controller);
    const int crew = controller->TotalEnemyIndex;
    ASSERT_GE(crew, 3);
    // Frame by frame: how many riders are off the truck. All of them leave it in one frame.
    int firstOff = -1, allOff = -1;
    for (int f = 0; f < 60 * 20 && allOff < 0; ++f) {
        Run(1.0 / 60);
        int off = 0;
        for (auto& r : controller->EnemyList)
            if (r && !r->transform().parent()) ++off;
        if (off > 0 && firstOff < 0) firstOff = f;
        if (off == crew) allOff = f;
    }
    ASSERT_GE(allOff, 0) << "the crew never got off";
    EXPECT_EQ(firstOff, allOff) << "the crew got off one by one";
    EXPECT_EQ(PlayJournal::CountOf("crew_dismounted"), 1);

    Run(12);
    NpcRegistry* registry = NpcRegistry::instance();
    ASSERT_TRUE(registry);
    const CoverMap& cover = registry->cover();
    std::set<int> held;
    std::vector<Vector3> spots;
    for (auto& r : controller->EnemyList) {
        NpcAI* ai = r ? r->GetComponent<NpcAI>() : nullptr;
        if (!ai || !ai->inCover()) continue;
        EXPECT_TRUE(held.insert(ai->coverIndex()).second) << "two soldiers in one spot";
        const Vector3 spot = cover.points()[static_cast<size_t>(ai->coverIndex())].position;
        EXPECT_LT(Vector3::Distance(Vector3(spot.x, 0, spot.z), Vector3(ai->transform().position().x, 0, ai->transform().position().z)), 1.0f);
        EXPECT_TRUE(cover.Shelters(ai->coverIndex(), player->transform().position())) << "cover on the wrong side";
        for (const Vector3& other : spots) EXPECT_GE(Vector3::Distance(spot, other), ai->coverSpacing - 0.01f);
        spots.push_back(spot);
    }
    EXPECT_GE(held.size(), 2u) << "the crew did not take cover";
    EXPECT_GE(PlayJournal::CountOf("took_cover"), static_cast<int>(held.size()));
}

TEST_F(FightTest, TheUndeadStrikeAPlayerInReachAndMissOneWhoStepsAway) {
    const Vector3 p = player->transform().position();
    // Beside the player, behind the sandbags with them.
    GameObject* zombie = Spawn("Zombie", p + Vector3(1.5f, 0, 0), -90);
    ASSERT_TRUE(zombie);
    auto* melee = zombie->GetComponent<NPCMeleeAttack>();
    ASSERT_TRUE(melee);
    ASSERT_TRUE(RunUntil([&] { return PlayJournal::CountOf("melee_hit") > 0; }, 3)) << "no blow landed";
    EXPECT_GT(MissionStats::Get().damageTaken, 0);
    Destroy(zombie);
    Run(0.1);

    // A blow aimed at a player who steps out of reach during the wind-up falls short.
    Ref<GameObject> second(Spawn("Zombie", p + Vector3(1.5f, 0, 0), -90));
    auto* swing = second->GetComponent<NPCMeleeAttack>();
    ASSERT_TRUE(RunUntil([&] { return swing->IsAttacking(); }, 3));
    const int hits = PlayJournal::CountOf("melee_hit");
    const float taken = MissionStats::Get().damageTaken;
    player->FPSWalker->Teleport(p + Vector3(-6, 0, 0));
    Run(swing->strikeTime + 0.05);
    EXPECT_EQ(PlayJournal::CountOf("melee_hit"), hits);
    EXPECT_EQ(MissionStats::Get().damageTaken, taken);
    EXPECT_GE(PlayJournal::CountOf("melee_swing"), 2);
}

TEST_F(FightTest, ALevelsEnemySettingsMakeItsSoldiersAndItsUndead) {
    LevelController* level = LevelController::instance();
    ASSERT_TRUE(level);
    // Without settings the templates fight as they are written.
    GameObject* plain = Spawn("Soldier", {0, 0, 30});
    auto* gun = plain->GetComponent<NPCAttack>();
    ASSERT_TRUE(gun);
    Run(0.1);
    EXPECT_FLOAT_EQ(gun->inaccuracy, 0.5f);
    EXPECT_EQ(gun->burstShots, 3);
    EXPECT_FLOAT_EQ(gun->damage, 10);
    EXPECT_FLOAT_EQ(plain->GetComponent<CharacterDamage>()->initialHitPoints, 100);
    Destroy(plain);

    level->EnemySettings = {1.0f, 2.0f, 1.5f, 2.0f, 7};
    GameObject* s = Spawn("Soldier", {0, 0, 30});
    GameObject* z = Spawn("Zombie", {0, 0, 40});
    GameObject* f = Spawn("FriendlySoldier", {4, 0, -12}, 0);
    gun = s->GetComponent<NPCAttack>();
    auto* ai = s->GetComponent<NpcAI>();
    const float spawned = Time::time();
    Run(0.1);
    EXPECT_FLOAT_EQ(gun->inaccuracy, EnemySettings::Inaccuracy(1.0f));
    EXPECT_LT(gun->inaccuracy, 0.2f);
    EXPECT_FLOAT_EQ(gun->damage, 20);
    EXPECT_EQ(gun->burstShots, 7);
    EXPECT_FLOAT_EQ(s->GetComponent<CharacterDamage>()->initialHitPoints, 150);
    EXPECT_FLOAT_EQ(ai->reactionTime, 2);
    EXPECT_FLOAT_EQ(z->GetComponent<NPCMeleeAttack>()->damage, 28);
    // The player's own infantry is not the level's enemy.
    EXPECT_FLOAT_EQ(f->GetComponent<CharacterDamage>()->initialHitPoints, 100);
    EXPECT_FLOAT_EQ(f->GetComponent<NPCAttack>()->damage, 10);
    // It sees the player at once but holds its first burst for its reaction time.
    ASSERT_TRUE(RunUntil([&] { return ai->target.get() == &player->gameObject(); }, 2));
    const float seen = Time::time();
    ASSERT_TRUE(RunUntil([&] { return gun->shootStartTime > spawned; }, 6)) << "it never fired";
    EXPECT_GE(gun->shootStartTime - seen, 2.0f - 0.3f);
    level->EnemySettings = {};
}

TEST_F(FightTest, EnemySettingsOutsideTheirRangesDoNotLoad) {
    for (const char* bad : {R"("Accuracy": 1.5)", R"("HitPoints": 0)", R"("BurstLength": 0)", R"("ReactionTime": -1)"}) {
        SCOPED_TRACE(bad);
        const std::string text = std::string(R"({"name": "Bad", "objects": [{"name": "Level", "components": [)"
                                             R"({"type": "LevelController", "EnemySettings": {)") +
                                 bad + "}}]}]}";
        std::string error;
        EXPECT_FALSE(SceneManager::LoadSceneText(text, "bad_level.json", -1, LoadSceneMode::Additive, &error));
        EXPECT_NE(error.find(std::string(bad).substr(1, std::string(bad).find('"', 1) - 1)), std::string::npos) << error;
    }
}

}  // namespace
