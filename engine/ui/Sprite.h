#pragma once
// A sprite is a rectangle of a texture, optionally with a border for nine-slice stretching.
// Sprites are found by name: content/sprites/<name>.png, or a built-in ("UISprite" - a
// rounded panel, "Background", "Knob" - a disc, "white").
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Math.h"

namespace hf {

class Texture;

struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;  // pixels
    bool any() const { return left > 0 || bottom > 0 || right > 0 || top > 0; }
};

struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    Rect rect;  // pixels in the texture, origin bottom-left
    SpriteBorder border;
    float pixelsPerUnit = 100.0f;

    // The whole texture as a sprite.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, SpriteBorder border = {});
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, const Rect& rect, SpriteBorder border = {});
    // The sprite's rect as texture coordinates (0..1, origin bottom-left).
    Rect uv() const;
};

class SpriteLibrary {
public:
    // Null (one error per name) when unknown.
    static std::shared_ptr<Sprite> Get(std::string_view name);
    static void Register(const std::string& name, std::shared_ptr<Sprite> sprite);
};

}  // namespace hf
