/*
 * Paints 128-pixel textures by name from hashed noise, with no files and no stored state, so a
 * name gives the same pixels each time. Hash turns lattice coordinates into bits, Rand into a
 * fraction, Noise blends neighbouring fractions smoothly, and Fbm stacks octaves of that. Each
 * surface is a function from a pixel to a colour, which Make runs over the image and turns into a
 * texture. Results are not cached here; TextureLibrary::Get does that.
 */
#include "engine/render/detail/ProceduralTextures.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace hf::detail {

namespace {

// Stripe and seam spacings below divide 128 so that they tile, and the decals use 64 as their
// centre. Changing the size means revisiting those numbers.
constexpr int kSize = 128;

// Works in unsigned arithmetic, where overflow wraps by definition. The shifts carry high bits
// down into the low ones, which Rand uses.
uint32_t Hash(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Keeps 24 bits because a float holds that many exactly; the result spans 0 to 1, both included.
float Rand(int x, int y, int seed) { return static_cast<float>(Hash(x, y, seed) & 0xFFFFFF) / 16777215.0f; }

// Value noise on a lattice of `period` cells that wraps, so the texture tiles.
float Noise(float x, float y, int period, int seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // The remainder of a negative number is negative in C++, so the period is added before the
    // second one: with period 4, -1 becomes 3 and 4 becomes 0.
    auto w = [period](int v) { return ((v % period) + period) % period; };
    // Smoothstep weights have zero slope at both ends, which hides the creases plain linear
    // blending would leave along cell borders.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = Rand(w(x0), w(y0), seed), b = Rand(w(x0 + 1), w(y0), seed);
    float c = Rand(w(x0), w(y0 + 1), seed), d = Rand(w(x0 + 1), w(y0 + 1), seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Octaves from `cells` across the texture, each twice as fine; 0..1.
float Fbm(int px, int py, int cells, int octaves, int seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        // The period doubles with the frequency, so each octave still wraps at the texture's edge:
        // 4 cells become 8, then 16.
        int period = cells << o;
        float x = static_cast<float>(px) / kSize * static_cast<float>(period);
        float y = static_cast<float>(py) / kSize * static_cast<float>(period);
        // Each octave gets its own seed; otherwise they would share lattice values, most visibly
        // at the corner where their points coincide.
        sum += amp * Noise(x, y, period, seed + o * 31);
        norm += amp;
        amp *= 0.5f;
    }
    // Four octaves weigh 0.9375 in total; the division restores the full 0..1 range.
    return sum / norm;
}

// Clamping t lets callers pass weights that overshoot, such as 1.05 from grass or negative values
// from its dry patches.
Color Mix(Color a, Color b, float t) {
    t = Mathf::Clamp01(t);
    return a + (b - a) * t;
}

// Calls pixel once per texel, with y = 0 as the top row. Pass false for mipmapped to get plain
// bilinear filtering, as the cutout and the decals do.
std::shared_ptr<Texture> Make(std::string_view name, const std::function<Color(int, int)>& pixel, bool mipmapped = true) {
    std::vector<std::uint8_t> px(static_cast<size_t>(kSize * kSize * 4));
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            Color c = pixel(x, y);
            size_t i = static_cast<size_t>((y * kSize + x) * 4);
            // Clamped first because some surfaces go above 1, like snow sparkles and rivets, and a
            // float outside the byte's range has no defined conversion. Adding 0.5 rounds to
            // nearest: 0.5 becomes 128.
            px[i] = static_cast<std::uint8_t>(Mathf::Clamp01(c.r) * 255.0f + 0.5f);
            px[i + 1] = static_cast<std::uint8_t>(Mathf::Clamp01(c.g) * 255.0f + 0.5f);
            px[i + 2] = static_cast<std::uint8_t>(Mathf::Clamp01(c.b) * 255.0f + 0.5f);
            px[i + 3] = static_cast<std::uint8_t>(Mathf::Clamp01(c.a) * 255.0f + 0.5f);
        }
    auto t = std::make_shared<Texture>(kSize, kSize, std::move(px));
    t->name = std::string(name);
    t->wrapMode = TextureWrapMode::Repeat;
    t->filterMode = mipmapped ? FilterMode::Trilinear : FilterMode::Bilinear;
    return t;
}

// Three-colour camouflage: blobs of two darker colours over a base, thresholded noise.
std::shared_ptr<Texture> Camo(std::string_view name, Color base, Color mid, Color dark, int seed) {
    return Make(name, [=](int x, int y) {
        // Two fields with different cell counts and seeds, so the blobs of one colour do not
        // follow the other's. The dark test comes last and wins where they overlap.
        float a = Fbm(x, y, 3, 3, seed), b = Fbm(x, y, 4, 3, seed + 7);
        Color c = base;
        if (a > 0.55f) c = mid;
        if (b > 0.6f) c = dark;
        return c * (0.93f + 0.07f * Fbm(x, y, 16, 2, seed + 3));
    });
}

}  // namespace

// Returns a new texture per call, or null for a name it does not know, which Get then reports as
// an error.
std::shared_ptr<Texture> MakeProceduralTexture(std::string_view name) {
    if (name == "sand")
        return Make(name, [](int x, int y) {
            float n = Fbm(x, y, 4, 4, 11), g = Rand(x, y, 12);
            // Wind ripples across the grain.
            float ripple = 0.5f + 0.5f * std::sin((static_cast<float>(y) + n * 30.0f) / kSize * 2 * Mathf::PI * 9.0f);
            // The weights add up to 1. The ripple makes nine whole waves down the image, so top
            // and bottom meet, and n bends it by up to 30 pixels.
            return Mix(Color(0.80f, 0.71f, 0.52f), Color(0.90f, 0.83f, 0.64f), n * 0.7f + ripple * 0.15f + g * 0.15f);
        });
    if (name == "grass")
        return Make(name, [](int x, int y) {
            float n = Fbm(x, y, 4, 4, 21), blades = Rand(x, y, 22), dry = Fbm(x, y, 2, 2, 23);
            Color c = Mix(Color(0.22f, 0.36f, 0.14f), Color(0.38f, 0.52f, 0.20f), n * 0.8f + blades * 0.25f);
            // Dry colour starts only above 0.55: a value of 0.8 mixes in half of it.
            return Mix(c, Color(0.50f, 0.50f, 0.28f), (dry - 0.55f) * 2.0f);
        });
    if (name == "rock")
        return Make(name, [](int x, int y) {
            // Cracks follow the contour where the noise crosses 0.5; values within 0.03 of it are
            // darkened to 60 percent.
            float n = Fbm(x, y, 3, 5, 31), cracks = std::fabs(Fbm(x, y, 6, 3, 32) - 0.5f);
            Color c = Mix(Color(0.36f, 0.35f, 0.33f), Color(0.60f, 0.58f, 0.55f), n);
            return c * (cracks < 0.03f ? 0.6f : 1.0f);
        });
    if (name == "snow")
        return Make(name, [](int x, int y) {
            float n = Fbm(x, y, 4, 4, 41), sparkle = Rand(x, y, 42) > 0.985f ? 0.06f : 0.0f;
            return Mix(Color(0.80f, 0.84f, 0.90f), Color(0.97f, 0.98f, 1.0f), n) + Color(sparkle, sparkle, sparkle, 0);
        });
    if (name == "mud")
        return Make(name, [](int x, int y) {
            // Six whole waves across the width let the left and right edges join.
            float n = Fbm(x, y, 4, 4, 51), ruts = 0.5f + 0.5f * std::sin(static_cast<float>(x) / kSize * 2 * Mathf::PI * 6.0f);
            return Mix(Color(0.25f, 0.19f, 0.13f), Color(0.42f, 0.33f, 0.23f), n * 0.8f + ruts * 0.2f);
        });
    if (name == "bark")
        return Make(name, [](int x, int y) {
            // Multiplying x by 4 squeezes the noise sideways into upright streaks. A whole factor
            // is needed for the wrap to still land on the edge.
            float n = Fbm(x * 4, y, 2, 4, 61);
            return Mix(Color(0.22f, 0.15f, 0.10f), Color(0.42f, 0.31f, 0.21f), n);
        });
    if (name == "concrete")
        return Make(name, [](int x, int y) {
            float n = Fbm(x, y, 4, 5, 71), pit = Rand(x, y, 72) > 0.97f ? 0.8f : 1.0f;
            return Mix(Color(0.50f, 0.49f, 0.46f), Color(0.70f, 0.69f, 0.66f), n) * pit;
        });
    if (name == "wood")
        return Make(name, [](int x, int y) {
            // The same stretch the other way: grain runs along x, and a dark line of two pixels
            // every 32 rows parts four planks.
            float n = Fbm(x, y * 8, 2, 3, 81);
            float plank = (y % 32 < 2) ? 0.55f : 1.0f;
            return Mix(Color(0.45f, 0.32f, 0.18f), Color(0.62f, 0.47f, 0.28f), n) * plank;
        });
    if (name == "metal")
        return Make(name, [](int x, int y) {
            float n = Fbm(x, y, 8, 3, 91);
            // Panel seams and rivets.
            bool seam = x % 64 < 2 || y % 64 < 2;
            // Rows 5 and 59 place rivets five pixels on either side of a seam's start, clear of
            // the seam itself.
            bool rivet = (x % 16 == 8) && (y % 64 == 5 || y % 64 == 59);
            float v = 0.85f + 0.15f * n;
            if (seam) v *= 0.55f;
            if (rivet) v *= 1.25f;
            return Color(v, v, v);
        });
    if (name == "cloth")
        return Make(name, [](int x, int y) {
            // Diagonal stripes, two pixels darker and two lighter; the step of 4 divides the size,
            // so they tile.
            float weave = ((x + y) % 4 < 2) ? 0.95f : 1.0f, n = Fbm(x, y, 4, 3, 101);
            return Color(1, 1, 1) * (weave * (0.85f + 0.15f * n));
        });
    if (name == "camo_woodland") return Camo(name, Color(0.42f, 0.45f, 0.30f), Color(0.25f, 0.32f, 0.18f), Color(0.22f, 0.17f, 0.12f), 111);
    if (name == "camo_desert") return Camo(name, Color(0.76f, 0.67f, 0.50f), Color(0.62f, 0.52f, 0.36f), Color(0.45f, 0.38f, 0.28f), 121);
    if (name == "camo_snow") return Camo(name, Color(0.92f, 0.93f, 0.94f), Color(0.72f, 0.74f, 0.76f), Color(0.45f, 0.47f, 0.48f), 131);
    if (name == "grass_blades")
        // Cutout card: blades rising from the bottom edge, alpha 0 between them.
        return Make(name, [](int x, int y) {
            // Row 0 is drawn at the card's top (the quad's v runs downward): counting from there
            // puts the blades' wide bases on the ground and their tips in the air.
            float h = static_cast<float>(y) / kSize;  // 0 at the top of the card, 1 at the bottom
            int blade = x / 6;
            float top = 0.45f + 0.55f * Rand(blade, 0, 141);
            // The half width narrows linearly from 2.6 pixels at the ground to 0 at the tip: a
            // blade with top 0.8 is down to 1.3 at height 0.4.
            float centre = static_cast<float>(blade * 6 + 3), width = 2.6f * (1.0f - (1.0f - h) / top);
            bool in = (1.0f - h) < top && std::fabs(static_cast<float>(x) - centre) < width;
            Color c = Mix(Color(0.20f, 0.33f, 0.12f), Color(0.55f, 0.62f, 0.30f), 1.0f - h);
            // Transparent pixels keep the blade colour, so filtering along the edges does not
            // blend in a foreign one.
            c.a = in ? 1.0f : 0.0f;
            return c;
        }, false);
    if (name == "decal_hole")
        return Make(name, [](int x, int y) {
            float dx = (static_cast<float>(x) - 64) / 64, dy = (static_cast<float>(y) - 64) / 64, r = std::sqrt(dx * dx + dy * dy);
            // The first term falls to 0 at r = 0.625, while the core below is opaque up to 0.18.
            // The noise makes the rim uneven.
            float ring = Mathf::Clamp01(1.0f - r * 1.6f) + 0.15f * Fbm(x, y, 8, 2, 151);
            float core = r < 0.18f ? 1.0f : 0.0f;
            return Color(0.08f, 0.07f, 0.06f, Mathf::Clamp01(core + ring * 0.8f));
        }, false);
    if (name == "decal_scorch")
        return Make(name, [](int x, int y) {
            float dx = (static_cast<float>(x) - 64) / 64, dy = (static_cast<float>(y) - 64) / 64, r = std::sqrt(dx * dx + dy * dy);
            // Full strength holds up to r of about 0.29 and reaches 0 at r = 1. The noise
            // multiplies instead of adding, so the corners stay fully transparent.
            float a = Mathf::Clamp01((1.0f - r) * 1.4f) * (0.6f + 0.4f * Fbm(x, y, 6, 3, 161));
            return Color(0.05f, 0.04f, 0.035f, a);
        }, false);
    return nullptr;
}

}  // namespace hf::detail
