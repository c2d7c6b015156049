#pragma once
// Live-enemy counting: an object that carries a RemoveTag is a counted live enemy. It registers
// with the in-level controller while enabled and leaves the register when disabled or destroyed.
#include "engine/core/Object.h"

namespace hf {

class RemoveTag : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool _registered = false;
};

}  // namespace hf
