#pragma once
// Immediate-mode GUI for components that draw every frame from OnGUI (crosshairs, debug buttons,
// on-screen touch controls). Coordinates are pixels with the origin at the top-left of the
// screen. Calls belong inside OnGUI. The pass resets the colour and matrix before each frame;
// calls outside an installed pass (a headless world without the UI) are recorded but not
// drawn (see GuiPass.h).
#include <string_view>

#include "engine/core/Math.h"

namespace hf {
class Texture;
}

namespace hf::GUI {

// Tint applied to everything drawn after it is set; reset to white at the start of each pass.
Color color();
void SetColor(Color c);

// Draws the whole texture stretched over screenRect, tinted by color(). Null draws nothing.
void DrawTexture(Rect screenRect, const Texture* texture);
// A solid rectangle; multiplied by color() like every other draw.
void DrawRect(Rect screenRect, Color color);
// A button with a centred label. True on the frame the pointer is released over it after being
// pressed on it (mouse button 0 or a touch).
bool Button(Rect screenRect, std::string_view label);
// Text in the default font, left-aligned and vertically centred in the rect.
void Label(Rect screenRect, std::string_view text);

// Prepends a rotation about pivot (GUI pixels) to matrix(); undo with SetMatrix(saved).
void RotateAroundPivot(float degrees, Vector2 pivot);
// Transform applied to every rect drawn; identity at the start of each pass.
Matrix4x4 matrix();
void SetMatrix(const Matrix4x4& m);

// Screen size of the current pass in GUI pixels.
float screenWidth();
float screenHeight();

}  // namespace hf::GUI
