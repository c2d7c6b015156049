#pragma once
// `--screenshot --menu PANEL`: opens a menu panel once the scene has started, so a picture of
// any screen can be taken without clicking through to it.
#include <string>

namespace hf {
class World;
}

namespace hf::app {
// Checks the name and adds the opener to the loaded scene; false with *error on a bad name.
bool OpenMenuForScreenshot(World& world, const std::string& menu, std::string* error);
}  // namespace hf::app
