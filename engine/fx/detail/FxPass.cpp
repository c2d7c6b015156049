// Camera-facing geometry for line renderers and particle systems, rebuilt on the CPU for each
// camera: both change every frame, so there is nothing to keep on the GPU.
#include "engine/fx/detail/FxPass.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace hf::detail {

namespace {

// After the scene's transparent meshes; other world-space passes may go either side.
constexpr int kFxPassOrder = 100;

// A soft round dot, so particles read as puffs and sparks rather than squares.
const Texture* ParticleTexture() {
    static const std::shared_ptr<Texture> tex = [] {
        const int n = 32;
        std::vector<std::uint8_t> px(static_cast<size_t>(n * n * 4));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1, dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
                float a = Mathf::Clamp01(1.0f - std::sqrt(dx * dx + dy * dy));
                size_t i = static_cast<size_t>((y * n + x) * 4);
                px[i] = px[i + 1] = px[i + 2] = 255;
                px[i + 3] = static_cast<std::uint8_t>(a * a * 255.0f);
            }
        auto t = std::make_shared<Texture>(n, n, std::move(px));
        t->name = "particle";
        return t;
    }();
    return tex.get();
}

// Across a glowing line (u from edge to edge): a hot core fading to nothing at the sides.
const Texture* StreakTexture() {
    static const std::shared_ptr<Texture> tex = [] {
        const int w = 32, h = 4;
        std::vector<std::uint8_t> px(static_cast<size_t>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float d = std::fabs((static_cast<float>(x) + 0.5f) / w * 2 - 1);
                float a = Mathf::Clamp01(1.0f - d * d);
                size_t i = static_cast<size_t>((y * w + x) * 4);
                px[i] = px[i + 1] = px[i + 2] = 255;
                px[i + 3] = static_cast<std::uint8_t>(a * 255.0f);
            }
        auto t = std::make_shared<Texture>(w, h, std::move(px));
        t->name = "streak";
        return t;
    }();
    return tex.get();
}

// A glowing line's half width on screen, in pixels: never wider (a tracer seen from just behind
// stays a streak, not a plank), never thinner (far off it still shows).
constexpr float kGlowMinHalfPixels = 1.0f, kGlowMaxHalfPixels = 1.5f;

void BuildFxGeometry(CameraPassContext& ctx) {
    WorldGeometry& g = ctx.geometry;
    const Camera& camera = ctx.camera;
    const Vector3 eye = camera.transform().position();
    const Vector3 camUp = camera.transform().up(), camRight = camera.transform().right();
    // Metres one pixel spans at a metre from the eye.
    const float pixelAtOneMetre = 2.0f * std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad) /
                                static_cast<float>(std::max(1, camera.pixelHeight()));

    // Lines: a ribbon whose width runs from startWidth to endWidth, turned to face the eye;
    // plain lines blended first, then the glowing ones added on top.
    for (int glowPass = 0; glowPass < 2; ++glowPass) {
    WorldGeometry::Batch lines;
    lines.firstIndex = static_cast<uint32_t>(g.indices.size());
    if (glowPass) {
        lines.texture = StreakTexture();
        lines.additive = true;
    }
    for (LineRenderer* lr : FindObjectsOfType<LineRenderer>(false)) {
        if (!lr->isActiveAndEnabled() || lr->glow != (glowPass == 1)) continue;
        if (lr->positionCount() < 2) continue;
        ++ctx.stats.lineRenderers;
        std::vector<Vector3> pts;
        pts.reserve(static_cast<size_t>(lr->positionCount()) + 1);
        for (int i = 0; i < lr->positionCount(); ++i) pts.push_back(lr->WorldPosition(i));
        if (lr->loop) pts.push_back(pts.front());
        const size_t n = pts.size();
        const uint32_t base = g.vertexCount();
        for (size_t i = 0; i < n; ++i) {
            float t = static_cast<float>(i) / static_cast<float>(n - 1);
            const Vector3& p = pts[i];
            Vector3 along = (pts[i + 1 < n ? i + 1 : n - 1] - pts[i == 0 ? 0 : i - 1]).normalized();
            Vector3 side = Vector3::Cross(along, eye - p).normalized();
            if (side.sqrMagnitude() < 1e-6f) side = camRight;
            float width = lr->WidthAt(t) * 0.5f;
            if (glowPass) {
                const float px = (eye - p).magnitude() * pixelAtOneMetre;
                width = std::clamp(width, kGlowMinHalfPixels * px, kGlowMaxHalfPixels * px);
            }
            Color c = lr->ColorAt(t);
            g.PushVertex(p - side * width, 0, t, c);
            g.PushVertex(p + side * width, 1, t, c);
        }
        for (uint32_t i = 0; i + 1 < n; ++i) {
            uint32_t a = base + i * 2;
            g.indices.insert(g.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
        }
    }
    lines.indexCount = static_cast<uint32_t>(g.indices.size()) - lines.firstIndex;
    if (lines.indexCount) g.batches.push_back(lines);
    }

    // Particles: one billboard each, sized and tinted per particle.
    // Blended puffs first, then additive ones: fire glows through its own smoke.
    for (int pass = 0; pass < 2; ++pass) {
    WorldGeometry::Batch puffs;
    puffs.firstIndex = static_cast<uint32_t>(g.indices.size());
    puffs.texture = ParticleTexture();
    puffs.additive = pass == 1;
    for (ParticleSystem* ps : FindObjectsOfType<ParticleSystem>(false)) {
        if (!ps->isActiveAndEnabled() || ps->additive != (pass == 1)) continue;
        for (const Particle& p : ps->particles()) {
            ++ctx.stats.particles;
            float h = p.size * 0.5f;
            const Vector3 w = ps->WorldPosition(p);
            const uint32_t base = g.vertexCount();
            g.PushVertex(w - camRight * h - camUp * h, 0, 1, p.color);
            g.PushVertex(w + camRight * h - camUp * h, 1, 1, p.color);
            g.PushVertex(w + camRight * h + camUp * h, 1, 0, p.color);
            g.PushVertex(w - camRight * h + camUp * h, 0, 0, p.color);
            g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
    }
    puffs.indexCount = static_cast<uint32_t>(g.indices.size()) - puffs.firstIndex;
    if (puffs.indexCount) g.batches.push_back(puffs);
    }
}

struct FxPassState {
    int passId = 0;
};

}  // namespace

void InstallFxPass(World& world) {
    FxPassState& s = world.Service<FxPassState>();
    if (s.passId) return;
    s.passId = RenderPipeline::Of(world).AddCameraPass(kFxPassOrder, "fx", BuildFxGeometry);
}

}  // namespace hf::detail
