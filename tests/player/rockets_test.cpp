// The player's rockets: the stored-rocket rule, the rocket's contact damage and the click
// explosion's fall-off.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Time.h"
#include "engine/data/Content.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "enemies/EnemySeams.h"
#include "mission/DataController.h"
#include "mission/InGameController.h"
#include "mission/GameController.h"
#include "player/FPSPlayer.h"
#include "player/Rockets.h"
#include "tests/kit/PlayerRig.h"
#include "tests/support/TempDir.h"

using namespace hf;
using namespace hf::test;

namespace {

// Each test gets its own scratch directory. Preferences are opened on it before the DataController
// object is created, and closed again before the files go and the base fixture is torn down.
class RocketsTest : public PlayerTest {
protected:
    void SetUp() override {
        RegisterPlayerComponents();
        RegisterMissionComponents();
        PlayerTest::SetUp();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        Object("Data", {})->AddComponent<DataController>();
    }
    void TearDown() override {
        Prefs::Close();
        std::filesystem::remove_all(dir);
        PlayerTest::TearDown();
    }
    hf::test::TempDir scratch{"hf_rockets"};
    std::filesystem::path dir;
};

TEST_F(RocketsTest, OneStoredRocketFiresOnceAndTheHudCountsItDown) {
    auto* hud = Object("HUD", {})->AddComponent<InGameController>();
    hud->RocketTxt = Ref<Text>(Object("Count", {})->AddComponent<Text>());
    MakePlayer();
    std::string error;
    // Turns the rig's ordinary rifle into a launcher. This happens before the PlayerRocket is
    // added, which looks for bazookas to connect to the stock.
    rifle->isBazooka = true;
    rifle->fireMode = FireMode::Semi;
    // A minimal projectile: a small sphere with a body that does not fall. A parse failure leaves
    // its reason in error for the assertion below.
    rifle->projectile = Prefabs::FromJsonText("Rocket", R"({"root": {"name": "Rocket", "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}})", &error);
    ASSERT_TRUE(rifle->projectile) << error;
    auto* launcher = cameraObj->AddComponent<PlayerRocket>();
    (void)launcher;
    DataController::SetRocket(1);
    int launched = 0;
    Connection c = rifle->projectileLaunched.Subscribe([&](Weapon&, GameObject&) { ++launched; });
    // Gives the launcher a few frames to connect the rifle; without that link the shots below
    // would not draw on the stock.
    Frames(3);
    ASSERT_TRUE(rifle->storedRockets) << "the launcher connects the player's bazookas to the stock";

    script().Tap("Fire");
    Frames(30);
    EXPECT_EQ(launched, 1);
    EXPECT_EQ(DataController::Rocket(), 0);
    EXPECT_EQ(hud->RocketTxt->text, "0");
    // The same tap with the stock at 0. The half second before it leaves the first shot time to
    // finish, so an empty stock is what holds this one back.
    script().Tap("Fire");
    Frames(30);
    EXPECT_EQ(launched, 1) << "no rocket left, no shot";
    EXPECT_EQ(DataController::Rocket(), 0) << "the count never goes below zero";
}

TEST_F(RocketsTest, TheLauncherShowsTheChosenModelOnly) {
    struct Case {
        bool select;
        int index;
        int stored;
        int shown;
    } cases[] = {{false, 0, 2, 2}, {true, 1, 2, 1}};
    // The first case shows that without m_SelectWeapon the stored index 2 beats WeaponIndex 0; the
    // second that with it WeaponIndex 1 beats the stored 2.
    for (const Case& c : cases) {
        DataController::SetLastSelectedRocketIndex(c.stored);
        GameObject* root = Object("Launchers", {});
        // The object stays inactive until its models and fields are filled in, so that the
        // component starts with the complete setup when it is activated.
        root->SetActive(false);
        auto* pr = root->AddComponent<PlayerRocket>();
        for (int i = 0; i < 3; ++i) pr->weaponOrder.emplace_back(Object("M" + std::to_string(i), {}, &root->transform()));
        pr->m_SelectWeapon = c.select;
        pr->WeaponIndex = c.index;
        root->SetActive(true);
        Frames(1);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pr->weaponOrder[static_cast<size_t>(i)]->activeSelf(), i == c.shown) << i;
    }
}

// With 40 hit points, a tagged target with detection on takes a first blow of 40, leaving 0 at the
// blast. In the other two cases the only blow is 40 + 10 = 50, leaving -10. The hit points read at
// the moment of the blast therefore tell which blow set it off.
TEST_F(RocketsTest, ARocketBlowsUpOnContactAndATargetTagAddsABlowOfItsFullHitPoints) {
    BoxCollider* hull = Box("Hull", {0, 0, 5}, {1, 1, 1});
    hull->gameObject().SetTag("Metal");
    BoxCollider* rock = Box("Rock", {0, 0, 9}, {1, 1, 1});
    struct Case {
        bool detection;
        BoxCollider* other;
        float hitPointsAtBlast;  // what the first blow left when it went off
    } cases[] = {
        {true, hull, 0.0f},     // its hit points first: exactly spent
        {true, rock, -10.0f},   // untagged: only the hit points + 10
        {false, hull, -10.0f},
    };
    for (const Case& c : cases) {
        GameObject* r = Object("Rocket", {});
        auto* e = r->AddComponent<ExplosiveObject>();
        e->hitPoints = 40;
        auto* rocket = r->AddComponent<RocketObject>();
        rocket->TagDetection = c.detection;
        // A starting value no case expects, so a blast that never reports itself fails the
        // comparison.
        float atBlast = 1e9f;
        Connection blast = e->exploding.Subscribe([&](ExplosiveObject& x) { atBlast = x.hitPoints; });
        // The contact is built by hand and passed straight to the handler, so the result does not
        // depend on a simulated flight.
        Collision hit;
        hit.collider = c.other;
        hit.gameObject = &c.other->gameObject();
        rocket->OnCollisionEnter(hit);
        EXPECT_TRUE(e->exploded());
        EXPECT_FLOAT_EQ(atBlast, c.hitPointsAtBlast) << c.other->gameObject().name() << " " << c.detection;
        Frames(1);
    }
}

// Something the click explosion can hurt.
struct Dummy : Component, IDamageable {
    // Keeps every blow in order, so a test can check how many landed as well as how hard they
    // were.
    std::vector<int> taken;
    void OnTakeDamage(int d) override { taken.push_back(d); }
};

TEST_F(RocketsTest, TheClickExplosionFallsOffFromFiftyAtTheCentreToTenAtTheEdge) {
    auto* tool = Object("Tool", {})->AddComponent<ClickToExplode>();
    struct Case {
        float distance;
        int damage;
    } cases[] = {{0, 50}, {2.5f, 40}, {5, 30}, {9.99f, 10}, {10, 10}, {11, 10}};
    // The fall-off is a straight line, 50 - 4 per metre: 2.5 m gives 50 - 10 = 40, and 9.99 m
    // gives 10.04, which becomes 10. At 11 m the line would give 6, but the result stays at 10.
    for (const Case& c : cases) EXPECT_EQ(tool->DamageAt(c.distance), c.damage) << c.distance;

    // The whole way: an overlap at 5 m deals 30; beyond the radius nothing is found.
    Dummy* near = Box("Near", {5, 0.5f, 0}, {0.5f, 0.5f, 0.5f})->gameObject().AddComponent<Dummy>();
    Dummy* far = Box("Far", {12, 0.5f, 0}, {0.5f, 0.5f, 0.5f})->gameObject().AddComponent<Dummy>();
    Frames(1);
    tool->Explode({0, 0.5f, 0});
    // Exactly one blow is required before the first entry is read; the 30 is the value for 5 m,
    // the distance to the box's centre.
    ASSERT_EQ(near->taken.size(), 1u);
    EXPECT_EQ(near->taken[0], 30);
    EXPECT_TRUE(far->taken.empty());
}

}  // namespace
