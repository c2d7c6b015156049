/*
 * Builds a flat grid centred on the object, stores the water depth at each vertex and sets up the
 * filter, renderer and water material. It runs in Start because Terrain fills its samples in
 * Awake, and SampleHeight needs them. The stored depths are a snapshot: after the water or the
 * ground changes, Rebuild must run again, whereas DepthAt works from the current state.
 */
#include "engine/render/Water.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Terrain.h"
#include "engine/render/TextureLibrary.h"

namespace hf {

void Water::Start() { Rebuild(); }

// Negative where the land stands above the water: surface 2 over ground 3 gives -1.
float Water::DepthAt(const Vector3& world) const {
    const Terrain* ground = FindObjectOfType<Terrain>();
    const float surface = transform().position().y;
    if (!ground) return depthWithoutTerrain;
    return surface - ground->SampleHeight(world);
}

void Water::Rebuild() {
    // The lower bound avoids dividing by zero. At 256 the grid has 66049 vertices, more than
    // 16-bit indices can address.
    const int n = std::clamp(resolution, 1, 256);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "water:" + name();
    const Vector3 origin = transform().position();
    // One look-up for the whole grid, not one per vertex.
    const Terrain* ground = FindObjectOfType<Terrain>();
    const float surface = origin.y;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float lx = (static_cast<float>(x) / static_cast<float>(n) - 0.5f) * size.x;
            float lz = (static_cast<float>(z) / static_cast<float>(n) - 0.5f) * size.y;
            mesh->vertices.push_back({lx, 0, lz});
            mesh->normals.push_back(Vector3::up());
            // The shader reads the depth from the first uv channel.
            const float depth =
                ground ? surface - ground->SampleHeight(origin + Vector3{lx, 0, lz}) : depthWithoutTerrain;
            mesh->uv.push_back({depth, 0});
        }
    // A row of n cells has n + 1 vertices. With n = 64, the cell at x 2, z 1 starts at vertex 67
    // and its other corners are 132, 133 and 68.
    const auto cols = static_cast<uint32_t>(n + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(n); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
            uint32_t a = z * cols + x;
            // Clockwise seen from above (the front face).
            mesh->triangles.insert(mesh->triangles.end(), {a, a + cols, a + cols + 1, a, a + cols + 1, a + 1});
        }
    mesh->MarkChanged();
    _mesh = mesh;
    MeshFilter* filter = GetComponent<MeshFilter>();
    if (!filter) filter = gameObject().AddComponent<MeshFilter>();
    filter->SetMesh(_mesh);
    MeshRenderer* r = GetComponent<MeshRenderer>();
    if (!r) r = gameObject().AddComponent<MeshRenderer>();
    Material& m = r->material;
    m.surface = Material::Surface::Water;
    m.transparent = true;
    m.color = color;
    m.mainTexture = TextureLibrary::Get("noise");
    // These slots mean something else for a Terrain surface, so they must be set together with
    // m.surface.
    m.params[0] = waveHeight;
    m.params[1] = waveLength;
    m.params[2] = waveSpeed;
    m.params[3] = foamDepth;
    r->castShadows = false;
}

}  // namespace hf
