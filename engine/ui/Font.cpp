/*
 * Turns text into positioned, coloured quads that sample one glyph atlas shared by every font.
 * Fonts are found by name, parsed with stb_truetype and cached, with DejaVuSans standing in for
 * names that cannot be loaded. LayoutText strips markup into coloured code points, breaks them
 * into lines, aligns the block in a rect and asks GetGlyph for each character, which rasterises it
 * into the atlas on first use at that pixel size. A rebuild of the atlas drops all placements, and
 * each font notices by comparing reset counts before it trusts its own glyph cache.
 */
#include "engine/ui/Font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/render/Texture.h"

namespace hf {

// ---- atlas --------------------------------------------------------------------------------

namespace {

constexpr int kAtlasWidth = 1024;
// Height starts at 1024 and doubles, so the atlas can only be 1024, 2048 or 4096 rows high.
constexpr int kAtlasMaxHeight = 4096;

// Shelf packer: blocks go left to right along a row as tall as its tallest block, then a new row
// opens below. Space is never freed singly, only all at once by Reset.
struct Atlas {
    Texture texture{kAtlasWidth, 1024, Color::clear()};
    int cursorX = 1, cursorY = 1, shelfHeight = 0;
    // Growth changes the texture height, so UVs worked out earlier stop matching: row 512 is v 0.5
    // at height 1024 but 0.25 at 2048.
    uint64_t version = 1;  // bumps when it grows or is rebuilt
    uint64_t resets = 0;   // bumps when every placement is dropped

    Atlas() {
        texture.name = "font atlas";
        // A white texel at 0,0 lets solid quads share the atlas (one draw for a label and its box).
        const std::uint8_t white[4] = {255, 255, 255, 255};
        texture.WriteRegion(0, 0, 1, 1, white);
    }

    // Finds room for a w x h block (1 pixel apart); false when even a grown atlas is full.
    bool Place(int w, int h, int& x, int& y) {
        // The widest block is 1022: it starts at column 1 and leaves one free column on its right.
        if (w + 2 > kAtlasWidth) return false;
        if (cursorX + w + 1 > kAtlasWidth) {
            cursorX = 1;
            cursorY += shelfHeight + 1;
            shelfHeight = 0;
        }
        // Doubles until the block fits, so one tall glyph may grow the atlas twice. On failure the
        // cursor may already have moved to a new shelf, which does no harm because the caller
        // resets.
        while (cursorY + h + 1 > texture.height()) {
            if (texture.height() * 2 > kAtlasMaxHeight) return false;
            texture.Resize(kAtlasWidth, texture.height() * 2);
            ++version;
        }
        x = cursorX;
        y = cursorY;
        cursorX += w + 1;
        shelfHeight = std::max(shelfHeight, h);
        return true;
    }

    // Returns to the starting size, clears old pixels and puts back the white texel that solid
    // quads sample. Both counters move: version because UVs are stale, resets because cached
    // placements now point at empty or reused space.
    void Reset() {
        texture.Resize(kAtlasWidth, 1024);
        texture.SetPixels(std::vector<std::uint8_t>(static_cast<size_t>(kAtlasWidth) * 1024u * 4u, 0));
        const std::uint8_t white[4] = {255, 255, 255, 255};
        texture.WriteRegion(0, 0, 1, 1, white);
        cursorX = cursorY = 1;
        shelfHeight = 0;
        ++version;
        ++resets;
    }
};

// Built on first use, since its constructor creates a texture, and shared by all fonts from then
// on.
Atlas& TheAtlas() {
    static Atlas a;
    return a;
}

}  // namespace

Texture& Font::atlas() { return TheAtlas().texture; }
uint64_t Font::atlasVersion() { return TheAtlas().version; }

// ---- font ---------------------------------------------------------------------------------

struct Font::Impl {
    // The stb font info points into these bytes instead of copying them, so they must live as long
    // as info and must not be reallocated after stbtt_InitFont.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float unitScale = 0;  // font units to pixels at an em size of 1
    int ascent = 0, descent = 0, lineGap = 0;
    // Keyed by raster pixel size, then code point. Both maps are node-based, so a reference to a
    // Glyph survives later insertions and dies only when the cache is cleared.
    std::map<int, std::unordered_map<uint32_t, Glyph>> glyphs;
    // The atlas reset count this cache was filled under; a mismatch means the placements are gone.
    uint64_t atlasResets = 0;
};

Font::Font() : _impl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because destroying the owned Impl needs its full type.
Font::~Font() = default;

std::shared_ptr<Font> Font::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Font '" + path + "': cannot open file");
        return nullptr;
    }
    std::shared_ptr<Font> f(new Font());
    f->_impl->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto& d = f->_impl->data;
    // An empty file is given -1 up front, since stb would read header bytes from the buffer.
    int offset = d.empty() ? -1 : stbtt_GetFontOffsetForIndex(d.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&f->_impl->info, d.data(), offset)) {
        Log::Error("Font '" + path + "': not a TrueType font");
        return nullptr;
    }
    // With 2048 units per em this is 1/2048; multiplying by a size then gives that size's scale.
    f->_impl->unitScale = stbtt_ScaleForMappingEmToPixels(&f->_impl->info, 1.0f);
    stbtt_GetFontVMetrics(&f->_impl->info, &f->_impl->ascent, &f->_impl->descent, &f->_impl->lineGap);
    f->_name = std::filesystem::path(path).stem().string();
    return f;
}

namespace {
struct FontCache {
    // The transparent comparator lets a string_view be looked up without building a string.
    std::map<std::string, std::shared_ptr<Font>, std::less<>> fonts;
    std::set<std::string, std::less<>> missing;  // names answered with the default
};
void ReportMissing(std::string_view name) {
    if (World::FirstReport("font:" + std::string(name)))
        Log::Error("Font '" + std::string(name) + "' not found in content/fonts; using DejaVuSans");
}
FontCache& Cache() {
    static FontCache c;
    return c;
}

// The content folder comes first, so a font shipped there wins over a system font of the same
// name.
std::shared_ptr<Font> Find(std::string_view name) {
    // Names are file stems; anything with a path in it is refused rather than followed.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return nullptr;
    const std::string file = std::string(name) + ".ttf";
    const std::filesystem::path candidates[] = {Content::Path("fonts") / file,
                                                std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file};
    for (const auto& p : candidates) {
        std::error_code ec;
        // The error_code overload makes an unreadable or absent path count as "no file" instead of
        // throwing.
        if (std::filesystem::is_regular_file(p, ec)) return Font::LoadFromFile(p.string());
    }
    return nullptr;
}
}  // namespace

std::shared_ptr<Font> Font::Default() { return Get(""); }

// A name that cannot be loaded is cached under its own name with the default font, so the disk is
// searched for it once. If DejaVuSans itself fails, nothing is cached and null is returned, so a
// later call searches again.
std::shared_ptr<Font> Font::Get(std::string_view name) {
    if (name.empty() || name == "default") name = "DejaVuSans";
    FontCache& c = Cache();
    if (auto it = c.fonts.find(name); it != c.fonts.end()) {
        // The file stays missing, but each world hears of it once.
        if (c.missing.count(name)) ReportMissing(name);
        return it->second;
    }
    std::shared_ptr<Font> f = Find(name);
    // The name check ends the recursion: the nested call asks for DejaVuSans and cannot come back
    // in here.
    if (!f && name != "DejaVuSans") {
        ReportMissing(name);
        c.missing.emplace(name);
        f = Get("DejaVuSans");
    }
    if (!f) {
        if (World::FirstReport("font:DejaVuSans"))
            Log::Error("Font DejaVuSans not found (install fonts-dejavu-core); texts will not be drawn");
        return nullptr;
    }
    c.fonts.emplace(std::string(name), f);
    return f;
}

float Font::ascent(float size) const { return static_cast<float>(_impl->ascent) * _impl->unitScale * size; }
float Font::descent(float size) const { return static_cast<float>(_impl->descent) * _impl->unitScale * size; }
// Descent is negative below the baseline, so subtracting it adds. Ascent 1900, descent -480 and
// gap 0 at 2048 units per em give 2380 / 2048 * 20, about 23.2, at size 20.
float Font::lineHeight(float size) const {
    return static_cast<float>(_impl->ascent - _impl->descent + _impl->lineGap) * _impl->unitScale * size;
}

// Scales the font's own metric without rounding and without touching the atlas, so text can be
// measured before any glyph is rasterised.
float Font::Advance(uint32_t cp, float size) const {
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&_impl->info, static_cast<int>(cp), &adv, &lsb);
    return static_cast<float>(adv) * _impl->unitScale * size;
}

float Font::Kerning(uint32_t a, uint32_t b, float size) const {
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&_impl->info, static_cast<int>(a), static_cast<int>(b))) *
           _impl->unitScale * size;
}

// Glyph index 0 is the font's "missing character" shape, so it counts as absent.
bool Font::HasGlyph(uint32_t cp) const { return stbtt_FindGlyphIndex(&_impl->info, static_cast<int>(cp)) != 0; }

// Returns the cached glyph or rasterises it now. The reference holds until the glyph cache is next
// cleared, which a later call may do, so use it before asking for another glyph.
const Font::Glyph& Font::GetGlyph(uint32_t cp, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 512);
    Atlas& atlasRef = TheAtlas();
    if (_impl->atlasResets != atlasRef.resets) {
        // A grown atlas keeps its pixels, so placements stay valid; only a rebuild drops them.
        _impl->glyphs.clear();
        _impl->atlasResets = atlasRef.resets;
    }
    auto& sizeCache = _impl->glyphs[pixelSize];
    if (auto it = sizeCache.find(cp); it != sizeCache.end()) return it->second;

    Glyph g;
    const float scale = _impl->unitScale * static_cast<float>(pixelSize);
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&_impl->info, static_cast<int>(cp), &adv, &lsb);
    g.advance = static_cast<float>(adv) * scale;
    // The box is relative to the pen on the baseline with y pointing down, so y0 is negative for
    // the part above the baseline.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBox(&_impl->info, static_cast<int>(cp), scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    g.offsetX = static_cast<float>(x0);
    g.offsetY = static_cast<float>(y0);
    // Characters without ink, such as a space, take no atlas room but are still cached for their
    // advance.
    if (w > 0 && h > 0) {
        int ax = 0, ay = 0;
        if (!atlasRef.Place(w, h, ax, ay)) {
            Log::Warning("Font atlas full; rebuilding it");
            atlasRef.Reset();
            // This also destroys the map sizeCache refers to, so the code below looks the size up
            // again instead of using it.
            _impl->glyphs.clear();
            _impl->atlasResets = atlasRef.resets;
            if (!atlasRef.Place(w, h, ax, ay)) return _impl->glyphs[pixelSize][cp] = g;  // larger than the atlas
        }
        std::vector<unsigned char> coverage(static_cast<size_t>(w) * static_cast<size_t>(h));
        stbtt_MakeCodepointBitmap(&_impl->info, coverage.data(), w, h, w, scale, scale, static_cast<int>(cp));
        // Coverage goes into alpha over plain white, so glyphs and the solid white texel can be
        // tinted the same way.
        std::vector<std::uint8_t> rgba(coverage.size() * 4u);
        for (size_t i = 0; i < coverage.size(); ++i) {
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
            rgba[i * 4 + 3] = coverage[i];
        }
        atlasRef.texture.WriteRegion(ax, ay, w, h, rgba.data());
        g.atlasX = ax;
        g.atlasY = ay;
        g.width = w;
        g.height = h;
    }
    return _impl->glyphs[pixelSize][cp] = g;
}

// ---- UTF-8 --------------------------------------------------------------------------------

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0;
        int extra = 0;
        // The lead byte's high bits give the count of continuation bytes, each adding six bits: C3
        // A9 starts as 3, then (3 << 6) | 0x29 = 0xE9.
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + static_cast<size_t>(k) >= s.size()) {
                ok = false;
                break;
            }
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and out-of-range values are malformed too.
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so decoding resumes at the next one: E2 41 gives the
            // replacement character followed by 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// ---- layout -------------------------------------------------------------------------------

namespace {

struct Char {
    uint32_t cp;
    Color color;
};

// Accepts a lower-case colour name, #RRGGBB or #RRGGBBAA, and leaves out unchanged on failure.
// "#FF8000" gives red 1, green 128/255, blue 0 and alpha 1.
bool ParseColor(std::string_view v, Color& out) {
    static const std::map<std::string, Color, std::less<>> named = {
        {"red", {1, 0, 0, 1}},       {"green", {0, 0.5f, 0, 1}},  {"blue", {0, 0, 1, 1}},  {"white", {1, 1, 1, 1}},
        {"black", {0, 0, 0, 1}},     {"yellow", {1, 0.92f, 0.016f, 1}}, {"cyan", {0, 1, 1, 1}}, {"magenta", {1, 0, 1, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"orange", {1, 0.65f, 0, 1}},
        {"lime", {0, 1, 0, 1}},
    };
    if (auto it = named.find(v); it != named.end()) {
        out = it->second;
        return true;
    }
    if (v.size() != 7 && v.size() != 9) return false;
    if (v[0] != '#') return false;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    float ch[4] = {1, 1, 1, 1};
    for (size_t k = 0; k * 2 + 1 < v.size(); ++k) {
        int hi = hex(v[1 + k * 2]), lo = hex(v[2 + k * 2]);
        if (hi < 0 || lo < 0) return false;
        ch[k] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {ch[0], ch[1], ch[2], ch[3]};
    return true;
}

// Splits markup from text. Unknown or malformed tags are kept as text, as users typed them.
std::vector<Char> Parse(std::string_view text, const TextSettings& s) {
    std::vector<Char> out;
    // The base colour sits at the bottom and is never popped, so stack.back() is valid even after
    // surplus closing tags.
    std::vector<Color> stack{s.color};
    size_t i = 0;
    while (i < text.size()) {
        if (s.richText && text[i] == '<') {
            size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool handled = true;
                if (tag.rfind("color=", 0) == 0) {
                    std::string_view v = tag.substr(6);
                    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
                    Color c;
                    // Tag alpha is multiplied by the base alpha, so fading the whole text fades
                    // its coloured parts too.
                    if (ParseColor(v, c)) stack.push_back(Color{c.r, c.g, c.b, c.a * s.color.a});
                    else handled = false;
                } else if (tag == "/color") {
                    if (stack.size() > 1) stack.pop_back();
                } else if (tag == "b" || tag == "/b" || tag == "i" || tag == "/i" || tag == "/size" ||
                           tag.rfind("size=", 0) == 0) {
                } else {
                    handled = false;
                }
                if (handled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        size_t start = i;
        // The search starts one past i, so a '<' that was not a tag is consumed as text and the
        // loop moves on. Cutting at '<' cannot split a UTF-8 sequence, whose later bytes are all
        // 0x80 or above.
        size_t next = text.find('<', i + 1);
        if (!s.richText) next = std::string_view::npos;
        std::u32string run = DecodeUtf8(text.substr(start, next == std::string_view::npos ? text.size() - start : next - start));
        for (char32_t cp : run) out.push_back({static_cast<uint32_t>(cp), stack.back()});
        i = next == std::string_view::npos ? text.size() : next;
    }
    return out;
}

}  // namespace

TextLayout LayoutText(Font& font, std::string_view text, const TextSettings& s, const Rect& rect) {
    TextLayout out;
    if (text.empty() || s.fontSize <= 0) return out;
    const float size = s.fontSize;
    // Glyphs are rasterised at whole pixel sizes: size 13 at 1.5 pixels per unit rounds 19.5 to
    // 20, and k = 0.65 scales back to layout units. The lower bounds keep k's divisor above zero.
    const int pixelSize = std::max(1, static_cast<int>(std::lround(size * std::max(s.pixelsPerUnit, 1e-3f))));
    const float k = size / static_cast<float>(pixelSize);  // layout units per raster pixel
    std::vector<Char> chars = Parse(text, s);

    // Break into lines: explicit newlines, then word wrap at the rect's width.
    struct Line {
        // Half-open range into chars.
        size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    auto measure = [&](size_t b, size_t e) {
        float w = 0;
        for (size_t i = b; i < e; ++i) {
            w += font.Advance(chars[i].cp, size);
            if (i + 1 < e) w += font.Kerning(chars[i].cp, chars[i + 1].cp, size);
        }
        return w;
    };
    const float maxWidth = rect.width;
    size_t lineStart = 0;
    // Runs one past the end so the last paragraph is closed without a newline; text ending in a
    // newline therefore gets an empty last line.
    for (size_t i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && chars[i].cp != '\n') continue;
        // One paragraph: chars[lineStart, i).
        size_t b = lineStart;
        while (true) {
            if (!s.wrap || measure(b, i) <= maxWidth || b >= i) {
                lines.push_back({b, i, measure(b, i)});
                break;
            }
            // Longest prefix that fits, ending before a space; a single long word is split.
            size_t cut = b, lastSpace = std::string::npos;
            float w = 0;
            for (size_t j = b; j < i; ++j) {
                float adv = font.Advance(chars[j].cp, size) + (j > b ? font.Kerning(chars[j - 1].cp, chars[j].cp, size) : 0);
                if (chars[j].cp == ' ') lastSpace = j;
                // The first character is accepted even when it is too wide, so each pass consumes
                // something and the loop ends.
                if (w + adv > maxWidth && j > b) break;
                w += adv;
                cut = j + 1;
            }
            // With room for four characters, "ab cd" has cut 4 and its last space at 2, so the
            // line ends at 2. In "abcd ef" the overflowing character is itself the space, at cut,
            // and is still a valid break.
            size_t end = (lastSpace != std::string::npos && lastSpace > b && lastSpace < cut + 1 && cut < i) ? lastSpace : cut;
            if (end <= b) end = b + 1;
            size_t trimmed = end;
            while (trimmed > b && chars[trimmed - 1].cp == ' ') --trimmed;
            // Measured without trailing spaces, which would otherwise push centred and
            // right-aligned lines off.
            lines.push_back({b, trimmed, measure(b, trimmed)});
            b = end;
            while (b < i && chars[b].cp == ' ') ++b;
            // Only spaces were left, so the paragraph ends without an extra blank line.
            if (b >= i) break;
        }
        lineStart = i + 1;
    }

    // Line spacing stretches the distance between baselines, not the ascent and descent at the
    // block's edges.
    const float lineH = font.lineHeight(size) * s.lineSpacing;
    const float asc = font.ascent(size);
    const float desc = -font.descent(size);
    size_t shown = lines.size();
    if (s.truncate && lineH > 0) {
        // Lines must fit whole, as in the editor's preview; at least the first is kept off-screen-safe.
        float avail = rect.height;
        size_t fit = 0;
        while (fit < lines.size() && (static_cast<float>(fit) * lineH + asc + desc) <= avail + 0.01f) ++fit;
        shown = fit;
    }
    // With ascent 15, descent 4 and line height 20, two lines take 20 + 19 = 39. Zero lines need
    // their own case because shown is unsigned and shown - 1 would wrap.
    const float blockH = shown ? (static_cast<float>(shown - 1) * lineH + asc + desc) : 0.0f;
    // Alignment values run row by row through a 3 x 3 grid: 5 gives va 1 and ha 2, middle right.
    int va = static_cast<int>(s.alignment) / 3, ha = static_cast<int>(s.alignment) % 3;
    // y points up, so lines go down from top. A 39-high block centred in a 45-high rect at y 0 has
    // its top at 42, leaving 3 on each side.
    float top = va == 0 ? rect.yMax() : (va == 1 ? rect.y + (rect.height + blockH) * 0.5f : rect.y + blockH);

    Texture& atlasTex = Font::atlas();
    for (size_t li = 0; li < shown; ++li) {
        const Line& L = lines[li];
        float baseline = top - asc - static_cast<float>(li) * lineH;
        float x = ha == 0 ? rect.x : (ha == 1 ? rect.x + (rect.width - L.width) * 0.5f : rect.xMax() - L.width);
        for (size_t i = L.begin; i < L.end; ++i) {
            uint32_t cp = chars[i].cp;
            // Same kerning and advances as measure, so the drawn line is as wide as the width it
            // was aligned by.
            if (i > L.begin) x += font.Kerning(chars[i - 1].cp, cp, size);
            const Font::Glyph& g = font.GetGlyph(cp, pixelSize);
            if (g.width > 0) {
                LaidOutGlyph q;
                // Flips the glyph's y-down box: offset -15 and height 18 at k = 1 reach from 3
                // below the baseline to 15 above it.
                q.min = {x + g.offsetX * k, baseline - (g.offsetY + static_cast<float>(g.height)) * k};
                q.max = {x + (g.offsetX + static_cast<float>(g.width)) * k, baseline - g.offsetY * k};
                // Read after GetGlyph, which may have just changed the atlas height.
                float aw = static_cast<float>(atlasTex.width()), ah = static_cast<float>(atlasTex.height());
                q.uv = {static_cast<float>(g.atlasX) / aw, static_cast<float>(g.atlasY) / ah,
                        static_cast<float>(g.width) / aw, static_cast<float>(g.height) / ah};
                q.color = chars[i].color;
                out.glyphs.push_back(q);
            }
            x += font.Advance(cp, size);
        }
        out.width = std::max(out.width, L.width);
    }
    out.lines = static_cast<int>(shown);
    out.height = blockH;
    return out;
}

}  // namespace hf
