#pragma once
// A list of textured, coloured 2D triangles in screen pixels (origin top-left), batched by
// texture and clip rectangle. The UI canvases and the immediate-mode GUI fill one each frame;
// the renderer draws it over the scene. Without a GPU the list is still built, so layout and
// GUI code can be checked headless.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class Texture;

struct Vertex2D {
    Vector2 position;  // pixels, origin top-left
    Vector2 uv;        // 0..1, origin at the image's top-left
    Color color;
};

struct DrawCommand2D {
    const Texture* texture = nullptr;  // null: plain colour
    Rect clip{0, 0, -1, -1};           // pixels, origin top-left; negative width: no clip
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class DrawList2D {
public:
    void Clear();

    // Clipping nests: each push intersects with the rectangle in force.
    void PushClip(const Rect& pixels);
    void PopClip();
    bool clipping() const { return !_clips.empty(); }
    Rect currentClip() const { return _clips.empty() ? Rect{0, 0, -1, -1} : _clips.back(); }

    // Corners in order top-left, top-right, bottom-right, bottom-left.
    void AddQuad(const Vector2 (&corners)[4], const Vector2 (&uvs)[4], const Color& color, const Texture* texture);
    void AddRect(const Rect& pixels, const Color& color, const Texture* texture = nullptr, const Rect& uv = {0, 0, 1, 1});
    // A convex polygon as a fan from its first point.
    void AddConvex(const Vector2* points, const Vector2* uvs, int count, const Color& color, const Texture* texture);

    const std::vector<Vertex2D>& vertices() const { return _vertices; }
    const std::vector<uint32_t>& indices() const { return _indices; }
    const std::vector<DrawCommand2D>& commands() const { return _commands; }
    int triangleCount() const { return static_cast<int>(_indices.size() / 3); }

private:
    DrawCommand2D& CommandFor(const Texture* texture);
    std::vector<Vertex2D> _vertices;
    std::vector<uint32_t> _indices;
    std::vector<DrawCommand2D> _commands;
    std::vector<Rect> _clips;
};

}  // namespace hf
