#pragma once
// Repaints the renderers of a model from one place: a kit (helmet and pack) put on a soldier
// gives the soldier's limbs its uniform, so one body template serves every scenery and faction.
// On Start, every MeshRenderer under the object `levelsUp` parents above this one whose object
// is named in `parts` (all of them when `parts` is empty) takes `color`, and `texture` when one
// is named. This object's own subtree is left alone.
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Repaint : public Component {
public:
    Color color = Color::white();
    std::string texture;             // texture library name ("camo_woodland"); empty keeps theirs
    std::vector<std::string> parts;  // object names to repaint ("Torso Mesh", ...)
    int levelsUp = 1;

    void Start() override;
    // Repaints now; the number of renderers changed (tests, code that dresses a model later).
    int Apply();
};

}  // namespace hf
