// The real sceneries as the game shows them: the executable renders a frame of a mission at a
// small size, and pixel regions of the picture are checked for what makes each scenery read
// (the beach's sea is not its sky, the forest stands above the horizon, the snowfield is bright).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/render/Texture.h"
#include "tests/render/TestDisplay.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

constexpr int kW = 320, kH = 180;

float Luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

struct Region {
    float x0, y0, x1, y1;  // shares of the width and height, y from the top
};

Color Mean(const Texture& t, Region r) {
    Color sum(0, 0, 0, 0);
    int n = 0;
    for (int y = static_cast<int>(r.y0 * kH); y < static_cast<int>(r.y1 * kH); ++y)
        for (int x = static_cast<int>(r.x0 * kW); x < static_cast<int>(r.x1 * kW); ++x, ++n) sum = sum + t.GetPixel(x, y);
    return sum * (1.0f / static_cast<float>(std::max(1, n)));
}

// Share of a region's pixels that look like foliage: greener than they are red or blue and
// darker than an overcast sky.
float FoliageShare(const Texture& t, Region r) {
    int n = 0, leaf = 0;
    for (int y = static_cast<int>(r.y0 * kH); y < static_cast<int>(r.y1 * kH); ++y)
        for (int x = static_cast<int>(r.x0 * kW); x < static_cast<int>(r.x1 * kW); ++x, ++n) {
            Color c = t.GetPixel(x, y);
            if (c.g > c.b + 0.02f && c.g >= c.r && Luma(c) < 0.45f) ++leaf;
        }
    return static_cast<float>(leaf) / static_cast<float>(std::max(1, n));
}

class SceneryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch / "data";
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The picture of the frame asked for, or null when this machine has no display at all (the
    // caller skips then). A game that fails to start, exits with an error or stops before the
    // frame fails the test whatever it leaves behind.
    std::shared_ptr<Texture> Shot(int mode, int level, int frames) {
        test::EnsureDisplay();
        const std::string file = (dir / ("m" + std::to_string(mode) + ".png")).string();
        const std::filesystem::path out = dir / ("m" + std::to_string(mode) + ".out");
        // Under the sanitizers the GL driver, unloaded at exit, leaves a few allocations the leak
        // checker cannot attribute (no frame of the game in their stacks); the run itself is
        // what this test is about.
        const std::string cmd = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 " +
                                std::string(HOLDFAST_BINARY_DIR) + "/app/holdfast --mode " + std::to_string(mode) +
                                " --level " + std::to_string(level) + " --frames " + std::to_string(frames) +
                                " --size " + std::to_string(kW) + "x" + std::to_string(kH) +
                                " --quality medium --data-dir " + (dir / "data").string() + " --screenshot " + file +
                                " >" + out.string() + " 2>&1";
        const int status = std::system(cmd.c_str());
        const bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!exitedCleanly && !test::WindowCanOpen()) return nullptr;
        std::string log;
        {
            std::ifstream in(out);
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (log.size() > 4000) log = "..." + log.substr(log.size() - 4000);
        EXPECT_TRUE(exitedCleanly) << cmd << "\n" << log;
        const std::string reached = "frame " + std::to_string(frames) + " (1 drawn)";
        EXPECT_NE(log.find(reached), std::string::npos) << "the game stopped before frame " << frames << "\n" << log;
        auto png = std::filesystem::exists(file) ? Texture::LoadFromFile(file) : nullptr;
        EXPECT_TRUE(png) << "no picture at " << file;
        return png;
    }

    hf::test::TempDir scratch{"hf_scenery"};
    std::filesystem::path dir;
};

// Rows are shares of the height: the sky above the horizon (about half way down from the
// player's eyes), the sea and
// the ground below it; columns keep clear of the HUD's corners and the cover in front.
TEST_F(SceneryTest, BeachSeaDiffersFromItsSky) {
    auto img = Shot(0, 1, 240);
    if (!img && !test::WindowCanOpen()) GTEST_SKIP() << "no display or OpenGL context: " << test::EnsureDisplay();
    ASSERT_TRUE(img);
    Color sky = Mean(*img, {0.55f, 0.22f, 0.75f, 0.30f});
    Color sea = Mean(*img, {0.55f, 0.405f, 0.75f, 0.42f});
    float d = std::fabs(sky.r - sea.r) + std::fabs(sky.g - sea.g) + std::fabs(sky.b - sea.b);
    EXPECT_GT(d, 0.08f) << "sky " << sky.r << "," << sky.g << "," << sky.b << " sea " << sea.r << "," << sea.g << "," << sea.b;
}

TEST_F(SceneryTest, ForestStandsAboveTheHorizon) {
    auto img = Shot(1, 0, 240);
    if (!img && !test::WindowCanOpen()) GTEST_SKIP() << "no display or OpenGL context: " << test::EnsureDisplay();
    ASSERT_TRUE(img);
    float share = FoliageShare(*img, {0.55f, 0.36f, 0.8f, 0.5f});
    // A bare overcast sky has none: it is bluer than it is green.
    EXPECT_GT(share, 0.04f) << "share of tree pixels above the horizon";
}

TEST_F(SceneryTest, SnowGroundIsBrightAtDusk) {
    auto img = Shot(2, 0, 240);
    if (!img && !test::WindowCanOpen()) GTEST_SKIP() << "no display or OpenGL context: " << test::EnsureDisplay();
    ASSERT_TRUE(img);
    EXPECT_GT(Luma(Mean(*img, {0.05f, 0.55f, 0.3f, 0.7f})), 0.6f);
    EXPECT_GT(Luma(Mean(*img, {0.6f, 0.55f, 0.8f, 0.62f})), 0.6f);
}

}  // namespace
