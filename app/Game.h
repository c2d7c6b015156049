#pragma once
#include "app/Options.h"

namespace hf::app {
// Registers every component type the content files may name.
void RegisterAllComponents();
// Plays a scene on the virtual clock and prints what happened. Returns the exit code.
int RunHeadless(const Options& options);
}  // namespace hf::app
