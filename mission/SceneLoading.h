#pragma once
// The loading screen as a mission drives it. Missions change scenes through it but must not
// know the menus that draw it, so this is the seam: the menus' loading controller derives from
// it and registers itself when it wakes.
#include "engine/core/Object.h"
#include "engine/core/World.h"

namespace hf {

class LoadingScreen : public Component {
public:
    // The registered one, else the first in the loaded scenes; null when there is none.
    static LoadingScreen* instance() { return SceneSingleton<LoadingScreen>::Get(); }

    // Shows the overlay, then loads scene s.
    virtual void display(int s) = 0;
    // Shows the overlay; no scene change.
    virtual void display() = 0;
    virtual void hide() = 0;
};

}  // namespace hf
