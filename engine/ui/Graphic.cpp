/*
 * Turns UI components into textured quads and polygons, handed to a UiPainter in the local space
 * of their RectTransform. Image picks a route by type: one quad, a nine-part border grid, repeated
 * tiles, or a partial fill whose radial forms go through Pie. Text resolves its font, lays the
 * string out through a cache and emits one quad per glyph. Tint is multiplied in while painting,
 * so for Text it can change without a new layout.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiPainter.h"

namespace hf {

// ---- Graphic ------------------------------------------------------------------------------

RectTransform& Graphic::rectTransform() const { return EnsureRectTransform(gameObject()); }

Canvas* Graphic::canvas() const { return rectTransform().canvas(); }

// The point must be in the same local space as rect(). All four edges count as inside.
bool Graphic::HitTest(const Vector2& local) const {
    Rect r = rectTransform().rect();
    return local.x >= r.x && local.x <= r.xMax() && local.y >= r.y && local.y <= r.yMax();
}

void Graphic::Awake() { EnsureRectTransform(gameObject()); }

// ---- Image --------------------------------------------------------------------------------

namespace {

// Maps p linearly from r into uv, so a point halfway across r gets the u halfway across uv. A
// zero-sized axis uses the low edge instead of dividing by zero.
Vector2 UvAt(const Rect& r, const Rect& uv, const Vector2& p) {
    float tx = r.width != 0 ? (p.x - r.x) / r.width : 0, ty = r.height != 0 ? (p.y - r.y) / r.height : 0;
    return {uv.x + tx * uv.width, uv.y + ty * uv.height};
}

// Exit point of a ray from c (inside or on the edge of r) along angle degrees.
Vector2 Boundary(const Rect& r, const Vector2& c, float degrees) {
    float a = degrees * Mathf::Deg2Rad;
    Vector2 d{std::cos(a), std::sin(a)};
    // The direction has unit length, so t is a distance, and the nearest edge the ray faces wins.
    // The 1e-6 threshold matters when c lies on an edge: at 90 degrees the cosine comes out as a
    // tiny non-zero number, and testing the left edge from a left corner would give distance 0 and
    // collapse the ray.
    float t = INFINITY;
    if (d.x > 1e-6f) t = std::min(t, (r.xMax() - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, (r.x - c.x) / d.x);
    if (d.y > 1e-6f) t = std::min(t, (r.yMax() - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, (r.y - c.y) / d.y);
    if (!std::isfinite(t)) t = 0;
    return c + d * std::max(t, 0.0f);
}

// A pie of the rect around c, from startDeg sweeping sweepDeg * fraction (sign -1 clockwise).
void Pie(UiPainter& painter, const Rect& r, const Rect& uv, const Vector2& c, float startDeg, float sweepDeg, float sign,
         float fraction, const Color& color, const Texture* tex) {
    struct P {
        float t;
        Vector2 p;
    };
    // Outline points keyed by t, their share of the full sweep, so that sorting puts them in
    // drawing order.
    std::vector<P> pts;
    pts.push_back({0, Boundary(r, c, startDeg)});
    const Vector2 corners[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    for (const Vector2& q : corners) {
        Vector2 d = q - c;
        // For a quarter fill the centre is itself a corner, and no angle can be taken from a zero
        // vector.
        if (d.sqrMagnitude() < 1e-8f) continue;
        float deg = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
        // Angle from the start measured in the sweep's direction, brought into 0 to 360. In a
        // square, starting at 90 clockwise over 360, the top-right corner at 45 degrees gives 45,
        // so t is 0.125; the top-left at 135 gives -45, then 315, so t is 0.875 and a half fill
        // leaves it out.
        float rel = std::fmod((deg - startDeg) * sign, 360.0f);
        if (rel < 0) rel += 360.0f;
        float t = rel / sweepDeg;
        // The margins drop corners that coincide with the start or end point, which are added
        // separately and would otherwise appear twice.
        if (t > 1e-5f && t < fraction - 1e-5f) pts.push_back({t, q});
    }
    pts.push_back({fraction, Boundary(r, c, startDeg + sign * sweepDeg * fraction)});
    std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.t < b.t; });
    std::vector<Vector2> poly{c}, uvs{UvAt(r, uv, c)};
    for (const P& p : pts) {
        poly.push_back(p.p);
        uvs.push_back(UvAt(r, uv, p.p));
    }
    // A sweep over half a turn is not convex but is still star-shaped around c: fan from c.
    painter.Polygon(poly.data(), uvs.data(), static_cast<int>(poly.size()), color, tex);
}

}  // namespace

// Collapses the anchors to a single point and takes the size from the sprite's rect. Without a
// sprite the transform is left as it was.
void Image::SetNativeSize() {
    if (!sprite) return;
    RectTransform& rt = rectTransform();
    rt.anchorMax = rt.anchorMin;
    rt.sizeDelta = {sprite->rect.width, sprite->rect.height};
}

void Image::Paint(UiPainter& painter) {
    Rect r = rectTransform().rect();
    const Color c = color * tint();
    const Texture* tex = sprite ? sprite->texture.get() : nullptr;
    const Rect uv = sprite ? sprite->uv() : Rect{0, 0, 1, 1};

    // Shrinks the rect to the sprite's proportions and centres it. A 200 by 100 sprite in a 100 by
    // 100 rect has aspect 2 against 1, so the height becomes 50 and the rect moves up by 25.
    // Sliced and tiled images ignore the flag.
    if (preserveAspect && sprite && sprite->rect.height > 0 && r.height > 0 && (type == ImageType::Simple || type == ImageType::Filled)) {
        float spriteAspect = sprite->rect.width / sprite->rect.height, rectAspect = r.width / r.height;
        if (spriteAspect > rectAspect) {
            float h = r.width / spriteAspect;
            r = {r.x, r.y + (r.height - h) * 0.5f, r.width, h};
        } else {
            float w = r.height * spriteAspect;
            r = {r.x + (r.width - w) * 0.5f, r.y, w, r.height};
        }
    }

    switch (type) {
        case ImageType::Simple: painter.Quad(r, uv, c, tex); return;
        case ImageType::Sliced: {
            if (!sprite || !sprite->border.any() || !tex) {
                painter.Quad(r, uv, c, tex);
                return;
            }
            const SpriteBorder& b = sprite->border;
            float l = b.left, rr = b.right, bo = b.bottom, t = b.top;
            // Borders shrink together when the rect is smaller than they are.
            if (l + rr > r.width && l + rr > 0) {
                // Borders of 30 and 10 in a rect 20 wide get k = 0.5 and become 15 and 5, so the
                // inner grid lines meet instead of crossing.
                float k = r.width / (l + rr);
                l *= k;
                rr *= k;
            }
            if (bo + t > r.height && bo + t > 0) {
                float k = r.height / (bo + t);
                bo *= k;
                t *= k;
            }
            const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
            const float xs[4] = {r.x, r.x + l, r.xMax() - rr, r.xMax()};
            const float ys[4] = {r.y, r.y + bo, r.yMax() - t, r.yMax()};
            // Uses the unshrunk borders, so a squeezed border still shows all of its artwork. The
            // divisor is the texture size, not the sprite size, because uvs span the whole
            // texture.
            const float us[4] = {uv.x, uv.x + b.left / tw, uv.xMax() - b.right / tw, uv.xMax()};
            const float vs[4] = {uv.y, uv.y + b.bottom / th, uv.yMax() - b.top / th, uv.yMax()};
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) {
                    if (x == 1 && y == 1 && !fillCenter) continue;
                    Rect cell{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]};
                    // Absent borders, or a middle squeezed to nothing, leave cells with no area.
                    if (cell.width <= 0 || cell.height <= 0) continue;
                    painter.Quad(cell, {us[x], vs[y], us[x + 1] - us[x], vs[y + 1] - vs[y]}, c, tex);
                }
            return;
        }
        case ImageType::Tiled: {
            if (!sprite || sprite->rect.width <= 0 || sprite->rect.height <= 0) {
                painter.Quad(r, uv, c, tex);
                return;
            }
            const float tw = sprite->rect.width, th = sprite->rect.height;
            // Cap the count so a tiny sprite on a huge rect cannot flood the frame.
            const float stepX = std::max(tw, r.width / 64.0f), stepY = std::max(th, r.height / 64.0f);
            // The small slack keeps accumulated rounding from adding a sliver tile at the far
            // edge.
            for (float y = r.y; y < r.yMax() - 1e-3f; y += stepY)
                for (float x = r.x; x < r.xMax() - 1e-3f; x += stepX) {
                    // The last tile in a row or column is cut, and its uvs with it: a 25 wide rect
                    // with step 10 ends in a tile 5 wide showing half the sprite.
                    float w = std::min(stepX, r.xMax() - x), h = std::min(stepY, r.yMax() - y);
                    painter.Quad({x, y, w, h}, {uv.x, uv.y, uv.width * w / stepX, uv.height * h / stepY}, c, tex);
                }
            return;
        }
        case ImageType::Filled: break;
    }

    const float f = Mathf::Clamp01(fillAmount);
    if (f <= 0.0f) return;
    switch (fillMethod) {
        // Crops rect and uv by the same share, so the sprite is uncovered rather than squeezed. At
        // 0.25 from the right, a 200 wide rect draws its last 50 units with the last quarter of
        // the uvs. Any origin other than 1 fills from the left.
        case FillMethod::Horizontal: {
            float w = r.width * f, uw = uv.width * f;
            bool fromRight = fillOrigin == 1;
            painter.Quad({fromRight ? r.xMax() - w : r.x, r.y, w, r.height},
                         {fromRight ? uv.xMax() - uw : uv.x, uv.y, uw, uv.height}, c, tex);
            return;
        }
        case FillMethod::Vertical: {
            float h = r.height * f, uh = uv.height * f;
            bool fromTop = fillOrigin == 1;
            painter.Quad({r.x, fromTop ? r.yMax() - h : r.y, r.width, h},
                         {uv.x, fromTop ? uv.yMax() - uh : uv.y, uv.width, uh}, c, tex);
            return;
        }
        default: break;
    }
    if (f >= 1.0f) {
        painter.Quad(r, uv, c, tex);
        return;
    }
    const Vector2 mid = r.center();
    Vector2 centre;
    float start = 0, sweep = 360;
    // fillOrigin indexes the four-entry tables below, so values outside 0 to 3 are pulled to the
    // nearest end.
    const int o = std::clamp(fillOrigin, 0, 3);
    if (fillMethod == FillMethod::Radial90) {
        // Corners run bottom-left, top-left, top-right, bottom-right. Each start angle lies along
        // the edge from which a clockwise quarter turn stays inside the rect: bottom-left starts
        // at 90, straight up, and ends at 0.
        const Vector2 centres[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
        const float starts[4] = {90, 0, 270, 180};
        centre = centres[o];
        start = starts[o];
        sweep = 90;
    } else if (fillMethod == FillMethod::Radial180) {
        // Centres are edge midpoints: bottom, left, top, right. The bottom one starts at 180 and
        // turns clockwise through 90 to 0, covering the whole rect above it.
        const Vector2 centres[4] = {{mid.x, r.y}, {r.x, mid.y}, {mid.x, r.yMax()}, {r.xMax(), mid.y}};
        const float starts[4] = {180, 90, 0, 270};
        centre = centres[o];
        start = starts[o];
        sweep = 180;
    } else {
        const float starts[4] = {270, 0, 90, 180};
        centre = mid;
        start = starts[o];
        sweep = 360;
    }
    float sign = -1.0f;
    if (!fillClockwise) {
        sign = 1.0f;
        // The bottom-left quarter starts at 0 instead of 90 and grows towards 90. A full circle
        // needs no shift, since both directions leave from the same ray.
        if (sweep < 360) start -= sweep;  // the same wedge, filled from its other edge
    }
    Pie(painter, r, uv, centre, start, sweep, sign, f, c, tex);
}

// ---- RawImage -----------------------------------------------------------------------------

void RawImage::Paint(UiPainter& painter) {
    painter.Quad(rectTransform().rect(), uvRect, color * tint(), texture ? texture.get() : nullptr);
}

// ---- Text ---------------------------------------------------------------------------------

Font* Text::ResolveFont() {
    // An empty name and "default" both mean DejaVuSans. Only names starting with DejaVu take a
    // style suffix, so DejaVuSans with style 1 becomes DejaVuSans-Bold; for other fonts fontStyle
    // has no effect here. The lookup runs only when the key changes, and the returned pointer is
    // kept alive by _font.
    std::string base = font.empty() || font == "default" ? std::string("DejaVuSans") : font;
    std::string key = base;
    if (base.rfind("DejaVu", 0) == 0) {
        static const char* suffix[4] = {"", "-Bold", "-Oblique", "-BoldOblique"};
        key += suffix[std::clamp(static_cast<int>(fontStyle), 0, 3)];
    }
    if (!_font || key != _fontKey) {
        _font = Font::Get(key);
        _fontKey = key;
    }
    return _font.get();
}

// Returns the stored layout while the values compared below are unchanged, including the atlas
// version, since glyph uvs go stale when the atlas changes. The reference is to a member that the
// next rebuild overwrites. With no font, the previous layout is returned.
const TextLayout& Text::Layout(float ppu) {
    Font* f = ResolveFont();
    Rect r = rectTransform().rect();
    bool same = _cText == text && _cRect.x == r.x && _cRect.y == r.y && _cRect.width == r.width && _cRect.height == r.height &&
                _cPpu == ppu && _cAtlas == Font::atlasVersion() && _cAlign == static_cast<int>(alignment) &&
                _cWrap == static_cast<int>(horizontalOverflow) && _cTrunc == static_cast<int>(verticalOverflow) &&
                _cRich == (richText ? 1 : 0) && _cSpacing == lineSpacing && _cColor == color &&
                _cSize == (resizeTextForBestFit ? -(resizeTextMinSize * 1000 + resizeTextMaxSize) : fontSize);
    if (same || !f) return _layout;
    TextSettings s;
    s.pixelsPerUnit = ppu;
    s.alignment = alignment;
    s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    s.truncate = verticalOverflow == VerticalWrapMode::Truncate;
    s.lineSpacing = lineSpacing;
    s.richText = richText;
    s.color = color;
    int size = fontSize;
    if (resizeTextForBestFit) {
        // The largest size in range whose text fits the rect.
        int lo = std::min(resizeTextMinSize, resizeTextMaxSize), hi = std::max(resizeTextMinSize, resizeTextMaxSize);
        size = lo;
        // Tries sizes from the largest down and stops at the first that fits. If none does, size
        // stays at the smallest.
        for (int candidate = hi; candidate >= lo; --candidate) {
            s.fontSize = static_cast<float>(candidate);
            TextSettings probe = s;
            // Truncation would drop the lines that overflow, making a size that is too large
            // appear to fit.
            probe.truncate = false;
            TextLayout l = LayoutText(*f, text, probe, r);
            if (l.height <= r.height + 0.01f && (s.wrap || l.width <= r.width + 0.01f)) {
                size = candidate;
                break;
            }
        }
    }
    s.fontSize = static_cast<float>(size);
    _layout = LayoutText(*f, text, s, r);
    _usedSize = size;
    _cText = text;
    _cRect = r;
    _cPpu = ppu;
    _cAtlas = Font::atlasVersion();
    _cAlign = static_cast<int>(alignment);
    _cWrap = static_cast<int>(horizontalOverflow);
    _cTrunc = static_cast<int>(verticalOverflow);
    _cRich = richText ? 1 : 0;
    _cSpacing = lineSpacing;
    _cColor = color;
    // Best fit is stored as a negative number, so it cannot match a positive fontSize: a range of
    // 10 to 40 gives -10040. This must stay the same formula as in the comparison above, or the
    // cache would never hit.
    _cSize = resizeTextForBestFit ? -(resizeTextMinSize * 1000 + resizeTextMaxSize) : fontSize;
    return _layout;
}

// Measures with wrapping off in a practically unlimited rect, giving the widest line as typed. It
// uses fontSize even when best fit is on, and does not touch the layout cache.
float Text::preferredWidth() {
    Font* f = ResolveFont();
    if (!f) return 0;
    TextSettings s;
    s.fontSize = static_cast<float>(fontSize);
    s.wrap = false;
    s.richText = richText;
    s.lineSpacing = lineSpacing;
    return LayoutText(*f, text, s, Rect{0, 0, 1e9f, 1e9f}).width;
}

// Wraps at the current rect's width, so the width must be settled before this is asked. Height is
// left practically unlimited to count all lines.
float Text::preferredHeight() {
    Font* f = ResolveFont();
    if (!f) return 0;
    TextSettings s;
    s.fontSize = static_cast<float>(fontSize);
    s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    s.richText = richText;
    s.lineSpacing = lineSpacing;
    Rect r = rectTransform().rect();
    return LayoutText(*f, text, s, Rect{0, 0, r.width, 1e9f}).height;
}

void Text::Paint(UiPainter& painter) {
    if (text.empty()) return;
    Rect r = rectTransform().rect();
    float ppu = painter.PixelsPerUnit(r.center());
    // Raster sizes in whole steps of a quarter pixel so a slowly zooming world canvas does not
    // re-rasterise every frame.
    ppu = std::max(0.25f, std::round(ppu * 4.0f) / 4.0f);
    const TextLayout& l = Layout(ppu);
    const Color t = tint();
    Texture* atlas = &Font::atlas();
    // Glyph colours come from the layout, and the tint is applied to each here.
    for (const LaidOutGlyph& g : l.glyphs)
        painter.QuadTopLeftUv({g.min.x, g.min.y, g.max.x - g.min.x, g.max.y - g.min.y}, g.uv, g.color * t, atlas);
}

}  // namespace hf
