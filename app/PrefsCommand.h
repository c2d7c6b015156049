#pragma once
#include <string>
#include <vector>

namespace hf::app {
// holdfast prefs list | get KEY | set KEY int|float|string VALUE | delete KEY
// The store must be open. Returns the process exit code.
int RunPrefsCommand(const std::vector<std::string>& args);
}  // namespace hf::app
