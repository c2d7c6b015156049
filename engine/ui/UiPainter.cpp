/*
 * Turns shapes given in an element's local space into textured draw-list primitives in screen
 * pixels. Each shape scales the colour's alpha by the painter's and is skipped when nothing would
 * show. Its corners then go through Project, and one corner that fails drops the whole shape
 * rather than drawing it distorted.
 */
#include "engine/ui/UiPainter.h"

#include <algorithm>
#include <vector>

#include "engine/render/Draw2D.h"

namespace hf {

UiPainter::UiPainter(DrawList2D& list, const Matrix4x4& toScreen, float screenHeight, float alpha)
    : _list(list), _m(toScreen), _h(screenHeight), _alpha(alpha) {}

// Treats p as (x, y, 0, 1), so the matrix's third row and column play no part. An affine matrix
// gives w = 1 and the divide changes nothing.
bool UiPainter::Project(const Vector2& p, Vector2& out) const {
    float x = _m(0, 0) * p.x + _m(0, 1) * p.y + _m(0, 3);
    float y = _m(1, 0) * p.x + _m(1, 1) * p.y + _m(1, 3);
    float w = _m(3, 0) * p.x + _m(3, 1) * p.y + _m(3, 3);
    if (w <= 1e-6f) return false;  // behind the camera
    out = {x / w, _h - y / w};
    return true;
}

// Takes the geometric mean of the pixel lengths of one unit along x and along y: steps of 2 and 8
// pixels give sqrt(16) = 4. The floor keeps the result at 1e-4 or more.
float UiPainter::PixelsPerUnit(const Vector2& at) const {
    Vector2 a, b, c;
    if (!Project(at, a) || !Project(at + Vector2{1, 0}, b) || !Project(at + Vector2{0, 1}, c)) return 1.0f;
    float s = std::sqrt(std::max((b - a).magnitude() * (c - a).magnitude(), 1e-8f));
    return s;
}

void UiPainter::Quad(const Rect& r, const Rect& uv, const Color& color, const Texture* texture) {
    Color c{color.r, color.g, color.b, color.a * _alpha};
    if (c.a <= 0.0f || r.width == 0 || r.height == 0) return;
    Vector2 p[4];
    // Top-left, top-right, bottom-right, bottom-left in local y-up terms.
    if (!Project({r.x, r.yMax()}, p[0]) || !Project({r.xMax(), r.yMax()}, p[1]) || !Project({r.xMax(), r.y}, p[2]) ||
        !Project({r.x, r.y}, p[3]))
        return;
    // Flips v for the texture: a uv rect with y 0.25 and height 0.5 gives 0.25 at the top corners
    // and 0.75 at the bottom ones.
    const Vector2 t[4] = {{uv.x, 1.0f - uv.yMax()}, {uv.xMax(), 1.0f - uv.yMax()}, {uv.xMax(), 1.0f - uv.y}, {uv.x, 1.0f - uv.y}};
    _list.AddQuad(p, t, c, texture);
}

void UiPainter::QuadTopLeftUv(const Rect& r, const Rect& uv, const Color& color, const Texture* texture) {
    Color c{color.r, color.g, color.b, color.a * _alpha};
    if (c.a <= 0.0f) return;
    Vector2 p[4];
    if (!Project({r.x, r.yMax()}, p[0]) || !Project({r.xMax(), r.yMax()}, p[1]) || !Project({r.xMax(), r.y}, p[2]) ||
        !Project({r.x, r.y}, p[3]))
        return;
    const Vector2 t[4] = {{uv.x, uv.y}, {uv.xMax(), uv.y}, {uv.xMax(), uv.yMax()}, {uv.x, uv.yMax()}};
    _list.AddQuad(p, t, c, texture);
}

void UiPainter::Polygon(const Vector2* local, const Vector2* uv, int n, const Color& color, const Texture* texture) {
    Color c{color.r, color.g, color.b, color.a * _alpha};
    if (n < 3 || c.a <= 0.0f) return;
    std::vector<Vector2> p(static_cast<size_t>(n)), t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (!Project(local[i], p[static_cast<size_t>(i)])) return;
        t[static_cast<size_t>(i)] = {uv[i].x, 1.0f - uv[i].y};
    }
    _list.AddConvex(p.data(), t.data(), n, c, texture);
}

}  // namespace hf
