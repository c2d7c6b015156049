// The on-screen touch controls, drawn over the screen canvases. Their logic lives in the input
// module; drawing them here keeps input below the UI.
#include "engine/ui/detail/TouchControlsOverlay.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/input/InputSystem.h"
#include "engine/input/TouchControls.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Texture.h"
#include "engine/ui/Font.h"

namespace hf::detail {

namespace {

// A soft-edged white disc, tinted per control; made once instead of shipping an image.
const Texture* Disc() {
    // Built on the first call and kept for the life of the process. The pixels start fully white
    // and opaque, so the loop only has to write alpha.
    static std::shared_ptr<Texture> disc = [] {
        constexpr int n = 64;
        std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4), 255);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Samples at texel centres and maps them to -1..1, so the disc sits evenly in the
                // texture: x = 0 gives about -0.984 and x = 63 gives about 0.984.
                float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f;
                float dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
                // The factor of 32 turns the distance to the rim into texels, so alpha fades over
                // the last texel. A distance of 0.99 from the centre gives 0.32, stored as 81, and
                // anything beyond 1 gives 0.
                float edge = Mathf::Clamp01((1.0f - std::sqrt(dx * dx + dy * dy)) * n * 0.5f);
                px[static_cast<size_t>((y * n + x) * 4 + 3)] = static_cast<std::uint8_t>(edge * 255.0f);
            }
        auto t = std::make_shared<Texture>(n, n, std::move(px));
        t->name = "touch-disc";
        return t;
    }();
    return disc.get();
}

// Converts input coordinates to draw-list pixels. The two sizes can differ, so each axis has its
// own scale.
struct Mapping {
    Vector2 screen;  // input pixels, origin bottom-left
    float sx, sy;    // input pixels to render pixels
    // Input works bottom-left up; the draw list top-left down.
    Rect ToList(Rect r) const { return Rect{r.x * sx, (screen.y - r.y - r.height) * sy, r.width * sx, r.height * sy}; }
};

Rect Around(Vector2 c, float radius) { return Rect{c.x - radius, c.y - radius, radius * 2.0f, radius * 2.0f}; }

// Takes a rect already in draw-list pixels. It draws nothing without a default font or without
// text.
void Label(DrawList2D& list, const Rect& r, const std::string& text) {
    auto font = Font::Default();
    if (!font || text.empty()) return;
    TextSettings ts;
    ts.fontSize = 14;
    ts.alignment = TextAnchor::MiddleLeft;
    ts.wrap = true;
    ts.color = Color::white();
    // Laid out y-up in the rect's own frame, then flipped into list pixels.
    TextLayout l = LayoutText(*font, text, ts, Rect{0, 0, r.width, r.height});
    const Texture* atlas = &Font::atlas();
    for (const LaidOutGlyph& g : l.glyphs) {
        // Glyph boxes measure up from the rect's bottom, so the top edge comes from max.y. In a
        // rect 40 high, a glyph with max.y 30 starts 10 pixels below the rect's top.
        const Vector2 p[4] = {{r.x + g.min.x, r.y + r.height - g.max.y},
                              {r.x + g.max.x, r.y + r.height - g.max.y},
                              {r.x + g.max.x, r.y + r.height - g.min.y},
                              {r.x + g.min.x, r.y + r.height - g.min.y}};
        const Vector2 uv[4] = {{g.uv.x, g.uv.y}, {g.uv.xMax(), g.uv.y}, {g.uv.xMax(), g.uv.yMax()}, {g.uv.x, g.uv.yMax()}};
        list.AddQuad(p, uv, g.color, atlas);
    }
}

}  // namespace

void DrawTouchControls(DrawList2D& list, int width, int height) {
    InputSystem& input = Input::system();
    const Vector2 screen = input.screenSize();
    // The sizes are divisors below, so an input system without a screen size yet must stop here.
    if (screen.x <= 0 || screen.y <= 0) return;
    const Mapping map{screen, static_cast<float>(width) / screen.x, static_cast<float>(height) / screen.y};
    for (TouchControl* control : input.controls()) {
        if (!control->isActiveAndEnabled() || !control->ShouldDraw()) continue;
        if (auto* stick = dynamic_cast<TouchStick*>(control)) {
            // Radius and centre are in input pixels, and map.ToList converts them along with the
            // flip.
            const float r = stick->radius * stick->Scale(screen);
            const Vector2 c = stick->CurrentCenter(screen);
            const Color tint = stick->active() ? stick->activeColor : stick->color;
            list.AddRect(map.ToList(Around(c, r)), tint, Disc());
            // The knob moves with the stick's value: with a radius of 100, a value of (0.5, 0)
            // puts it 50 input pixels right of the centre. It is drawn after the base so that it
            // lies on top.
            list.AddRect(map.ToList(Around(c + stick->value() * r, r * 0.45f)),
                         Color{tint.r, tint.g, tint.b, Mathf::Min(1.0f, tint.a * 1.6f)}, Disc());
        } else if (auto* button = dynamic_cast<TouchButton*>(control)) {
            const Rect g = map.ToList(button->ScreenRect(screen));
            list.AddRect(g, button->held() ? button->activeColor : button->color, Disc());
            // Leaves the left fifth of the button free: a button 100 pixels wide has its text in
            // the 80 pixels starting at 20.
            Label(list, Rect{g.x + g.width * 0.2f, g.y, g.width * 0.8f, g.height}, button->label);
        }
    }
}

}  // namespace hf::detail
