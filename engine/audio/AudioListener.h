#pragma once
#include "engine/core/Object.h"

namespace hf {

// The ears of the scene; the active camera's object carries one. When several are enabled the
// one enabled last hears; with none, the listener sits at the origin looking along +Z.
class AudioListener : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace hf
