// The player's guns: the hit test into damage receivers, fire modes and cadence, magazine
// and reload, the bazooka's stored rockets, spread, switching, zoom, the view's camera
// modes and death camera, and impact effects by surface.
#include <gtest/gtest.h>

#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/kit/KitConfig.h"
#include "engine/kit/ScopeView.h"
#include "engine/render/MeshRenderer.h"
#include "tests/kit/PlayerRig.h"

namespace hf::test {
namespace {

// Common ground for the gun tests: a player with the rifle in hand, ready to fire. The checks in
// SetUp are fatal, and gtest then skips the test body, so a rig that is not ready does not show up
// as a string of misleading shot failures.
class WeaponTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        MakePlayer();
        Frames(3);
        ASSERT_EQ(manager->CurrentWeapon(), rifle);
        ASSERT_TRUE(rifle->armed);
    }
    // Worked out afresh on each call, since the camera moves with the body. Shots start here and
    // run along +z until the view is turned, so the tests place targets by adding to z.
    Vector3 eye() const { return cameraObj->transform().position(); }
};

// The gun fires on the input the game calls fire, whatever its name.
TEST_F(WeaponTest, TheTriggerIsTheInputTheGameNames) {
    // Kept so that the shared settings can be put back at the end; a later test in the same
    // process would otherwise still fire on "Jump".
    const KitConfig shipped = KitSettings();
    KitConfig renamed = shipped;
    renamed.input.fire = "Jump";
    ConfigureKit(renamed);
    rifle->fireMode = FireMode::Semi;
    int shots = 0;
    Connection c = rifle->fired.Subscribe([&](Weapon&) { ++shots; });
    script().Tap("Fire");
    // Half a second leaves ample time for a late shot, so the zero below means the old name is
    // really not read.
    Frames(30);
    EXPECT_EQ(shots, 0);
    script().Tap("Jump");
    Frames(1);
    EXPECT_EQ(shots, 1);
    ConfigureKit(shipped);
}

TEST_F(WeaponTest, AShotReachesTheReceiverOfTheStruckPartAndTellsTheGame) {
    // A soldier: the receiver on the root, the collider on a child (a body zone).
    GameObject* soldier = Object("Soldier", eye() + Vector3(0, 0, 20));
    // The receiver and the collider are on different objects, so the hit has to look upward from
    // the struck collider to find whom to damage.
    auto* receiver = soldier->AddComponent<Target>();
    GameObject* head = Object("Head", soldier->transform().position(), &soldier->transform());
    head->SetLayer(13);
    head->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    // The player's own lean collider sits right in front of the eyes and is not a target.
    GameObject* leanCol = Object("Lean", eye() + Vector3(0, 0, 0.5f), &body->transform());
    // This sphere is 0.5 m ahead and right on the line of fire. Without the player's layer it
    // would take the shot before the head 20 m away.
    leanCol->SetLayer(kPlayerLayer);
    leanCol->AddComponent<SphereCollider>()->radius = 0.2f;

    // Both listeners write to one list, which records the order of the two signals: the hit is
    // told first, so a listener to fired can already count on the hit having been handled.
    std::vector<std::string> order;
    Connection a = rifle->fired.Subscribe([&](Weapon&) { order.push_back("fired"); });
    Connection b = rifle->targetHit.Subscribe([&](Weapon&, const WeaponHit& h) {
        order.push_back("hit");
        EXPECT_EQ(h.receiver, receiver);
        EXPECT_EQ(h.hit.collider->gameObject().name(), "Head");
    });
    std::string cue;
    rifle->fireSoundName = "RifleShot";
    Connection c = rifle->fireSoundCue.Subscribe([&](Weapon&, const std::string& s) { cue = s; });

    rifle->fireMode = FireMode::Semi;
    script().Tap("Fire");
    Frames(1);
    ASSERT_EQ(receiver->hits.size(), 1u);
    const HitInfo& h = receiver->hits[0];
    EXPECT_FLOAT_EQ(h.damage, rifle->damage);
    EXPECT_TRUE(h.isPlayer);
    EXPECT_FALSE(h.isExplosion);
    EXPECT_FALSE(h.hitBody);
    EXPECT_FLOAT_EQ(h.force, 0);
    // The attacker is the player's body, not the weapon object, while the attacker's position is
    // that of the eyes.
    EXPECT_EQ(h.attacker.get(), body);
    EXPECT_TRUE(Near(h.direction, Vector3::forward(), 1e-4f));
    EXPECT_TRUE(Near(h.attackerPosition, eye(), 1e-4f));
    EXPECT_EQ(order, (std::vector<std::string>{"hit", "fired"}));
    EXPECT_EQ(cue, "RifleShot");
    EXPECT_EQ(rifle->ammo, 29);

    // Flash and tracer show, then go.
    EXPECT_TRUE(rifle->muzzleFlash->activeSelf());
    EXPECT_TRUE(rifle->tracer->enabled());
    EXPECT_EQ(rifle->tracer->positionCount(), 2);
    // Six frames are 0.1 s, twice the 0.05 s that 20 m take at 400 m/s.
    Frames(6);
    EXPECT_FALSE(rifle->muzzleFlash->activeSelf());
    EXPECT_FALSE(rifle->tracer->enabled()) << "a 20 m tracer at 400 m/s is gone within 0.1 s";

    // A wall in between takes the shot.
    Box("Wall", eye() + Vector3(0, 0, 10), {4, 4, 0.5f});
    // Puts the last shot far into the past so the cadence cannot hold back this one. The unchanged
    // hit count must come from the wall, not from a gun that was still waiting.
    rifle->lastShotTime = -100;
    script().Tap("Fire");
    Frames(2);
    EXPECT_EQ(receiver->hits.size(), 1u);
}

TEST_F(WeaponTest, FireModesAndTheirCadence) {
    TargetAt(eye() + Vector3(0, 0, 30), {4, 4, 1});
    // Holding for 60 frames at 0.1 s between shots gives auto fire shots at 0.0, 0.1 and so on to
    // 0.9 s, ten in all. The semi and burst cases pair a long hold with a tap to show that the
    // length of the press makes no difference there.
    struct Case {
        const char* what;
        FireMode mode;
        int holdFrames;
        int expectShots;
    } cases[] = {
        {"semi held one second fires once", FireMode::Semi, 60, 1},
        {"semi tapped fires once", FireMode::Semi, 1, 1},
        {"burst tapped fires the whole burst", FireMode::Burst, 1, 3},
        {"burst held fires one burst", FireMode::Burst, 60, 3},
        {"auto held one second: 0.1 s apart", FireMode::Auto, 60, 10},
        {"auto tapped fires once", FireMode::Auto, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A hundred rounds are more than any case uses, so no count is cut short by an empty
        // magazine or a reload.
        rifle->ammo = rifle->magazineSize = 100;
        rifle->fireMode = c.mode;
        // Idle time with the trigger up, so the cadence of the case before cannot delay the first
        // shot of this one.
        Frames(30);
        // shotsFired runs on through all the cases, so each one compares with its own start.
        int before = rifle->shotsFired;
        script().Tap("Fire", c.holdFrames);
        // The 30 frames after the release let a tapped burst finish and would show any shot that
        // comes too late.
        Frames(c.holdFrames + 30);
        EXPECT_EQ(rifle->shotsFired - before, c.expectShots);
    }
    // "Fire Mode" cycles through the allowed modes only.
    rifle->allowSemi = true;
    // With burst ruled out, the step from semi has to skip it and land on auto, and the next has
    // to wrap round to semi.
    rifle->allowBurst = false;
    rifle->allowAuto = true;
    rifle->fireMode = FireMode::Semi;
    script().Tap("Fire Mode");
    Frames(2);
    EXPECT_EQ(rifle->fireMode, FireMode::Auto);
    script().Tap("Fire Mode");
    Frames(2);
    EXPECT_EQ(rifle->fireMode, FireMode::Semi);
}

TEST_F(WeaponTest, TheMagazineEmptiesReloadsFromTheReserveAndShellsGoInOneByOne) {
    // Small numbers make the sums easy to follow: 5 in the magazine and 7 in reserve allow one
    // full reload and then a partial one of 2.
    rifle->magazineSize = rifle->ammo = 5;
    rifle->reserveAmmo = 7;
    rifle->reloadTime = 1;
    int dry = 0, started = 0, finished = 0;
    Connection a = rifle->dryFired.Subscribe([&](Weapon&) { ++dry; });
    Connection b = rifle->reloadStarted.Subscribe([&](Weapon&) { ++started; });
    Connection c = rifle->reloadFinished.Subscribe([&](Weapon&) { ++finished; });
    script().Press("Fire");
    // A second of fire has room for ten shots, but the magazine holds five. The trigger stays down
    // after the last of them without a click or a reload, which the totals of one dry shot and two
    // reloads further down confirm.
    Frames(60);
    EXPECT_EQ(rifle->shotsFired, 5);
    EXPECT_EQ(rifle->ammo, 0);
    script().Release("Fire");
    // A frame with the button up makes the next tap a new press.
    Frames(1);
    // Pulling an empty trigger clicks once and starts the reload.
    script().Tap("Fire");
    Frames(2);
    EXPECT_EQ(dry, 1);
    EXPECT_TRUE(rifle->reloading);
    EXPECT_FALSE(rifle->CanFire());
    // Slightly more than the reload time of 1 s. Five rounds go in, which leaves 7 - 5 = 2 in
    // reserve.
    RunFor(1.05f);
    EXPECT_FALSE(rifle->reloading);
    EXPECT_EQ(rifle->ammo, 5);
    EXPECT_EQ(rifle->reserveAmmo, 2);
    // The last two rounds: a partial magazine, flagged as the last reload.
    rifle->ammo = 1;
    script().Tap("Reload");
    Frames(2);
    EXPECT_TRUE(rifle->lastReload);
    RunFor(1.05f);
    EXPECT_EQ(rifle->ammo, 3);
    EXPECT_EQ(rifle->reserveAmmo, 0);
    // Nothing left to put in: no reload.
    rifle->ammo = 1;
    // A refused reload returns false and sends no signal, so both counts stay at two.
    EXPECT_FALSE(rifle->Reload());
    EXPECT_EQ(started, 2);
    EXPECT_EQ(finished, 2);

    // Shells: one per step until full.
    rifle->roundsPerReload = 1;
    rifle->reserveAmmo = -1;  // unlimited
    rifle->ammo = 2;
    ASSERT_TRUE(rifle->Reload());
    RunFor(1.05f);
    EXPECT_EQ(rifle->ammo, 3);
    EXPECT_TRUE(rifle->reloading);
    RunFor(2.05f);
    EXPECT_EQ(rifle->ammo, 5);
    EXPECT_FALSE(rifle->reloading);
}

TEST_F(WeaponTest, ABazookaSpendsStoredRocketsAndFiresNothingWithoutThem) {
    std::string error;
    // Gravity is off so the rocket keeps to the line of the aim and its distance can be read from
    // z.
    Prefab rocket = Prefabs::FromJsonText("TestRocket", R"({"root": {"name": "Rocket", "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.1}]}})", &error);
    ASSERT_TRUE(rocket) << error;
    Weapon* bazooka = rifle;
    bazooka->isBazooka = true;
    bazooka->projectile = rocket;
    bazooka->fireMode = FireMode::Semi;
    // The number of rockets lives outside the weapon, which reads and writes it through these two
    // functions. The test can therefore see directly what a shot took.
    int stored = 1;
    bazooka->storedRockets = [&] { return stored; };
    bazooka->setStoredRockets = [&](int n) { stored = n; };
    std::vector<GameObject*> launched;
    Connection a = bazooka->projectileLaunched.Subscribe([&](Weapon&, GameObject& p) { launched.push_back(&p); });
    int dry = 0;
    Connection b = bazooka->dryFired.Subscribe([&](Weapon&) { ++dry; });

    script().Tap("Fire");
    Frames(2);
    EXPECT_EQ(stored, 0);
    ASSERT_EQ(launched.size(), 1u);
    // Waits out the cadence, so the second pull is refused for want of a rocket and not because it
    // came too soon.
    Frames(20);
    script().Tap("Fire");
    Frames(20);
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(dry, 1);
    // The launch took a round from the magazine as well as a rocket, 30 down to 29, and the dry
    // pull left it there.
    EXPECT_EQ(bazooka->ammo, 29) << "the magazine is not spent by a pull that fired nothing";
    // The rocket flew along the aim.
    ASSERT_TRUE(launched[0]->alive());
    EXPECT_GT(launched[0]->transform().position().z, 10.0f);
}

TEST_F(WeaponTest, SpreadGrowsWithFiringAndMovingShrinksBackAndAimingNarrowsIt) {
    // Round values let the sums be done by hand: 0.5 at rest, 1.0 more per shot, 2.0 more when
    // moving.
    rifle->baseSpread = 0.5f;
    rifle->shotSpread = 1.0f;
    rifle->moveSpread = 2.0f;
    rifle->maxSpread = 6.0f;
    rifle->spreadRecovery = 5.0f;
    EXPECT_FLOAT_EQ(rifle->SpreadNow(), 0.5f);
    rifle->fireMode = FireMode::Auto;
    // Shots 0.1 s apart add 1.0 each, while a recovery of 5.0 a second takes back 0.5 in that
    // time, so the spread climbs as long as the trigger is down.
    script().Tap("Fire", 24);  // four or five shots
    Frames(24);
    EXPECT_GT(rifle->SpreadNow(), 2.0f);
    // Two seconds of recovery are worth 10, more than the maximum of 6, so the spread is back at
    // exactly its base.
    RunFor(2);
    EXPECT_FLOAT_EQ(rifle->SpreadNow(), 0.5f);
    script().Press("Forward");
    Frames(60);
    EXPECT_NEAR(rifle->SpreadNow(), 0.5f + 2.0f, 0.05f);
    script().ReleaseAll();
    Frames(60);
    manager->zoomed = true;
    Frames(2);
    EXPECT_NEAR(rifle->SpreadNow(), 0.5f * rifle->zoomSpreadFactor, 1e-4f);

    // Spread scatters the shots around the aim, within the cone.
    rifle->baseSpread = 3;
    // The aim is still on from the check above. A factor of 1 keeps it from narrowing the cone,
    // which makes the limit exactly the base spread of 3 degrees.
    rifle->zoomSpreadFactor = 1;
    std::vector<Vector3> dirs;
    Connection c = rifle->hitSomething.Subscribe([&](Weapon&, const WeaponHit& h) { dirs.push_back(h.direction); });
    // At 50 m a stray of 3 degrees is about 2.6 m, so a wall 100 m wide catches each shot and the
    // list gets one direction per shot.
    Box("Backstop", eye() + Vector3(0, 0, 50), {100, 100, 1});
    for (int i = 0; i < 20; ++i) {
        // The twenty shots are fired without a frame between them. Moving the last shot back lets
        // each one pass the cadence, and clearing the grown spread keeps each within the same
        // cone.
        rifle->lastShotTime = -100;
        rifle->currentSpread = 0;
        ASSERT_TRUE(rifle->Fire());
    }
    ASSERT_EQ(dirs.size(), 20u);
    float widest = 0;
    bool allSame = true;
    for (const Vector3& d : dirs) {
        // The widest angle proves that the cone holds; the comparison with the first direction
        // proves that the shots scatter at all, since shots with no spread would pass the first
        // check too.
        widest = std::max(widest, Vector3::Angle(d, rifle->AimDirection()));
        allSame = allSame && Near(d, dirs[0], 1e-5f);
    }
    EXPECT_LE(widest, 3.0f + 1e-3f);
    EXPECT_FALSE(allSame);
}

TEST_F(WeaponTest, SwitchingLowersOneWeaponRaisesTheNextAndNeitherFiresMeanwhile) {
    Weapon* pistol = MakeWeapon("Pistol", cameraObj);
    // A new weapon takes the next index and stays inactive until chosen, so adding one does not
    // change what the player holds.
    EXPECT_EQ(manager->AddWeapon(pistol), 1);
    EXPECT_FALSE(pistol->gameObject().activeSelf());
    std::vector<int> changes;
    Connection c = manager->weaponChanged.Subscribe([&](WeaponManager&, int i) { changes.push_back(i); });

    // The input names count from 1 and the indices from 0, so this selects index 1, the pistol.
    script().Tap("Select Weapon 2");
    Frames(2);
    EXPECT_TRUE(manager->switching);
    EXPECT_FALSE(rifle->CanFire());
    // The objects change over half way through the switch. The two frames already run put each
    // check just past its mark: here the pistol is up but may not fire yet, and after the second
    // half it may.
    RunFor(manager->switchTime * 0.5f);
    EXPECT_FALSE(rifle->gameObject().activeSelf());
    EXPECT_TRUE(pistol->gameObject().activeSelf());
    EXPECT_FALSE(pistol->CanFire());
    RunFor(manager->switchTime * 0.5f);
    EXPECT_FALSE(manager->switching);
    EXPECT_EQ(manager->CurrentWeapon(), pistol);
    EXPECT_TRUE(pistol->CanFire());
    // One signal for the whole switch, carrying the index of the new weapon.
    EXPECT_EQ(changes, std::vector<int>{1});
    // Next wraps around; the same weapon again is no switch.
    script().Tap("Select Next Weapon");
    RunFor(1);
    EXPECT_EQ(manager->CurrentWeapon(), rifle);
    // Index 0 is already in hand and index 5 does not exist; both are refused with false.
    EXPECT_FALSE(manager->SelectWeapon(0));
    EXPECT_FALSE(manager->SelectWeapon(5));

    // Put away mid-reload: the reload does not finish behind the player's back.
    rifle->ammo = 3;
    ASSERT_TRUE(rifle->Reload());
    // Switching away drops the reload instead of pausing it: three seconds after the rifle comes
    // back it still has its 3 rounds.
    manager->SelectWeapon(1);
    RunFor(1);
    manager->SelectWeapon(0);
    RunFor(3);
    EXPECT_EQ(rifle->ammo, 3);
    EXPECT_FALSE(rifle->reloading);
}

// The camera control eases the view toward the weapon's aim every frame; a scope on top of the
// aim must hold its own magnification against it, each level its own, and hand the view back.
TEST_F(WeaponTest, AScopeHoldsEachMagnificationAgainstTheAimEasing) {
    const float unaided = control->defaultFieldOfView;
    // The aim's own view is set apart from the scope's views, so the checks can tell which of the
    // two is in force.
    rifle->zoomFieldOfView = 38;
    auto* scope = rifle->gameObject().AddComponent<ScopeView>();
    scope->zoomLevels = {4, 8};
    manager->zoomed = true;
    Frames(6);  // the aim's ease is under way, far from both ends
    // Above 40 means the ease toward 38 is still going on, so the scope has to hold against a view
    // that is being changed and not one at rest.
    ASSERT_GT(camera->fieldOfView, 40.0f);
    scope->SetScope(true, 0);
    struct Case {
        float magnification;
        float seconds;  // held this long
    };
    // The magnification divides the unaided view, so 60 degrees would become 15 at x4 and 7.5 at
    // x8. The order 4, 8, 4 also takes the zoom past its last level and back to the first, and the
    // short last hold leaves little time to settle.
    for (const Case& c : {Case{4, 2}, Case{8, 2}, Case{4, 0.5f}}) {
        // The scope starts at x4, so the first case needs no step and the other two need one each.
        if (scope->magnification() != c.magnification) scope->CycleZoom();
        RunFor(c.seconds);
        EXPECT_NEAR(camera->fieldOfView, unaided / c.magnification, 1e-3f) << "x" << c.magnification;
    }
    // Taken off while the aim is still on, so the view must settle at the aim's 38 and not at the
    // unaided width, which returns after the aim ends too.
    scope->SetScope(false, 0);
    RunFor(2);
    EXPECT_NEAR(camera->fieldOfView, rifle->zoomFieldOfView, 0.05f) << "still aiming: back to the aim's view";
    manager->zoomed = false;
    RunFor(2);
    EXPECT_NEAR(camera->fieldOfView, unaided, 0.05f);
}

TEST_F(WeaponTest, AimingZoomsTheViewAndSprintingOrCarryingKeepsTheGunDown) {
    const float normal = camera->fieldOfView;
    manager->zoomed = true;
    RunFor(1);
    EXPECT_NEAR(camera->fieldOfView, rifle->zoomFieldOfView, 0.05f);
    EXPECT_TRUE(rifle->zoomed);
    EXPECT_TRUE(look->zoomed);
    manager->zoomed = false;
    RunFor(1);
    EXPECT_NEAR(camera->fieldOfView, normal, 0.05f);
    // A weapon that cannot zoom ignores the aim.
    rifle->canZoom = false;
    manager->zoomed = true;
    RunFor(1);
    EXPECT_NEAR(camera->fieldOfView, normal, 0.05f);
    manager->zoomed = false;

    script().Press("Forward");
    script().PressKey(KeyCode::LeftShift);
    Frames(5);
    // Makes sure the sprint has begun, or the check after it would not be about sprinting.
    ASSERT_TRUE(walker->sprintActive);
    EXPECT_FALSE(rifle->CanFire());
    script().ReleaseAll();
    Frames(5);
    EXPECT_TRUE(rifle->CanFire());
    // No frame runs between this and the check: CanFire answers from the state at the moment it is
    // called.
    manager->holdingObject = true;
    EXPECT_FALSE(rifle->CanFire());
}

TEST_F(WeaponTest, ThirdPersonBacksOffUntilAWallAndTheDeathCameraFallsAndWatchesTheBody) {
    script().Tap("Toggle Camera");
    // Time for the camera to move all the way out, since the distance is compared with a tolerance
    // of a millimetre.
    RunFor(1.5f);
    EXPECT_TRUE(control->thirdPerson);
    EXPECT_NEAR(control->currentDistance, control->thirdPersonDistance, 1e-3f);
    // A wall 1 m behind the head pulls the view in.
    Box("Wall Behind", walker->eyes->transform().position() + Vector3(0, 0, -1.5f), {6, 6, 1});
    Frames(2);
    EXPECT_LT(control->currentDistance, 1.0f);
    script().Tap("Toggle Camera");
    RunFor(1);
    EXPECT_FALSE(control->thirdPerson);
    EXPECT_FLOAT_EQ(control->currentDistance, 0);

    control->deathTarget = Ref<GameObject>(body);
    // Taken before the death camera starts, as the height from which the fall is judged.
    const Vector3 head = eye();
    control->ActivateDeathCamera();
    Frames(1);
    ASSERT_TRUE(control->deathCameraActive);
    // The player's camera is switched off and the death camera takes its place, so code that asks
    // for the main camera gets the one in use.
    EXPECT_FALSE(camera->enabled());
    GameObject* dc = control->deathCamera.get();
    ASSERT_TRUE(dc);
    ASSERT_TRUE(dc->GetComponent<Camera>());
    EXPECT_EQ(Camera::main(), dc->GetComponent<Camera>());
    // The margin of 0.2 s lets the fall finish before the resting height is measured.
    RunFor(control->deathFallTime + 0.2f);
    Vector3 p = dc->transform().position();
    EXPECT_NEAR(p.y, control->deathCameraHeight, 0.02f);
    EXPECT_LT(p.y, head.y);
    // The camera looks at a point 0.4 m above the body's origin. A dot product over 0.99 keeps it
    // within about 8 degrees of that.
    Vector3 toBody = (body->transform().position() + Vector3(0, 0.4f, 0) - p).normalized();
    EXPECT_GT(Vector3::Dot(dc->transform().forward(), toBody), 0.99f);
    // Input no longer moves the view.
    script().Tap("Toggle Camera");
    Frames(3);
    EXPECT_FALSE(control->thirdPerson);
}

TEST_F(WeaponTest, ImpactEffectsFollowTheSurfaceAndGoAway) {
    // The boxes overlap at the origin, which does no harm because each collider is handed over
    // directly and no ray has to find it.
    BoxCollider* metal = Box("Truck", {0, 0, 0}, {1, 1, 1});
    metal->gameObject().SetTag("Metal");
    BoxCollider* limb = Box("Arm", {0, 0, 0}, {1, 1, 1});
    GameObject* soldierRoot = Object("Soldier", {0, 0, 0});
    // The tag is on the parent and the collider on the child, so the surface has to be looked up
    // through the parents.
    soldierRoot->SetTag("Flesh");
    limb->transform().SetParent(&soldierRoot->transform());
    BoxCollider* crate = Box("Crate", {0, 0, 0}, {1, 1, 1});
    // This box has no tag of its own, so the name of its texture decides.
    crate->gameObject().AddComponent<MeshRenderer>()->material.texture = "metal";
    BoxCollider* plain = Box("Rock", {0, 0, 0}, {1, 1, 1});

    // The four ways to a surface: a tag on the object, a tag on a parent, the texture's name and,
    // with none of these, "Dirt". The name comes back as written, "Metal" or "metal", and both
    // lead to sparks.
    struct Case {
        BoxCollider* collider;
        const char* surface;
        ImpactKind kind;
    } cases[] = {
        {metal, "Metal", ImpactKind::Sparks},
        {limb, "Flesh", ImpactKind::Blood},
        {crate, "metal", ImpactKind::Sparks},
        {plain, "Dirt", ImpactKind::Dust},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        EXPECT_EQ(effects->SurfaceOf(*c.collider), c.surface);
        EXPECT_EQ(effects->KindOf(effects->SurfaceOf(*c.collider)), c.kind);
        GameObject* fx = effects->ImpactEffects(*c.collider, {0, 1, 0}, false, false, Vector3::up());
        ASSERT_TRUE(fx);
        auto* ps = fx->GetComponent<ParticleSystem>();
        ASSERT_TRUE(ps);
        // An effect object without particles would show nothing, so there must be some as soon as
        // it is made.
        EXPECT_GT(ps->particleCount(), 0);
    }
    // One effect per case is still alive, because no frame has run since the first was made.
    EXPECT_EQ(effects->liveEffectCount(), 4);
    RunFor(effects->effectLifetime + 0.1f);
    EXPECT_EQ(effects->liveEffectCount(), 0);

    // A long burst of fire keeps only so many effects alive.
    effects->maxLiveEffects = 5;
    // Twelve effects against a limit of five: the count has to be back at the limit after the next
    // frame.
    for (int i = 0; i < 12; ++i) effects->PlayImpact(ImpactKind::Dust, {0, 0, 0}, Vector3::up(), false);
    Frames(1);
    EXPECT_EQ(effects->liveEffectCount(), 5);

    // The rifle leaves them where it hits.
    Box("Far Wall", eye() + Vector3(0, 0, 15), {10, 10, 1})->gameObject().SetTag("Metal");
    // Room well above what is needed, so the limit of five cannot influence the count below.
    effects->maxLiveEffects = 32;
    // Lets the five dust effects run out, so the single effect counted at the end is the one from
    // the rifle.
    RunFor(2);
    rifle->fireMode = FireMode::Semi;
    script().Tap("Fire");
    Frames(1);
    ASSERT_EQ(effects->liveEffectCount(), 1);
}

TEST_F(WeaponTest, AShotPushesALooseBody) {
    GameObject* crate = Object("Crate", eye() + Vector3(0, 0, 8));
    crate->AddComponent<BoxCollider>();
    auto* rb = crate->AddComponent<Rigidbody>();
    // Without gravity the crate stays in the line of fire while the frames before the shot run.
    rb->useGravity = false;
    // The push comes from this value, which goes with the hit; it is set here because the rig's
    // rifle gives a force of 0.
    rifle->force = 5;
    Frames(2);
    rifle->fireMode = FireMode::Semi;
    script().Tap("Fire");
    Frames(10);
    // The shot travels along +z, so the speed gained must be in that direction.
    EXPECT_GT(rb->velocity().z, 1.0f);
}

}  // namespace
}  // namespace hf::test
