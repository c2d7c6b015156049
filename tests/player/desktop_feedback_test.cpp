// When play holds the mouse, and how a hit reads: the vignette's strength and the marker's
// direction.
#include <gtest/gtest.h>

#include "player/CameraFeedback.h"
#include "player/InputControl.h"

using namespace hf;

namespace {

// Checks three small decisions from tables of inputs, with no world or frames: whether play holds
// the mouse, how strong the pain image is, and where its marker points. Each row's text or input
// is printed on failure, so a broken rule can be told from its row.
TEST(MouseCapture, OnlyRunningPlayWithAMouseHoldsThePointer) {
    struct Case {
        GameStatus status;
        float timeScale;
        bool dead, touch;
        bool captured;
        const char* what;
    };
    // Any time scale above 0 in these INGAME rows keeps the pointer, even 0.01; exactly 0 frees
    // it. Being dead or on a touch screen frees it at normal speed too.
    const Case cases[] = {
        {GameStatus::INGAME, 1, false, false, true, "play"},
        {GameStatus::INGAME, 0.01f, false, false, true, "a bullet-time replay still plays"},
        {GameStatus::INGAME, 0.35f, false, false, true, "slow motion"},
        {GameStatus::INGAME, 0, false, false, false, "a buy panel or a tutorial card stops time"},
        {GameStatus::PAUSED, 0, false, false, false, "paused"},
        {GameStatus::STARTING, 1, false, false, false, "the start countdown with its loading screen"},
        {GameStatus::GAMEOVER, 1, false, false, false, "the end screens"},
        {GameStatus::MENU, 1, false, false, false, "menus"},
        {GameStatus::INGAME, 1, true, false, false, "dead, waiting for the lost screen"},
        {GameStatus::INGAME, 1, false, true, false, "a touch screen"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputControl::WantsMouseCaptured(c.status, c.timeScale, c.dead, c.touch), c.captured) << c.what;
}

TEST(PainFeedback, StrengthFollowsTheShareOfHealthAHitTook) {
    PainFade pain;  // minStrength 0.3, full at 8 % of full health
    struct Case {
        float share, strength;
    };
    // Strength rises in a line from 0.3 to 1 and stays there: a share of 0.04 is half of 0.08,
    // giving 0.3 + 0.7 * 0.5 = 0.65. A share of zero or less gives 0, not the minimum.
    const Case cases[] = {{0, 0}, {-0.1f, 0}, {0.001f, 0.30875f}, {0.04f, 0.65f}, {0.08f, 1}, {0.5f, 1}};
    for (const Case& c : cases) EXPECT_NEAR(pain.StrengthFor(c.share), c.strength, 1e-4) << c.share;
}

TEST(PainFeedback, TheMarkerPointsAtTheShooterOnTheGroundPlane) {
    const Vector3 eye{10, 2, 10};
    struct Case {
        Vector3 forward, target;
        float bearing;
        const char* what;
    };
    // Bearings are in degrees from the view direction, positive to the right. In the second row
    // the target lies 30 along x from the eye, so facing z gives 90. Straight behind must come out
    // as 180, not -180.
    const Case cases[] = {
        {{0, 0, 1}, {10, 2, 50}, 0, "ahead"},
        {{0, 0, 1}, {40, 2, 10}, 90, "right"},
        {{0, 0, 1}, {-20, 2, 10}, -90, "left"},
        {{0, 0, 1}, {10, 2, -30}, 180, "behind"},
        {{1, 0, 0}, {10, 2, 50}, -90, "looking right, a shot from the old ahead is on the left"},
        {{0, -0.7f, 0.7f}, {10, 40, 50}, 0, "height does not turn it"},
    };
    for (const Case& c : cases) EXPECT_NEAR(PainFade::BearingTo(eye, c.forward, c.target), c.bearing, 0.01f) << c.what;
}

}  // namespace
