#pragma once
#include <string>
#include <vector>

namespace hf::app {
// holdfast prefs list | get KEY | set KEY int|float|string VALUE | delete KEY
// Returns the process exit code: 0 done, 1 no such key or the store could not be read or did
// not keep the change (store not open, read-only, locked), 2 a usage error.
int RunPrefsCommand(const std::vector<std::string>& args);

}  // namespace hf::app
