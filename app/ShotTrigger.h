#pragma once
// Test-only switches for screenshots of the long shot: --scope-at-frame N looks through the
// rifle's scope from frame N, --shoot-at-frame N fires the player's current weapon once at
// frame N, --look-at X,Y,Z turns the player's view to that world point every frame up to the
// shot (past the level's look limits). --aim-at-frame N presses the aim button (the right
// mouse button, through the input devices) at frame N; --hurt-at-frame N lets the nearest
// soldier's round hit the player. They act on what the scene holds (the player's weapon
// manager, look and scope view) and do nothing but warn when it holds none.
#include <string>
#include <vector>

#include "app/Options.h"

namespace hf {
class World;
}

namespace hf::app {

// The switch at args[i]: true when handled (i then points at its value) or not ours; false
// with *error set on a bad value.
bool ParseShotTriggerOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string* error,
                            bool& handled);
// Puts the trigger into the loaded scene when either switch was given.
void ArmShotTrigger(const Options& o);

}  // namespace hf::app
