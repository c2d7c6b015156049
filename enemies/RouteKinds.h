#pragma once
// The kinds of route this game's levels give their waypoint groups, by the numbers the level
// files use ("m_WaypointType": 1, or by name, "Truck"): what each vehicle looks for to hand its
// riders a way in.
#include "engine/kit/WaypointGroup.h"

namespace hf::WaypointType {

inline constexpr WaypointKind Boat{0};
inline constexpr WaypointKind Truck{1};
inline constexpr WaypointKind Plane{2};

}  // namespace hf::WaypointType
