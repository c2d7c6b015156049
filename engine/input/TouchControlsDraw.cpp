// Drawing of the on-screen controls in the immediate-mode GUI pass. Kept apart from their
// logic so that builds without the UI module still have working (invisible) controls.
#include "engine/input/InputSystem.h"
#include "engine/input/TouchControls.h"

#if HOLDFAST_INPUT_HAS_GUI
#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/Texture.h"
#include "engine/ui/GUI.h"
#endif

namespace hf {

#if HOLDFAST_INPUT_HAS_GUI
namespace {

// A soft-edged white disc, tinted per control; made once instead of shipping an image.
const Texture* Disc() {
    static std::shared_ptr<Texture> disc = [] {
        constexpr int n = 64;
        std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4), 255);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f;
                float dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
                float edge = Mathf::Clamp01((1.0f - std::sqrt(dx * dx + dy * dy)) * n * 0.5f);
                px[static_cast<size_t>((y * n + x) * 4 + 3)] = static_cast<std::uint8_t>(edge * 255.0f);
            }
        auto t = std::make_shared<Texture>(n, n, std::move(px));
        t->name = "touch-disc";
        return t;
    }();
    return disc.get();
}

// Input works bottom-left up; the GUI top-left down.
Rect ToGui(Rect r, Vector2 screen) { return Rect{r.x, screen.y - r.y - r.height, r.width, r.height}; }

Rect Around(Vector2 c, float radius) { return Rect{c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f}; }

void DrawDisc(Rect guiRect, Color c) {
    Color saved = GUI::color();
    GUI::SetColor(c);
    GUI::DrawTexture(guiRect, Disc());
    GUI::SetColor(saved);
}

}  // namespace

void TouchStick::OnGUI() {
    if (!ShouldDraw()) return;
    Vector2 screen = Input::screenSize();
    float r = radius * Scale(screen);
    Vector2 c = CurrentCenter(screen);
    Color tint = active() ? activeColor : color;
    DrawDisc(ToGui(Around(c, r), screen), tint);
    DrawDisc(ToGui(Around(c + _value * r, r * 0.45f), screen), Color{tint.r, tint.g, tint.b, Mathf::Min(1.0f, tint.a * 1.6f)});
}

void TouchButton::OnGUI() {
    if (!ShouldDraw()) return;
    Vector2 screen = Input::screenSize();
    Rect g = ToGui(ScreenRect(screen), screen);
    DrawDisc(g, held() ? activeColor : color);
    if (!label.empty()) GUI::Label(Rect{g.x + g.width * 0.2f, g.y, g.width * 0.8f, g.height}, label);
}
#else
void TouchStick::OnGUI() {}
void TouchButton::OnGUI() {}
#endif

}  // namespace hf
