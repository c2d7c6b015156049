/*
 * Fills a flat array of per-copy instance data by seeded rejection sampling over a rectangle
 * around the object. Start builds it unless Rebuild has already run; each Rebuild empties the
 * arrays, resolves the mesh by name, draws candidates, tests them against keep-out circles, slope
 * and height, and appends the survivors. Enabling and disabling the component adds it to and
 * removes it from the current world's pipeline, if there is one.
 */
#include "engine/render/Scatter.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/Quality.h"
#include "engine/render/Renderer.h"
#include "engine/render/Terrain.h"

namespace hf {

namespace {

// SplitMix64: a private stream, so scattering never shifts the game's random sequence.
struct Stream {
    uint64_t s;
    float Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 24 bits fit a float exactly, so the result is at least 0 and never reaches 1.
        return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

}  // namespace

void MeshScatter::Start() {
    if (!_built) Rebuild();
}

void MeshScatter::OnEnable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Add(this);
}

void MeshScatter::OnDisable() {
    if (RenderPipeline* p = RenderPipeline::Current()) p->Remove(this);
}

Mesh* MeshScatter::ResolveMesh() {
    // Looks the mesh up only when the name has changed, so an unknown name warns once and not on
    // every call.
    if (_meshName != mesh) {
        _meshName = mesh;
        _mesh = mesh.empty() ? nullptr : MeshLibrary::Get(mesh);
        if (!_mesh && !mesh.empty())
            Log::Warning("MeshScatter on '" + gameObject().name() + "': unknown mesh '" + mesh + "', nothing is drawn");
    }
    return _mesh.get();
}

int MeshScatter::activeCount() const {
    const int n = placedCount();
    if (!vegetation) return n;
    // Rounds to the nearest copy: 81 placed at density 0.5 give 41.
    return std::clamp(static_cast<int>(std::lround(static_cast<float>(n) * GraphicsQuality::profile().vegetationDensity)), 0, n);
}

Vector3 MeshScatter::InstancePosition(int i) const {
    if (i < 0 || i >= placedCount()) return Vector3::zero();
    const float* m = &_instances[static_cast<size_t>(i) * kFloatsPerInstance];
    // Elements 12 to 14 of the model matrix hold the translation, so y already includes the sink.
    return {m[12], m[13], m[14]};
}

void MeshScatter::Rebuild() {
    _built = true;
    _instances.clear();
    _radius.clear();
    Mesh* m = ResolveMesh();
    if (!m || count <= 0) return;
    const Terrain* ground = FindObjectOfType<Terrain>();
    const Vector3 centre = transform().position();
    const Bounds& mb = m->bounds();
    // Adding the centre's distance gives a sphere about the copy's origin, which holds for any
    // yaw.
    const float meshRadius = mb.extents.magnitude() + mb.center.magnitude();
    Stream rng{static_cast<uint64_t>(seed) * 0x2545F4914F6CDD1Dull + 17};
    Vector3 mn = centre, mx = centre;
    // Candidates that fail a test are redrawn a few times so sparse ground still fills.
    const int attempts = count * 4;
    for (int a = 0; a < attempts && placedCount() < count; ++a) {
        // All five random values are drawn before any test, so a rejected candidate uses as much
        // of the stream as an accepted one and later candidates stay the same.
        float x = centre.x + rng.Range(-0.5f, 0.5f) * area.x;
        float z = centre.z + rng.Range(-0.5f, 0.5f) * area.y;
        float yaw = rng.Range(0.0f, 360.0f);
        float s = rng.Range(minScale, maxScale);
        float tint = 1.0f + rng.Range(-colorVariation, colorVariation);
        bool blocked = false;
        for (const Vector3& k : keepOut) {
            float dx = x - k.x, dz = z - k.y;
            if (dx * dx + dz * dz < k.z * k.z) blocked = true;
        }
        if (blocked) continue;
        float y = centre.y;
        if (ground) {
            y = ground->SampleHeight({x, 0, z});
            // Slope from the heights a metre either side.
            float hx = ground->SampleHeight({x + 1, 0, z}) - ground->SampleHeight({x - 1, 0, z});
            float hz = ground->SampleHeight({x, 0, z + 1}) - ground->SampleHeight({x, 0, z - 1});
            // The samples are 2 m apart, hence the 2. Ground rising 1 m per metre along x gives
            // (-2, 2, 0), a normal.y of 0.707 and a slope of 0.293, which passes the default limit
            // of 0.35.
            Vector3 n = Vector3{-hx, 2.0f, -hz}.normalized();
            if (1.0f - n.y > maxSlope) continue;
        }
        if (y < minHeight || y > maxHeight) continue;
        // Applied after the height test, so the limits refer to the ground and not to the sunken
        // origin.
        y -= sink * s;
        Matrix4x4 M = Matrix4x4::TRS({x, y, z}, Quaternion::Euler(0, yaw, 0), {s, s, s});
        // The three appends from here on must add up to kFloatsPerInstance, since placedCount
        // divides by it and copies are indexed with it.
        _instances.insert(_instances.end(), M.m, M.m + 16);
        const Color& c = material.color;
        _instances.insert(_instances.end(), {c.r * tint, c.g * tint, c.b * tint, c.a});
        // Uniform scale and a yaw: the normal matrix is the rotation itself.
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) _instances.push_back(M(row, col) / s);
        _radius.push_back(meshRadius * s);
        Vector3 r{meshRadius * s, meshRadius * s, meshRadius * s};
        mn = Vector3::Min(mn, Vector3{x, y, z} - r);
        mx = Vector3::Max(mx, Vector3{x, y, z} + r);
    }
    _bounds = Bounds::FromMinMax(mn, mx);
    if (placedCount() < count)
        Log::Info("MeshScatter '" + gameObject().name() + "': room for " + std::to_string(placedCount()) + " of " +
                  std::to_string(count) + " copies");
}

}  // namespace hf
