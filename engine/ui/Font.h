#pragma once
// TrueType fonts rasterised with stb_truetype into one shared glyph atlas, and the text
// layout that UI texts and GUI labels share (wrapping, alignment, line spacing, colour tags).
// Sizes are em sizes in pixels, as game engines size their fonts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class Texture;

enum class TextAnchor {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8
};

class Font {
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // "" or "default": DejaVu Sans. Other names: content/fonts/<name>.ttf, then the system's
    // DejaVu folder. Falls back to the default font (logged once) when a name is unknown.
    static std::shared_ptr<Font> Get(std::string_view name);
    static std::shared_ptr<Font> Default();
    // Null (logged) when the file is missing or not a TrueType font.
    static std::shared_ptr<Font> LoadFromFile(const std::string& path);

    const std::string& name() const { return _name; }

    // Metrics in pixels at an em size.
    float ascent(float size) const;
    float descent(float size) const;  // negative: below the baseline
    float lineHeight(float size) const;
    float Advance(uint32_t codepoint, float size) const;
    float Kerning(uint32_t left, uint32_t right, float size) const;
    bool HasGlyph(uint32_t codepoint) const;

    struct Glyph {
        int atlasX = 0, atlasY = 0, width = 0, height = 0;  // pixels in the atlas (0 size: blank)
        float offsetX = 0, offsetY = 0;                     // from the pen to the top-left, y down
        float advance = 0;
    };
    // Rasterises on first use at a whole pixel size.
    const Glyph& GetGlyph(uint32_t codepoint, int pixelSize);

    // The atlas every font draws from (white, coverage in alpha). Its version changes when it
    // grows or is rebuilt, so cached layouts know to redo their uvs.
    static Texture& atlas();
    static uint64_t atlasVersion();

    struct Impl;

private:
    Font();
    std::unique_ptr<Impl> _impl;
    std::string _name;
};

// Decodes UTF-8; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

struct TextSettings {
    float fontSize = 14;      // em size in layout units
    float pixelsPerUnit = 1;  // screen pixels per layout unit (canvas scale), for crisp glyphs
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;        // wrap at the rect's width
    bool truncate = false;   // drop lines that do not fit the rect's height
    float lineSpacing = 1;
    bool richText = true;    // <color=#rrggbb[aa]|name>...</color>; <b>, <i>, <size> tags are dropped
    Color color = Color::white();
};

struct LaidOutGlyph {
    Vector2 min, max;  // layout units, y up, in the space of the rect passed to LayoutText
    Rect uv;           // atlas uvs, origin top-left
    Color color;
};

struct TextLayout {
    std::vector<LaidOutGlyph> glyphs;
    float width = 0;   // widest line, layout units
    float height = 0;  // all lines
    int lines = 0;
};

// Lays text out inside rect (layout units, y up; x, y the bottom-left corner).
TextLayout LayoutText(Font& font, std::string_view text, const TextSettings& settings, const Rect& rect);

}  // namespace hf
