// The menus' look is drawn here rather than shipped as pictures: panel frames, buttons and
// icons are coverage functions rasterised once into small textures and registered as sprites.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/render/Texture.h"
#include "engine/ui/Sprite.h"
#include "menus/EconomyPanels.h"
#include "menus/ControlsScreen.h"
#include "menus/HudHints.h"
#include "menus/HudWidgets.h"
#include "menus/MissionResult.h"
#include "menus/MenuScreens.h"
#include "menus/MenuSettings.h"

namespace hf {

namespace {

// Straight colour with alpha, nominally 0 to 1. Paint weights the colour by alpha when it averages
// samples.
struct Rgba {
    float r, g, b, a;
};

// Read by Paint at the moment a texture is made, so it has to be set before RegisterMenuArt runs
// for the first time.
bool gPaintArt = true;

// Rasterises f(x, y) -> colour with 4x4 supersampling; x, y in 0..1, y up.
std::shared_ptr<Texture> Paint(int w, int h, const std::function<Rgba(float, float)>& f) {
    // With painting off, the texture keeps its size but is fully transparent, and f is never
    // called. The sprites are still registered under their names, so lookups go on working.
    if (!gPaintArt) return std::make_shared<Texture>(w, h, Color::clear());
    std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Sums over the pixel's 16 samples; the colours are weighted by alpha so that clear
            // samples do not darken an edge.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel, evenly spaced around its
                    // centre.
                    float u = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4.0f) / static_cast<float>(w);
                    // Row 0 is the top of the picture, so v is flipped: the first row samples
                    // values just below 1.
                    float v = 1.0f - (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4.0f) / static_cast<float>(h);
                    Rgba c = f(u, v);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            size_t i = static_cast<size_t>((y * w + x) * 4);
            // Colour stored straight (not premultiplied): divide the coverage back out.
            float inv = a > 0 ? 1.0f / a : 0.0f;
            // A white edge pixel with 4 of 16 samples covered has r = 4 and a = 4, which gives
            // full white (255) here and an alpha of 4/16, stored as 63.
            px[i] = static_cast<std::uint8_t>(std::clamp(r * inv, 0.0f, 1.0f) * 255.0f);
            px[i + 1] = static_cast<std::uint8_t>(std::clamp(g * inv, 0.0f, 1.0f) * 255.0f);
            px[i + 2] = static_cast<std::uint8_t>(std::clamp(b * inv, 0.0f, 1.0f) * 255.0f);
            px[i + 3] = static_cast<std::uint8_t>(std::clamp(a / 16.0f, 0.0f, 1.0f) * 255.0f);
        }
    return std::make_shared<Texture>(w, h, std::move(px));
}

// Signed distance to a rounded box centred at 0.5, 0.5 (negative inside), in texture units.
float RoundBox(float x, float y, float halfW, float halfH, float radius) {
    // Measures from the box shrunk by the radius: qx and qy are positive only beyond the straight
    // part of a side, and both are positive only in a corner.
    float qx = std::fabs(x - 0.5f) - halfW + radius, qy = std::fabs(y - 0.5f) - halfH + radius;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // The root handles points outside the shrunk box and the min term points inside it; one of
    // them is zero. At the centre of a box of half size 0.49 and radius 0.18 both q are -0.31, so
    // the distance is -0.49.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float Circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Inside a polygon given as points (even-odd).
bool InPolygon(float x, float y, const std::vector<std::pair<float, float>>& p) {
    // Counts the edges crossed by a ray going right from the point; an odd number means inside.
    // The points may run in either direction.
    bool in = false;
    // j trails i by one and starts at the last point, which closes the outline without repeating
    // its first point.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        auto [xi, yi] = p[i];
        auto [xj, yj] = p[j];
        // The first test passes only when the edge's ends lie on different sides of y, so yj - yi
        // cannot be zero in the division and level edges are skipped.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

std::vector<std::pair<float, float>> StarPoints(float cx, float cy, float outer, float inner) {
    std::vector<std::pair<float, float>> p;
    // Ten points 36 degrees apart, starting straight up at 90 degrees. Even ones lie on the outer
    // radius and odd ones on the inner, which gives five tips.
    for (int k = 0; k < 10; ++k) {
        float ang = 3.14159265f / 2.0f + static_cast<float>(k) * 3.14159265f / 5.0f;
        float r = k % 2 ? inner : outer;
        p.emplace_back(cx + r * std::cos(ang), cy + r * std::sin(ang));
    }
    return p;
}

constexpr Rgba kClear{0, 0, 0, 0};

// Gives texture and sprite the same name and registers the sprite under it. Frames that are to be
// stretched pass a border; the icons use the default.
void Add(const std::string& name, std::shared_ptr<Texture> t, SpriteBorder border = {}) {
    t->name = name;
    auto s = Sprite::Create(t, border);
    s->name = name;
    SpriteLibrary::Register(name, s);
}

}  // namespace

// Affects textures painted afterwards. Once RegisterMenuArt has run, its textures stay as they
// are, because later calls return at once.
void SetMenuArtPainted(bool painted) { gPaintArt = painted; }

void RegisterMenuArt() {
    // Painting runs a function 16 times per pixel, so repeated calls must not do the work or
    // register the names again.
    static bool done = false;
    if (done) return;
    done = true;

    // A panel: dark fill, a light inner bevel line and a gold hairline frame; white so the
    // scene tints it.
    Add("MenuPanel", Paint(64, 64, [](float x, float y) -> Rgba {
            // The distance d sorts the pixel into nested bands from the edge inwards. The frame
            // band is 0.035 * 64, about 2 pixels wide, and the corner ends at (0.01 + 0.18) * 64,
            // about 12 pixels, well within the border of 20.
            float d = RoundBox(x, y, 0.49f, 0.49f, 0.18f);
            if (d > 0) return kClear;
            if (d > -0.035f) return {1, 1, 1, 1};                  // frame line
            if (d > -0.06f) return {0.55f, 0.55f, 0.55f, 1};       // gap
            float shade = 0.62f + 0.12f * y;                       // lit from above
            return {shade, shade, shade, 1};
        }),
        SpriteBorder{20, 20, 20, 20});
    // A button: rounded, a light top half, a thin bright rim.
    Add("MenuButton", Paint(64, 64, [](float x, float y) -> Rgba {
            float d = RoundBox(x, y, 0.49f, 0.47f, 0.22f);
            if (d > 0) return kClear;
            if (d > -0.04f) return {1, 1, 1, 1};
            float shade = y > 0.5f ? 0.92f : 0.8f;
            return {shade, shade, shade, 1};
        }),
        SpriteBorder{22, 22, 22, 22});
    // A selection mark: the rounded rim alone, open in the middle so the marked button's own
    // face and text show through unchanged.
    Add("MenuOutline", Paint(64, 64, [](float x, float y) -> Rgba {
            float d = RoundBox(x, y, 0.49f, 0.49f, 0.2f);
            // Both limits matter: the upper one drops the outside and the lower one opens the
            // middle, leaving a rim of 0.05 * 64, about 3 pixels.
            return d <= 0 && d > -0.05f ? Rgba{1, 1, 1, 1} : kClear;
        }),
        SpriteBorder{14, 14, 14, 14});
    // A thin underline bar for headings and separators.
    Add("MenuRule", Paint(64, 8, [](float x, float y) -> Rgba {
            // Fades along the length: alpha is 1 in the middle, 0.5 at x = 0.25 and 0 at both
            // ends.
            float a = std::clamp(1.0f - std::fabs(x - 0.5f) * 2.0f, 0.0f, 1.0f);
            return {1, 1, 1, std::fabs(y - 0.5f) < 0.3f ? a : 0.0f};
        }));
    // A soft vignette for the title screen's backdrop.
    Add("MenuVignette", Paint(64, 64, [](float x, float y) -> Rgba {
            // The factor 1.2 makes the clear centre lower than it is wide. Nothing is darkened
            // within a distance of 0.25; a corner lies at about 0.78, where the alpha comes to
            // about 0.85.
            float d = std::hypot(x - 0.5f, (y - 0.5f) * 1.2f);
            return {0, 0, 0, std::clamp((d - 0.25f) * 1.6f, 0.0f, 0.85f)};
        }));
    // Diagonal camouflage-like stripes for headers.
    Add("MenuStripes", Paint(64, 64, [](float x, float y) -> Rgba {
            // Six stripes fit across the width and six up the height. As the count is whole, the
            // pattern meets itself at opposite edges.
            float s = std::fmod((x + y) * 6.0f, 1.0f);
            return {1, 1, 1, s < 0.5f ? 0.10f : 0.0f};
        }));

    const Rgba gold{1.0f, 0.78f, 0.22f, 1}, goldDark{0.72f, 0.48f, 0.08f, 1};
    Add("IconCoin", Paint(48, 48, [=](float x, float y) -> Rgba {
            float d = Circle(x, y, 0.5f, 0.5f, 0.46f);
            if (d > 0) return kClear;
            if (d > -0.07f) return goldDark;
            // An embossed star on the face.
            if (InPolygon(x, y, StarPoints(0.5f, 0.5f, 0.26f, 0.11f))) return goldDark;
            return gold;
        }));
    Add("IconGold", Paint(48, 48, [](float x, float y) -> Rgba {
            // A gold bar seen from the front: a trapezoid with a bright top face.
            std::vector<std::pair<float, float>> bar = {{0.08f, 0.2f}, {0.92f, 0.2f}, {0.76f, 0.72f}, {0.24f, 0.72f}};
            // The top face shares the bar's upper edge, from x 0.24 to 0.76 at y 0.72, so moving
            // one without the other opens a gap.
            std::vector<std::pair<float, float>> top = {{0.24f, 0.72f}, {0.76f, 0.72f}, {0.66f, 0.82f}, {0.34f, 0.82f}};
            if (InPolygon(x, y, top)) return {1.0f, 0.93f, 0.55f, 1};
            if (InPolygon(x, y, bar)) return {0.95f, 0.7f, 0.15f, 1};
            return kClear;
        }));
    Add("IconEnergy", Paint(48, 48, [](float x, float y) -> Rgba {
            std::vector<std::pair<float, float>> bolt = {{0.58f, 0.95f}, {0.22f, 0.45f}, {0.46f, 0.45f},
                                                         {0.38f, 0.05f}, {0.78f, 0.58f}, {0.53f, 0.58f}};
            return InPolygon(x, y, bolt) ? Rgba{0.45f, 0.9f, 1.0f, 1} : kClear;
        }));
    Add("IconLock", Paint(48, 48, [](float x, float y) -> Rgba {
            // Adding 0.12 to y lowers the box: its centre lands at y = 0.38 and it spans 0.16 to
            // 0.60.
            float body = RoundBox(x, y + 0.12f, 0.3f, 0.22f, 0.05f);
            if (body < 0) return Circle(x, y, 0.5f, 0.4f, 0.06f) < 0 ? Rgba{0.15f, 0.15f, 0.15f, 1} : Rgba{0.85f, 0.85f, 0.85f, 1};
            // The absolute distance to a circle, less 0.055, is a ring 0.11 thick. It is cut off
            // at y = 0.55, below the body's top at 0.60, so the shackle runs into the body without
            // a gap.
            float ring = std::fabs(Circle(x, y, 0.5f, 0.62f, 0.19f)) - 0.055f;
            if (ring < 0 && y > 0.55f) return {0.85f, 0.85f, 0.85f, 1};
            return kClear;
        }));
    Add("IconStar", Paint(48, 48, [](float x, float y) -> Rgba {
            // Same centre and radii as the outer star of IconStarGold, so swapping one sprite for
            // the other does not shift the outline.
            return InPolygon(x, y, StarPoints(0.5f, 0.48f, 0.46f, 0.19f)) ? Rgba{0.45f, 0.47f, 0.5f, 1} : kClear;
        }));
    Add("IconStarGold", Paint(48, 48, [=](float x, float y) -> Rgba {
            // The smaller, lighter star is tested first; what is left of the larger one forms a
            // gold rim.
            if (InPolygon(x, y, StarPoints(0.5f, 0.48f, 0.36f, 0.15f))) return {1.0f, 0.9f, 0.45f, 1};
            return InPolygon(x, y, StarPoints(0.5f, 0.48f, 0.46f, 0.19f)) ? gold : kClear;
        }));
    Add("IconGear", Paint(48, 48, [](float x, float y) -> Rgba {
            float ang = std::atan2(y - 0.5f, x - 0.5f);
            float r = std::hypot(x - 0.5f, y - 0.5f);
            // The cosine of eight times the angle peaks eight times per turn, giving eight teeth
            // out to 0.44 with valleys at 0.34. It has the same value at both ends of atan2's
            // range, so no seam shows.
            float teeth = std::cos(ang * 8.0f) > 0.2f ? 0.44f : 0.34f;
            if (r < 0.14f) return kClear;
            return r < teeth ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconPlay", Paint(48, 48, [](float x, float y) -> Rgba {
            return InPolygon(x, y, {{0.28f, 0.12f}, {0.28f, 0.88f}, {0.86f, 0.5f}}) ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconBack", Paint(48, 48, [](float x, float y) -> Rgba {
            bool head = InPolygon(x, y, {{0.12f, 0.5f}, {0.5f, 0.86f}, {0.5f, 0.14f}});
            // Starts at 0.45, inside the head that ends at 0.5, so the two shapes overlap.
            bool shaft = x > 0.45f && x < 0.88f && std::fabs(y - 0.5f) < 0.12f;
            return head || shaft ? Rgba{1, 1, 1, 1} : kClear;
        }));
    // The home panel's entries each get their own sign.
    Add("IconRifle", Paint(48, 48, [](float x, float y) -> Rgba {
            // The parts overlap on purpose: the barrel begins at x = 0.5 while the body runs on to
            // 0.62, so the pieces read as one silhouette.
            bool barrel = x > 0.5f && x < 0.96f && std::fabs(y - 0.6f) < 0.045f;
            bool body = x > 0.22f && x < 0.62f && y > 0.5f && y < 0.7f;
            bool stock = InPolygon(x, y, {{0.04f, 0.46f}, {0.24f, 0.52f}, {0.24f, 0.68f}, {0.04f, 0.64f}});
            bool grip = InPolygon(x, y, {{0.36f, 0.52f}, {0.46f, 0.52f}, {0.42f, 0.3f}, {0.32f, 0.3f}});
            bool mag = InPolygon(x, y, {{0.5f, 0.52f}, {0.6f, 0.52f}, {0.64f, 0.32f}, {0.55f, 0.3f}});
            return barrel || body || stock || grip || mag ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconCart", Paint(48, 48, [](float x, float y) -> Rgba {
            bool basket = InPolygon(x, y, {{0.22f, 0.72f}, {0.9f, 0.72f}, {0.8f, 0.4f}, {0.3f, 0.4f}});
            bool handle = x > 0.06f && x < 0.24f && std::fabs(y - 0.78f) < 0.05f;
            bool wheel = Circle(x, y, 0.36f, 0.22f, 0.08f) < 0 || Circle(x, y, 0.76f, 0.22f, 0.08f) < 0;
            return basket || handle || wheel ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconPad", Paint(48, 48, [](float x, float y) -> Rgba {
            float body = RoundBox(x, y, 0.44f, 0.22f, 0.16f);
            if (body > 0) return kClear;
            // A d-pad on the left, two buttons on the right, cut out of the body.
            bool dpad = (std::fabs(x - 0.3f) < 0.11f && std::fabs(y - 0.5f) < 0.035f) ||
                        (std::fabs(x - 0.3f) < 0.035f && std::fabs(y - 0.5f) < 0.11f);
            bool buttons = Circle(x, y, 0.66f, 0.45f, 0.05f) < 0 || Circle(x, y, 0.76f, 0.56f, 0.05f) < 0;
            return dpad || buttons ? kClear : Rgba{1, 1, 1, 1};
        }));
    Add("IconUser", Paint(48, 48, [](float x, float y) -> Rgba {
            bool head = Circle(x, y, 0.5f, 0.68f, 0.17f) < 0;
            // The upper half of a disc centred at y = 0.1. Its top at 0.46 stays below the head's
            // lowest point at 0.51, which leaves a narrow neck gap.
            bool body = y < 0.46f && Circle(x, y, 0.5f, 0.1f, 0.36f) < 0 && y > 0.1f;
            return head || body ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconExit", Paint(48, 48, [](float x, float y) -> Rgba {
            // A power sign: an open ring with a bar through its gap.
            float r = std::hypot(x - 0.5f, y - 0.47f);
            // The ring is left out near the top within 0.15 of the middle. The bar there is only
            // 0.055 to each side, so clear space remains around it.
            bool ring = std::fabs(r - 0.32f) < 0.06f && !(y > 0.6f && std::fabs(x - 0.5f) < 0.15f);
            bool bar = std::fabs(x - 0.5f) < 0.055f && y > 0.44f && y < 0.92f;
            return ring || bar ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconPlus", Paint(32, 32, [](float x, float y) -> Rgba {
            bool on = (std::fabs(x - 0.5f) < 0.1f && std::fabs(y - 0.5f) < 0.36f) ||
                      (std::fabs(y - 0.5f) < 0.1f && std::fabs(x - 0.5f) < 0.36f);
            return on ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconMinus", Paint(32, 32, [](float x, float y) -> Rgba {
            // The same size as the level bar of IconPlus, so the two signs match side by side.
            return std::fabs(y - 0.5f) < 0.1f && std::fabs(x - 0.5f) < 0.36f ? Rgba{1, 1, 1, 1} : kClear;
        }));
    Add("IconCrosshair", Paint(64, 64, [](float x, float y) -> Rgba {
            float r = std::hypot(x - 0.5f, y - 0.5f);
            bool ring = std::fabs(r - 0.36f) < 0.035f;
            // The arms run from 0.14 to 0.48, crossing the ring at 0.36 and leaving clear space
            // around the centre dot.
            bool cross = (std::fabs(x - 0.5f) < 0.025f || std::fabs(y - 0.5f) < 0.025f) && r > 0.14f && r < 0.48f;
            bool dot = r < 0.04f;
            return ring || cross || dot ? Rgba{1, 1, 1, 1} : kClear;
        }));
    // Backgrounds of the HUD's call-in buttons, a row rounded at its two ends: steel while
    // the stock lasts, red once it is empty (pressing then opens the buy panel).
    struct PerkLook {
        const char* name;
        Rgba fill, rim;
    };
    const PerkLook looks[] = {{"", {0.20f, 0.26f, 0.22f, 0.92f}, {0.62f, 0.70f, 0.58f, 1}},
                              {"Alert", {0.55f, 0.10f, 0.08f, 0.92f}, {1.0f, 0.45f, 0.30f, 1}}};
    // The outer ends get the large radius and the inner ones the small, so three pieces in a row
    // look like one rounded strip.
    const struct {
        const char* name;
        float left, right;  // corner radius at each end
    } sides[] = {{"Left", 0.3f, 0.06f}, {"Mid", 0.06f, 0.06f}, {"Right", 0.06f, 0.3f}};
    // Three sides times two looks give six sprites, with names joined from the parts, such as
    // PerkLeftAlert.
    for (const auto& side : sides)
        for (const PerkLook& look : looks)
            Add(std::string("Perk") + side.name + look.name, Paint(64, 64, [side, look](float x, float y) -> Rgba {
                    // Each half uses its own corner radius. Away from the corners the distance
                    // does not depend on the radius, so the halves meet at x = 0.5 without a step.
                    float d = RoundBox(x, y, 0.48f, 0.48f, x < 0.5f ? side.left : side.right);
                    if (d > 0) return kClear;
                    if (d > -0.05f) return look.rim;
                    float lift = 0.08f * y;  // lit from above
                    return {look.fill.r + lift, look.fill.g + lift, look.fill.b + lift, look.fill.a};
                }),
                SpriteBorder{20, 20, 20, 20});
    // The HUD's call-in buttons: white silhouettes the scene tints.
    const Rgba white{1, 1, 1, 1};
    Add("IconRepair", Paint(48, 48, [=](float x, float y) -> Rgba {
            bool cross = (std::fabs(x - 0.5f) < 0.13f && std::fabs(y - 0.5f) < 0.36f) ||
                         (std::fabs(y - 0.5f) < 0.13f && std::fabs(x - 0.5f) < 0.36f);
            return cross ? white : kClear;
        }));
    Add("IconAirdrop", Paint(48, 48, [=](float x, float y) -> Rgba {
            // A canopy over a crate on two lines.
            bool canopy = y > 0.62f && Circle(x, y, 0.5f, 0.6f, 0.38f) < 0;
            // Two mirrored lines start together at x = 0.5 above the crate and spread by 1.1 per
            // unit of height, reaching about 0.31 to each side under the canopy.
            bool lines = y > 0.34f && y < 0.62f &&
                         (std::fabs((x - 0.5f) - (y - 0.34f) * 1.1f) < 0.025f || std::fabs((x - 0.5f) + (y - 0.34f) * 1.1f) < 0.025f);
            // Adding 0.3 to y puts the crate's centre at 0.2 and its top at 0.33, just under the
            // start of the lines.
            bool crate = RoundBox(x, y + 0.3f, 0.16f, 0.13f, 0.02f) < 0;
            return canopy || lines || crate ? white : kClear;
        }));
    Add("IconInfantry", Paint(48, 48, [=](float x, float y) -> Rgba {
            // Helmet and shoulders.
            bool helmet = y > 0.55f && Circle(x, y, 0.5f, 0.55f, 0.26f) < 0;
            bool brim = std::fabs(y - 0.56f) < 0.04f && std::fabs(x - 0.5f) < 0.34f;
            // A disc centred on the bottom edge, so only its upper half falls in the picture, as
            // shoulders.
            bool body = y < 0.42f && Circle(x, y, 0.5f, 0.0f, 0.4f) < 0;
            return helmet || brim || body ? white : kClear;
        }));
    Add("IconHelicopter", Paint(48, 48, [=](float x, float y) -> Rgba {
            bool rotor = std::fabs(y - 0.8f) < 0.03f && std::fabs(x - 0.5f) < 0.44f;
            bool mast = std::fabs(x - 0.45f) < 0.03f && y > 0.62f && y < 0.8f;
            bool cabin = Circle(x, y, 0.42f, 0.5f, 0.19f) < 0;
            // Begins at x = 0.5, inside the cabin that reaches 0.61, and the fin stands on its far
            // end.
            bool tail = y > 0.47f && y < 0.55f && x > 0.5f && x < 0.92f;
            bool fin = x > 0.84f && x < 0.92f && y > 0.47f && y < 0.66f;
            bool skid = std::fabs(y - 0.22f) < 0.025f && x > 0.2f && x < 0.66f;
            bool struts = y > 0.22f && y < 0.34f && (std::fabs(x - 0.3f) < 0.025f || std::fabs(x - 0.54f) < 0.025f);
            return rotor || mast || cabin || tail || fin || skid || struts ? white : kClear;
        }));
    Add("IconAirstrike", Paint(48, 48, [=](float x, float y) -> Rgba {
            // A jet seen from above, nose up.
            bool plane = InPolygon(x, y, {{0.5f, 0.95f}, {0.56f, 0.62f}, {0.92f, 0.4f}, {0.92f, 0.32f}, {0.56f, 0.42f},
                                          {0.55f, 0.18f}, {0.68f, 0.08f}, {0.32f, 0.08f}, {0.45f, 0.18f}, {0.44f, 0.42f},
                                          {0.08f, 0.32f}, {0.08f, 0.4f}, {0.44f, 0.62f}});
            return plane ? white : kClear;
        }));
    Add("IconRocket", Paint(48, 48, [=](float x, float y) -> Rgba {
            // A rocket flying up and right.
            const float u = (x + y - 1.0f) * 0.7071f, v = (y - x) * 0.7071f;  // along and across the flight
            // u and v are the coordinates turned by 45 degrees around the centre; 0.7071 keeps
            // lengths unchanged, so these limits are in the same units as x and y.
            bool body = std::fabs(v) < 0.09f && u > -0.3f && u < 0.22f;
            // The half width shrinks from the body's 0.09 at u = 0.22 to 0 at 0.4; halfway, at
            // 0.31, it is 0.045.
            bool nose = u >= 0.22f && u < 0.4f && std::fabs(v) < 0.09f * (0.4f - u) / 0.18f;
            // Widest at the tail, 0.2 to each side, and down to about 0.09 at u = -0.16, where the
            // fins meet the body's side.
            bool fins = u > -0.34f && u < -0.16f && std::fabs(v) < 0.2f - (u + 0.34f) * 0.6f;
            return body || nose || fins ? white : kClear;
        }));
    Add("IconReload", Paint(48, 48, [=](float x, float y) -> Rgba {
            // A curved magazine.
            bool mag = InPolygon(x, y, {{0.34f, 0.9f}, {0.62f, 0.9f}, {0.7f, 0.5f}, {0.62f, 0.1f}, {0.38f, 0.12f}, {0.44f, 0.5f}});
            bool slot = std::fabs(x - 0.5f) < 0.05f && y > 0.3f && y < 0.8f;
            return mag && !slot ? white : kClear;
        }));
    Add("IconObjectives", Paint(48, 48, [=](float x, float y) -> Rgba {
            // Inside the outer box but outside the inner one, which leaves a frame 0.07 thick.
            bool board = RoundBox(x, y, 0.32f, 0.42f, 0.05f) < 0 && RoundBox(x, y, 0.25f, 0.35f, 0.03f) > 0;
            bool lines = x > 0.32f && x < 0.7f && (std::fabs(y - 0.66f) < 0.035f || std::fabs(y - 0.5f) < 0.035f || std::fabs(y - 0.34f) < 0.035f);
            return board || lines ? white : kClear;
        }));
    Add("IconAutoFire", Paint(48, 48, [=](float x, float y) -> Rgba {
            // Three rounds side by side.
            for (float cx : {0.26f, 0.5f, 0.74f}) {
                bool casing = std::fabs(x - cx) < 0.07f && y > 0.14f && y < 0.6f;
                bool tip = y >= 0.6f && Circle(x, y, cx, 0.6f, 0.07f) < 0 && y < 0.8f;
                // Tapers from the casing's half width of 0.07 at y = 0.6 to nothing at 0.82; at
                // 0.71 it is 0.035.
                bool point = y >= 0.6f && y < 0.82f && std::fabs(x - cx) < 0.07f * (0.82f - y) / 0.22f;
                if (casing || tip || point) return white;
            }
            return kClear;
        }));
    // A small round badge for counts on the HUD's buttons.
    Add("HudBadge", Paint(32, 32, [=](float x, float y) -> Rgba {
            return Circle(x, y, 0.5f, 0.5f, 0.47f) < 0 ? white : kClear;
        }));
    Add("IconPause", Paint(32, 32, [](float x, float y) -> Rgba {
            bool bar = std::fabs(y - 0.5f) < 0.34f && (std::fabs(x - 0.35f) < 0.09f || std::fabs(x - 0.65f) < 0.09f);
            return bar ? Rgba{1, 1, 1, 1} : kClear;
        }));
}

// Registers the menu and HUD components and paints the art in the same call, so SetMenuArtPainted
// has to come before it to have an effect.
void RegisterMenuScreenComponents() {
    RegisterHudWidgets();
    RegisterHudHints();
    RegisterMissionResult();
    RegisterMenuScreens();
    RegisterMenuSettings();
    RegisterControlsScreen();
    RegisterMenuArt();
    RegisterEconomyPanels();
}

}  // namespace hf
