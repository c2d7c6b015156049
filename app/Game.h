#pragma once
#include "app/Options.h"

namespace hf::app {
// Registers every component type the content files may name.
void RegisterAllComponents();
// Plays a scene on the virtual clock and prints what happened. Returns the exit code.
int RunHeadless(const Options& options);
// Opens the game window (wall clock) on the gameplay scene or the one asked for and plays until
// the window closes. Falls back to a headless run when no window can be opened.
int RunWindowed(const Options& options);
// Renders frame N of a scene to a PNG on the virtual clock and prints its render statistics.
int RunScreenshotMode(const Options& options);
// Loads the bindings: content defaults, overridden by the player's file in the data directory.
void LoadInputBindings(const std::filesystem::path& dataDir);
}  // namespace hf::app
