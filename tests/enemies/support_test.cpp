// Call-in runs, supply crates, kill zones, turrets and breakable crates on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/CarController.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/Kit.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/settings/Prefs.h"
#include "enemies/CallIns.h"
#include "enemies/CharacterDamage.h"
#include "enemies/Turrets.h"
#include "enemies/Waves.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/Perks.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Each test gets its own world stepped at 60 frames a second, so a time written in a test turns
// into an exact number of frames. The world is declared first and so is destroyed last, after the
// scratch directory.
class SupportTest : public ::testing::Test {
protected:
    // Component types are registered before a test builds a template, because templates name their
    // components as text. Preferences open in a scratch directory, so what one test stores cannot
    // reach the next.
    void SetUp() override {
        RegisterPhysicsComponents();
        RegisterKitComponents();
        RegisterMissionComponents();
        RegisterEnemyComponents();
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        // A scene is made active before the first object is created, so that the data object and
        // everything after it have a scene to live in.
        world.SetActiveScene(world.CreateScene("Test", 2));
        GameObject::Create("Data")->AddComponent<DataController>();
    }
    void TearDown() override {
        // Preferences are closed before their directory is deleted, so nothing is still open in
        // there when the files go.
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // Rounds to the nearest whole frame: Run(1.2) is 72 steps and Run(3.1) is 186. Without the
    // added half, a product that lands just under a whole number would lose a frame.
    void Run(double seconds) {
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    // A template that does not parse marks the test failed but does not stop it, so the caller
    // still receives the null prefab.
    static Prefab Template(const char* name, const char* json) {
        std::string error;
        Prefab p = Prefabs::FromJsonText(name, json, &error);
        EXPECT_TRUE(p) << error;
        return p;
    }
    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_support"};
    std::filesystem::path dir;
};

// A marker for dropped items so they can be counted and timed.
struct Dropped : Component {
    // Shared by every instance in the process and kept from test to test, so a test clears it
    // before it counts. Entries stand in the order the items woke.
    static inline std::vector<float> times;
    void Awake() override { times.push_back(Time::time()); }
};

TEST_F(SupportTest, ASupplyPlaneDropsOneCratePerSecondUpToItsTotalAndOneMorePerLaterEntry) {
    // The marker type has to be known by name before the crate template that asks for it is made
    // into an object.
    Registry::Register<Dropped>("Dropped");
    Dropped::times.clear();
    auto* plane = GameObject::Create("Plane")->AddComponent<AirdropPlaneController>();
    plane->transform().SetPosition({0, 50, 0});
    plane->Airdrop = Template("Crate", R"({"root": {"name": "Crate", "components": [{"type": "Dropped"}]}})");
    plane->TotalAirdropIndex = 3;
    Run(0.1);
    // Taken after the warm-up steps and just before the call, so the drop times are measured from
    // the call and not from the start of the world.
    float start = Time::time();
    plane->DeployAirdrop();
    // The three drops fall at 0, 1 and 2 s. Running on to 5 s leaves room for a fourth or fifth to
    // show up if the total were not kept.
    Run(5);
    ASSERT_EQ(Dropped::times.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(Dropped::times[i] - start, static_cast<float>(i), 0.05f) << i;
    EXPECT_EQ(plane->AirdropIndex, 3);
    // Each crate was let go of: it does not fly on with the plane.
    for (Dropped* d : FindObjectsOfType<Dropped>()) EXPECT_EQ(d->transform().parent(), nullptr);

    // A "HitBox" entry after the run is spent still drops its one crate.
    GameObject* zone = GameObject::Create("Zone");
    zone->SetTag("HitBox");
    auto* box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    // The handler is called directly, so no overlap in the physics world is needed; the plane is
    // 50 m above the zone. The index already equals the total of 3, yet this entry adds one crate
    // and takes it to 4.
    plane->OnTriggerEnter(*box);
    Run(3);
    EXPECT_EQ(Dropped::times.size(), 4u);
    EXPECT_EQ(plane->AirdropIndex, 4);
}

TEST_F(SupportTest, ABomberReleasesABombEveryHalfSecond) {
    Registry::Register<Dropped>("Dropped");
    Dropped::times.clear();
    auto* bomber = GameObject::Create("Bomber")->AddComponent<BomberController>();
    bomber->Bomb = Template("Bomb", R"({"root": {"name": "Bomb", "components": [{"type": "Dropped"}]}})");
    bomber->TotalEnemyIndex = 4;
    Run(0.1);
    bomber->DeployEnemies();
    // Stops between the third drop at 1.0 s and the next one due at 1.5 s, so a frame of drift
    // either way cannot change the count.
    Run(1.2);
    EXPECT_EQ(Dropped::times.size(), 3u) << "at 0, 0.5 and 1.0 s";
    // By 3.2 s a bomb every half second would have made seven; the total of 4 is what ends the
    // run.
    Run(2);
    EXPECT_EQ(Dropped::times.size(), 4u);
}

TEST_F(SupportTest, InfantryPutsOneSoldierOnEverySpawnPointEachCall) {
    auto* inf = GameObject::Create("Infantry")->AddComponent<InfantryController>();
    inf->SoldierPrefab = Template("Friend", R"({"root": {"name": "Friend"}})");
    for (int i = 0; i < 3; ++i) {
        GameObject* p = GameObject::Create("P" + std::to_string(i));
        p->transform().SetPosition({static_cast<float>(i) * 3, 0, 5});
        inf->Position.emplace_back(p);
    }
    // Two calls with no step between them: soldiers already standing at the points do not block
    // the second call. The list fills in point order, so entries 0 to 2 come from the first call
    // and 3 to 5 from the second.
    inf->DeploySoldier();
    inf->DeploySoldier();
    ASSERT_EQ(inf->FriendlyList.size(), 6u);
    EXPECT_EQ(inf->FriendlyList[1]->transform().parent(), &inf->Position[1]->transform());
    // Entry 2 stands on the third point, whose x is 2 * 3 = 6.
    EXPECT_FLOAT_EQ(inf->FriendlyList[2]->transform().position().x, 6.0f);
    EXPECT_EQ(InfantryController::instance(), inf);
}

// The roof's top is at 4.5 and the ground's at 0, and the crates are one metre cubes, so one falls
// 1 m and the other 1.5 m. They are 20 m apart and cannot touch. Only the ground carries the
// "Dirt" tag, which makes the tag the difference being tested.
TEST_F(SupportTest, ASupplyCrateOpensOnDirtOnlyAndLeavesOnePickupAboveIt) {
    Registry::Register<Dropped>("Dropped");
    Dropped::times.clear();
    GameObject* roof = GameObject::Create("Roof");
    roof->transform().SetPosition({0, 4, 0});
    roof->AddComponent<BoxCollider>()->size = {10, 1, 10};
    GameObject* ground = GameObject::Create("Ground");
    ground->SetTag("Dirt");
    ground->transform().SetPosition({20, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->size = {10, 1, 10};
    const char* crateJson = R"({"root": {"name": "Supply", "components": [
        {"type": "Rigidbody"}, {"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "AirDropBox"}],
        "children": [{"name": "Plank", "position": [0.4, 0, 0], "components": [
            {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider", "size": [0.2, 1, 1]}]}]}})";
    Prefab pickup = Template("Pick", R"({"root": {"name": "Pick", "components": [{"type": "Dropped"}]}})");
    Prefab crate = Template("Supply", crateJson);

    GameObject* onRoof = Instantiate(crate, {0, 6, 0}, Quaternion::identity());
    GameObject* onDirt = Instantiate(crate, {20, 2, 0}, Quaternion::identity());
    Ref<GameObject> dirtRef(onDirt);
    for (GameObject* g : {onRoof, onDirt}) {
        auto* b = g->GetComponent<AirDropBox>();
        b->Pickups = {pickup};
        for (auto& c : b->meshColliders) c->SetEnabled(false);  // loose parts are off while it falls
    }
    // Long enough for both crates to come to rest, yet short of the 3 s after opening at which the
    // broken crate is removed, so its parts can still be examined below.
    Run(2);
    EXPECT_FALSE(onRoof->GetComponent<AirDropBox>()->opened()) << "a roof is not the ground";
    auto* box = onDirt->GetComponent<AirDropBox>();
    ASSERT_TRUE(box->opened());
    ASSERT_EQ(Dropped::times.size(), 1u);
    Dropped* pick = FindObjectOfType<Dropped>();
    // Heights are compared with the crate where it lies now, not where it was dropped from. The
    // crate's own top is only 0.5 m above its centre, so 1.5 m is clear of it.
    EXPECT_GT(pick->transform().position().y, onDirt->transform().position().y + 1.5f);
    // The plank is authored kinematic, so this shows that opening is what sets the loose parts
    // free.
    for (auto& b : box->rigidbodies) EXPECT_FALSE(b->isKinematic);
    for (auto& c : box->meshColliders) EXPECT_TRUE(c->enabled());
    EXPECT_FALSE(onDirt->GetComponent<BoxCollider>()->enabled());
    // The crate is gone after this, so only the weak reference may be used; the raw pointer and
    // the component pointers taken from it no longer point at anything.
    Run(3.1);
    EXPECT_FALSE(dirtRef) << "the broken crate is removed 3 s after it opened";
}

TEST_F(SupportTest, AKillZoneKillsWhatCanDieRemovesPropsAndLeavesTheGround) {
    auto* zone = GameObject::Create("Zone")->AddComponent<Destructor>();
    struct Case {
        const char* what;
        bool elseDestructor;
        const char* tag;
        bool removed;
    } cases[] = {
        {"tree", false, "Untagged", true},
        {"ground", false, "Dirt", false},
        {"tree under a guarded zone", true, "Untagged", false},
    };
    // The guard flag and the tag are checked separately: the same untagged prop is removed with
    // the flag off and kept with it on, while "Dirt" is kept even with the flag off.
    for (const Case& c : cases) {
        zone->ElseDestructor = c.elseDestructor;
        GameObject* g = GameObject::Create(c.what);
        g->SetTag(c.tag);
        Ref<GameObject> ref(g);
        zone->OnTriggerEnter(*g->AddComponent<BoxCollider>());
        // One step lets a removal that waits for the end of the frame finish before the reference
        // is read.
        world.Step();
        EXPECT_EQ(!ref, c.removed) << c.what;
    }
    // The last row of the table left the guard on, and with it on the zone spares things, so it is
    // turned off again for the barrel.
    zone->ElseDestructor = false;
    GameObject* barrel = GameObject::Create("Barrel");
    auto* e = barrel->AddComponent<ExplosiveObject>();
    // Keeps the explosion from removing the barrel itself, so if the barrel were gone afterwards
    // the zone would have to be the cause.
    e->destroyOnExplode = false;
    zone->OnTriggerEnter(*barrel->AddComponent<BoxCollider>());
    EXPECT_TRUE(e->exploded());
    world.Step();
    EXPECT_TRUE(barrel->alive()) << "an explosive is blown up, not simply removed";
}

// ---- turrets ----------------------------------------------------------------------------------------------

TEST_F(SupportTest, TurretsStartedInTurnStaggerTheirReloads) {
    // In the first three rows the result is the authored time plus the raised count: 4 + (0.5 +
    // 0.5) = 5. The last row shows that a longer time is not simply added to: the sum would be 5.8
    // + 1.0 = 6.8, but 4.2 is expected.
    struct Case {
        float count;     // the world's count before the turret starts
        float authored;  // reload time in the template
        float expected;
    } cases[] = {
        {0.0f, 4.0f, 4.5f}, {0.5f, 4.0f, 5.0f}, {1.0f, 4.0f, 5.5f}, {0.5f, 5.8f, 4.2f},
    };
    for (const Case& c : cases) {
        // The count is one value shared by all turrets and outlives a test, so each row sets it
        // rather than relying on what ran before.
        TurretElevation::startedCount() = c.count;
        GameObject* tank = GameObject::Create("Tank");
        tank->AddComponent<Rigidbody>();
        tank->AddComponent<CarController>();
        auto* t = tank->AddComponent<TurretElevation>();
        t->reloadTime = c.authored;
        world.Step();
        EXPECT_FLOAT_EQ(t->reloadTime, c.expected) << "count " << c.count << ", authored " << c.authored;
        // Tanks from earlier rows are still in the world, so a rise of exactly 0.5 also shows that
        // a turret adds to the count once, when it starts, and not on every frame.
        EXPECT_FLOAT_EQ(TurretElevation::startedCount(), c.count + 0.5f);
    }
    // A turret without a car controller (a fixed gun) keeps its reload and the count.
    float before = TurretElevation::startedCount();
    auto* gun = GameObject::Create("Gun")->AddComponent<TurretElevation>();
    gun->reloadTime = 3;
    world.Step();
    EXPECT_FLOAT_EQ(gun->reloadTime, 3.0f);
    EXPECT_FLOAT_EQ(TurretElevation::startedCount(), before);
}

TEST_F(SupportTest, AParkedTurretFiresOnlyWhenItsBarrelSeesThePlayer) {
    Template("Shell", R"({"root": {"name": "Shell", "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}})");
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->transform().SetPosition({0, 0, 30});
    player->AddComponent<CapsuleCollider>()->height = 2;
    GameObject* tank = GameObject::Create("Tank");
    tank->AddComponent<Rigidbody>()->useGravity = false;
    auto* t = tank->AddComponent<TurretElevation>();
    GameObject* muzzle = GameObject::Create("Muzzle", &tank->transform());
    muzzle->transform().SetLocalPosition({0, 0, 2});
    t->barrelShootPoint = Ref<GameObject>(muzzle);
    t->projectile = Template("Shell", R"({"root": {"name": "Shell", "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}})");
    t->reloadTime = 1;
    t->Range = 50;
    t->bulletVelocity = 5;
    // The player is 30 m away, inside the range of 50, so a single step is enough for the turret
    // to start and choose to attack.
    world.Step();
    EXPECT_EQ(t->AIMode, TurretElevation::Mode::Attack);
    EXPECT_TRUE(tank->GetComponent<Rigidbody>()->isKinematic);

    // A wall between barrel and player: the reload runs out but nothing is fired.
    GameObject* wall = GameObject::Create("Wall");
    wall->transform().SetPosition({0, 0, 10});
    wall->AddComponent<BoxCollider>()->size = {6, 6, 1};
    Run(2);
    // The one body found is the tank's own. The loading time keeps growing past the 1 s reload
    // while the view is blocked, which is why the shot can come at once later.
    EXPECT_EQ(FindObjectsOfType<Rigidbody>().size(), 1u) << "no shell";
    EXPECT_GE(t->loadingTime, 1.9f);

    Destroy(wall);
    // Two steps: one for the wall's removal to finish, one for the turret to look along a clear
    // line and fire.
    world.Step();
    world.Step();
    EXPECT_EQ(FindObjectsOfType<Rigidbody>().size(), 2u) << "one shell as soon as the way is clear";
    EXPECT_LT(t->loadingTime, 0.1f);
    // Half of the 1 s reload, so a second shell now would mean that firing had not reset the
    // loading time.
    Run(0.5);
    EXPECT_EQ(FindObjectsOfType<Rigidbody>().size(), 2u) << "the next waits for the reload";
}

// ---- breakable crates -------------------------------------------------------------------------------------

TEST_F(SupportTest, ACrateHitTwicePastZeroGrantsOneConsumableAndFreesItsPoint) {
    auto* field = GameObject::Create("Field")->AddComponent<PowerupsController>();
    field->Poweruplimit = 0;
    GameObject* point = GameObject::Create("Point");
    field->Poweruppoints.push_back({Ref<GameObject>(point), true});
    field->Powerups.push_back(Template("Box", R"({"root": {"name": "Box", "components": [{"type": "BreakableObject"}]}})"));
    world.Step();

    struct Case {
        Powerups kind;
        bool airdropped;
    } cases[] = {{Powerups::Health, false}, {Powerups::Rocket, true}};
    for (const Case& c : cases) {
        // Both counts start at zero, so a sum of 1 proves that one consumable was granted and none
        // of the other kind.
        DataController::SetRepairKit(0);
        DataController::SetRocket(0);
        // Set again for each row, because the placed crate in the first row frees the point.
        field->Poweruppoints[0].PositionUsed = true;
        auto* crate = GameObject::Create("Crate")->AddComponent<BreakableObject>();
        crate->m_Powerups = c.kind;
        crate->Airdropped = c.airdropped;
        Ref<GameObject> ref(&crate->gameObject());
        // The final -150 after three hits of 100 means the crate starts at 150 and passes through
        // 50, -50 and -150. Two hits leave it below zero, and still only one consumable may be
        // granted.
        crate->ApplyDamage(100);
        EXPECT_FALSE(crate->broken);
        crate->ApplyDamage(100);
        crate->ApplyDamage(100);
        EXPECT_TRUE(crate->broken);
        EXPECT_FLOAT_EQ(crate->hitPoints, -150.0f);
        Run(0.1);
        EXPECT_FALSE(ref);
        int kits = DataController::RepairKit(), rockets = DataController::Rocket();
        EXPECT_EQ(kits + rockets, 1);
        EXPECT_EQ(kits, c.kind == Powerups::Health ? 1 : 0);
        // A placed crate frees its point and a replacement is on its way; an airdropped one
        // holds no point and leaves the field alone.
        EXPECT_EQ(field->Poweruppoints[0].PositionUsed, c.airdropped);
        EXPECT_EQ(field->pending(), c.airdropped ? 0 : 1);
        // Gives the replacement ordered in the first row time to arrive; otherwise it would still
        // be pending when the airdropped row expects 0.
        Run(11);
    }
}

TEST_F(SupportTest, AHealthBarLeavesWithItsOwner) {
    GameObject* owner = GameObject::Create("Owner");
    owner->transform().SetPosition({1, 0, 2});
    GameObject* bar = GameObject::Create("Bar");
    Ref<GameObject> barRef(bar);
    auto* follow = bar->AddComponent<FollowTarget>();
    follow->Target = Ref<GameObject>(owner);
    follow->Offset = {0, 2, 0};
    // The bar takes the owner's position plus the offset, so its height is 0 + 2.
    world.Step();
    EXPECT_FLOAT_EQ(bar->transform().position().y, 2.0f);
    Destroy(owner);
    // The owner's removal has to finish before the bar can notice it, and the bar's own removal
    // comes after that, hence a second step.
    world.Step();
    world.Step();
    EXPECT_FALSE(barRef);
}

}  // namespace
