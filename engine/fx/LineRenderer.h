#pragma once
// Line renderer, data side: a polyline with a width and colour that run from the first
// point to the last. Points are in world space, or in the object's local space when
// useWorldSpace is false. The fx camera pass reads the members as they stand each frame.
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class LineRenderer : public Component {
public:
    // Data (registered as "LineRenderer").
    std::vector<Vector3> positions;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor = Color::white();
    Color endColor = Color::white();
    bool useWorldSpace = true;
    bool loop = false;  // joins the last point back to the first
    // A streak of light (tracers): drawn additively with a bright core that fades to its
    // edges, and never wider on screen than a thin line however near the eye it passes.
    bool glow = false;

    int positionCount() const { return static_cast<int>(positions.size()); }
    // Grows with copies of the last point (or the origin), or drops points from the end.
    void SetPositionCount(int count);
    // Out-of-range indices are logged and ignored.
    void SetPosition(int index, const Vector3& position);
    Vector3 GetPosition(int index) const;
    void SetPositions(std::vector<Vector3> points) { positions = std::move(points); }
    // The point in world space, whatever useWorldSpace says.
    Vector3 WorldPosition(int index) const;
    // Width and colour at t in [0, 1] along the line.
    float WidthAt(float t) const { return Mathf::Lerp(startWidth, endWidth, t); }
    Color ColorAt(float t) const { return Color::Lerp(startColor, endColor, t); }
    // Total length in world units.
    float length() const;

    void OnEnable() override;
};

}  // namespace hf
