#pragma once
// The game's own use of the engine's window: opening it with everything the game draws, and
// the screenshot run behind `holdfast --screenshot`.
#include <string>

namespace hf {
class World;
class Window;
struct WindowSettings;
}  // namespace hf

namespace hf::app {

// Opens the game window for the world (titled with the product name unless the settings give
// one): the render pipeline, the UI's overlays and input's listening to the window's events.
// Null (logged) when no window can be opened.
Window* OpenGameWindow(World& world, const WindowSettings& settings);

// Steps frames 1..frames-1 of whatever the world holds without drawing them, draws frame
// `frames` in a hidden width x height window and writes it to a PNG, printing that frame's
// render statistics to stdout. Returns a process exit code: 0 written, 1 no display or GL (or
// the world stopped early), 2 the file could not be written.
int RunScreenshot(World& world, const std::string& file, int frames, int width, int height);

}  // namespace hf::app
