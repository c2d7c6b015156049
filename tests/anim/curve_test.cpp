/*
 * Samples curves and colour gradients at chosen times and compares the results with values worked
 * out by hand. It covers times between and outside the keys, keys given out of order, the wrap
 * modes and empty input. No World is needed, as nothing here depends on frames.
 */
#include <gtest/gtest.h>

#include "engine/anim/Curve.h"

using namespace hf;

namespace {

TEST(AnimationCurve, EvaluatesBetweenAndBeyondItsKeys) {
    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 10);
    AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    // Stays at 1 until 0.5, then falls to 0 with flat ends, which puts it at one half midway, at
    // 0.75.
    AnimationCurve fade(std::vector<Keyframe>{{0, 1, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}});
    struct Case {
        const AnimationCurve* curve;
        float t;
        float expected;
    };
    const Case cases[] = {
        {&line, 0.0f, 0.0f}, {&line, 0.5f, 2.5f}, {&line, 2.0f, 10.0f},
        {&line, -1.0f, 0.0f}, {&line, 5.0f, 10.0f},           // clamped outside
        {&ease, 0.5f, 0.5f}, {&ease, 0.25f, 0.15625f},        // slow start: 3t² - 2t³
        {&fade, 0.25f, 1.0f}, {&fade, 1.0f, 0.0f}, {&fade, 0.75f, 0.5f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.expected, 1e-5) << "t = " << c.t;
}

TEST(AnimationCurve, EmptySingleUnsortedAndWrappedCurves) {
    EXPECT_EQ(AnimationCurve().Evaluate(0.3f), 0.0f);
    AnimationCurve one;
    one.AddKey(0.4f, 7.0f);
    EXPECT_EQ(one.Evaluate(-3.0f), 7.0f);
    EXPECT_EQ(one.Evaluate(3.0f), 7.0f);

    // Data may list keys out of order; the curve reads as if they were sorted.
    AnimationCurve unsorted;
    // Tangents of 10 match the slope from 0 to 10, so the curve is a straight line and gives 5 at
    // 0.5.
    unsorted.keys = {{1, 10, 10, 10}, {0, 0, 10, 10}};
    EXPECT_NEAR(unsorted.Evaluate(0.5f), 5.0f, 1e-5);
    // The returned index counts in time order: 0.5 goes between 0 and 1.
    EXPECT_EQ(unsorted.AddKey(0.5f, 5.0f), 1);

    AnimationCurve saw = AnimationCurve::Linear(0, 0, 1, 1);
    saw.postWrapMode = WrapMode::Loop;
    EXPECT_NEAR(saw.Evaluate(2.25f), 0.25f, 1e-5);
    saw.postWrapMode = WrapMode::PingPong;
    // The second pass runs backwards: 2 - 1.25 = 0.75.
    EXPECT_NEAR(saw.Evaluate(1.25f), 0.75f, 1e-5);
    saw.preWrapMode = WrapMode::Loop;
    // Looping before the first key adds a whole period: -0.25 + 1 = 0.75.
    EXPECT_NEAR(saw.Evaluate(-0.25f), 0.75f, 1e-5);
}

TEST(Gradient, BlendsColourAndAlphaKeysSeparately) {
    Gradient g;
    // Both lists are given with the later key first, and must still read in order of time.
    g.SetKeys({{Color(1, 0, 0), 1.0f}, {Color(0, 1, 0), 0.0f}}, {{1.0f, 0.0f}, {0.0f, 1.0f}});
    Color mid = g.Evaluate(0.5f);
    EXPECT_NEAR(mid.r, 0.5f, 1e-5);
    EXPECT_NEAR(mid.g, 0.5f, 1e-5);
    EXPECT_NEAR(mid.a, 0.5f, 1e-5);
    EXPECT_EQ(g.Evaluate(-1.0f), Color(0, 1, 0, 1));  // clamped to 0
    EXPECT_EQ(g.Evaluate(2.0f), Color(1, 0, 0, 0));

    g.mode = GradientMode::Fixed;
    EXPECT_EQ(g.Evaluate(0.5f).r, 1.0f);  // the next key's colour, no blend

    EXPECT_EQ(Gradient().Evaluate(0.3f), Color::white());
}

}  // namespace
