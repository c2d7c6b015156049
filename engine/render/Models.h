#pragma once
// Procedural models for props and vegetation, built from primitives into one mesh each with
// vertex colours, so every copy is one instance of one draw. Scenes, templates and scatters
// name them like primitives: "pine", "pine_snow", "palm", "bush", "grass_card", "rock",
// "sandbags", "barbed_wire", "crate", "ruined_wall", "lighthouse", "helmet", "pack",
// "vehicle_panels". Sizes are in metres, the origin at the base, centred.
#include <memory>
#include <string_view>
#include <vector>

namespace hf {

class Mesh;

namespace Models {
// Null when no model has that name.
std::shared_ptr<Mesh> Make(std::string_view name);
const std::vector<std::string_view>& Names();
}  // namespace Models

}  // namespace hf
