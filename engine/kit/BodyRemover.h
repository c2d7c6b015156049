#pragma once
// Takes a corpse away: once enabled, it waits bodyStayTime seconds of game time, then sinks
// the body sinkDepth metres into the ground over sinkTime seconds (its bodies made
// kinematic and its colliders off, so nothing is pushed on the way down) and destroys it.
// Disabling it before then keeps the body; enabling it again starts the wait over.
#include "engine/core/Object.h"

namespace hf {

class BodyRemover : public Component {
public:
    float bodyStayTime = 15.0f;  // s
    float sinkTime = 2.0f;       // s; 0 removes the body at once
    float sinkDepth = 1.5f;      // m
    bool removing() const { return _removing; }

    void OnEnable() override;
    void OnDisable() override;

private:
    Routine Remove();
    bool _removing = false;
};

}  // namespace hf
