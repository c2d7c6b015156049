#pragma once
// Surface description of a mesh renderer. Held by value on the renderer so scene files can
// set it inline ({"color": [...], "texture": "crate", "lit": true}); renderers whose meshes and
// materials differ only in colour are still drawn in one instanced batch.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

class Texture;

struct Material {
    Color color = Color::white();
    // Name of a texture in the texture library (content/textures/<name>.png or a built-in).
    std::string texture;
    // Set directly by code; wins over the name.
    std::shared_ptr<Texture> mainTexture;
    Vector2 mainTextureScale = Vector2::one();
    Vector2 mainTextureOffset = Vector2::zero();
    // Unlit surfaces ignore the light and the ambient (muzzle flashes, sky props, markers).
    bool lit = true;
    // Alpha-blended and drawn after the opaque pass, far to near; also implied by color.a < 1.
    bool transparent = false;
    // Emissive surfaces are not fogged (lamps, tracers seen across the map).
    bool fogged = true;
    // Alpha below one half is cut away, drawn with the opaque pass (grass cards, foliage).
    bool cutout = false;
    // Both sides drawn (cards, leaves, banners).
    bool doubleSided = false;

    // Surfaces with their own shading, set up by the components that own them (Terrain,
    // Water) rather than by scene files: the layer textures and four parameters they read.
    enum class Surface { Standard, Terrain, Water };
    Surface surface = Surface::Standard;
    std::vector<std::shared_ptr<Texture>> layers;
    float params[4] = {0, 0, 0, 0};

    bool isTransparent() const { return transparent || color.a < 0.999f; }
    // The texture to sample: mainTexture, else the named one, else null (plain colour).
    const Texture* ResolveTexture() const;
};

}  // namespace hf
