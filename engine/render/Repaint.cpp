/*
 * Copies one colour, and optionally a texture name, onto the mesh renderers of an ancestor's
 * subtree, skipping those below this object. Start applies it once; calling Apply again repeats
 * the work with the current fields.
 */
#include "engine/render/Repaint.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"

namespace hf {

void Repaint::Start() { Apply(); }

int Repaint::Apply() {
    Transform* top = &transform();
    // Stops at the root when there are fewer ancestors than levelsUp: 5 levels under two parents
    // reaches the topmost one.
    for (int i = 0; i < levelsUp && top->parent(); ++i) top = top->parent();
    if (top == &transform()) {
        Log::Warning("Repaint on '" + gameObject().name() + "': no parent to repaint");
        return 0;
    }
    int changed = 0;
    for (MeshRenderer* r : top->gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
        bool mine = false;
        for (const Transform* t = &r->transform(); t && !mine; t = t->parent()) mine = t == &transform();
        if (mine) continue;
        const std::string& name = r->gameObject().name();
        if (!parts.empty() && std::find(parts.begin(), parts.end(), name) == parts.end()) continue;
        r->material.color = color;
        if (!texture.empty()) r->material.texture = texture;
        ++changed;
    }
    return changed;
}

}  // namespace hf
