// NPC brains on a real nav mesh: the route, sight by faction with line-of-sight rays, the
// chase, the hand-off to the gun, and losing a target.
#include <gtest/gtest.h>

#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/WaypointGroup.h"
#include "engine/nav/NavMeshAgent.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

// A gun whose bursts last half a second.
class TestGun : public Component, public INpcWeapon {
public:
    float range = 15;
    int bursts = 0;
    // Below any game time, so IsAttacking is false until the first StartAttack.
    float burstEnds = -1;
    std::vector<float> times;
    float AttackRange() const override { return range; }
    // The clock alone ends a burst; nothing has to be called to stop it.
    bool IsAttacking() const override { return Time::time() < burstEnds; }
    void StartAttack(NpcAI& ai) override {
        ++bursts;
        times.push_back(Time::time());
        burstEnds = Time::time() + 0.5f;
        // Copied once as the burst starts, so it shows what the brain believed at that moment and
        // does not follow the target afterwards.
        aimedAt = ai.lastVisibleTargetPosition;
    }
    Vector3 aimedAt;
};

class NpcTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        Box("Ground", {0, -0.5f, 0}, {60, 1, 60});
        registry = Object("Registry", {})->AddComponent<NpcRegistry>();
    }
    // The mesh is made from the scene as it stands at the call, so walls have to be placed before
    // it. The tests add soldiers and the player afterwards, which keeps their capsules out of it.
    void Build() { ASSERT_TRUE(NavMesh::BuildFromScene(*world->activeScene())); }
    // Yaw 0 looks along +Z and 180 looks back along -Z; the tests place their players and enemies
    // by that.
    NpcAI* Soldier(const std::string& name, const Vector3& pos, int faction = 2, float yaw = 0) {
        GameObject* g = Object(name, pos);
        g->transform().SetEulerAngles({0, yaw, 0});
        g->SetLayer(13);
        auto* cap = g->AddComponent<CapsuleCollider>();
        cap->center = {0, 1, 0};
        cap->radius = 0.3f;
        g->AddComponent<NavMeshAgent>();
        auto* ai = g->AddComponent<NpcAI>();
        ai->factionNum = faction;
        return ai;
    }
    GameObject* Player(const Vector3& pos) {
        GameObject* p = Object("Player", pos);
        p->SetTag("Player");
        auto* cap = p->AddComponent<CapsuleCollider>();
        cap->height = 1.8f;
        // Half of the 1.8 height, so the capsule reaches from the object's origin at the feet up
        // to 1.8.
        cap->center = {0, 0.9f, 0};
        return p;
    }
    NpcRegistry* registry = nullptr;
};

TEST_F(NpcTest, WalksItsRouteInOrderAndLoops) {
    GameObject* route = Object("Route", {});
    route->AddComponent<WaypointGroup>();
    std::vector<Vector3> pts{{8, 0, 0}, {8, 0, 8}, {0, 0, 8}};
    for (size_t i = 0; i < pts.size(); ++i) Object("W" + std::to_string(i), pts[i], &route->transform());
    Build();
    NpcAI* ai = Soldier("Guard", {0, 0, 0});
    ai->SetRoute(route->GetComponent<WaypointGroup>());
    std::vector<int> visited;
    for (int f = 0; f < 60 * 30 && visited.size() < 5; ++f) {
        world->Step();
        Vector3 p = ai->transform().position();
        // A point counts when the soldier is within 0.7 of it, height ignored, and only if it
        // differs from the last one noted. Without that second condition every frame spent near a
        // point would add it again.
        for (int i = 0; i < 3; ++i)
            if (Vector3::Distance({p.x, 0, p.z}, pts[static_cast<size_t>(i)]) < 0.7f &&
                (visited.empty() || visited.back() != i))
                visited.push_back(i);
    }
    // The second 0 straight after 2 is the loop; the soldier starts 8 m from the nearest point, so
    // the first 0 is a real arrival.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(ai->state(), NpcState::Patrol) << "nobody to see";
}

TEST_F(NpcTest, SeesThePlayerOnlyInItsViewWithNothingInTheWay) {
    struct Case {
        const char* what;
        Vector3 player;
        bool wall;
        bool seen;
    };
    const Case cases[] = {
        {"in front, 20 m", {0, 0, 20}, false, true},
        {"in front, behind a wall", {0, 0, 20}, true, false},
        {"behind, 10 m", {0, 0, -10}, false, false},
        {"behind, 2 m (felt)", {0, 0, -2}, false, true},
        {"in front, past its sight", {0, 0, 70}, false, false},
    };
    for (const Case& c : cases) {
        // Each case needs a world without the last case's player, soldier and wall. SetUp then
        // makes a new one and points registry at the new world's registry.
        world.reset();
        SetUp();
        if (c.wall) Box("Wall", {0, 1.5f, 10}, {6, 3, 0.5f});
        Build();
        GameObject* player = Player(c.player);
        NpcAI* ai = Soldier("Sentry", {0, 0, 0});
        ai->sightRange = 60;
        RunFor(0.6f);
        EXPECT_EQ(ai->target.get() == player, c.seen) << c.what;
        // One that saw the player has turned to it; only the unseen still have it behind.
        if (!c.seen) {
            // Expected of a player the soldier has not seen: true for the one 10 m behind, false
            // for the one hidden by the wall in front.
            EXPECT_EQ(ai->playerIsBehind, c.player.z < 0) << c.what;
        }
    }
}

TEST_F(NpcTest, ChasesOnTheMeshThenStandsAndHandsBurstsToItsGun) {
    Build();
    GameObject* player = Player({0, 0, 30});
    NpcAI* ai = Soldier("Rifleman", {0, 0, 0});
    auto* gun = ai->gameObject().AddComponent<TestGun>();
    ai->NPCAttackComponent = Ref<Component>(gun);
    int attacks = 0;
    Connection c = ai->onAttack.Subscribe([&](NpcAI&) { ++attacks; });
    RunFor(0.5f);
    EXPECT_EQ(ai->target.get(), player);
    EXPECT_EQ(ai->state(), NpcState::Chase) << "30 m is beyond the gun's 15";
    EXPECT_EQ(gun->bursts, 0);

    RunFor(6);
    EXPECT_EQ(ai->state(), NpcState::Attack);
    float d = Vector3::Distance(ai->transform().position(), player->transform().position());
    EXPECT_LT(d, 15.5f) << "came into range";
    EXPECT_GT(d, 12.0f) << "and stopped there instead of walking into the player";
    int before = gun->bursts;
    EXPECT_GE(before, 1);
    Vector3 stood = ai->transform().position();
    // 5.2 s is four cycles of 1.3 s. Only three new bursts are asked for, since the window may
    // open anywhere in a cycle.
    RunFor(5.2f);
    // Half a second of burst, then 0.8 s of pause.
    ASSERT_GE(gun->bursts - before, 3);
    // Starts at 1 because each start time is compared with the one before it. The tolerance is one
    // and a half frames, 0.025 s.
    for (size_t i = 1; i < gun->times.size(); ++i)
        EXPECT_NEAR(gun->times[i] - gun->times[i - 1], 1.3f, 1.5f / 60) << "burst " << i;
    EXPECT_EQ(attacks, gun->bursts);
    EXPECT_LT(Vector3::Distance(ai->transform().position(), stood), 0.2f) << "stands while it fires";
    // At the middle of the player's body, not the feet.
    EXPECT_TRUE(Near(gun->aimedAt, ai->BodyCentre(*player), 1e-3f));
    // The check above would still pass if BodyCentre itself returned the feet; this one does not
    // rely on it.
    EXPECT_GT(gun->aimedAt.y, player->transform().position().y + 0.5f);

    // A switched-off gun gets no bursts (the soldier's death switches it off).
    gun->SetEnabled(false);
    // Counted after the switch-off, so bursts fired earlier do not matter. The 3 s that follow
    // would have room for two more cycles.
    int now = gun->bursts;
    RunFor(3);
    EXPECT_EQ(gun->bursts, now);
}

TEST_F(NpcTest, FactionsFightEachOtherAndDropACorpseAsATarget) {
    Build();
    // Red and Blue face each other 12 m apart, with a second red standing off to the side. Blue
    // may pick either red, so its check accepts both.
    NpcAI* red = Soldier("Red", {0, 0, 0}, 2, 0);
    NpcAI* blue = Soldier("Blue", {0, 0, 12}, 1, 180);
    NpcAI* redFriend = Soldier("RedFriend", {4, 0, 2}, 2, 0);
    RunFor(0.6f);
    EXPECT_EQ(registry->count(), 3);
    EXPECT_EQ(red->target.get(), &blue->gameObject());
    EXPECT_EQ(red->TargetAIComponent.get(), blue);
    EXPECT_EQ(blue->target.get() == &red->gameObject() || blue->target.get() == &redFriend->gameObject(), true);
    EXPECT_NE(redFriend->target.get(), &red->gameObject()) << "the same side is no target";

    // Blue dies: its brain goes off and the reds give it up.
    blue->SetEnabled(false);
    RunFor(0.6f);
    // Blue's object still exists and only its brain is off, so the target does not go empty
    // through a destroyed object; the brain has to give it up.
    EXPECT_FALSE(red->target);
    EXPECT_EQ(red->state(), NpcState::Patrol);
}

TEST_F(NpcTest, LosesSightSearchesWhereItWasLastSeenThenGoesBack) {
    Build();
    GameObject* player = Player({8, 0, 15});
    NpcAI* ai = Soldier("Scout", {8, 0, 0});
    ai->searchTime = 3;
    RunFor(0.6f);
    ASSERT_EQ(ai->target.get(), player);
    // The player gets away, out of its sight.
    player->transform().SetPosition({8, 0, 120});
    RunFor(0.6f);
    EXPECT_EQ(ai->state(), NpcState::Search);
    // The offset from feet to body centre is taken at the player's new place and added to the old
    // one, (8, 0, 15). Had the soldier kept following the player after losing sight, z would be
    // near 120 instead of 15.
    EXPECT_TRUE(Near(ai->lastVisibleTargetPosition, Vector3(8, 0, 15) + (ai->BodyCentre(*player) - player->transform().position()), 1e-3f))
        << "where it was last seen";
    // With the 0.6 s already run this makes 3.6 s since the player vanished, past the searchTime
    // of 3.
    RunFor(3);
    EXPECT_EQ(ai->state(), NpcState::Patrol);
    EXPECT_FALSE(ai->target);

    // A hunter knows where the player is, seen or not.
    NpcAI* hunter = Soldier("Hunter", {-8, 0, 0});
    hunter->huntPlayer = true;
    // The player is still at z = 120, where the scout has just given up on it, so only huntPlayer
    // can explain a target here.
    RunFor(0.6f);
    EXPECT_EQ(hunter->target.get(), player);
    EXPECT_EQ(hunter->state(), NpcState::Chase);
    EXPECT_TRUE(Near(hunter->lastVisibleTargetPosition, hunter->BodyCentre(*player), 1e-3f));
}

TEST_F(NpcTest, AtTheEndOfItsRouteAnAdvancingSoldierComesOnUntilItSeesThePlayer) {
    // The player stands behind a long wall; the route ends on the far side of it, out of sight.
    struct Case {
        const char* what;
        bool advance;
        bool route;
    };
    const Case cases[] = {
        {"route walked, stays", false, true},
        {"route walked, advances", true, true},
        {"no route, advances", true, false},
    };
    for (const Case& c : cases) {
        world.reset();
        SetUp();
        // Spans x from -12 to 12 on ground that reaches 30 each way, so the mesh leaves a way
        // round both ends.
        Box("Wall", {0, 1.5f, 5}, {24, 3, 0.5f});
        Build();
        GameObject* player = Player({0, 0, 12});
        NpcAI* ai = Soldier("Landed", {0, 0, -6});
        ai->advanceOnPlayer = c.advance;
        if (c.route) {
            GameObject* route = Object("Route", {});
            auto* g = route->AddComponent<WaypointGroup>();
            // The route must have an end for the soldier to reach; its single point lies on the
            // soldier's side of the wall.
            g->loop = false;
            Object("W0", {2, 0, -4}, &route->transform());
            ai->SetRoute(g);
        }
        RunFor(40);
        if (c.advance) {
            EXPECT_EQ(ai->target.get(), player) << c.what;
            // The start is z = -6 and the wall's near face z = 4.75, so passing 4 means it left
            // its own side's route point well behind. It need not come all the way to the player.
            EXPECT_GT(ai->transform().position().z, 4.0f) << c.what << ": round the wall";
        } else {
            EXPECT_FALSE(ai->target) << c.what;
            EXPECT_TRUE(Near(Vector3(ai->transform().position().x, 0, ai->transform().position().z), {2, 0, -4}, 0.7f))
                << c.what << ": waits where the route ends";
            EXPECT_EQ(ai->state(), NpcState::Patrol) << c.what;
        }
    }
}

TEST_F(NpcTest, AProvocationSetByTheGameIsFollowed) {
    Build();
    GameObject* player = Player({0, 0, -20});  // behind it, unseen
    NpcAI* ai = Soldier("Hit", {0, 0, 0});
    RunFor(0.5f);
    EXPECT_FALSE(ai->target);
    // What the damage side does on a provoking hit.
    ai->target = Ref<GameObject>(player);
    // Set together with the target while the brain is running, so the brain's own looks, which do
    // not find the player behind it, must not throw that target away.
    ai->damaged = true;
    ai->targetEyeHeight = 0.45f;
    RunFor(1.5f);
    EXPECT_EQ(ai->target.get(), player);
    EXPECT_NE(ai->state(), NpcState::Patrol);
    // It began facing +Z, where this product is -1; above 0.9 means within about 26 degrees of
    // straight at the player.
    EXPECT_GT(Vector3::Dot(ai->transform().forward(), Vector3(0, 0, -1)), 0.9f) << "turned to face the attacker";
}

}  // namespace
}  // namespace hf::test
