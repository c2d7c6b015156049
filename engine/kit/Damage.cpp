/*
 * Walks from the object up through its parents and returns the first live component that takes
 * hits.
 */
#include "engine/kit/Damage.h"

namespace hf {

IHitReceiver* FindHitReceiver(GameObject& obj) {
    for (Transform* t = &obj.transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (c->alive())
                if (auto* r = dynamic_cast<IHitReceiver*>(c.get())) return r;
    return nullptr;
}

}  // namespace hf
