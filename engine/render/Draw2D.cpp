/*
 * Collects 2D shapes into shared vertex and index arrays, plus commands that each cover a run of
 * indices with one texture and clip. The Add methods drop invisible shapes, ask CommandFor for the
 * command to extend, then append vertices and indices. The clip stack is read when a shape is
 * added, so a clip must be pushed before the shapes it should cut.
 */
#include "engine/render/Draw2D.h"

#include <algorithm>

namespace hf {

namespace {
bool SameClip(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Disjoint rectangles give size zero, never negative, because a negative width means no clip.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
}  // namespace

void DrawList2D::Clear() {
    _vertices.clear();
    _indices.clear();
    _commands.clear();
    // Dropping leftover clips keeps an unmatched PushClip from cutting the next list.
    _clips.clear();
}

void DrawList2D::PushClip(const Rect& r) {
    Rect fixed{r.x, r.y, std::max(0.0f, r.width), std::max(0.0f, r.height)};
    _clips.push_back(_clips.empty() ? fixed : Intersect(_clips.back(), fixed));
}

void DrawList2D::PopClip() {
    if (!_clips.empty()) _clips.pop_back();
}

DrawCommand2D& DrawList2D::CommandFor(const Texture* texture) {
    Rect clip = currentClip();
    if (!_commands.empty()) {
        DrawCommand2D& last = _commands.back();
        // Only the last command may be extended; joining an earlier one would change what is drawn
        // over what.
        if (last.texture == texture && SameClip(last.clip, clip)) return last;
    }
    DrawCommand2D c;
    c.texture = texture;
    c.clip = clip;
    // The new run starts at the current end of the indices, so callers must call this before they
    // append any.
    c.firstIndex = static_cast<uint32_t>(_indices.size());
    _commands.push_back(c);
    return _commands.back();
}

void DrawList2D::AddQuad(const Vector2 (&p)[4], const Vector2 (&uv)[4], const Color& color, const Texture* texture) {
    if (color.a <= 0.0f) return;
    // A fully clipped quad costs nothing downstream.
    if (!_clips.empty() && (_clips.back().width <= 0 || _clips.back().height <= 0)) return;
    DrawCommand2D& cmd = CommandFor(texture);
    auto base = static_cast<uint32_t>(_vertices.size());
    for (int i = 0; i < 4; ++i) _vertices.push_back({p[i], uv[i], color});
    // Two triangles share the diagonal from corner 0 to 2. With base 4 the indices are 4 5 6 and 4
    // 6 7.
    _indices.insert(_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    cmd.indexCount += 6;
}

void DrawList2D::AddRect(const Rect& r, const Color& color, const Texture* texture, const Rect& uv) {
    const Vector2 p[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    const Vector2 t[4] = {{uv.x, uv.y}, {uv.xMax(), uv.y}, {uv.xMax(), uv.yMax()}, {uv.x, uv.yMax()}};
    AddQuad(p, t, color, texture);
}

void DrawList2D::AddConvex(const Vector2* points, const Vector2* uvs, int count, const Color& color,
                           const Texture* texture) {
    if (count < 3 || color.a <= 0.0f) return;
    if (!_clips.empty() && (_clips.back().width <= 0 || _clips.back().height <= 0)) return;
    DrawCommand2D& cmd = CommandFor(texture);
    auto base = static_cast<uint32_t>(_vertices.size());
    for (int i = 0; i < count; ++i) _vertices.push_back({points[i], uvs[i], color});
    // Five points give the triangles 0 1 2, 0 2 3 and 0 3 4, nine indices in all.
    for (int i = 1; i + 1 < count; ++i) {
        _indices.insert(_indices.end(), {base, base + static_cast<uint32_t>(i), base + static_cast<uint32_t>(i + 1)});
        cmd.indexCount += 3;
    }
}

}  // namespace hf
