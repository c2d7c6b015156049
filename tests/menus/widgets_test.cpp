/*
 * Drives a progress bar through world frames and checks its fill, its colour and the two events it
 * raises. The fixture puts the bar and its image on one object and counts events through
 * subscriptions, so a test only sets a target, steps frames and compares. The last test builds a
 * world of its own, because it needs an image that is not of the filled type.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "menus/HudWidgets.h"

using namespace hf;

namespace {

// A bar on a filled image, started, with its events counted.
struct BarFixture : ::testing::Test {
    void SetUp() override {
        canvas = GameObject::Create("HUD")->AddComponent<Canvas>();
        canvas->gameObject().AddComponent<CanvasFinder>();
        GameObject* g = GameObject::Create("EnemyHealth");
        image = g->AddComponent<Image>();
        image->type = ImageType::Filled;
        image->fillAmount = 0.0f;
        bar = g->AddComponent<ProgressBar>();
        bar->ProgressImage = Ref<Image>(image);
        bar->ColorGradient.SetKeys({{Color(0, 1, 0, 1), 0}, {Color(1, 0, 0, 1), 1}}, {});
        progress = bar->OnProgress.Subscribe([this](float v) {
            ++progressEvents;
            last = v;
        });
        completed = bar->OnCompleted.Subscribe([this] { ++completedEvents; });
        // This frame starts the bar, which is when it moves under the canvas: the first test
        // checks the parent without stepping again.
        world.Step();
    }
    World world;
    Canvas* canvas = nullptr;
    Image* image = nullptr;
    ProgressBar* bar = nullptr;
    Connection progress, completed;
    int progressEvents = 0, completedEvents = 0;
    // -1 lies outside the range of 0 to 1, so it cannot be mistaken for a reported value.
    float last = -1;
};

}  // namespace

TEST_F(BarFixture, MovesUnderTheMarkedCanvasAtStart) { EXPECT_EQ(bar->transform().parent(), &canvas->transform()); }

TEST_F(BarFixture, OutOfRangeProgressWarnsWithTheValueAndAnimatesToTheEnd) {
    LogCapture log;
    bar->SetProgress(1.5f);
    EXPECT_TRUE(log.Contains("Invalid progress passed, expected value is between 0 and 1, got 1.5"));
    EXPECT_TRUE(log.Contains("Clamping."));
    // 70 frames at 60 a second are about 1.17 seconds; the clamped run from 0 to 1 must be over by
    // then.
    for (int k = 0; k < 70; ++k) world.Step();
    EXPECT_FLOAT_EQ(image->fillAmount, 1.0f);
    EXPECT_FLOAT_EQ(last, 1.0f);
    EXPECT_EQ(completedEvents, 1);
    // Colour follows the gradient at 1 - fill: full is green.
    EXPECT_FLOAT_EQ(image->color.g, 1.0f);
    EXPECT_FLOAT_EQ(image->color.r, 0.0f);
}

TEST_F(BarFixture, TheCurrentFillNeitherAnimatesNorRaises) {
    bar->SetProgress(0.0f);
    for (int k = 0; k < 10; ++k) world.Step();
    EXPECT_FALSE(bar->animating());
    EXPECT_EQ(progressEvents, 0);
    EXPECT_EQ(completedEvents, 0);
}

TEST_F(BarFixture, AtSpeedTwoTheTargetIsReachedInHalfASecondAndCompletesOnce) {
    bar->SetProgress(0.8f, 2.0f);
    // 20 frames are 0.33 seconds and the 12 below make it 0.53, so the two groups of checks sit on
    // either side of the half second.
    for (int k = 0; k < 20; ++k) world.Step();  // a third of a second
    EXPECT_GT(image->fillAmount, 0.0f);
    EXPECT_LT(image->fillAmount, 0.8f);
    EXPECT_EQ(completedEvents, 0);
    for (int k = 0; k < 12; ++k) world.Step();  // half a second and a frame
    EXPECT_FLOAT_EQ(image->fillAmount, 0.8f);
    EXPECT_EQ(completedEvents, 1);
    // Idle frames after the arrival: a bar that raised completion on every frame at its target
    // would be caught here.
    for (int k = 0; k < 30; ++k) world.Step();
    EXPECT_EQ(completedEvents, 1);

    // A new target while running starts again from where the bar is.
    bar->SetProgress(0.2f, 1.0f);
    world.Step();
    EXPECT_FLOAT_EQ(last, 0.8f);
    bar->SetProgress(0.5f, 0.0f);  // a speed that would never arrive jumps instead
    world.Step();
    EXPECT_FLOAT_EQ(image->fillAmount, 0.5f);
}

TEST(ProgressBar, AnImageThatIsNotFilledDisablesTheBarWithTheErrorText) {
    World world;
    LogCapture log;
    GameObject* g = GameObject::Create("Soldier Bar");
    auto* image = g->AddComponent<Image>();
    auto* bar = g->AddComponent<ProgressBar>();
    bar->ProgressImage = Ref<Image>(image);
    // The type check runs in this frame, so the image reference has to be set before it and the
    // log capture has to be open already.
    world.Step();
    EXPECT_TRUE(log.Contains("Soldier Bar's ProgressImage is not of type \"Filled\" so it cannot be used as a progress "
                             "bar. Disabling this Progress Bar."));
    EXPECT_FALSE(bar->enabled());
}
