#pragma once
// Private to the UI module: draws the input module's on-screen touch controls.
namespace hf {
class DrawList2D;
namespace detail {
// `width` x `height` is the render target in pixels.
void DrawTouchControls(DrawList2D& list, int width, int height);
}  // namespace detail
}  // namespace hf
