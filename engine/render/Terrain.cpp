#include "engine/render/Terrain.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Mathx.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"

namespace hf {

void Terrain::Awake() { Rebuild(); }

void Terrain::Rebuild() {
    int n = std::clamp(resolution, 2, 1025);
    if (!heights.empty()) {
        // Given heights must form a square grid; anything else is a content error.
        auto side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(heights.size()))));
        if (side >= 2 && static_cast<size_t>(side * side) == heights.size()) {
            n = side;
            _samples = heights;
        } else {
            Log::Error("Terrain '" + name() + "': " + std::to_string(heights.size()) +
                       " heights are not a square grid; generating from noise instead");
            _samples.clear();
        }
    } else {
        _samples.clear();
    }
    if (_samples.empty()) {
        _samples.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        // The seed picks a region of the noise plane; the same seed gives the same ground.
        float ox = static_cast<float>((noiseSeed * 7919) % 251) + 0.37f;
        float oz = static_cast<float>((noiseSeed * 104729) % 241) + 0.61f;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                float u = static_cast<float>(x) / static_cast<float>(n - 1) * noiseScale;
                float v = static_cast<float>(z) / static_cast<float>(n - 1) * noiseScale;
                float sum = 0, amp = 1, norm = 0, freq = 1;
                for (int o = 0; o < std::max(1, noiseOctaves); ++o) {
                    sum += amp * Mathf::PerlinNoise(ox + u * freq, oz + v * freq);
                    norm += amp;
                    amp *= 0.5f;
                    freq *= 2.0f;
                }
                _samples[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)] = sum / norm;
            }
    }
    _columns = n;
    _mesh = Primitives::Terrain(_samples, n, n, size);
    _mesh->name = "terrain:" + name();
    MeshFilter* filter = GetComponent<MeshFilter>();
    if (!filter) filter = gameObject().AddComponent<MeshFilter>();
    filter->SetMesh(_mesh);
    if (!GetComponent<MeshRenderer>()) gameObject().AddComponent<MeshRenderer>();
}

float Terrain::SampleHeight(const Vector3& worldPosition) const {
    const Vector3 origin = transform().position();
    if (_columns < 2 || size.x <= 0 || size.z <= 0) return origin.y;
    Vector3 local = transform().InverseTransformPoint(worldPosition);
    float fx = local.x / size.x * static_cast<float>(_columns - 1);
    float fz = local.z / size.z * static_cast<float>(_columns - 1);
    if (fx < 0 || fz < 0 || fx > static_cast<float>(_columns - 1) || fz > static_cast<float>(_columns - 1)) return origin.y;
    int x0 = std::min(static_cast<int>(fx), _columns - 2), z0 = std::min(static_cast<int>(fz), _columns - 2);
    float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    auto at = [&](int x, int z) { return _samples[static_cast<size_t>(z) * static_cast<size_t>(_columns) + static_cast<size_t>(x)]; };
    float h = Mathf::LerpUnclamped(Mathf::LerpUnclamped(at(x0, z0), at(x0 + 1, z0), tx),
                                   Mathf::LerpUnclamped(at(x0, z0 + 1), at(x0 + 1, z0 + 1), tx), tz);
    return transform().TransformPoint({local.x, h * size.y, local.z}).y;
}

}  // namespace hf
