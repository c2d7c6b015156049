/*
 * Checks the two rich-text conversions of Log, and that a LogCapture takes over the sink while it
 * lives and then hands back the one set before.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"

using namespace hf;

TEST(Log, RichTextTagsBecomeAnsiOrAreStripped) {
    std::string msg = "<color=green>ok</color> <b>bold</b> <color=#ff0000>x</color>";
    EXPECT_EQ(Log::StripRichText(msg), "ok bold x");
    std::string ansi = Log::RichTextToAnsi("<color=green>ok</color>");
    EXPECT_EQ(ansi, "\x1b[32mok\x1b[39m");
    // Angle brackets that form no tag are ordinary text and pass through.
    EXPECT_EQ(Log::StripRichText("a < b > c"), "a < b > c");
}

TEST(Log, CaptureSeesLevelsAndRestoresThePreviousSink) {
    std::vector<std::string> outer;
    auto prev = Log::SetSink([&](LogLevel, const std::string& t) { outer.push_back(t); });
    {
        // Messages in this scope reach cap alone, so outer later holds just "after".
        LogCapture cap;
        Log::Info("i");
        Log::Warning("w");
        Log::Error("e");
        ASSERT_EQ(cap.lines().size(), 3u);
        EXPECT_EQ(cap.lines()[1].level, LogLevel::Warning);
        EXPECT_EQ(cap.lines()[2].text, "e");
    }
    Log::Info("after");
    EXPECT_EQ(outer, (std::vector<std::string>{"after"}));
    Log::SetSink(std::move(prev));
}
