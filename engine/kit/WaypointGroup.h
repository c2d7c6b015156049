#pragma once
// Routes for soldiers and vehicles: a waypoint group is an object whose children, in order,
// are the points of one route. Vehicles hand their riders a group of the matching kind; the
// kinds are the game's (it names them with Registry::RegisterEnum<WaypointKind>), the kit only
// tells them apart.
#include <vector>

#include "engine/core/Object.h"

namespace hf {

enum class WaypointKind : int {};

class WaypointGroup : public Component {
public:
    WaypointKind m_WaypointType{};
    // A walker goes back to the first point after the last one, else it stops there.
    bool loop = true;

    // World positions of the children, in sibling order.
    std::vector<Vector3> Points() const;
    int pointCount() const;
    Vector3 Point(int index) const;

    // Groups of the loaded scenes, active ones only, in scene creation order (a fixed order,
    // so the same level hands out the same routes every time).
    static std::vector<WaypointGroup*> FindAll();
    static std::vector<WaypointGroup*> FindByType(WaypointKind kind);
};

}  // namespace hf
