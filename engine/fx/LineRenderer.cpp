/*
 * Edits and measures the point list of a polyline. The list is kept as given, in local or world
 * space, and WorldPosition converts on demand, so length follows the object's current transform.
 * Enabling a line installs the shared fx pass in the current world.
 */
#include "engine/fx/LineRenderer.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/fx/detail/FxPass.h"

namespace hf {

void LineRenderer::SetPositionCount(int count) {
    if (count < 0) {
        Log::Warning("LineRenderer on '" + name() + "': SetPositionCount(" + std::to_string(count) +
                     ") is negative; using 0");
        count = 0;
    }
    Vector3 fill = positions.empty() ? Vector3::zero() : positions.back();
    positions.resize(static_cast<size_t>(count), fill);
}

void LineRenderer::SetPosition(int index, const Vector3& position) {
    if (index < 0 || index >= positionCount()) {
        Log::Warning("LineRenderer on '" + name() + "': SetPosition index " + std::to_string(index) +
                     " is out of range (" + std::to_string(positionCount()) + " points); set positionCount first");
        return;
    }
    positions[static_cast<size_t>(index)] = position;
}

// Unlike SetPosition, a bad index gives the origin without a warning.
Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return Vector3::zero();
    return positions[static_cast<size_t>(index)];
}

Vector3 LineRenderer::WorldPosition(int index) const {
    Vector3 p = GetPosition(index);
    return useWorldSpace ? p : transform().TransformPoint(p);
}

float LineRenderer::length() const {
    float total = 0;
    int n = positionCount();
    for (int i = 1; i < n; ++i) total += Vector3::Distance(WorldPosition(i - 1), WorldPosition(i));
    // With two points the closing segment would only retrace the line and double its length, so
    // closing needs at least three.
    if (loop && n > 2) total += Vector3::Distance(WorldPosition(n - 1), WorldPosition(0));
    return total;
}

void LineRenderer::OnEnable() {
    if (World* w = World::current()) detail::InstallFxPass(*w);
}

}  // namespace hf
