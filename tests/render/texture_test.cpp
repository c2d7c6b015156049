/*
 * Checks that texture pixels survive encoding, decoding, partial writes and resizing, and that bad
 * input ends in a null pointer, an empty buffer or a tiny texture rather than a crash. Named
 * lookups are checked with a built-in pattern and two names that must be refused. Each log capture
 * is created before the calls whose messages it checks.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

using namespace hf;

TEST(Texture, PngRoundTripKeepsEveryPixel) {
    std::vector<std::uint8_t> px;
    // Fifteen RGBA pixels: red peaks at 14 * 17 = 238 and alpha at 140, so no byte wraps. Pixel 0
    // has alpha 0, so colour under full transparency must survive too.
    for (int i = 0; i < 5 * 3; ++i) px.insert(px.end(), {static_cast<std::uint8_t>(i * 17), 7, static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 10)});
    Texture t(5, 3, px);
    std::vector<std::uint8_t> png = t.EncodeToPNG();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    auto back = Texture::LoadFromMemory(png.data(), png.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 5);
    EXPECT_EQ(back->height(), 3);
    EXPECT_EQ(back->pixels(), px);
    // Rows run top to bottom: pixel (0, 2) is the 11th.
    EXPECT_NEAR(back->GetPixel(0, 2).r, (10 * 17) / 255.0f, 1e-6f);
}

TEST(Texture, BadInputIsLoggedAndNeverCrashes) {
    LogCapture log;
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(Texture::LoadFromMemory(junk, sizeof junk, "junk.png"), nullptr);
    EXPECT_TRUE(log.Contains("junk.png"));
    EXPECT_EQ(Texture::LoadFromFile("/nonexistent/dir/x.png"), nullptr);
    EXPECT_TRUE(log.Contains("cannot open"));
    // 4x4 RGBA needs 64 bytes and gets 10; the texture falls back to a width of 1.
    Texture wrong(4, 4, std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(wrong.width(), 1);
    EXPECT_TRUE(log.Contains("do not make a 4x4"));
    EXPECT_TRUE(EncodePng(2, 2, std::vector<std::uint8_t>(3)).empty());
}

TEST(Texture, RegionWritesAndResizesKeepPixelsInPlace) {
    Texture t(4, 4, Color::clear());
    const std::uint8_t red[8] = {255, 0, 0, 255, 255, 0, 0, 255};
    t.WriteRegion(3, 1, 2, 1, red);  // one pixel falls off the right edge
    EXPECT_EQ(t.GetPixel(3, 1), Color(1, 0, 0, 1));
    // Rows grow from 4 to 8 pixels, so pixel (3, 1) moves from index 7 to index 11; copying the
    // buffer straight across would misplace it.
    t.Resize(8, 2);
    EXPECT_EQ(t.width(), 8);
    EXPECT_EQ(t.GetPixel(3, 1), Color(1, 0, 0, 1));
    EXPECT_EQ(t.GetPixel(5, 1).a, 0.0f);
}

TEST(TextureLibrary, BuiltInPatternsAndRefusedNames) {
    World world;  // a refused name is reported once in each world
    auto checker = TextureLibrary::Get("checker");
    ASSERT_TRUE(checker);
    EXPECT_NE(checker->GetPixel(0, 0), checker->GetPixel(8, 0));
    EXPECT_EQ(TextureLibrary::Get("checker"), checker);  // loaded once
    LogCapture log;
    EXPECT_EQ(TextureLibrary::Get("../../etc/passwd"), nullptr);
    EXPECT_EQ(TextureLibrary::Get("no_such_texture"), nullptr);
    EXPECT_EQ(log.Count("no_such_texture"), 1);
}
