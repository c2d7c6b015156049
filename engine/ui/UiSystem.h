#pragma once
// The UI's place in the frame. InstallUi(world) adds, once per world: pointer routing in the
// late phase (after game code has read this frame's input), and two overlays on the render
// pipeline: the screen-space canvases, then the immediate-mode GUI pass that runs every
// component's OnGUI. Without a window the same passes run without drawing, so UI behaviour
// is testable headless. Canvases install it themselves when they are enabled.
#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace hf {

class World;
class Canvas;
struct WindowSettings;

void InstallUi(World& world);

// Opens the game window and installs the UI on it. Null (logged) when no window can be opened.
class Window;
Window* OpenGameWindow(World& world, const WindowSettings& settings);

// Renders frames of whatever the world holds in a hidden width x height window and writes
// frame `frames` (counting from 1) to a PNG, printing that frame's render statistics to stdout.
// Returns a process exit code: 0 written, 1 no display or GL, 2 the file could not be written.
int RunScreenshot(World& world, const std::string& file, int frames, int width, int height);

class UiSystem {
public:
    static UiSystem& Of(World& world);
    bool installed() const { return _installed; }

    // Root canvases register themselves while enabled. In drawing order: world-space ones
    // first (under the screen), then screen-space ones by sortingOrder, then age.
    void Add(Canvas* c);
    void Remove(Canvas* c);
    std::vector<Canvas*> CanvasesInOrder() const;

private:
    friend void InstallUi(World& world);
    bool _installed = false;
    std::vector<Ref<Canvas>> _canvases;
    uint64_t _counter = 0;
};

}  // namespace hf
