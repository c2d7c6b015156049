#pragma once
// A water surface at the object's height: a grid of size.x by size.y metres centred on the
// object, with swells animated in the vertex stage, the sky reflected by the Fresnel term, the
// sun's glint, and foam where it is shallow. Depth comes from the scene's Terrain when there
// is one (sampled once, at Start), so the shore foams where land meets the sea.
#include <memory>

#include "engine/core/Object.h"

namespace hf {

class Mesh;

class Water : public Component {
public:
    Vector2 size{200, 200};
    int resolution = 64;            // grid cells per side
    Color color{0.08f, 0.26f, 0.33f, 1.0f};  // deep water
    float waveHeight = 0.18f;       // metres
    float waveLength = 9.0f;        // metres of the longest swell
    float waveSpeed = 1.0f;
    float foamDepth = 0.7f;         // metres of water under which the shore foams
    float depthWithoutTerrain = 10.0f;

    void Start() override;
    void Rebuild();
    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    // Water depth at a world position, as the shader sees it (without the waves).
    float DepthAt(const Vector3& world) const;

private:
    std::shared_ptr<Mesh> _mesh;
};

}  // namespace hf
