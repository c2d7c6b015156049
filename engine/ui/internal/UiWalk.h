#pragma once
// Walks the canvases of the current world: draws them, or hit-tests a screen point.
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/EventSystem.h"

namespace hf {
class DrawList2D;
namespace uiwalk {
// Without a list the canvases are only laid out.
void Paint(DrawList2D* list, float width, float height);
std::vector<RaycastResult> Raycast(const Vector2& screenPoint);
}  // namespace uiwalk
}  // namespace hf
