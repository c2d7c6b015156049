/*
 * Turns given or noise-made heights into a square grid of samples, builds the ground mesh from it
 * and fits the object with a filter, a renderer and a splat material. Rebuild runs the steps in a
 * fixed order: samples first, then levelling under tracks, then the mesh, then the material, which
 * needs the renderer to exist. TrackWeight drives both the levelling and the painted mask, so the
 * flat strip and its road texture coincide. SampleHeight reads the same samples, and until a
 * Rebuild has filled them it answers with the object's own height.
 */
#include "engine/render/Terrain.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Mathx.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"

namespace hf {

void Terrain::Awake() { Rebuild(); }

void Terrain::Rebuild() {
    // Used only when heights are generated. The lower bound of 2 keeps the divisions by n - 1
    // below from dividing by zero.
    int n = std::clamp(resolution, 2, 1025);
    if (!heights.empty()) {
        // Given heights must form a square grid; anything else is a content error.
        auto side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(heights.size()))));
        // The rounded root must square back exactly: 4225 heights give side 65 and pass, 4200 also
        // round to 65 but fail. A single height is refused because a grid needs two samples per
        // side.
        if (side >= 2 && static_cast<size_t>(side * side) == heights.size()) {
            n = side;
            _samples = heights;
        } else {
            Log::Error("Terrain '" + name() + "': " + std::to_string(heights.size()) +
                       " heights are not a square grid; generating from noise instead");
            // Emptying the samples is what sends the code into the noise branch below, with n
            // still the clamped resolution.
            _samples.clear();
        }
    } else {
        _samples.clear();
    }
    if (_samples.empty()) {
        _samples.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        // The seed picks a region of the noise plane; the same seed gives the same ground.
        float ox = static_cast<float>((noiseSeed * 7919) % 251) + 0.37f;
        // The fractions keep samples off the noise lattice, where gradient noise has the same
        // value at every point. They are added after the frequency is applied, so they hold in
        // each octave. Seed 1 gives offsets 138.37 and 135.61.
        float oz = static_cast<float>((noiseSeed * 104729) % 241) + 0.61f;
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x) {
                float u = static_cast<float>(x) / static_cast<float>(n - 1) * noiseScale;
                float v = static_cast<float>(z) / static_cast<float>(n - 1) * noiseScale;
                float sum = 0, amp = 1, norm = 0, freq = 1;
                // At least one octave runs, so norm is never 0. Three octaves weigh 1, 0.5 and
                // 0.25, and dividing by 1.75 brings the sum back to the range of one octave.
                for (int o = 0; o < std::max(1, noiseOctaves); ++o) {
                    sum += amp * Mathf::PerlinNoise(ox + u * freq, oz + v * freq);
                    norm += amp;
                    amp *= 0.5f;
                    freq *= 2.0f;
                }
                // The tilt is in metres but samples are later multiplied by size.y, hence the
                // division: with size.y 10, a tilt.x of 5 adds 0.5 at the far x edge. Tilted
                // samples may leave 0..1.
                float rise = size.y > 0 ? (tilt.x * static_cast<float>(x) + tilt.y * static_cast<float>(z)) /
                                              (static_cast<float>(n - 1) * size.y)
                                        : 0.0f;
                _samples[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)] = sum / norm + rise;
            }
    }
    _columns = n;
    // Must come before the mesh is built from the samples. The samples were made afresh above, so
    // repeated rebuilds do not level the same ground twice.
    if (!tracks.empty() && trackFlatten > 0) FlattenTracks(n);
    _mesh = Primitives::Terrain(_samples, n, n, size);
    _mesh->name = "terrain:" + name();
    MeshFilter* filter = GetComponent<MeshFilter>();
    if (!filter) filter = gameObject().AddComponent<MeshFilter>();
    filter->SetMesh(_mesh);
    if (!GetComponent<MeshRenderer>()) gameObject().AddComponent<MeshRenderer>();
    ApplyMaterial();
}

// The strongest track wins rather than the sum, so crossings and joints between segments stay
// within 0..1.
float Terrain::TrackWeight(float lx, float lz) const {
    float best = 0;
    const Vector3 origin = transform().position();
    for (const TerrainTrack& t : tracks) {
        const float half = std::max(0.25f, t.width * 0.5f);
        // The second condition lets a track with a single point through once, as a round patch; a
        // track without points is skipped.
        for (size_t i = 0; i + 1 < t.points.size() || (t.points.size() == 1 && i == 0); ++i) {
            Vector2 a{t.points[i].x - origin.x, t.points[i].z - origin.z};
            Vector2 b = t.points.size() > 1 ? Vector2{t.points[i + 1].x - origin.x, t.points[i + 1].z - origin.z} : a;
            // Far outside the segment's box the weight is exactly 0: skip the distance (the mask
            // and the heights ask this for every texel and vertex). The margin keeps rounding out.
            const float reach = half + 1.5f + 0.01f;
            if (lx < std::min(a.x, b.x) - reach || lx > std::max(a.x, b.x) + reach || lz < std::min(a.y, b.y) - reach ||
                lz > std::max(a.y, b.y) + reach)
                continue;
            Vector2 ab{b.x - a.x, b.y - a.y}, ap{lx - a.x, lz - a.y};
            float len2 = ab.x * ab.x + ab.y * ab.y;
            // Projects the point on the segment and clamps to its ends, which rounds them off. A
            // segment of nearly no length falls back to the distance from a. With width 4, a point
            // 2.75 m from the line gets weight 0.5.
            float u = len2 > 1e-6f ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
            float dx = ap.x - ab.x * u, dz = ap.y - ab.y * u;
            float d = std::sqrt(dx * dx + dz * dz);
            // Full inside the track, fading over a metre and a half at its edges.
            float w = 1.0f - Mathf::Clamp01((d - half) / 1.5f);
            best = std::max(best, w);
        }
    }
    return best;
}

// Averages are read from an untouched copy; reading the samples being written would make the
// result depend on the scan order.
void Terrain::FlattenTracks(int n) {
    // Level towards the average of the neighbourhood: the road follows the land but loses its bumps.
    const std::vector<float> src = _samples;
    // The window grows with the grid, so it spans a similar share of the terrain: n = 65 gives r =
    // 2, a 5 by 5 block.
    const int r = std::max(1, n / 24);
    auto at = [&](int x, int z) {
        // Past the border the edge sample repeats, so each average has the full number of entries.
        x = std::clamp(x, 0, n - 1);
        z = std::clamp(z, 0, n - 1);
        return src[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)];
    };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            float lx = static_cast<float>(x) / static_cast<float>(n - 1) * size.x;
            float lz = static_cast<float>(z) / static_cast<float>(n - 1) * size.z;
            float w = TrackWeight(lx, lz) * trackFlatten;
            if (w <= 0) continue;
            float sum = 0;
            int cnt = 0;
            for (int dz = -r; dz <= r; ++dz)
                for (int dx = -r; dx <= r; ++dx, ++cnt) sum += at(x + dx, z + dz);
            float& h = _samples[static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x)];
            h = Mathf::LerpUnclamped(h, sum / static_cast<float>(cnt), w);
        }
}

void Terrain::ApplyMaterial() {
    MeshRenderer* r = GetComponent<MeshRenderer>();
    if (!r || layers.empty()) return;
    Material& m = r->material;
    m.surface = Material::Surface::Terrain;
    m.layers.clear();
    // A short list repeats its last name: two layers a, b fill the four slots as a, b, b, b. The
    // track layer always follows as the fifth, so the order must stay.
    for (size_t i = 0; i < 4; ++i) m.layers.push_back(TextureLibrary::Get(layers[std::min(i, layers.size() - 1)]));
    m.layers.push_back(TextureLibrary::Get(trackLayer.empty() ? layers[0] : trackLayer));
    // The track mask: rows top to bottom run from the far edge (z = size.z) to the near one,
    // as the terrain's uvs are flipped into image space.
    const int res = 256;
    std::vector<std::uint8_t> px(static_cast<size_t>(res * res * 4), 0);
    if (!tracks.empty())
        for (int y = 0; y < res; ++y)
            for (int x = 0; x < res; ++x) {
                float lx = (static_cast<float>(x) + 0.5f) / res * size.x;
                // Samples at texel centres: row 0 lies at about 0.998 of size.z.
                float lz = (1.0f - (static_cast<float>(y) + 0.5f) / res) * size.z;
                auto v = static_cast<std::uint8_t>(TrackWeight(lx, lz) * 255.0f);
                size_t i = static_cast<size_t>((y * res + x) * 4);
                px[i] = px[i + 1] = px[i + 2] = v;
                px[i + 3] = 255;
            }
    _trackMask = std::make_shared<Texture>(res, res, std::move(px));
    _trackMask->name = "track mask:" + name();
    m.mainTexture = _trackMask;
    const float baseY = transform().position().y;
    // The limits become world heights here, so after the terrain moves up or down they hold the
    // old values until Rebuild.
    m.params[0] = baseY + lowHeight;
    m.params[1] = baseY + highHeight;
    m.params[2] = steepSlope;
    m.params[3] = tileSize;
}

float Terrain::SampleHeight(const Vector3& worldPosition) const {
    const Vector3 origin = transform().position();
    if (_columns < 2 || size.x <= 0 || size.z <= 0) return origin.y;
    Vector3 local = transform().InverseTransformPoint(worldPosition);
    float fx = local.x / size.x * static_cast<float>(_columns - 1);
    float fz = local.z / size.z * static_cast<float>(_columns - 1);
    if (fx < 0 || fz < 0 || fx > static_cast<float>(_columns - 1) || fz > static_cast<float>(_columns - 1)) return origin.y;
    // On the far edge fx equals the last column; stepping back one cell makes tx 1 and keeps x0 +
    // 1 inside the grid. With 65 columns, fx = 64 gives x0 = 63.
    int x0 = std::min(static_cast<int>(fx), _columns - 2), z0 = std::min(static_cast<int>(fz), _columns - 2);
    float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    auto at = [&](int x, int z) { return _samples[static_cast<size_t>(z) * static_cast<size_t>(_columns) + static_cast<size_t>(x)]; };
    float h = Mathf::LerpUnclamped(Mathf::LerpUnclamped(at(x0, z0), at(x0 + 1, z0), tx),
                                   Mathf::LerpUnclamped(at(x0, z0 + 1), at(x0 + 1, z0 + 1), tx), tz);
    return transform().TransformPoint({local.x, h * size.y, local.z}).y;
}

}  // namespace hf
