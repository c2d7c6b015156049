/*
 * Builds sprites from textures, draws the built-in shapes pixel by pixel and hands out sprites by
 * name from one process-wide table. A lookup tries the table first, then the built-ins, then a PNG
 * in the content folder, and stores what it finds, so later requests share the same object. A
 * mutex guards the table and the set of names already reported.
 */
#include "engine/ui/Sprite.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/render/Texture.h"

namespace hf {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, SpriteBorder border) {
    // The size is read here because the next line moves the texture away; a null texture yields an
    // empty rect.
    Rect r = texture ? Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())} : Rect{};
    return Create(std::move(texture), r, border);
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture, const Rect& rect, SpriteBorder border) {
    auto s = std::make_shared<Sprite>();
    if (texture) s->name = texture->name;
    s->texture = std::move(texture);
    s->rect = rect;
    s->border = border;
    return s;
}

Rect Sprite::uv() const {
    // Without a usable texture the full range is returned, which also avoids dividing by zero.
    if (!texture || texture->width() <= 0 || texture->height() <= 0) return {0, 0, 1, 1};
    float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
    // For example, a rect at x 32, 32 wide and 64 high, in a 128 x 64 texture gives {0.25, 0,
    // 0.25, 1}.
    return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

namespace {

// Coverage of a rounded rectangle or disc, antialiased over one pixel.
std::shared_ptr<Texture> Shape(int n, float radius, float edgeShade) {
    std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4));
    const float half = static_cast<float>(n) * 0.5f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Distances from the centre, taken at the pixel's middle, fold the four quadrants into
            // one.
            float fx = std::fabs(static_cast<float>(x) + 0.5f - half), fy = std::fabs(static_cast<float>(y) + 0.5f - half);
            // Only the part beyond the corner circle's centre counts, so straight edges and
            // corners share one formula. A radius of half the size leaves a plain disc.
            float qx = std::max(fx - (half - radius), 0.0f), qy = std::max(fy - (half - radius), 0.0f);
            float d = std::sqrt(qx * qx + qy * qy) - radius;  // < 0 inside
            // Alpha falls from 1 to 0 as d goes from -0.5 to 0.5, which centres the soft edge on
            // the outline.
            float a = Mathf::Clamp01(0.5f - d);
            float shade = d > -1.5f ? edgeShade : 1.0f;  // a faint rim so panels read on white
            size_t i = static_cast<size_t>((y * n + x) * 4);
            auto v = static_cast<std::uint8_t>(255.0f * shade);
            px[i] = px[i + 1] = px[i + 2] = v;
            px[i + 3] = static_cast<std::uint8_t>(a * 255.0f);
        }
    return std::make_shared<Texture>(n, n, std::move(px));
}

std::shared_ptr<Sprite> BuiltIn(std::string_view name) {
    std::shared_ptr<Texture> t;
    SpriteBorder border;
    if (name == "UISprite") {
        t = Shape(32, 6.0f, 0.85f);
        // The border exceeds the corner radius of 6, so nine-slice stretching leaves the rounded
        // corners intact.
        border = {10, 10, 10, 10};
    } else if (name == "Background") {
        t = Shape(32, 4.0f, 0.9f);
        border = {10, 10, 10, 10};
    } else if (name == "Knob") {
        t = Shape(32, 16.0f, 1.0f);
    } else if (name == "white") {
        t = std::make_shared<Texture>(4, 4, Color::white());
    } else {
        return nullptr;
    }
    t->name = std::string(name);
    auto s = Sprite::Create(t, border);
    s->name = std::string(name);
    return s;
}

struct Lib {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Sprite>, std::less<>> sprites;
    std::set<std::string, std::less<>> reported;
};
// A function-local static is built on first use and its initialisation is thread-safe, so no
// start-up order matters.
Lib& TheLib() {
    static Lib l;
    return l;
}

}  // namespace

std::shared_ptr<Sprite> SpriteLibrary::Get(std::string_view name) {
    Lib& lib = TheLib();
    // The lock is held through the file load, so concurrent requests for one name load it once.
    // Nothing called below may re-enter the library, as the mutex is not recursive.
    std::lock_guard lock(lib.mutex);
    if (auto it = lib.sprites.find(name); it != lib.sprites.end()) return it->second;
    std::shared_ptr<Sprite> s = BuiltIn(name);
    // The name becomes part of a path, so only names that stay relative and do not climb reach the
    // disk; "icons/star" is accepted. The empty test must precede front().
    bool safe = !name.empty() && name.find("..") == std::string_view::npos && name.find('\\') == std::string_view::npos &&
                name.front() != '/';
    if (!s && safe) {
        std::filesystem::path file = Content::Path("sprites") / (std::string(name) + ".png");
        // With an error code, an unreadable path counts as not found instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec))
            if (auto t = Texture::LoadFromFile(file.string())) {
                t->name = std::string(name);
                s = Sprite::Create(t);
                s->name = std::string(name);
            }
    }
    if (!s) {
        // The failure itself is not cached, so a sprite registered later under this name is still
        // found.
        if (lib.reported.insert(std::string(name)).second)
            Log::Error("Sprite '" + std::string(name) + "' is neither in content/sprites nor built in");
        return nullptr;
    }
    lib.sprites.emplace(std::string(name), s);
    return s;
}

void SpriteLibrary::Register(const std::string& name, std::shared_ptr<Sprite> sprite) {
    Lib& lib = TheLib();
    std::lock_guard lock(lib.mutex);
    if (sprite && sprite->name.empty()) sprite->name = name;
    // Replaces an existing entry; holders of the earlier sprite keep it alive through their own
    // pointers.
    lib.sprites[name] = std::move(sprite);
}

}  // namespace hf
