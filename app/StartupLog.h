#pragma once
// What a player's window prints at start-up. A player who starts the game sees warnings and
// errors on standard error and nothing else; every line, information included, goes to
// holdfast.log in the data directory, so nothing is lost. --verbose prints everything, and
// test, tool and headless runs keep printing everything as before. The sound libraries' own
// chatter about a machine without a sound card goes to the log file as information too.
#include <filesystem>

#include "app/Options.h"

namespace hf::app {

// A window started by a player: no headless run, screenshot, command or test switch.
bool IsPlayersWindow(const Options& options);
// Installs the quiet terminal (see above) when the run is a player's window and not verbose.
void QuietStartupLog(const Options& options, const std::filesystem::path& dataDir);

}  // namespace hf::app
