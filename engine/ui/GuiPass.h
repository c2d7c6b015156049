#pragma once
// The immediate-mode GUI pass: sets the GUI state up, runs every component's OnGUI, and keeps
// a record of what was drawn. Tests read the record to check layouts (a crosshair's bars, a
// debug button) without a GPU; the render pipeline draws the same calls when there is one.
// GUI calls made outside an installed pass (a world without the UI) are still recorded,
// one record per frame.
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class World;
class DrawList2D;
class Texture;

struct GuiCommand {
    enum class Kind { Texture, Rect, Label, Button };
    Kind kind = Kind::Rect;
    Rect rect;                 // as passed: GUI pixels, origin top-left, before the matrix
    Matrix4x4 matrix;          // GUI::matrix() at the call
    Color color;               // final tint (GUI colour times the rect's colour)
    const Texture* texture = nullptr;
    std::string text;
    // The rect's corners after the matrix: top-left, top-right, bottom-right, bottom-left.
    Vector2 corners[4];
};

class GuiPass {
public:
    // Runs OnGUI for the world. With a draw list the calls are drawn into it as well.
    static void Run(World& world, DrawList2D* drawList, int width, int height);
    // Commands of the latest pass (explicit or implicit).
    static const std::vector<GuiCommand>& commands();
    static bool inPass();
};

}  // namespace hf
