// What images and texts put into the frame's draw list.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Texture.h"
#include "engine/ui/Font.h"
#include "engine/ui/UiPainter.h"
#include "tests/ui/UiFixture.h"

using namespace hf;
using hf::test::UiTest;

namespace {

// Painted area (pixels) and its centroid, from the triangles of a draw list.
struct Coverage {
    float area = 0;
    Vector2 centroid;
};

// Adds up the triangles' areas, each half the absolute cross product of two edges, so winding does
// not matter. Corners (0,0), (100,0) and (0,100) give 5000. Overlapping triangles count twice, so
// a total equal to the expected shape also speaks against overdraw.
Coverage Cover(const DrawList2D& list) {
    Coverage c;
    Vector2 weighted;
    const auto& v = list.vertices();
    const auto& idx = list.indices();
    // Adding 2 to the index, rather than subtracting from the size, keeps an empty list from
    // wrapping the unsigned count.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        Vector2 a = v[idx[i]].position, b = v[idx[i + 1]].position, d = v[idx[i + 2]].position;
        float area = std::fabs((b.x - a.x) * (d.y - a.y) - (d.x - a.x) * (b.y - a.y)) * 0.5f;
        c.area += area;
        // A triangle's centroid is the mean of its corners; weighting it by area lets large
        // triangles count for more.
        weighted += (a + b + d) * (area / 3.0f);
    }
    // With nothing painted there is no centroid, and dividing would give NaN.
    if (c.area > 0) c.centroid = weighted / c.area;
    return c;
}

// Paints one graphic through an identity canvas: local units are pixels, y flipped by 100.
DrawList2D PaintOf(Graphic& g) {
    DrawList2D list;
    UiPainter painter(list, Matrix4x4::identity(), 100.0f, 1.0f);
    g.Paint(painter);
    return list;
}

}  // namespace

TEST_F(UiTest, FilledImagesCoverTheirFillAmount) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Box("bar", canvas, {0, 0}, {100, 100});
    auto* img = rt->gameObject().AddComponent<Image>();
    img->type = ImageType::Filled;
    // Area fractions of a square, and which side the fill lies on (local x, y-up centroid).
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        float area;
        float cx, cy;  // expected centroid in local units, <0 to skip
    } cases[] = {
        {FillMethod::Horizontal, 0, true, 0.25f, 0.25f, 12.5f, 50},
        {FillMethod::Horizontal, 1, true, 0.25f, 0.25f, 87.5f, 50},
        {FillMethod::Vertical, 1, true, 0.6f, 0.6f, 50, 70},
        {FillMethod::Radial360, 0, true, 0.5f, 0.5f, -1, -1},
        {FillMethod::Radial360, 0, true, 0.25f, 0.25f, 25, 25},   // from the bottom, clockwise: the lower-left quarter
        {FillMethod::Radial360, 0, false, 0.25f, 0.25f, 75, 25},  // counter-clockwise: lower-right
        {FillMethod::Radial360, 2, true, 0.75f, 0.75f, -1, -1},
        {FillMethod::Radial90, 0, true, 0.5f, 0.5f, -1, -1},      // a diagonal half from the corner
        {FillMethod::Radial180, 0, true, 0.25f, 0.125f, -1, -1},  // a 45 degree wedge from the bottom middle
        {FillMethod::Radial360, 0, true, 0.0f, 0.0f, -1, -1},
        {FillMethod::Radial360, 0, true, 1.0f, 1.0f, -1, -1},
        {FillMethod::Horizontal, 0, true, 3.0f, 1.0f, -1, -1},    // clamped
    };
    // Worked cases: horizontal from origin 1 at 0.25 fills x 75 to 100, centre 87.5. Vertical from
    // origin 1 at 0.6 fills y 40 to 100, centre 70. The Radial180 wedge is a triangle with two
    // sides of 50, so 1250 of 10000 pixels, or 0.125.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << " origin " << c.origin << " amount "
                                        << c.amount << (c.clockwise ? " cw" : " ccw"));
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillClockwise = c.clockwise;
        img->fillAmount = c.amount;
        Coverage cov = Cover(PaintOf(*img));
        EXPECT_NEAR(cov.area / 10000.0f, c.area, 1e-3f);
        if (c.cx >= 0) {
            EXPECT_NEAR(cov.centroid.x, c.cx, 0.5f);
            EXPECT_NEAR(100.0f - cov.centroid.y, c.cy, 0.5f);  // back to y-up
        }
    }
}

TEST_F(UiTest, SlicedImagesKeepTheirBordersWhenStretched) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Box("panel", canvas, {0, 0}, {300, 100});
    auto* img = rt->gameObject().AddComponent<Image>();
    img->sprite = Sprite::Create(std::make_shared<Texture>(32, 32, Color::white()), SpriteBorder{8, 8, 8, 8});
    img->type = ImageType::Sliced;
    DrawList2D list = PaintOf(*img);
    // Nine cells with four vertices each: neighbouring cells share none, since each is drawn as
    // its own quad.
    ASSERT_EQ(list.vertices().size(), 9u * 4u);
    // The first cell is the bottom-left corner: 8 x 8 pixels showing the sprite's corner texels.
    const Vertex2D* corner = &list.vertices()[0];
    EXPECT_NEAR(corner[1].position.x - corner[0].position.x, 8.0f, 1e-4f);
    EXPECT_NEAR(corner[1].uv.x - corner[0].uv.x, 8.0f / 32.0f, 1e-5f);
    // Matching the full rectangle shows that the nine cells leave no gaps and do not overlap.
    EXPECT_NEAR(Cover(list).area, 300.0f * 100.0f, 0.5f);
    img->fillCenter = false;
    // The borders take 16 from each dimension, so the hole is 284 x 84 and 30000 - 23856 = 6144
    // remains.
    EXPECT_NEAR(Cover(PaintOf(*img)).area, 300.0f * 100.0f - 284.0f * 84.0f, 0.5f);
    // Smaller than its borders: they shrink together instead of overlapping.
    rt->sizeDelta = {10, 10};
    // Two borders of 8 need 16 but only 10 is there, so each shrinks to 5. No centre is left, and
    // the whole 100 is covered even with fillCenter off.
    EXPECT_NEAR(Cover(PaintOf(*img)).area, 100.0f - 0.0f, 0.5f);
}

TEST_F(UiTest, TextWrapsAlignsAndTruncatesInsideItsRect) {
    auto font = Font::Default();
    ASSERT_TRUE(font) << "DejaVu Sans is needed (fonts-dejavu-core)";
    TextSettings s;
    s.fontSize = 20;
    // The width is measured from the font itself, so the wrapping check does not depend on
    // particular glyph sizes.
    const float word = font->Advance('m', 20) * 4;  // "mmmm"
    // Two and a half words of room hold two words and the space between them, but not a third.
    const Rect narrow{0, 0, word * 2.5f, 500};
    TextLayout l = LayoutText(*font, "mmmm mmmm mmmm", s, narrow);
    EXPECT_EQ(l.lines, 2) << "two words fit on the first line";
    EXPECT_EQ(l.glyphs.size(), 12u) << "spaces draw nothing";

    s.alignment = TextAnchor::MiddleCenter;
    s.wrap = false;
    TextLayout c = LayoutText(*font, "Reset", s, Rect{100, 100, 300, 60});
    // Starting from opposite infinities lets the first glyph set all four bounds.
    float x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (auto& g : c.glyphs) {
        x0 = std::min(x0, g.min.x);
        x1 = std::max(x1, g.max.x);
        y0 = std::min(y0, g.min.y);
        y1 = std::max(y1, g.max.y);
    }
    EXPECT_NEAR((x0 + x1) * 0.5f, 250.0f, 2.0f);
    // The rectangle's centre is (100 + 150, 100 + 30). The vertical tolerance is wider because the
    // ink of "Reset" need not sit in the middle of its line.
    EXPECT_NEAR((y0 + y1) * 0.5f, 130.0f, 4.0f);

    s.alignment = TextAnchor::UpperLeft;
    s.wrap = true;
    s.truncate = true;
    // The height holds one and a half lines, so the second is dropped instead of being cut
    // through.
    TextLayout t = LayoutText(*font, "one\ntwo\nthree", s, Rect{0, 0, 400, font->lineHeight(20) * 1.5f});
    EXPECT_EQ(t.lines, 1) << "lines that do not fit whole are dropped";
}

TEST_F(UiTest, RichTextColoursRunsAndKeepsWhatIsNotATag) {
    auto font = Font::Default();
    ASSERT_TRUE(font);
    TextSettings s;
    s.color = Color::white();
    TextLayout l = LayoutText(*font, "<color=#ff0000>ab</color>c<b>d</b>", s, Rect{0, 0, 400, 100});
    // Recognised tags produce no glyphs, leaving a, b, c and d; the colour returns to the base one
    // after its closing tag.
    ASSERT_EQ(l.glyphs.size(), 4u);
    EXPECT_EQ(l.glyphs[0].color, Color(1, 0, 0, 1));
    EXPECT_EQ(l.glyphs[1].color, Color(1, 0, 0, 1));
    EXPECT_EQ(l.glyphs[2].color, Color::white());
    // The misspelt tag is kept as text, so all ten characters are drawn.
    EXPECT_EQ(LayoutText(*font, "a<colr=x>b", s, Rect{0, 0, 400, 100}).glyphs.size(), 10u);
    s.richText = false;
    // With rich text off, even a valid tag is plain text: eight characters, eight glyphs.
    EXPECT_EQ(LayoutText(*font, "<b>x</b>", s, Rect{0, 0, 400, 100}).glyphs.size(), 8u);
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"ab", U"ab"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", U"\u20AC"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC3", U"\uFFFD"},               // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},     // overlong slash
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"a\xFFz", U"a\uFFFDz"},
    };
    // In these cases each bad byte becomes its own U+FFFD and decoding resumes at the next byte.
    // The three-byte surrogate therefore gives three, and the z after 0xFF survives.
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out);
}

TEST_F(UiTest, BestFitPicksTheLargestSizeThatFits) {
    Canvas* canvas = MakeCanvas();
    RectTransform* rt = Box("label", canvas, {0, 0}, {120, 40});
    auto* text = rt->gameObject().AddComponent<Text>();
    text->text = "Mission complete";
    text->resizeTextForBestFit = true;
    text->resizeTextMinSize = 6;
    text->resizeTextMaxSize = 60;
    // Layout is what chooses the size and stores it, so cachedFontSize is read only after this
    // call.
    text->Layout(1.0f);
    int fitted = text->cachedFontSize();
    // A result strictly between the limits shows that the box decided the size, not the minimum or
    // maximum.
    EXPECT_GT(fitted, 6);
    EXPECT_LT(fitted, 60);
    EXPECT_LE(text->layout().height, 40.0f);
    rt->sizeDelta = {600, 200};
    // The larger rectangle must lead to a new fit; returning the stored size would fail the check
    // below.
    text->Layout(1.0f);
    EXPECT_GT(text->cachedFontSize(), fitted);
}

TEST_F(UiTest, MissingFontsFallBackToTheDefaultWithOneError) {
    LogCapture log;
    auto f = Font::Get("NoSuchFont");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name(), "DejaVuSans");
    // The second request for the same missing name must fall back silently, so a label asking
    // repeatedly does not flood the log.
    Font::Get("NoSuchFont");
    EXPECT_EQ(log.Count("NoSuchFont"), 1);
    EXPECT_EQ(Font::Get("../../etc/fonts"), Font::Get("DejaVuSans")) << "paths are not followed";
}
