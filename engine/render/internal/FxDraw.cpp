/*
 * Turns enabled line renderers and their particle counterparts into triangles that face one
 * camera, all appended to a single vertex list and a single index list. BuildFxGeometry clears the
 * output, writes the ribbons as one untextured batch, then the particles as a second batch that
 * uses a generated dot texture. A batch is a range of the index list, so its start is noted before
 * its indices are appended and its length worked out afterwards. Without the fx headers the same
 * function compiles and yields empty geometry.
 */
#include "engine/render/internal/FxDraw.h"

#include <vector>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

#if HF_HAVE_FX && __has_include("engine/fx/LineRenderer.h") && __has_include("engine/fx/ParticleSystem.h")
#define HF_DRAW_FX 1
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"
#else
#define HF_DRAW_FX 0
#endif

namespace hf {

namespace {

// Appends nine floats per vertex; the divisions by 9 in BuildFxGeometry depend on that count.
[[maybe_unused]] void PushVertex(FxGeometry& g, const Vector3& p, float u, float v, const Color& c) {
    g.vertices.insert(g.vertices.end(), {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a});
}

// A soft round dot, so particles read as puffs and sparks rather than squares.
[[maybe_unused]] const Texture* ParticleTexture() {
    // Built on the first call and held until exit, so the raw pointer stored in a batch stays
    // valid.
    static const std::shared_ptr<Texture> tex = [] {
        const int n = 32;
        std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // Samples at pixel centres to keep the dot symmetric: with n = 32, x = 0 maps to
                // -0.969 and x = 31 to +0.969.
                float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
                float a = Mathf::Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
                size_t i = static_cast<size_t>((y * n + x) * 4);
                px[i] = px[i + 1] = px[i + 2] = 255;
                // Squaring softens the edge: halfway out a is 0.5, so alpha is 0.25 * 255, stored
                // as 63.
                px[i + 3] = static_cast<std::uint8_t>(a * a * 255.0f);
            }
        auto t = std::make_shared<Texture>(n, n, std::move(px));
        t->name = "particle";
        return t;
    }();
    return tex.get();
}

}  // namespace

void BuildFxGeometry([[maybe_unused]] const Camera& camera, FxGeometry& g) {
    g = FxGeometry{};
#if HF_DRAW_FX
    const Vector3 eye = camera.transform().position();
    const Vector3 camUp = camera.transform().up(), camRight = camera.transform().right();

    // Lines: a ribbon whose width runs from startWidth to endWidth, turned to face the eye.
    FxGeometry::Batch lines;
    lines.firstIndex = 0;
    for (LineRenderer* lr : FindObjectsOfType<LineRenderer>()) {
        if (!lr->isActiveAndEnabled()) continue;
        if (lr->positionCount() < 2) continue;
        ++g.lineRenderers;
        std::vector<Vector3> pts;
        pts.reserve(static_cast<size_t>(lr->positionCount()) + 1);
        for (int i = 0; i < lr->positionCount(); ++i) pts.push_back(lr->WorldPosition(i));
        if (lr->loop) pts.push_back(pts.front());
        const size_t n = pts.size();
        auto base = static_cast<uint32_t>(g.vertices.size() / 9);
        for (size_t i = 0; i < n; ++i) {
            // At least two points are present here, so the divisor is not zero. A loop's repeated
            // first point gets t = 1.
            float t = static_cast<float>(i) / static_cast<float>(n - 1);
            const Vector3& p = pts[i];
            // Direction from the previous to the next point, clamped at the ends: of four points,
            // point 1 uses pts[2] - pts[0] and point 3 uses pts[3] - pts[2].
            Vector3 along = (pts[i + 1 < n ? i + 1 : n - 1] - pts[i == 0 ? 0 : i - 1]).normalized();
            Vector3 side = Vector3::Cross(along, eye - p).normalized();
            // The cross product vanishes where the line runs straight at the eye or its neighbours
            // coincide; the camera's right axis then keeps the ribbon from collapsing.
            if (side.sqrMagnitude() < 1e-6f) side = camRight;
            float width = lr->WidthAt(t) * 0.5f;
            Color c = lr->ColorAt(t);
            PushVertex(g, p - side * width, 0, t, c);
            PushVertex(g, p + side * width, 1, t, c);
        }
        for (uint32_t i = 0; i + 1 < n; ++i) {
            // Each point owns two vertices, so with base 0 the segment at i = 1 uses 2, 3, 5 and
            // 2, 5, 4.
            uint32_t a = base + i * 2;
            g.indices.insert(g.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
        }
    }
    lines.indexCount = static_cast<uint32_t>(g.indices.size());
    if (lines.indexCount) g.batches.push_back(lines);

    // Particles: one billboard each, sized and tinted per particle.
    FxGeometry::Batch puffs;
    puffs.firstIndex = static_cast<uint32_t>(g.indices.size());
    puffs.texture = ParticleTexture();
    for (ParticleSystem* ps : FindObjectsOfType<ParticleSystem>()) {
        if (!ps->isActiveAndEnabled()) continue;
        for (const Particle& p : ps->particles()) {
            ++g.particles;
            float h = p.size * 0.5f;
            const Vector3 w = ps->WorldPosition(p);
            auto base = static_cast<uint32_t>(g.vertices.size() / 9);
            PushVertex(g, w - camRight * h - camUp * h, 0, 1, p.color);
            PushVertex(g, w + camRight * h - camUp * h, 1, 1, p.color);
            PushVertex(g, w + camRight * h + camUp * h, 1, 0, p.color);
            PushVertex(g, w - camRight * h + camUp * h, 0, 0, p.color);
            g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    puffs.indexCount = static_cast<uint32_t>(g.indices.size()) - puffs.firstIndex;
    if (puffs.indexCount) g.batches.push_back(puffs);
#endif
}

}  // namespace hf
