/*
 * Resolves a texture name by trying, in order, what is already stored, a PNG in the content
 * folder, a small fixed pattern and a noise-made surface. What it finds is kept in one map shared
 * by the whole process and guarded by a mutex. Registered entries sit in the same map, so they
 * take precedence over files, and they alone survive ClearLoaded.
 */
#include "engine/render/TextureLibrary.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/core/Mathx.h"
#include "engine/data/Content.h"
#include "engine/render/Texture.h"
#include "engine/render/detail/ProceduralTextures.h"

namespace hf {

namespace {

struct Entry {
    std::shared_ptr<Texture> texture;
    bool registered = false;
};

struct State {
    std::mutex mutex;
    // The transparent comparator lets Get search with a string_view without building a string.
    std::map<std::string, Entry, std::less<>> textures;
};

// Built on first use, so it works even when called while other static objects are still being
// constructed.
State& Lib() {
    static State s;
    return s;
}

std::shared_ptr<Texture> Pattern(std::string_view name) {
    if (name == "white") return Texture::White();
    const int n = 64;
    // Filled with 255 so alpha stays opaque; set writes only the three colour bytes.
    std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4), 255);
    auto set = [&](int x, int y, float v) {
        auto b = static_cast<std::uint8_t>(Mathf::Clamp01(v) * 255.0f);
        size_t i = static_cast<size_t>((y * n + x) * 4);
        px[i] = px[i + 1] = px[i + 2] = b;
    };
    if (name == "checker") {
        // Squares of 8 pixels give 8 per side, an even number, so the pattern continues across the
        // seam when repeated.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) set(x, y, ((x / 8 + y / 8) % 2) ? 1.0f : 0.6f);
    } else if (name == "grid") {
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) set(x, y, (x % 32 == 0 || y % 32 == 0) ? 0.55f : 1.0f);
    } else if (name == "noise") {
        // Seamless: the noise repeats every 256 units, so sampling 0..8 on 64 pixels does not.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float fx = static_cast<float>(x) / n * 8.0f, fy = static_cast<float>(y) / n * 8.0f;
                set(x, y, 0.75f + 0.25f * (Mathf::PerlinNoise(fx, fy) - 0.5f) * 2.0f);
            }
    } else {
        return nullptr;
    }
    auto t = std::make_shared<Texture>(n, n, std::move(px));
    t->name = std::string(name);
    t->wrapMode = TextureWrapMode::Repeat;
    t->filterMode = FilterMode::Trilinear;
    return t;
}

}  // namespace

// The lock is held while loading, so two threads asking for one name cannot both load it. The
// mutex is not recursive: nothing called from here may come back into the library.
std::shared_ptr<Texture> TextureLibrary::Get(std::string_view name) {
    State& s = Lib();
    std::lock_guard lock(s.mutex);
    if (auto it = s.textures.find(name); it != s.textures.end()) return it->second.texture;
    std::shared_ptr<Texture> t;
    // Names are file stems inside content/textures; anything that could leave it is refused.
    bool safe = !name.empty() && name.find("..") == std::string_view::npos && name.find('\\') == std::string_view::npos &&
                name.front() != '/';
    if (safe) {
        std::filesystem::path file = Content::Path("textures") / (std::string(name) + ".png");
        std::error_code ec;
        // With the error code passed in, a file system error reads as no file instead of throwing.
        if (std::filesystem::is_regular_file(file, ec)) {
            t = Texture::LoadFromFile(file.string());
            if (t) t->wrapMode = TextureWrapMode::Repeat;
        }
    }
    // Also reached when a file exists but fails to load. A file that loads replaces the built-in
    // of the same name.
    if (!t) t = Pattern(name);
    if (!t) t = detail::MakeProceduralTexture(name);
    if (!t) {
        // The failure is not stored, so a later call searches again and can find a file added
        // meanwhile.
        if (World::FirstReport("texture:" + std::string(name)))
            Log::Error("Texture '" + std::string(name) + "' is neither in content/textures nor a built-in pattern");
        return nullptr;
    }
    s.textures[std::string(name)] = {t, false};
    return t;
}

void TextureLibrary::Register(const std::string& name, std::shared_ptr<Texture> texture) {
    State& s = Lib();
    std::lock_guard lock(s.mutex);
    s.textures[name] = {std::move(texture), true};
}

// Built-in patterns are dropped along with files. Holders of a shared pointer keep their old
// texture, while the next Get makes a new object.
void TextureLibrary::ClearLoaded() {
    State& s = Lib();
    std::lock_guard lock(s.mutex);
    for (auto it = s.textures.begin(); it != s.textures.end();) {
        if (it->second.registered) ++it;
        else it = s.textures.erase(it);
    }
}

}  // namespace hf
