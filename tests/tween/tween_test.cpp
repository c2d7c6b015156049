/*
 * Runs tweens inside a live world and checks their values, callbacks and handles after a known
 * number of frames. The expected values rest on 60 frames per second, so 30 frames are half a
 * second. A tween belongs to the world running when it is made, which must exist first, and it
 * moves only when that world is run or stepped. The Tween object is just a handle: dropping it
 * does not stop the tween, and it may be used after the tween has ended.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

using namespace hf;

namespace {

// Offers one plain field and one getter and setter pair, so that both member forms of Tweens::To
// can be tested on a component.
struct Hull : Component {
    float drag = 0;
    float angularDrag() const { return _angular; }
    void SetAngularDrag(float v) { _angular = v; }
    float _angular = 0;
};

struct TweenTest : ::testing::Test {
    World world;
    float value = 0;
    // The getter and setter work on this fixture's value through the captured pointer, so two
    // running tweens made here would write to the same float.
    Tween FloatTween(float to, float seconds) {
        return Tweens::To([this] { return value; }, [this](float v) { value = v; }, to, seconds);
    }
};

TEST_F(TweenTest, ALinearTweenRunsItsDurationAndEndsExactlyOnTarget) {
    value = 10;
    int completed = 0;
    Tween t = FloatTween(20, 1.0f).OnComplete([&] { ++completed; });
    value = 12;  // the start is read when the tween starts, not when it is made
    world.Run(30);
    // Halfway from 12 to 20 is 16; a start taken at creation would give 10 + 5 = 15.
    EXPECT_NEAR(value, 16.0f, 1e-3);
    EXPECT_TRUE(t.IsPlaying());
    world.Run(29);
    EXPECT_LT(value, 20.0f);
    EXPECT_EQ(completed, 0);
    // This is the 60th frame. The value must be set to the target itself, not to a sum of steps
    // that could miss it by a rounding error.
    world.Step();
    EXPECT_EQ(value, 20.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.IsActive());
    world.Run(10);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, GameTimeTweensFreezeAtTimeScaleZeroAndRealTimeOnesRun) {
    float real = 0;
    FloatTween(1, 1.0f);
    Tweens::To([&] { return real; }, [&](float v) { real = v; }, 1.0f, 1.0f).SetTimeMode(TweenTime::Real);
    world.Run(15);
    Time::SetTimeScale(0);
    // Both tweens stand at 0.25 here. Thirty more frames take the real-time one to 0.75 while the
    // other stays.
    world.Run(30);
    EXPECT_NEAR(value, 0.25f, 1e-3) << "paused game: the game-time tween holds";
    EXPECT_NEAR(real, 0.75f, 1e-3);
    Time::SetTimeScale(0.5f);
    // At half speed 60 frames add only 0.5 s of game time: 0.25 + 0.5 = 0.75.
    world.Run(60);
    EXPECT_NEAR(value, 0.75f, 1e-3);
    EXPECT_EQ(real, 1.0f);
}

TEST_F(TweenTest, LoopsRestartOrYoyoAndEndWhereTheLastCycleEnds) {
    struct Case {
        int loops;
        LoopType type;
        int frames;
        float expected;
        bool active;
        int steps;  // cycles finished so far
    };
    // One cycle lasts 60 frames. Yoyo after 75 frames is a quarter into the way back, so 1 - 0.25
    // = 0.75. An odd count of yoyo cycles ends at 1 and an even one at 0. After 630 frames ten
    // cycles are done and the eleventh, going forward, is at 0.5.
    const Case cases[] = {
        {2, LoopType::Restart, 90, 0.5f, true, 1},
        {2, LoopType::Restart, 120, 1.0f, false, 2},
        {2, LoopType::Yoyo, 90, 0.5f, true, 1},
        {2, LoopType::Yoyo, 75, 0.75f, true, 1},  // on the way back
        {2, LoopType::Yoyo, 120, 0.0f, false, 2},  // back at the start
        {3, LoopType::Yoyo, 200, 1.0f, false, 3},
        {-1, LoopType::Yoyo, 630, 0.5f, true, 10},  // endless
        {-1, LoopType::Restart, 615, 0.25f, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart") << " after "
                                        << c.frames << " frames");
        // Each case gets its own world, made while the fixture's is still alive; the tween below
        // is advanced by this newer one. Endless tweens end with it.
        World w;
        float v = 0;
        int steps = 0;
        Tween t = Tweens::FromTo(0.0f, 1.0f, 1.0f, [&](float x) { v = x; })
                      .SetLoops(c.loops, c.type)
                      .OnStepComplete([&] { ++steps; });
        w.Run(c.frames);
        EXPECT_NEAR(v, c.expected, 1e-3);
        EXPECT_EQ(t.IsActive(), c.active);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(TweenTest, PauseHoldsAndPlayResumesByHandleOrByTarget) {
    GameObject* button = GameObject::Create("Level3");
    Tween pulse = Tweens::Scale(button->transform(), 1.05f, 1.0f).SetLoops(-1, LoopType::Yoyo);
    world.Run(30);
    float x = button->transform().localScale().x;
    EXPECT_NEAR(x, 1.025f, 1e-4);

    EXPECT_TRUE(Tweens::IsTweening(button));
    // The tween was made on the transform but is found through its game object. The result is the
    // number of tweens paused.
    EXPECT_EQ(Tweens::Pause(button), 1);
    EXPECT_TRUE(pulse.IsPaused());
    world.Run(30);
    EXPECT_FLOAT_EQ(button->transform().localScale().x, x);
    Tweens::Play(button);
    world.Run(30);
    EXPECT_NEAR(button->transform().localScale().x, 1.05f, 1e-4);

    pulse.Pause();
    world.Run(10);
    EXPECT_NEAR(button->transform().localScale().x, 1.05f, 1e-4);
    pulse.Play();
    // The peak was reached after 60 unpaused frames, so these 30 lie on the way back: 1.05 - 0.025
    // = 1.025.
    world.Run(30);
    EXPECT_NEAR(button->transform().localScale().x, 1.025f, 1e-3);
}

TEST_F(TweenTest, KillStopsWhereItIsOrJumpsToTheEnd) {
    int completes = 0, kills = 0;
    Tween a = FloatTween(1, 1.0f).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; });
    world.Run(30);
    a.Kill();
    world.Run(30);
    EXPECT_NEAR(value, 0.5f, 1e-3);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);
    a.Kill();  // a dead handle is harmless
    // Configuring calls on a dead handle must still return something that can be chained, and must
    // not revive the tween.
    a.SetLoops(3).Pause();
    EXPECT_FALSE(a.IsActive());

    Tween b = FloatTween(3, 1.0f).OnComplete([&] { ++completes; });
    world.Run(6);
    b.Complete();
    EXPECT_EQ(value, 3.0f);
    // Only b counts here, because a was killed without completing.
    EXPECT_EQ(completes, 1);

    // A tween may kill itself, or another, from its own callback.
    float other = 0;
    Tween c = Tweens::To([&] { return other; }, [&](float v) { other = v; }, 1.0f, 1.0f);
    // The handle is stored before the callback is attached, because the callback captures it by
    // reference and needs it already assigned.
    Tween self = FloatTween(10, 1.0f);
    self.OnUpdate([&] {
        if (value > 4.0f) {
            self.Kill();
            c.Kill(true);
        }
    });
    world.Run(60);
    // The value climbs from 3 by 7/60 a frame, so it first passes 4 on the ninth frame, at 4.05,
    // and stays there.
    EXPECT_LT(value, 4.5f);
    // Kill with true moves the tween to its end value first, unlike the plain Kill used on self.
    EXPECT_EQ(other, 1.0f);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, ATweenDiesWithItsTarget) {
    GameObject* boat = GameObject::Create("Boat");
    auto* hull = boat->AddComponent<Hull>();
    int completes = 0;
    Tweens::To(hull, &Hull::drag, 150.0f, 2.0f).OnComplete([&] { ++completes; });
    Tweens::To(hull, &Hull::angularDrag, &Hull::SetAngularDrag, 5.0f, 2.0f);
    world.Run(60);
    EXPECT_NEAR(hull->drag, 75.0f, 0.01f);
    EXPECT_NEAR(hull->angularDrag(), 2.5f, 0.01f);
    // The tweens are bound to the component, yet destroying the object that owns it must end them,
    // without calling OnComplete.
    Destroy(boat);
    world.Run(120);  // the setters would write into freed memory if the tweens lived on
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(Tweens::activeCount(), 0);
}

TEST_F(TweenTest, DelaysDelayedCallsAndZeroDurations) {
    Tween t = FloatTween(1, 0.5f).SetDelay(0.5f);
    world.Run(29);
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(t.IsPlaying());
    // Frame 45 is 15 frames past the 30-frame delay, half of the 0.5 s motion.
    world.Run(16);
    EXPECT_NEAR(value, 0.5f, 1e-3);
    world.Run(15);
    EXPECT_EQ(value, 1.0f);

    int calls = 0;
    Tweens::DelayedCall(0.1f, [&] { ++calls; });
    world.Run(5);
    EXPECT_EQ(calls, 0);
    world.Run(1);
    EXPECT_EQ(calls, 1);

    FloatTween(7, 0.0f);
    world.Step();
    EXPECT_EQ(value, 7.0f);

    // The capture has to exist before the tween is made, since the message is logged at that call.
    // The tween then acts like one of zero duration and lands on the next step.
    LogCapture log;
    FloatTween(9, -1.0f);
    EXPECT_TRUE(log.Contains("is not a time"));
    world.Step();
    EXPECT_EQ(value, 9.0f);
}

TEST_F(TweenTest, VectorsColoursSizesAndRotationsInterpolate) {
    GameObject* g = GameObject::Create("Tab");
    Tweens::MoveLocal(g->transform(), {10, 0, 0}, 1.0f);
    Tweens::RotateLocal(g->transform(), Quaternion::Euler(0, 90, 0), 1.0f);
    Color color = Color::clear();
    Tweens::To(g, [&] { return color; }, [&](Color c) { color = c; }, Color(1, 1, 1, 1), 1.0f);
    Vector2 size(0, 556.4517f);
    Tweens::To([&] { return size; }, [&](Vector2 s) { size = s; }, Vector2(1260.898f, 556.4517f), 0.1f);
    world.Run(6);
    // The 0.1 s tween is over after six frames, and both parts must match exactly, including the
    // height that never changes.
    EXPECT_EQ(size, Vector2(1260.898f, 556.4517f));
    world.Run(24);
    EXPECT_NEAR(g->transform().localPosition().x, 5.0f, 1e-3);
    EXPECT_NEAR(Quaternion::Angle(g->transform().localRotation(), Quaternion::identity()), 45.0f, 0.05f);
    EXPECT_NEAR(color.a, 0.5f, 1e-3);
}

TEST_F(TweenTest, EasesKeepTheirEndsAndShape) {
    const Ease all[] = {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                        Ease::InOutCubic, Ease::InSine, Ease::OutSine, Ease::InOutSine, Ease::InExpo, Ease::OutExpo,
                        Ease::InOutExpo, Ease::InBack, Ease::OutBack, Ease::InOutBack, Ease::OutBounce};
    for (Ease e : all) {
        SCOPED_TRACE(static_cast<int>(e));
        // The ends are compared exactly because the usual curve formulas can miss them:
        // 2^(10(t-1)) at 0 gives 1/1024, not 0.
        EXPECT_EQ(EaseValue(e, 0.0f), 0.0f);
        EXPECT_EQ(EaseValue(e, 1.0f), 1.0f);
        EXPECT_NEAR(EaseValue(e, 0.999f), 1.0f, 0.02f) << "continuous at the end";
        EXPECT_NEAR(EaseValue(e, 0.001f), 0.0f, 0.02f) << "continuous at the start";
    }
    EXPECT_FLOAT_EQ(EaseValue(Ease::InQuad, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(EaseValue(Ease::OutQuad, 0.5f), 0.75f);
    EXPECT_NEAR(EaseValue(Ease::InOutSine, 0.5f), 0.5f, 1e-6);
    // The Back curves leave the 0 to 1 range on purpose, so a setter must cope with values outside
    // its two ends.
    EXPECT_LT(EaseValue(Ease::InBack, 0.2f), 0.0f);
    EXPECT_GT(EaseValue(Ease::OutBack, 0.8f), 1.0f);

    FloatTween(1, 1.0f).SetEase(Ease::InQuad);
    world.Run(30);
    EXPECT_NEAR(value, 0.25f, 1e-3);
}

// This is a plain TEST because the fixture would keep a world alive, and the second half needs
// there to be none.
TEST(TweenLifetime, HandlesOutliveTheirWorldAndNoWorldMeansNoTween) {
    Tween t;
    {
        World world;
        float v = 0;
        // The setter refers to a local of this block, so the tween must not run once the block has
        // ended.
        t = Tweens::FromTo(0.0f, 1.0f, 1.0f, [&v](float x) { v = x; });
        EXPECT_TRUE(t.IsActive());
    }
    EXPECT_FALSE(t.IsActive());
    t.Kill();

    LogCapture log;
    Tween none = Tweens::FromTo(0.0f, 1.0f, 1.0f, [](float) {});
    EXPECT_FALSE(none.IsActive());
    EXPECT_TRUE(log.Contains("no world running"));
}

}  // namespace
