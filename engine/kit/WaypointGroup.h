#pragma once
// Routes for soldiers and vehicles: a waypoint group is an object whose children, in order,
// are the points of one route. Vehicles hand their riders a group of the matching type.
#include <vector>

#include "engine/core/Object.h"

namespace hf {

enum class WaypointType { Boat = 0, Truck = 1, Plane = 2 };

class WaypointGroup : public Component {
public:
    WaypointType m_WaypointType = WaypointType::Truck;
    // A walker goes back to the first point after the last one, else it stops there.
    bool loop = true;

    // World positions of the children, in sibling order.
    std::vector<Vector3> Points() const;
    int pointCount() const;
    Vector3 Point(int index) const;

    // Groups of the loaded scenes, active ones only, in scene creation order (a fixed order,
    // so the same level hands out the same routes every time).
    static std::vector<WaypointGroup*> FindAll();
    static std::vector<WaypointGroup*> FindByType(WaypointType type);
};

}  // namespace hf
