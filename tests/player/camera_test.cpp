// Camera shakes on game time and the pain image.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "player/CameraFeedback.h"
#include "tests/kit/KitFixture.h"

namespace hf::test {
namespace {

// Runs camera shakes and the pain image through whole world frames and compares what they leave
// behind. The fixture puts one shaker on a camera at the origin, so the camera's local position is
// just the sum of the shake samples added to it. Each test keeps its own shared pointer to the
// shake it adds, so it can still read the last sample and the time left after the shaker has
// dropped it.
class ShakeTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        cam = Object("Camera", {0, 0, 0});
        shaker = cam->AddComponent<CameraShake>();
    }
    std::shared_ptr<CameraShake::Shake> MakeShake(CameraShake::Shake::Target target, float duration) {
        auto s = std::make_shared<CameraShake::Shake>();
        s->target = target;
        s->positionSettings = {0.4f, 10, duration, nullptr};
        s->rotationSettings = {3, 10, duration, nullptr};
        return s;
    }
    GameObject* cam = nullptr;
    CameraShake* shaker = nullptr;
    void Frames(int n = 1) { world->Run(n); }
};

TEST_F(ShakeTest, APositionShakeEndsAfterItsDurationAndFadesWithItsCurve) {
    auto s = MakeShake(CameraShake::Shake::Target::Position, 0.5f);
    // The weight falls from 1 to 0 over the shake's life, so at 0.45 s of 0.5 s about a tenth of
    // it is left: the shake is still listed but nearly faded.
    s->positionSettings.blendOverLifetime = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 1, 0));
    shaker->AddShake(s);
    RunFor(0.45f);
    EXPECT_EQ(shaker->shakes.size(), 1u);
    EXPECT_NE(cam->transform().localPosition(), Vector3::zero());
    RunFor(0.1f);
    EXPECT_TRUE(shaker->shakes.empty());
    EXPECT_LT(s->positionNoise.magnitude(), 0.05f) << "the curve brings it to 0 at the end";
    EXPECT_EQ(shaker, CameraShake::instance());
}

TEST_F(ShakeTest, TwoShakesAddInOneFrame) {
    auto a = MakeShake(CameraShake::Shake::Target::Position, 1);
    auto b = MakeShake(CameraShake::Shake::Target::Position, 1);
    shaker->AddShake(a);
    shaker->AddShake(b);
    Frames();
    EXPECT_TRUE(Near(cam->transform().localPosition(), a->positionNoise + b->positionNoise, 1e-5f));
}

TEST_F(ShakeTest, AtTimeScaleZeroAShakeFreezesAndItsLastSampleRepeats) {
    auto s = MakeShake(CameraShake::Shake::Target::Both, 0.3f);
    shaker->AddShake(s);
    Frames();
    Time::SetTimeScale(0);
    Vector3 sample = s->positionNoise;
    float left = s->positionTimeRemaining;
    Vector3 before = cam->transform().localPosition();
    RunFor(2);
    EXPECT_EQ(shaker->shakes.size(), 1u);
    EXPECT_EQ(s->positionTimeRemaining, left);
    // Two seconds at 60 frames a second are 120 frames, and each adds the same frozen sample, so
    // the offset grows instead of standing still.
    EXPECT_TRUE(Near(cam->transform().localPosition(), before + sample * 120.0f, 1e-3f));
    Time::SetTimeScale(1);
    RunFor(0.5f);
    EXPECT_TRUE(shaker->shakes.empty());
}

TEST_F(ShakeTest, PainFadeRegistersAndFadesItsImage) {
    GameObject* g = Object("Pain", {0, 0, 0});
    auto* img = g->AddComponent<Image>();
    img->color.a = 0;
    auto* fade = g->AddComponent<PainFade>();
    EXPECT_EQ(PainFade::instance(), fade);
    Frames();
    fade->FadeTo(1, 1);
    RunFor(0.5f);
    EXPECT_NEAR(img->color.a, 0.5f, 0.05f);
    RunFor(0.6f);
    EXPECT_EQ(img->color.a, 1.0f);
    // Despite its name, FadeIn starts at the given colour's alpha, 0.8, and runs down to 0 within
    // the second.
    fade->StartCoroutine(fade->FadeIn(Color(1, 0, 0, 0.8f), 1));
    Frames();
    EXPECT_NEAR(img->color.a, 0.8f, 0.05f);
    RunFor(1);
    EXPECT_NEAR(img->color.a, 0.0f, 0.02f);
}

}  // namespace
}  // namespace hf::test
