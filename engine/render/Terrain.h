#pragma once
// Height-field ground. Heights come from the scene file (row-major, 0..1) or, when none are
// given, from seeded gradient noise, so a level's terrain is a short recipe rather than data.
// The mesh goes to the MeshFilter on the same object (added if missing, with a renderer).
#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace hf {

class Mesh;

class Terrain : public Component {
public:
    Vector3 size{100.0f, 10.0f, 100.0f};  // x by z metres, y the height of a sample of 1
    int resolution = 65;                  // samples per side when generated
    std::vector<float> heights;           // resolution x resolution when given
    int noiseSeed = 0;
    float noiseScale = 4.0f;  // noise periods across the terrain
    int noiseOctaves = 3;

    void Awake() override;
    // Rebuilds after the fields change.
    void Rebuild();
    // World height of the surface under a world position (bilinear); the terrain's own
    // height when outside it.
    float SampleHeight(const Vector3& worldPosition) const;
    const std::shared_ptr<Mesh>& mesh() const { return _mesh; }
    int columns() const { return _columns; }
    const std::vector<float>& samples() const { return _samples; }

private:
    std::shared_ptr<Mesh> _mesh;
    std::vector<float> _samples;
    int _columns = 0;
};

}  // namespace hf
