#pragma once
// Gives GL tests a display: the one in $DISPLAY when it answers, else a private Xvfb server
// started for this process (stopped at exit). Without either, SDL may still offer its EGL
// offscreen driver. Tests skip only when no window can be opened at all.
#include <string>

namespace hf::test {

// Starts Xvfb when needed; returns a note of what was done (for skip messages).
std::string EnsureDisplay();

// Points DISPLAY at an X server of this process's own (started once, whatever ran before),
// for a test that moves the one pointer and presses keys: no other process's windows share
// it. Returns a note of what was done.
std::string PrivateDisplay();

// Whether this machine can open a window with a GL context at all (tried once, with a small
// hidden window). A test that drives the game skips only when this is false: a game that fails
// to start on a machine that has a display is a failure, not a skip.
bool WindowCanOpen();

}  // namespace hf::test

// Skips the current test with a clear reason when no window with a GL context can be opened.
#define HF_REQUIRE_WINDOW(windowPtr)                                                                 \
    do {                                                                                             \
        if (!(windowPtr)) GTEST_SKIP() << "no display or OpenGL context: " << ::hf::test::EnsureDisplay(); \
    } while (0)
