#pragma once
// Private to the fx module: the camera pass that draws line renderers and particles. Both
// kinds install it when one is first enabled in a world.
namespace hf {
class World;
namespace detail {
void InstallFxPass(World& world);
}  // namespace detail
}  // namespace hf
