#pragma once
// What a Graphic paints with: geometry in the element's local space goes through the
// element's local-to-screen transform (affine for screen-space canvases, projective for
// world-space ones) into the frame's 2D draw list, tinted and faded by the element's groups.
#include "engine/core/Math.h"

namespace hf {

class DrawList2D;
class Texture;

class UiPainter {
public:
    // toScreen maps local points to screen pixels with the origin bottom-left (after the
    // perspective divide); screenHeight flips to the draw list's top-left origin.
    UiPainter(DrawList2D& list, const Matrix4x4& toScreen, float screenHeight, float alpha);

    // uv with the origin bottom-left (sprite space).
    void Quad(const Rect& local, const Rect& uv, const Color& color, const Texture* texture);
    // uv with the origin top-left (the font atlas).
    void QuadTopLeftUv(const Rect& local, const Rect& uv, const Color& color, const Texture* texture);
    // A polygon star-shaped around its first point (fills, pies); uv origin bottom-left.
    void Polygon(const Vector2* local, const Vector2* uv, int count, const Color& color, const Texture* texture);

    // Screen pixels per local unit around a point (text picks its raster size from this).
    float PixelsPerUnit(const Vector2& around) const;
    float alpha() const { return _alpha; }
    bool Project(const Vector2& local, Vector2& topLeftPixels) const;

private:
    DrawList2D& _list;
    Matrix4x4 _m;
    float _h;
    float _alpha;
};

}  // namespace hf
