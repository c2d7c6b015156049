/*
 * Reads a route straight from the group's child transforms on each call, so moved, added or
 * removed children count at once.
 */
#include "engine/kit/WaypointGroup.h"

#include "engine/core/World.h"

namespace hf {

std::vector<Vector3> WaypointGroup::Points() const {
    std::vector<Vector3> out;
    out.reserve(transform().children().size());
    for (Transform* c : transform().children()) out.push_back(c->position());
    return out;
}

int WaypointGroup::pointCount() const { return transform().childCount(); }

// Out-of-range indices are clamped: with 3 children, 5 gives child 2 and -1 gives child 0. A group
// without children answers with its own position.
Vector3 WaypointGroup::Point(int index) const {
    int n = pointCount();
    if (n == 0) return transform().position();
    if (index < 0) index = 0;
    if (index >= n) index = n - 1;
    return transform().GetChild(index)->position();
}

std::vector<WaypointGroup*> WaypointGroup::FindAll() { return FindObjectsOfType<WaypointGroup>(); }

std::vector<WaypointGroup*> WaypointGroup::FindByType(WaypointKind kind) {
    std::vector<WaypointGroup*> out;
    for (WaypointGroup* g : FindAll())
        if (g->m_WaypointType == kind) out.push_back(g);
    return out;
}

}  // namespace hf
