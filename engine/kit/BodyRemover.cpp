#include "engine/kit/BodyRemover.h"

#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace hf {

void BodyRemover::OnEnable() {
    _removing = false;
    StartCoroutine(Remove());
}

// Disabling keeps the body: the routine belongs to the component, so stop it here.
void BodyRemover::OnDisable() {
    StopAllCoroutines();
    _removing = false;
}

Routine BodyRemover::Remove() {
    co_await Wait(bodyStayTime > 0 ? bodyStayTime : 0);
    _removing = true;
    if (sinkTime > 0 && sinkDepth > 0) {
        // Nothing may push back on the way down, or the body would float on the ground.
        for (Rigidbody* b : GetComponentsInChildren<Rigidbody>(true)) b->isKinematic = true;
        for (Collider* c : GetComponentsInChildren<Collider>(true)) c->SetEnabled(false);
        float sunk = 0;
        while (sunk < sinkDepth) {
            co_await NextFrame();
            float step = sinkDepth * Time::deltaTime() / sinkTime;
            if (step > sinkDepth - sunk) step = sinkDepth - sunk;
            sunk += step;
            transform().Translate(Vector3(0, -step, 0), Space::World);
        }
    }
    Destroy(&gameObject());
}

}  // namespace hf
