// The sniper kit's presentation: scope zoom, delay and breath sway; the bullet-time camera's
// follow and orbit on real time; the tracer's run and fade; and all three around a replay.
#include "LongShotFixture.h"
#include "engine/fx/LineRenderer.h"
#include "engine/kit/BulletTimeCamera.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/ScopeView.h"
#include "engine/kit/TracerRenderer.h"
#include "engine/render/Camera.h"
#include "player/LongShotPresentation.h"

namespace hf::test {
namespace {

using SniperKit = LongShotTest;
using System = SniperAndBallisticsSystem;

// Drives the scope, the tracer and the replay camera, first the scope and tracer alone and then
// all of them together through a real shot. Frames run at 60 a second, so waits are given as frame
// counts. The presentation listens to the ballistics: a replay suspends the scope and switches the
// second camera on, the end of the bullet's path turns following into orbiting, and the end of the
// replay hands the view back. In the scope test the 0.25 s delay falls between the two waits of 10
// frames, at 1/6 s and 1/3 s.
TEST_F(SniperKit, TheScopeZoomsAfterItsDelayAndTheHeldBreathCalmsTheSway) {
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    Camera* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 60;
    PlayerWalker* walker = GameObject::Create("Walker")->AddComponent<PlayerWalker>();
    ScopeView* scope = GameObject::Create("Scope")->AddComponent<ScopeView>();
    scope->walker = Ref<PlayerWalker>(walker);
    scope->SetScope(true, 0.25f);
    Frames(10);
    EXPECT_EQ(cam->fieldOfView, 60.0f) << "not before its delay";
    Frames(10);
    // The zoom multiplies the camera's own field of view: 60 × 0.25 = 15.
    EXPECT_NEAR(cam->fieldOfView, 15.0f, 1e-4f);
    scope->CycleZoom();
    EXPECT_NEAR(cam->fieldOfView, 7.5f, 1e-4f);
    float free = 0, held = 0;
    // Sway changes all the time, so the largest value over two seconds is compared, not a single
    // sample.
    for (int i = 0; i < 120; ++i) {
        world->Step();
        free = std::max(free, scope->currentSway().magnitude());
    }
    // With input reading off, the walker doesn't overwrite the zoom and breath flags set by hand
    // below.
    walker->readInput = false;
    walker->zoomed = true;
    walker->holdBreathHold = true;
    world->Step();
    ASSERT_TRUE(walker->holdingBreath);
    for (int i = 0; i < 120; ++i) {
        world->Step();
        held = std::max(held, scope->currentSway().magnitude());
    }
    EXPECT_GT(free, 0.2f);
    EXPECT_LT(held, free * 0.15f);
    scope->SetSuspended(true);
    EXPECT_EQ(cam->fieldOfView, 60.0f);
    scope->SetSuspended(false);
    // Suspending gives back the full view but keeps the chosen zoom step, so resuming returns to
    // 7.5 and not to the first step's 15.
    EXPECT_NEAR(cam->fieldOfView, 7.5f, 1e-4f);
    scope->SetScope(false, 0);
    EXPECT_EQ(cam->fieldOfView, 60.0f);
    EXPECT_TRUE(Near(camObj->transform().localRotation() * Vector3::forward(), Vector3::forward(), 1e-4f))
        << "the sway is taken back";
}

TEST_F(SniperKit, TheTracerRunsAtItsSpeedAndFades) {
    TracerRenderer* t = GameObject::Create("Tracer")->AddComponent<TracerRenderer>();
    t->length = 8;
    t->Launch({0, 0, 0}, {0, 0, 100}, 240);
    Frames(10);  // 1/6 s: the head at 40 m, the tail 8 m behind
    EXPECT_NEAR(t->head().z, 40.0f, 0.5f);
    EXPECT_NEAR(t->tail().z, 32.0f, 0.5f);
    // By now 70 frames have passed. The head needs about 0.42 s for 100 m at 240 m/s, which leaves
    // the rest of the time for the tail and the fade.
    Frames(60);
    EXPECT_FALSE(t->active());
    EXPECT_EQ(t->GetComponent<LineRenderer>()->positionCount(), 0);
}

TEST_F(SniperKit, AReplayIsShownBehindTheBulletThenAroundTheTarget) {
    GameObject* camObj = GameObject::Create("BulletTimeCamera");
    Camera* btCam = camObj->AddComponent<Camera>();
    auto* btc = camObj->AddComponent<BulletTimeCamera>();
    EXPECT_FALSE(btCam->enabled());
    GameObject* p = GameObject::Create("Presentation");
    // The camera, tracer and scope references are filled in while the object is inactive, so the
    // presentation has them when it wakes.
    p->SetActive(false);
    auto* show = p->AddComponent<LongShotPresentation>();
    show->bulletTimeCamera = Ref<BulletTimeCamera>(btc);
    show->tracer = Ref<TracerRenderer>(p->AddComponent<TracerRenderer>());
    ScopeView* scope = GameObject::Create("Scope")->AddComponent<ScopeView>();
    show->scope = Ref<ScopeView>(scope);
    p->SetActive(true);
    scope->SetScope(true, 0);
    BulletTimeTarget* target = Target(300);
    int finished = 0;
    Connection c = System::EBulletTimePathFinished.Subscribe([&] { ++finished; });
    Fire();
    Frames(20);
    EXPECT_TRUE(btCam->enabled());
    EXPECT_EQ(btc->mode(), BulletTimeCamera::Mode::Follow);
    EXPECT_TRUE(scope->suspended());
    // The shot flies along +z, so a smaller z means that the camera is behind the bullet.
    EXPECT_LT(camObj->transform().position().z, bullet->transform().position().z) << "behind the bullet";
    EXPECT_LT((camObj->transform().position() - bullet->transform().position()).magnitude(), 2.0f)
        << "close enough to see it, at its 360 m/s";
    EXPECT_TRUE(show->tracer->active());
    ASSERT_TRUE(RunUntil([&] { return finished == 1; }, 200));
    Frames(30);  // half a real second, the world at 1 %: the orbit still turns
    EXPECT_EQ(btc->mode(), BulletTimeCamera::Mode::Orbit);
    const Vector3 off = camObj->transform().position() - target->transform().position();
    // Height is left out because the orbit radius is measured on the ground plane.
    EXPECT_NEAR(Vector3(off.x, 0, off.z).magnitude(), btc->orbitRadius, 1e-3f);
    // The bullet flew along z, so a sideways offset shows that the camera has moved round the
    // target, even with the world at 1 %.
    EXPECT_GT(std::abs(off.x), 0.5f);
    ASSERT_TRUE(RunUntil([&] { return !system->BulletTimeRunning(); }, 300));
    EXPECT_FALSE(btCam->enabled());
    EXPECT_FALSE(scope->suspended());
    // A suspended scope still counts as scoped, which is why the player is back in the scope after
    // the replay.
    EXPECT_TRUE(scope->scoped());
}

}  // namespace
}  // namespace hf::test
