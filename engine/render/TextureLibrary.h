#pragma once
// Textures by name for materials and sprites: content/textures/<name>.png, loaded once, or a
// built-in pattern ("white", "checker", "grid", "noise") so greybox levels need no files, or a
// surface made from noise: "sand", "grass", "rock", "snow", "mud", "bark", "concrete", "wood",
// "metal", "cloth", "camo_woodland", "camo_desert", "camo_snow", "grass_blades" (a cutout card),
// "decal_hole", "decal_scorch".
#include <memory>
#include <string>
#include <string_view>

namespace hf {

class Texture;

class TextureLibrary {
public:
    // Null (one error per name) when neither a file nor a built-in has that name.
    static std::shared_ptr<Texture> Get(std::string_view name);
    static void Register(const std::string& name, std::shared_ptr<Texture> texture);
    // Forgets loaded files (tests, content reloads); registered textures stay.
    static void ClearLoaded();
};

}  // namespace hf
