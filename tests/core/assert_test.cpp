// Invariant checks: a broken one stops the process with the message and the place, in the
// builds that keep the checks (Debug and sanitizer builds; this file keeps them everywhere).
#if !defined(NDEBUG) || defined(HF_ASSERTS)
#define ENGINE_KEEPS_CHECKS 1
#endif
#define HF_ASSERTS 1
#include "engine/core/Assert.h"

#include <gtest/gtest.h>

#include "engine/core/World.h"

using namespace hf;

TEST(AssertDeathTest, ABrokenInvariantStopsWithWhatToFixAndWhere) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int calls = 0;
    HF_ASSERT(++calls == 1, "never shown");
    EXPECT_EQ(calls, 1) << "the condition runs once where checks are kept";
    EXPECT_DEATH(HF_ASSERT(calls == 2, "calls went astray: count them once"),
                 "assert_test\\.cpp:[0-9]+: calls went astray: count them once \\(calls == 2 does not hold\\)");
}

// The engine's own checks are compiled in by its build type, not by this file.
#if defined(ENGINE_KEEPS_CHECKS)
TEST(AssertDeathTest, AWorldSteppedFromInsideItsFrameStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            World world;
            world.AddSystem(SystemPhase::Late, "steps again", [&world](const FrameTimes&) { world.Step(); });
            world.Step();
        },
        "World::Step ran inside a frame");
}
#endif
