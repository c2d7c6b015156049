/*
 * Checks scalar, vector and quaternion helpers against hand-worked values and against properties
 * such as range, continuity and periodicity. The tests share no state, so they can run in any
 * order. Exact comparison is used where a result must land on a value, such as a clamped end or a
 * lattice point, and a tolerance where trigonometry or repeated float steps add error. SmoothDamp
 * is called once per simulated frame, with a velocity variable that the caller keeps between
 * calls.
 */
#include <gtest/gtest.h>

#include "engine/core/Mathx.h"

using namespace hf;

namespace {

TEST(PerlinNoise, StaysInRangeIsHalfOnTheLatticeAndVaries) {
    float lo = 1, hi = 0;
    double sum = 0;
    int n = 0;
    // The odd steps keep the samples from landing on the same spot in each unit cell. They give
    // 232 rows of 210 columns, about 48,700 samples, enough for the mean to settle near 0.5.
    for (float y = -20.0f; y < 20.0f; y += 0.173f)
        for (float x = -20.0f; x < 20.0f; x += 0.191f) {
            float v = Mathf::PerlinNoise(x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
            ++n;
        }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, 0.2f) << "uses most of its range";
    EXPECT_GT(hi, 0.8f);
    EXPECT_NEAR(sum / n, 0.5, 0.03);

    // Whole-number coordinates give exactly 0.5, so a caller that advances by whole units reads a
    // constant instead of noise.
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            EXPECT_EQ(Mathf::PerlinNoise(static_cast<float>(x), static_cast<float>(y)), 0.5f) << x << "," << y;
    // The shake reads rows 0, 1 and 2 of the field; they are not the same signal.
    EXPECT_NE(Mathf::PerlinNoise(3.7f, 0), Mathf::PerlinNoise(3.7f, 1));
    EXPECT_NE(Mathf::PerlinNoise(3.7f, 1), Mathf::PerlinNoise(3.7f, 2));
}

TEST(PerlinNoise, IsContinuousAcrossCellsAndRepeatsEvery256) {
    // Steps of 1/1000 never jump: the slope of this noise stays below 4 per unit.
    float worst = 0;
    for (float x = -3.0f; x < 3.0f; x += 0.001f) {
        worst = std::max(worst, std::fabs(Mathf::PerlinNoise(x + 0.001f, 0.37f) - Mathf::PerlinNoise(x, 0.37f)));
        worst = std::max(worst, std::fabs(Mathf::PerlinNoise(1.5f, x + 0.001f) - Mathf::PerlinNoise(1.5f, x)));
    }
    // The bound is the slope limit times the step: 4 x 0.001 = 0.004.
    EXPECT_LT(worst, 0.004f);
    // These coordinates and their shifted forms, 268.375 and -507.5, are exact in binary, so the
    // position inside the cell is unchanged and strict equality is fair.
    EXPECT_EQ(Mathf::PerlinNoise(12.375f, 4.5f), Mathf::PerlinNoise(12.375f + 256.0f, 4.5f - 512.0f));
    EXPECT_EQ(Mathf::PerlinNoise(std::nanf(""), 1.0f), 0.5f);
    EXPECT_EQ(Mathf::PerlinNoise(INFINITY, 1.0f), 0.5f);
    // 3.0e9 is above the largest 32-bit signed integer, 2147483647, and neighbouring floats there
    // are 256 apart. A lattice index taken by a plain cast to int would be undefined.
    float big = Mathf::PerlinNoise(3.0e9f, -7.25e8f);  // far out: still a valid sample
    EXPECT_GE(big, 0.0f);
    EXPECT_LE(big, 1.0f);
}

TEST(MathHelpers, MoveTowardsNeverOvershoots) {
    struct Case {
        float current, target, maxDelta, expected;
    };
    // The cases cover a partial step, a step longer than the distance, a downward move from 5 by 4
    // to 1, a start already on the target, and a zero step that must not move.
    for (Case c : {Case{0, 10, 3, 3}, Case{0, 10, 30, 10}, Case{5, -5, 4, 1}, Case{2, 2, 1, 2}, Case{0, 1, 0, 0}}) {
        EXPECT_FLOAT_EQ(Mathf::MoveTowards(c.current, c.target, c.maxDelta), c.expected);
    }
    // The distance is 5 (a 3-4-5 triangle), so 2.5 goes exactly halfway and 5 lands on the target.
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {3, 4, 0}, 2.5f), Vector3(1.5f, 2.0f, 0));
    EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {3, 4, 0}, 5.0f), Vector3(3, 4, 0));
}

TEST(MathHelpers, SmoothStepAndLerpClampTheirFraction) {
    struct Case {
        float from, to, t, smooth, lerp;
    };
    // The smooth column is t*t*(3 - 2t) scaled to the range. For t = 0.25 that is 0.0625 x 2.5 =
    // 0.15625, so 0 to 10 gives 1.5625. Fractions of -1 and 2 must stop at the ends.
    const Case cases[] = {
        {0, 1, 0.5f, 0.5f, 0.5f},    {0, 10, 0.25f, 1.5625f, 2.5f}, {0, 10, -1, 0, 0},
        {0, 10, 2, 10, 10},          {10, 30, 0.5f, 20, 20},        {5, -5, 0.75f, -3.4375f, -2.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Mathf::SmoothStep(c.from, c.to, c.t), c.smooth, 1e-5) << c.t;
        EXPECT_NEAR(Mathf::Lerp(c.from, c.to, c.t), c.lerp, 1e-5) << c.t;
    }
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(0, 10, 1.5f), 15.0f);
    EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {2, 2, 2}, 3.0f), Vector3(2, 2, 2));
}

TEST(MathHelpers, RoundingGoesHalfToEven) {
    struct Case {
        float v;
        int expected;
    };
    // Only exact ties go to the even neighbour, so 1.5 and 2.5 both give 2; 2.4 and 2.6 are there
    // to show that ordinary rounding is unaffected.
    for (Case c : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{3.5f, 4}, Case{-0.5f, 0}, Case{-1.5f, -2},
                   Case{-2.5f, -2}, Case{1487.5f, 1488}, Case{12.5f, 12}, Case{2.4f, 2}, Case{2.6f, 3}}) {
        EXPECT_EQ(Mathf::RoundToInt(c.v), c.expected) << c.v;
        EXPECT_EQ(Mathf::Round(c.v), static_cast<float>(c.expected)) << c.v;
    }
}

TEST(MathHelpers, RotateTowardsAndSlerpTakeTheShortWay) {
    Quaternion a = Quaternion::identity();
    Quaternion b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::RotateTowards(a, b, 30)), 30.0f, 0.01f);
    // The step of 120 is longer than the 90 degree gap, so the result must stop on b.
    EXPECT_NEAR(Quaternion::Angle(b, Quaternion::RotateTowards(a, b, 120)), 0.0f, 0.01f);
    EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.5f)), 45.0f, 0.01f);
    EXPECT_NEAR(Quaternion::Angle(b, Quaternion::Slerp(a, b, 1.7f)), 0.0f, 0.01f) << "t is clamped";
    // The same rotation written with the opposite sign still takes the short way.
    Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    // A quaternion and its negation are the same rotation. Blending without flipping the sign
    // would travel 270 degrees, and its midpoint would lie 135 degrees from a instead of 45.
    Quaternion half = Quaternion::Slerp(a, negB, 0.5f);
    EXPECT_NEAR(Quaternion::Angle(a, half), 45.0f, 0.01f);
    Vector3 f = half * Vector3::forward();
    // The angle alone would also accept a turn to the other side; a positive x of sin 45 shows the
    // turn goes towards +x.
    EXPECT_NEAR(f.x, std::sqrt(0.5f), 1e-4);
}

TEST(MathHelpers, LookRotationFacesItsDirectionWithItsUp) {
    // Some directions are not unit length, and the last two are parallel to the world's up axis,
    // where up cannot be used to fix the roll.
    const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-3, 0.5f, 2}, {0, 1, 0}, {0, -1, 0}};
    for (Vector3 d : dirs) {
        Quaternion q = Quaternion::LookRotation(d);
        Vector3 f = q * Vector3::forward();
        EXPECT_NEAR(Vector3::Distance(f, d.normalized()), 0.0f, 1e-4) << d.x << "," << d.y << "," << d.z;
        Vector3 up = q * Vector3::up();
        EXPECT_NEAR(Vector3::Dot(up, f), 0.0f, 1e-4);
        // Looking almost straight up or down, the rotated up vector is nearly horizontal and its y
        // carries no useful sign.
        if (std::fabs(d.normalized().y) < 0.99f) {
            EXPECT_GT(up.y, 0.0f) << "stays upright";
        }
    }
    Vector3 e = Quaternion::LookRotation({1, 0, 0}).eulerAngles();
    EXPECT_NEAR(e.y, 90.0f, 1e-3);
}

TEST(MathHelpers, EulerAnglesComeBackIn0To360) {
    struct Case {
        Vector3 in, out;
    };
    const Case cases[] = {
        {{-10, 0, 0}, {350, 0, 0}},  {{0, -90, 0}, {0, 270, 0}}, {{0, 0, -45}, {0, 0, 315}},
        {{30, 200, 10}, {30, 200, 10}}, {{0, 360, 0}, {0, 0, 0}}, {{10, 20, 30}, {10, 20, 30}},
        {{-80, 45, 0}, {280, 45, 0}},
    };
    for (const Case& c : cases) {
        Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            EXPECT_LT(e[i], 360.0f);
            // The difference is taken around the circle, so 359.999 counts as close to 0.
            float d = std::fabs(Mathf::DeltaAngle(e[i], c.out[i]));
            EXPECT_LT(d, 0.01f) << "axis " << i << " of (" << c.in.x << "," << c.in.y << "," << c.in.z << ")";
        }
        // Whatever the angles, they rebuild the same rotation.
        EXPECT_LT(Quaternion::Angle(Quaternion::Euler(e), Quaternion::Euler(c.in)), 0.01f);
    }
    // Straight up or down, the answer is still a valid rotation of the same orientation.
    for (float pitch : {90.0f, -90.0f}) {
        // At a pitch of 90 degrees yaw and roll turn about the same axis, so the single angles are
        // not unique. Only the rebuilt rotation is compared.
        Quaternion q = Quaternion::Euler(pitch, 30, 0);
        EXPECT_LT(Quaternion::Angle(Quaternion::Euler(q.eulerAngles()), q), 0.1f);
    }
}

TEST(MathHelpers, SmoothDampArrivesWithoutOvershoot) {
    float x = 0, v = 0;
    float peak = 0;
    for (int i = 0; i < 120; ++i) {
        x = Mathf::SmoothDamp(x, 10.0f, v, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
        peak = std::max(peak, x);
    }
    EXPECT_NEAR(x, 10.0f, 0.01f);
    EXPECT_LE(peak, 10.0f);

    float capped = 0, cv = 0;
    // Sixty frames of 1/60 make one second, so a limit of 5 units per second allows at most 5
    // units towards 100.
    for (int i = 0; i < 60; ++i) capped = Mathf::SmoothDamp(capped, 100.0f, cv, 0.1f, 5.0f, 1.0f / 60.0f);
    EXPECT_LE(capped, 5.0f + 1e-3f) << "no faster than maxSpeed";

    Vector3 p, pv;
    for (int i = 0; i < 120; ++i) p = Mathf::SmoothDamp(p, Vector3(0, 3, 4), pv, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
    EXPECT_NEAR(Vector3::Distance(p, Vector3(0, 3, 4)), 0.0f, 0.01f);
    EXPECT_EQ(Mathf::SmoothDamp(4.0f, 9.0f, v, 0.3f, 1.0f, 0.0f), 4.0f) << "no time, no move";
}

}  // namespace
