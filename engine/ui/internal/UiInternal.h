#pragma once
// Shared by the UI's passes: where a canvas's units land on the screen.
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {

class Canvas;

// Local TRS of a transform.
Matrix4x4 LocalMatrix(const Transform& t);
// Canvas space to screen pixels (origin bottom-left). World-space canvases go through their
// camera and need a perspective divide; valid is false when there is no camera to see them.
Matrix4x4 CanvasToScreen(Canvas& canvas, float screenWidth, float screenHeight, bool& valid);

}  // namespace hf
