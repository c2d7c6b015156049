#pragma once
// Private to the UI module, shared by its passes: where a canvas's units land on the screen.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {

class Canvas;

namespace detail {

// Local TRS of a transform.
Matrix4x4 LocalMatrix(const Transform& t);
// Canvas space to screen pixels (origin bottom-left). World-space canvases go through their
// camera and need a perspective divide; valid is false when there is no camera to see them.
Matrix4x4 CanvasToScreen(Canvas& canvas, float screenWidth, float screenHeight, bool& valid);

}  // namespace detail

}  // namespace hf
