#pragma once
// Camera-facing geometry for line renderers and particle systems (engine/fx), rebuilt on the
// CPU for each camera: both change every frame, so there is nothing to keep on the GPU.
#include <cstdint>
#include <vector>

namespace hf {

class Camera;
class Texture;

struct FxGeometry {
    std::vector<float> vertices;  // x y z u v r g b a
    std::vector<uint32_t> indices;
    struct Batch {
        const Texture* texture = nullptr;
        bool additive = false;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    std::vector<Batch> batches;
    int lineRenderers = 0;
    int particles = 0;
};

void BuildFxGeometry(const Camera& camera, FxGeometry& out);

}  // namespace hf
