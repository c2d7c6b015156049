#pragma once
// Private to the UI module. Walks the canvases of the current world: draws them, or hit-tests
// a screen point.
#include <vector>

#include "engine/core/Math.h"
#include "engine/ui/EventSystem.h"

namespace hf {
class DrawList2D;
namespace detail::uiwalk {
// Which root canvases a paint covers.
enum class Layer { WorldSpace, Screen };
// Without a list the canvases are only laid out.
void Paint(DrawList2D* list, float width, float height, Layer layer);
std::vector<RaycastResult> Raycast(const Vector2& screenPoint);
}  // namespace detail::uiwalk
}  // namespace hf
