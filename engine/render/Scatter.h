#pragma once
// Many copies of one mesh spread over the ground: trees, bushes, grass cards, rocks, props.
// One component stands for all of them and the renderer draws its visible copies in one
// instanced draw (shadow map included), so a forest of a thousand pines costs the draw calls
// of one. Placement is seeded and deterministic; copies land on the scene's Terrain when
// there is one (else on the object's height), skip slopes, heights and keep-out circles that
// forbid them, and the quality level's vegetation density decides how many are drawn.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Bounds.h"
#include "engine/core/Object.h"
#include "engine/render/Material.h"

namespace hf {

class Mesh;

class MeshScatter : public Component {
public:
    // Data (registered as "MeshScatter").
    std::string mesh;            // library name ("pine", "palm", "grass_card", ...)
    Material material;
    int count = 100;             // copies at full density
    Vector2 area{100, 100};      // x by z metres, centred on the object
    int seed = 1;
    float minScale = 0.8f;
    float maxScale = 1.25f;
    float colorVariation = 0.12f;  // +- share of brightness per copy
    float minHeight = -1e6f;       // world heights copies may stand at
    float maxHeight = 1e6f;
    float maxSlope = 0.35f;        // 1 - normal.y of the ground; steeper is skipped
    float sink = 0.0f;             // metres below the ground (trunks on slopes)
    // x, z and radius (metres) of circles kept clear: roads, landing zones, the player's spot.
    std::vector<Vector3> keepOut;
    // Small things (grass, pebbles): drawn only within the quality's detail distance.
    bool detail = false;
    // Thinned by the quality level's vegetation density (props usually are not).
    bool vegetation = true;
    bool castShadows = true;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    // Places the copies again (after the fields or the ground changed).
    void Rebuild();

    int placedCount() const { return static_cast<int>(_instances.size() / kFloatsPerInstance); }
    // Copies drawn at the current quality level.
    int activeCount() const;
    Mesh* ResolveMesh();
    const Bounds& bounds() const { return _bounds; }
    // World position of copy i (tests, gameplay that wants to know where the trees are).
    Vector3 InstancePosition(int i) const;

    static constexpr int kFloatsPerInstance = 29;  // model (16), colour (4), normal matrix (9)

private:
    friend class RenderPipeline;
    std::vector<float> _instances;
    std::vector<float> _radius;  // bounding radius per copy
    Bounds _bounds;
    std::shared_ptr<Mesh> _mesh;
    std::string _meshName;
    bool _built = false;
};

}  // namespace hf
