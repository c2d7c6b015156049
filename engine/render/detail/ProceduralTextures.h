#pragma once
// Private to the render module: the ground, material and decal textures made from noise at
// first use (sand, grass, rock, snow, mud, bark, needles, camouflage, concrete, wood, metal,
// sandbag cloth, grass cards, impact and scorch decals). Each tiles seamlessly.
#include <memory>
#include <string_view>

namespace hf {
class Texture;
namespace detail {
// Null when no recipe has that name.
std::shared_ptr<Texture> MakeProceduralTexture(std::string_view name);
}  // namespace detail
}  // namespace hf
