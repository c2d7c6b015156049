// Sections: helpers (frustum, normal matrices), GPU state (programs, buffers, targets, shadow
// map), stats, pipeline (registries, passes), the frame (targets, resolve, anti-aliasing),
// the shadow map, the scene pass, world geometry, overlays.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Quality.h"
#include "engine/render/Scatter.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureLibrary.h"
#include "engine/render/detail/Gl.h"
#include "engine/render/detail/Shaders.h"
#include "engine/window/Window.h"

namespace hf {

namespace shaders = detail::shaders;

// ---- helpers ------------------------------------------------------------------------------

namespace {

// Draws one frame: cameras' views of meshes, scatters and other modules' geometry, then 2D
// overlays, into an off-screen final image that is captured and shown. RenderFrame picks the
// targets from the quality profile, and for each camera fits a shadow map, then clears, culls,
// sorts and draws. Mesh instances reach the GPU as a packed float record, written by one helper
// and read back as vertex attributes by another. GL names live in one state block that is rebuilt
// when the context changes. Without a usable window the overlays still run, but nothing is drawn.
constexpr int kInstanceFloats = 29;  // model (16), colour (4), normal matrix (9)
static_assert(kInstanceFloats == MeshScatter::kFloatsPerInstance);
constexpr int kShadowUnit = 6;       // texture unit of the shadow map (0 main, 1..5 layers)

// Half-space a*x + b*y + c*z + d >= 0, with the normal pointing into the volume. The normal is not
// unit length, so a distance taken from it is scaled by that length, and the tests below allow for
// this.
struct Plane {
    float a, b, c, d;
};

// Takes the six clip planes straight from a combined matrix: a point is inside when -w <= x <= w,
// and likewise for y and z, so each plane is the fourth row plus or minus one of the other rows.
// It works for perspective cameras and for the sun's orthographic box alike. The planes come out
// in world space when the matrix starts from world space.
void ExtractFrustum(const Matrix4x4& m, Plane (&planes)[6]) {
    auto row = [&](int r) { return Plane{m(r, 0), m(r, 1), m(r, 2), m(r, 3)}; };
    Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Plane p, Plane q, float s) { return Plane{p.a + s * q.a, p.b + s * q.b, p.c + s * q.c, p.d + s * q.d}; };
    planes[0] = add(r3, r0, 1);
    planes[1] = add(r3, r0, -1);
    planes[2] = add(r3, r1, 1);
    planes[3] = add(r3, r1, -1);
    planes[4] = add(r3, r2, 1);
    planes[5] = add(r3, r2, -1);
}

// Projects the box's half sizes on each plane normal and compares that reach with the centre's
// signed distance. For the plane (1,0,0,0), a centre at x = -3 with half size 2 gives -3 + 2 < 0,
// so the box is out; half size 4 gives 1 and keeps it. Both terms carry the same scale, so
// unnormalised planes do no harm. A box near a corner of the volume may be kept although it misses
// it.
bool Outside(const Plane (&planes)[6], const Bounds& b) {
    for (const Plane& p : planes) {
        float r = b.extents.x * std::fabs(p.a) + b.extents.y * std::fabs(p.b) + b.extents.z * std::fabs(p.c);
        float s = p.a * b.center.x + p.b * b.center.y + p.c * b.center.z + p.d;
        if (s + r < 0) return true;
    }
    return false;
}

// Inverse transpose of the upper 3x3 (column-major), for normals under non-uniform scale.
bool NormalMatrix(const Matrix4x4& m, float (&out)[9]) {
    // The nine cofactors of the upper 3x3. The inverse transpose equals the cofactors divided by
    // the determinant, so no separate transpose is needed. A scale of (2, 1, 1) gives cofactors 1,
    // 2, 2 and determinant 2, so the normal's x is scaled by 0.5 and y and z stay at 1.
    float c00 = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    float c01 = -(m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0));
    float c02 = m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0);
    float c10 = -(m(0, 1) * m(2, 2) - m(0, 2) * m(2, 1));
    float c11 = m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0);
    float c12 = -(m(0, 0) * m(2, 1) - m(0, 1) * m(2, 0));
    float c20 = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
    float c21 = -(m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0));
    float c22 = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    float det = m(0, 0) * c00 + m(0, 1) * c01 + m(0, 2) * c02;
    // A flattened model has no inverse; the matrix then becomes all zeros instead of infinities or
    // NaNs. The limit is on the volume, so a uniform scale of 1e-7 (determinant 1e-21) falls under
    // it too.
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // N = cof(M) / det, stored by columns for the shader's mat3.
    const float n[9] = {c00, c10, c20, c01, c11, c21, c02, c12, c22};
    for (int i = 0; i < 9; ++i) out[i] = n[i] * inv;
    // A negative determinant means the matrix mirrors, which turns the triangles' winding round.
    return det < 0;
}

// The sphere counterpart of the box test, used for single scatter copies. The radius is multiplied
// by the normal's length because the planes are not normalised, while the signed distance on the
// left already carries that factor.
bool OutsideSphere(const Plane (&planes)[6], const float* c, float r) {
    for (const Plane& p : planes)
        if (p.a * c[0] + p.b * c[1] + p.c * c[2] + p.d < -r * std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c)) return true;
    return false;
}

}  // namespace

// ---- GPU state ----------------------------------------------------------------------------

namespace {

// Uniform locations of one build of the mesh program (or the shadow caster).
struct MeshProgram {
    GLuint id = 0;
    // A location of -1 stands for a uniform that the linked program does not have, and GL ignores
    // writes to it. That lets one struct and one upload path serve builds that use different
    // subsets of the uniforms.
    GLint viewProj = -1, uv = -1, tex = -1, lit = -1, cutout = -1, lightDir = -1, lightColor = -1, ambSky = -1,
          ambGround = -1, exposure = -1, fogMode = -1, fogColor = -1, fogParams = -1, cameraPos = -1, shadowMap = -1,
          shadowMatrix = -1, shadowOn = -1, shadowTexel = -1, shadowTaps = -1, shadowStrength = -1, shadowNormalOffset = -1,
          pointCount = -1, time = -1, sky = -1, horizon = -1, params = -1;
    GLint pointPos[4] = {-1, -1, -1, -1}, pointColor[4] = {-1, -1, -1, -1};
    GLint layer[5] = {-1, -1, -1, -1, -1};

    // Compiles one variant from shared source: the define text goes in front of both stages, so it
    // can switch code in either, and the fog function goes in front of the fragment body, which
    // may then call it. On a failed link it returns false with id 0 and looks up no locations.
    bool Build(const char* name, const char* define, const char* fragment) {
        std::string vs = std::string(define) + shaders::kMeshVs;
        std::string fs = std::string(define) + shaders::kFogFunction + fragment;
        id = gl::BuildProgram(name, vs.c_str(), fs.c_str());
        if (!id) return false;
        auto u = [this](const char* n) { return gl::GetUniformLocation(id, n); };
        viewProj = u("uViewProj");
        uv = u("uUvScaleOffset");
        tex = u("uTex");
        lit = u("uLit");
        cutout = u("uCutout");
        lightDir = u("uLightDir");
        lightColor = u("uLightColor");
        ambSky = u("uAmbSky");
        ambGround = u("uAmbGround");
        exposure = u("uExposure");
        fogMode = u("uFogMode");
        fogColor = u("uFogColor");
        fogParams = u("uFogParams");
        cameraPos = u("uCameraPos");
        shadowMap = u("uShadowMap");
        shadowMatrix = u("uShadowMatrix");
        shadowOn = u("uShadowOn");
        shadowTexel = u("uShadowTexel");
        shadowTaps = u("uShadowTaps");
        shadowStrength = u("uShadowStrength");
        shadowNormalOffset = u("uShadowNormalOffset");
        pointCount = u("uPointCount");
        time = u("uTime");
        sky = u("uSky");
        horizon = u("uHorizon");
        params = u("uParams");
        for (int i = 0; i < 4; ++i) {
            pointPos[i] = u(("uPointPos[" + std::to_string(i) + "]").c_str());
            pointColor[i] = u(("uPointColor[" + std::to_string(i) + "]").c_str());
        }
        for (int i = 0; i < 5; ++i) layer[i] = u(("uLayer" + std::to_string(i)).c_str());
        return true;
    }
};

}  // namespace

// Every GL object the pipeline owns, with the sizes they were made for. The Ensure methods create
// or resize on demand and return early when nothing has changed, so they can be called each frame.
// A name of 0 means the object does not exist.
struct RenderPipeline::Gpu {
    // The context generation that the names below belong to; a difference from the current one
    // means they are stale.
    uint64_t generation = 0;
    MeshProgram standard, terrain, water, shadowCaster;
    GLuint spriteProgram = 0, skyProgram = 0, fxaaProgram = 0;
    GLint sMatrix = -1, sTex = -1, sFogMode = -1, sFogColor = -1, sFogParams = -1, sCameraPos = -1;
    GLint kInvViewProj = -1, kSky = -1, kHorizon = -1, kSunDir = -1, kSunColor = -1;
    GLint fSrc = -1, fTexel = -1;
    GLuint instanceVbo = 0, spriteVao = 0, spriteVbo = 0, spriteIbo = 0, emptyVao = 0;
    // The final image (full size, a texture so it can be sampled) that overlays draw on and
    // that is presented and captured.
    GLuint finalFbo = 0, finalTex = 0, finalDepth = 0;
    int finalW = 0, finalH = 0;
    // The scene target when it differs from the final one (scaled, multisampled or filtered).
    GLuint sceneFbo = 0, sceneColor = 0, sceneTex = 0, sceneDepth = 0;
    int sceneW = 0, sceneH = 0, sceneSamples = 0;
    // True while the scene has its own framebuffer; false means cameras draw straight into the
    // final image.
    bool sceneSeparate = false;
    // Multisampled scenes at a reduced scale resolve here first (a blit cannot scale and
    // resolve at once).
    GLuint resolveFbo = 0, resolveTex = 0;
    int resolveW = 0, resolveH = 0;
    // The sun's shadow map.
    GLuint shadowFbo = 0, shadowTex = 0;
    int shadowRes = 0;
    bool shadowValid = false;
    Matrix4x4 shadowMatrix;
    // One texel as a fraction of the map's width, so 1/2048 for a 2048 map, not a length in
    // metres.
    float shadowTexel = 0;
    int maxSamples = -1;
    bool ok = false;
    std::vector<float> instanceData;
    std::vector<float> spriteData;

    // Builds the programs and fixed buffers once per context and answers from the cached result
    // afterwards. A failed build is remembered in ok, so the shaders are not compiled again each
    // frame; the next attempt comes with a new context generation.
    bool Ensure() {
        if (!gl::contextCurrent()) return false;
        if (generation == gl::generation()) return ok;
        generation = gl::generation();
        // The names are dropped without deleting them: they came from another context, and the
        // same numbers may already stand for different objects in this one. Zeroing the names and
        // sizes also makes the Ensure methods below create their targets afresh.
        finalFbo = finalTex = finalDepth = sceneFbo = sceneColor = sceneTex = sceneDepth = resolveFbo = resolveTex = 0;
        shadowFbo = shadowTex = 0;
        finalW = finalH = sceneW = sceneH = resolveW = resolveH = shadowRes = 0;
        maxSamples = -1;
        std::string sprite = std::string(shaders::kFogFunction) + shaders::kSpriteFs;
        ok = standard.Build("mesh", "", shaders::kMeshFs) && terrain.Build("terrain", "#define SURFACE_TERRAIN\n", shaders::kMeshFs) &&
             water.Build("water", "#define SURFACE_WATER\n", shaders::kMeshFs) &&
             shadowCaster.Build("shadow", "", shaders::kShadowFs);
        spriteProgram = gl::BuildProgram("sprite", shaders::kSpriteVs, sprite.c_str());
        skyProgram = gl::BuildProgram("sky", shaders::kSkyVs, shaders::kSkyFs);
        fxaaProgram = gl::BuildProgram("fxaa", shaders::kPostVs, shaders::kFxaaFs);
        ok = ok && spriteProgram && skyProgram && fxaaProgram;
        if (!ok) return false;
        auto u = [](GLuint p, const char* n) { return gl::GetUniformLocation(p, n); };
        sMatrix = u(spriteProgram, "uMatrix");
        sTex = u(spriteProgram, "uTex");
        sFogMode = u(spriteProgram, "uFogMode");
        sFogColor = u(spriteProgram, "uFogColor");
        sFogParams = u(spriteProgram, "uFogParams");
        sCameraPos = u(spriteProgram, "uCameraPos");
        kInvViewProj = u(skyProgram, "uInvViewProj");
        kSky = u(skyProgram, "uSky");
        kHorizon = u(skyProgram, "uHorizon");
        kSunDir = u(skyProgram, "uSunDir");
        kSunColor = u(skyProgram, "uSunColor");
        fSrc = u(fxaaProgram, "uSrc");
        fTexel = u(fxaaProgram, "uTexel");
        gl::GenBuffers(1, &instanceVbo);
        gl::GenVertexArrays(1, &spriteVao);
        gl::GenBuffers(1, &spriteVbo);
        gl::GenBuffers(1, &spriteIbo);
        gl::BindVertexArray(spriteVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        // Nine floats make 36 bytes per sprite vertex: position at byte 0, texture coordinates at
        // 12, colour at 20. UploadSprite, DrawOverlay and the camera passes' world geometry all
        // use this layout.
        const GLsizei stride = 9 * sizeof(float);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
        // The index buffer binding is stored in the vertex array, so it must be bound while
        // spriteVao is, and the vertex array must be unbound before another index buffer is.
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIbo);
        gl::BindVertexArray(0);
        // A vertex array with no attributes. Drawing without one bound is an error in a core
        // profile, so the full-screen triangles of the sky and the post-process pass bind this
        // one.
        gl::GenVertexArrays(1, &emptyVao);
        GLint samples = 0;
        gl::GetIntegerv(GL_MAX_SAMPLES, &samples);
        maxSamples = samples;
        return true;
    }

    void Release() {
        // Names may be deleted only in the context that made them; with no context, or a newer
        // one, they are left alone.
        if (!gl::contextCurrent() || generation != gl::generation()) return;
        for (GLuint p : {standard.id, terrain.id, water.id, shadowCaster.id, spriteProgram, skyProgram, fxaaProgram})
            if (p) gl::DeleteProgram(p);
        for (GLuint b : {instanceVbo, spriteVbo, spriteIbo})
            if (b) gl::DeleteBuffers(1, &b);
        for (GLuint v : {spriteVao, emptyVao})
            if (v) gl::DeleteVertexArrays(1, &v);
        ReleaseTargets();
        ReleaseShadow();
        generation = 0;
        ok = false;
    }

    // The delete helpers take the name by reference and zero it, so a second release does nothing
    // and the Ensure methods see that the object is gone.
    static void DeleteFbo(GLuint& f) {
        if (f) gl::DeleteFramebuffers(1, &f);
        f = 0;
    }
    static void DeleteRb(GLuint& r) {
        if (r) gl::DeleteRenderbuffers(1, &r);
        r = 0;
    }
    static void DeleteTex(GLuint& t) {
        if (t) gl::DeleteTextures(1, &t);
        t = 0;
    }
    // A colour target that can also be sampled. Passing no pixels just allocates the storage. The
    // minifying filter must be one without mipmaps, since there is a single level, and clamping
    // keeps filters at the border from picking up the opposite edge. The new texture is left bound
    // on the active unit.
    static GLuint MakeColorTexture(int w, int h) {
        GLuint t = 0;
        gl::GenTextures(1, &t);
        gl::BindTexture(GL_TEXTURE_2D, t);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    }
    // Tests the framebuffer bound at the moment, so it has to be called before another one is
    // bound. It logs the failure and lets the frame go on.
    static void CheckComplete(const char* what, int w, int h) {
        if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error(std::string("Render: the ") + std::to_string(w) + "x" + std::to_string(h) + " " + what +
                       " target is incomplete");
    }

    void ReleaseTargets() {
        DeleteFbo(finalFbo);
        DeleteTex(finalTex);
        DeleteRb(finalDepth);
        ReleaseScene();
        finalW = finalH = 0;
    }
    // Also resets the flag and sizes, which sends sceneTarget back to the final image and makes
    // the next EnsureScene build from nothing.
    void ReleaseScene() {
        DeleteFbo(sceneFbo);
        DeleteRb(sceneColor);
        DeleteTex(sceneTex);
        DeleteRb(sceneDepth);
        DeleteFbo(resolveFbo);
        DeleteTex(resolveTex);
        sceneW = sceneH = sceneSamples = resolveW = resolveH = 0;
        sceneSeparate = false;
    }
    void ReleaseShadow() {
        DeleteFbo(shadowFbo);
        DeleteTex(shadowTex);
        shadowRes = 0;
    }

    // The final target at w x h (with depth, since an unscaled plain scene draws straight into it).
    void EnsureFinal(int w, int h) {
        // This early return leaves whatever framebuffer was bound, while a rebuild leaves the new
        // one bound; callers therefore bind finalFbo themselves. It must run before EnsureScene,
        // which compares the scene's size with finalW and finalH.
        if (finalFbo && finalW == w && finalH == h) return;
        DeleteFbo(finalFbo);
        DeleteTex(finalTex);
        DeleteRb(finalDepth);
        finalTex = MakeColorTexture(w, h);
        gl::GenRenderbuffers(1, &finalDepth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, finalDepth);
        gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        gl::GenFramebuffers(1, &finalFbo);
        gl::BindFramebuffer(GL_FRAMEBUFFER, finalFbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, finalTex, 0);
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, finalDepth);
        CheckComplete("final", w, h);
        finalW = w;
        finalH = h;
    }

    // The scene target: separate unless it is plain, full size and unfiltered.
    void EnsureScene(int w, int h, int samples, bool post) {
        // Anything that needs a later copy or filter gets its own target. With a 1920x1080 final
        // image, a scale of 0.75 asks for 1440x810 and so a separate one; a scale of 1 with no
        // samples and no post pass draws in place and saves both memory and a copy.
        const bool separate = samples > 0 || post || w != finalW || h != finalH;
        if (!separate) {
            if (sceneSeparate) ReleaseScene();
            sceneW = w;
            sceneH = h;
            return;
        }
        if (sceneSeparate && sceneW == w && sceneH == h && sceneSamples == samples) return;
        ReleaseScene();
        sceneSeparate = true;
        gl::GenFramebuffers(1, &sceneFbo);
        gl::GenRenderbuffers(1, &sceneDepth);
        gl::BindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
        // A multisampled scene uses renderbuffers, which cannot be sampled by a shader but can be
        // resolved with a blit. A plain one uses a texture, because the post-process pass reads
        // it. The depth buffer must have the same sample count as the colour, or the framebuffer
        // is incomplete.
        if (samples > 0) {
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, w, h);
            gl::GenRenderbuffers(1, &sceneColor);
            gl::BindRenderbuffer(GL_RENDERBUFFER, sceneColor);
            gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
            gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor);
        } else {
            gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            sceneTex = MakeColorTexture(w, h);
            gl::BindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
            gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTex, 0);
        }
        gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
        CheckComplete("scene", w, h);
        if (samples > 0 && (w != finalW || h != finalH)) {
            resolveTex = MakeColorTexture(w, h);
            gl::GenFramebuffers(1, &resolveFbo);
            gl::BindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
            gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTex, 0);
            CheckComplete("resolve", w, h);
            resolveW = w;
            resolveH = h;
        }
        sceneW = w;
        sceneH = h;
        sceneSamples = samples;
    }

    GLuint sceneTarget() const { return sceneSeparate ? sceneFbo : finalFbo; }

    // Makes or reuses a square depth texture of the given size; false means the caller draws
    // without shadows, either because shadows are off or because the target could not be made. A
    // change of size frees the old map first.
    bool EnsureShadow(int res) {
        if (res <= 0) return false;
        if (shadowFbo && shadowRes == res) return true;
        ReleaseShadow();
        gl::GenTextures(1, &shadowTex);
        gl::BindTexture(GL_TEXTURE_2D, shadowTex);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, res, res, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        // Linear filtering of a compared depth texture gives a 2x2 filter per tap for free.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Turns a lookup into a comparison: the result is 1 where the reference depth is less than
        // or equal to the stored one, meaning nothing nearer the sun covers the point, and 0 where
        // something does. Without this mode the lookup would return the raw depth.
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl::GenFramebuffers(1, &shadowFbo);
        gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
        // The map has no colour attachment, so drawing and reading of colour are switched off for
        // this framebuffer; some drivers otherwise call it incomplete.
        const GLenum none = GL_NONE;
        gl::DrawBuffers(1, &none);
        gl::ReadBuffer(GL_NONE);
        if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log::Error("Render: the " + std::to_string(res) + " shadow map is incomplete; drawing without shadows");
            ReleaseShadow();
            return false;
        }
        shadowRes = res;
        return true;
    }

    void SetFog(GLint mode, GLint color, GLint params, GLint camPos, const RenderSettings::Values& rs, const Vector3& cam,
                bool enabled) {
        // Writes to the program in use, so that program must be bound first. Mode 0 means no fog,
        // whatever the settings hold. The camera position is uploaded here as well, and Use does
        // not set it, so skipping this call for a mesh batch would leave the program with an old
        // position.
        gl::Uniform1i(mode, enabled && rs.fog ? static_cast<int>(rs.fogMode) : 0);
        gl::Uniform3f(color, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
        gl::Uniform3f(params, rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity);
        gl::Uniform3f(camPos, cam.x, cam.y, cam.z);
    }

    // Uploads interleaved sprite vertices (x y z u v r g b a) and indices.
    void UploadSprite(const std::vector<float>& verts, const std::vector<uint32_t>& idx) {
        // Replacing the whole storage on each upload lets the driver hand out fresh memory instead
        // of waiting for draws that still read the old contents. The vertex array stays bound, and
        // the DrawElements calls that follow depend on it.
        gl::BindVertexArray(spriteVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIbo);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                       GL_STREAM_DRAW);
    }

    // Binds the mesh and `count` instances of per-instance data, and draws them.
    bool DrawInstanced(const Mesh& mesh, const float* data, size_t count) {
        // A mesh without a vertex array, or an empty list, draws nothing and returns false, so
        // callers leave it out of the statistics.
        GLuint vao = mesh.glVertexArray();
        if (!vao || count == 0) return false;
        gl::BindVertexArray(vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * kInstanceFloats * sizeof(float)), data, GL_STREAM_DRAW);
        const GLsizei stride = kInstanceFloats * sizeof(float);
        // Points the mesh's own vertex array at the instance buffer. A mat4 attribute takes four
        // locations, so the model matrix fills 3 to 6, one column of four floats each. This is
        // repeated for every draw because each mesh has its own vertex array. A divisor of 1 moves
        // on once per instance instead of once per vertex.
        for (int a = 0; a < 4; ++a) {
            gl::EnableVertexAttribArray(static_cast<GLuint>(3 + a));
            gl::VertexAttribPointer(static_cast<GLuint>(3 + a), 4, GL_FLOAT, GL_FALSE, stride,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(a * 4) * sizeof(float)));
            gl::VertexAttribDivisor(static_cast<GLuint>(3 + a), 1);
        }
        gl::EnableVertexAttribArray(7);
        gl::VertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16 * sizeof(float)));
        gl::VertexAttribDivisor(7, 1);
        // The normal matrix fills locations 8 to 10 with three floats each. It starts at float 20,
        // after 16 for the model and 4 for the colour, so its columns sit at 20, 23 and 26 and end
        // at 29, the record's length. AppendInstance writes in this same order, and the two must
        // change together.
        for (int a = 0; a < 3; ++a) {
            gl::EnableVertexAttribArray(static_cast<GLuint>(8 + a));
            gl::VertexAttribPointer(static_cast<GLuint>(8 + a), 3, GL_FLOAT, GL_FALSE, stride,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(20 + a * 3) * sizeof(float)));
            gl::VertexAttribDivisor(static_cast<GLuint>(8 + a), 1);
        }
        gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(mesh.triangles.size()), GL_UNSIGNED_INT, nullptr,
                                  static_cast<GLsizei>(count));
        return true;
    }
};

// ---- stats --------------------------------------------------------------------------------

std::string RenderStats::ToString() const {
    std::ostringstream s;
    s << "draw calls " << drawCalls << ", triangles " << triangles << ", vertices " << vertices << ", batches " << batches
      << ", renderers " << visibleRenderers << " visible / " << culledRenderers << " culled, cameras " << cameras
      << ", ui draw calls " << uiDrawCalls << ", ui triangles " << uiTriangles << ", lines " << lineRenderers
      << ", particles " << particles << ", shadow draw calls " << shadowDrawCalls << ", shadow triangles "
      << shadowTriangles << ", instances " << instances << ", msaa " << msaaSamples << (postAntialias ? ", fxaa" : "");
    return s.str();
}

// ---- pipeline -----------------------------------------------------------------------------

RenderPipeline::RenderPipeline() : _gpu(std::make_unique<Gpu>()) {}

RenderPipeline::~RenderPipeline() {
    // GPU objects go while their context is still there (skipped once it has gone: they went with it).
    _gpu->Release();
}

// Stores the world on every call, because window() compares it with the world of the open window.
RenderPipeline& RenderPipeline::Of(World& world) {
    RenderPipeline& p = world.Service<RenderPipeline>();
    p._world = &world;
    return p;
}

RenderPipeline* RenderPipeline::Current() {
    World* w = World::current();
    return w ? &Of(*w) : nullptr;
}

void RenderPipeline::Install(World& world) {
    _world = &world;
    // Registers the render system once; a second call just updates the world. The callback reads
    // _world when it runs, not when it was registered.
    if (_systemId) return;
    _systemId = world.AddSystem(SystemPhase::Render, "render", [this](const FrameTimes& t) { RenderFrame(*_world, t); });
}

int RenderPipeline::AddOverlay(int order, std::string name, std::function<void(OverlayContext&)> draw) {
    // Overlays and camera passes draw their ids from one counter, so an id is not shared between
    // the two lists, but each Remove method searches its own list and ignores an id from the
    // other.
    int id = _nextPassId++;
    _overlays.push_back({id, order, std::move(name), std::move(draw)});
    // A stable sort keeps overlays of equal order in the order they were added, so later ones lie
    // on top.
    std::stable_sort(_overlays.begin(), _overlays.end(), [](const Overlay& a, const Overlay& b) { return a.order < b.order; });
    return id;
}

void RenderPipeline::RemoveOverlay(int id) {
    _overlays.erase(std::remove_if(_overlays.begin(), _overlays.end(), [id](const Overlay& o) { return o.id == id; }),
                    _overlays.end());
}

int RenderPipeline::AddCameraPass(int order, std::string name, std::function<void(CameraPassContext&)> build) {
    int id = _nextPassId++;
    _cameraPasses.push_back({id, order, std::move(name), std::move(build)});
    std::stable_sort(_cameraPasses.begin(), _cameraPasses.end(),
                     [](const CameraPass& a, const CameraPass& b) { return a.order < b.order; });
    return id;
}

void RenderPipeline::RemoveCameraPass(int id) {
    _cameraPasses.erase(
        std::remove_if(_cameraPasses.begin(), _cameraPasses.end(), [id](const CameraPass& p) { return p.id == id; }),
        _cameraPasses.end());
}

std::vector<std::string> RenderPipeline::PassNames() const {
    std::vector<std::string> out{"scene"};
    for (const CameraPass& p : _cameraPasses) out.push_back(p.name);
    for (const Overlay& o : _overlays) out.push_back(o.name);
    return out;
}

// Answers with the current window only when it shows this pipeline's world; another world's
// pipeline gets null and does not draw into it.
Window* RenderPipeline::window() const {
    Window* w = Window::current();
    return w && _world && w->world() == _world ? w : nullptr;
}

bool RenderPipeline::BindTarget() {
    Window* win = window();
    if (!win || !_gpu->Ensure()) return false;
    win->MakeCurrent();
    // At least one pixel each way, since a window may report a size of zero and a target of that
    // size cannot be complete.
    _gpu->EnsureFinal(std::max(1, win->renderWidth()), std::max(1, win->renderHeight()));
    gl::BindFramebuffer(GL_FRAMEBUFFER, _gpu->finalFbo);
    return true;
}

void RenderPipeline::Finish() {
    if (gl::contextCurrent()) gl::Finish();
}

// Hands out a capture once: the pixels are moved to the caller, and a second call returns false
// until a new frame has been captured. The clear is needed because a moved-from vector is not
// guaranteed to be empty, and emptiness is the test above.
bool RenderPipeline::TakeCapture(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (_capture.empty()) return false;
    rgba = std::move(_capture);
    _capture.clear();
    width = _captureW;
    height = _captureH;
    return true;
}

// Registries: a component is listed at most once; order of arrival is kept.
void RenderPipeline::Add(Camera* c) {
    // Removing first keeps a camera from being listed twice. A camera added again gets a new,
    // higher order, so it then draws after the others of the same depth.
    Remove(c);
    c->_order = ++_cameraCounter;
    _cameras.emplace_back(c);
}
void RenderPipeline::Remove(Camera* c) {
    // The same sweep drops references whose object is gone, so the list tidies itself on each Add
    // and Remove.
    _cameras.erase(std::remove_if(_cameras.begin(), _cameras.end(), [c](const Ref<Camera>& r) { return !r || r.get() == c; }),
                   _cameras.end());
}
void RenderPipeline::Add(Light* l) {
    Remove(l);
    _lights.emplace_back(l);
}
void RenderPipeline::Remove(Light* l) {
    _lights.erase(std::remove_if(_lights.begin(), _lights.end(), [l](const Ref<Light>& r) { return !r || r.get() == l; }),
                  _lights.end());
}
void RenderPipeline::Add(RenderSettings* s) {
    Remove(s);
    _settings.emplace_back(s);
}
void RenderPipeline::Remove(RenderSettings* s) {
    _settings.erase(
        std::remove_if(_settings.begin(), _settings.end(), [s](const Ref<RenderSettings>& r) { return !r || r.get() == s; }),
        _settings.end());
}
// Renderers are held as plain pointers together with their slot number, which makes adding and
// removing constant time with no search. A slot of -1 means not listed. A renderer must be removed
// before it is destroyed, since nothing here notices a dead pointer.
void RenderPipeline::Add(MeshRenderer* r) {
    if (r->_registryIndex >= 0) return;
    r->_registryIndex = static_cast<int>(_renderers.size());
    _renderers.push_back(r);
}
void RenderPipeline::Remove(MeshRenderer* r) {
    int i = r->_registryIndex;
    if (i < 0 || static_cast<size_t>(i) >= _renderers.size() || _renderers[static_cast<size_t>(i)] != r) return;
    // The last entry moves into the freed slot: removing B from A, B, C, D leaves A, D, C with D
    // at slot 1. The order of renderers is therefore not kept, and the draw stages sort their own
    // lists. The removed one's index is reset last, so that removing the final entry, which moves
    // onto itself, still ends at -1.
    MeshRenderer* last = _renderers.back();
    _renderers[static_cast<size_t>(i)] = last;
    last->_registryIndex = i;
    _renderers.pop_back();
    r->_registryIndex = -1;
}

std::vector<Camera*> RenderPipeline::CamerasInOrder() const {
    std::vector<Camera*> out;
    for (const Ref<Camera>& r : _cameras)
        if (Camera* c = r.get(); c && c->isActiveAndEnabled()) out.push_back(c);
    // Lower depth draws first and equal depths follow the order of registration. The result is a
    // separate list, so a camera pass that adds or removes cameras does not disturb the loop over
    // it.
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->_order < b->_order;
    });
    return out;
}

// The active directional light with the highest priority, or null. The comparison is strict, so of
// two equal ones the first registered wins.
Light* RenderPipeline::sun() const {
    Light* best = nullptr;
    for (const Ref<Light>& r : _lights)
        if (Light* l = r.get(); l && l->isActiveAndEnabled() && l->type == LightType::Directional)
            if (!best || l->priority > best->priority) best = l;
    return best;
}

RenderSettings* RenderPipeline::activeSettings() const {
    RenderSettings* best = nullptr;
    for (const Ref<RenderSettings>& r : _settings)
        if (RenderSettings* s = r.get(); s && s->isActiveAndEnabled())
            if (!best || s->priority > best->priority) best = s;
    return best;
}

void RenderPipeline::Add(MeshScatter* s) {
    Remove(s);
    _scatters.emplace_back(s);
}
void RenderPipeline::Remove(MeshScatter* s) {
    _scatters.erase(
        std::remove_if(_scatters.begin(), _scatters.end(), [s](const Ref<MeshScatter>& r) { return !r || r.get() == s; }),
        _scatters.end());
}

// ---- the frame ----------------------------------------------------------------------------

// Brings a renderer's cached world matrix and bounds up to date; its mesh, or null when there
// is nothing to draw.
struct RenderInternals {
    // Both the shadow pass and each camera call this before they read a renderer's bounds or
    // matrices. The first call after a move does the work, and later ones find the version and
    // mesh unchanged and return at once. Null covers a hidden, disabled or inactive renderer as
    // well as a missing or empty mesh.
    static Mesh* Refresh(MeshRenderer* r, bool (*normalMatrix)(const Matrix4x4&, float (&)[9])) {
        if (!r->visible || !r->enabled() || !r->gameObject().activeInHierarchy()) return nullptr;
        MeshFilter* mf = r->GetComponent<MeshFilter>();
        Mesh* mesh = mf ? mf->Resolve() : nullptr;
        if (!mesh || mesh->triangles.empty()) return nullptr;
        Transform& t = r->transform();
        if (r->_transformVersion != t.version() || r->_boundsMesh != mesh) {
            r->_localToWorld = t.localToWorldMatrix();
            r->_worldBounds = TransformBounds(mesh->bounds(), r->_localToWorld);
            r->_transformVersion = t.version();
            r->_boundsMesh = mesh;
            normalMatrix(r->_localToWorld, r->_normalMatrix);
        }
        return mesh;
    }
    static const Matrix4x4& Model(const MeshRenderer* r) { return r->_localToWorld; }
    static const float* Normal(const MeshRenderer* r) { return r->_normalMatrix; }
    static void MarkVisible(MeshRenderer* r, int frame) { r->_visibleFrame = frame; }
};

namespace {

// Its sign is what GatherRenderers needs: negative marks a mirroring transform, whose triangles
// need the opposite front face.
float Determinant3(const Matrix4x4& M) {
    return M(0, 0) * (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) - M(0, 1) * (M(1, 0) * M(2, 2) - M(1, 2) * M(2, 0)) +
           M(0, 2) * (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0));
}

// The middle of a part's three scaled extents: how wide its shadow is, whatever its length
// and however it is turned (a limb is long but thin).
float MiddleExtent(const Mesh& mesh, const Matrix4x4& m) {
    // The length of each matrix column is the scale along that local axis, which rotation does not
    // change. A part 1.0 by 0.1 by 0.12 metres sorts to 0.1, 0.12, 1.0 and gives 0.12.
    const Vector3 sz = mesh.bounds().size();
    const float s[3] = {sz.x, sz.y, sz.z};
    float e[3];
    for (int i = 0; i < 3; ++i)
        e[i] = s[i] * std::sqrt(m(0, i) * m(0, i) + m(1, i) * m(1, i) + m(2, i) * m(2, i));
    std::sort(e, e + 3);
    return e[1];
}

// Packs one record: 16 model floats, 4 colour, 9 normal matrix. It reads the renderer's cached
// matrices, so Refresh must have run for it this frame. The colour travels per instance, which is
// why differently coloured copies can still share a draw.
void AppendInstance(std::vector<float>& out, const MeshRenderer* r) {
    const Matrix4x4& m = RenderInternals::Model(r);
    const Color& c = r->material.color;
    out.insert(out.end(), m.m, m.m + 16);
    out.insert(out.end(), {c.r, c.g, c.b, c.a});
    const float* n = RenderInternals::Normal(r);
    out.insert(out.end(), n, n + 9);
}

}  // namespace

void RenderPipeline::RenderFrame(World& world) { RenderFrame(world, world.frameTimes()); }

void RenderPipeline::RenderFrame(World& world, const FrameTimes& times) {
    _world = &world;
    _shaderTime = static_cast<float>(times.time);
    RenderStats stats;
    const int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    Window* win = window();
    // BindTarget runs only when there is a window and drawing is switched on; it creates GPU state
    // and sizes the final image, so everything under the gpu branch relies on it having succeeded.
    const bool gpu = win && _drawing && BindTarget();

    if (gpu) {
        Gpu& g = *_gpu;
        const QualityProfile& q = GraphicsQuality::profile();
        // The smallest of the request, the context's limit and the optional cap wins: a request
        // for 4 with a limit of 8 and a cap of 2 gives 2. A negative cap means none was set, and a
        // context that reports no samples gives 0.
        int samples = std::min(q.msaaSamples, std::max(0, g.maxSamples));
        if (_msaaCap >= 0) samples = std::min(samples, _msaaCap);
        samples = std::max(0, samples);
        // Multisampling where the context has it; where it has not, the post-process pass.
        const bool post = q.postAntialias && samples == 0;
        const float scale = Mathf::Clamp(q.resolutionScale, 0.25f, 1.0f);
        const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * scale)));
        const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * scale)));
        g.EnsureScene(sw, sh, samples, post);
        stats.msaaSamples = samples;
        stats.postAntialias = post;
        // The scissor box and the write masks also restrict clears, so whatever an earlier draw
        // left behind is reset before the final and scene targets are cleared.
        gl::Disable(GL_SCISSOR_TEST);
        gl::ClearColor(0, 0, 0, 1);
        gl::DepthMask(GL_TRUE);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl::Viewport(0, 0, w, h);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl::BindFramebuffer(GL_FRAMEBUFFER, g.sceneTarget());
        gl::Viewport(0, 0, sw, sh);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Untinted meshes read this constant for their vertex colour.
        gl::VertexAttrib4f(11, 1, 1, 1, 1);
        // Shadows from the frame before no longer fit. Until a camera that draws the world has
        // made a new map, cameras draw without one.
        g.shadowValid = false;
        for (Camera* cam : CamerasInOrder()) {
            // Cameras that draw the world fit the shadow map to themselves; overlay cameras
            // (weapon, depth-only) reuse the last one.
            if (cam->clearFlags == CameraClearFlags::Skybox || cam->clearFlags == CameraClearFlags::SolidColor) {
                DrawShadowMap(*cam, stats);
                gl::BindFramebuffer(GL_FRAMEBUFFER, g.sceneTarget());
            }
            DrawCamera(*cam, stats, sw, sh, scale);
            ++stats.cameras;
        }
        // A blit is clipped by the scissor box just like a draw, and the last camera leaves its
        // own box set.
        gl::Disable(GL_SCISSOR_TEST);
        // Resolve the scene into the final image.
        if (g.sceneSeparate) {
            GLuint srcFbo = g.sceneFbo, srcTex = g.sceneTex;
            // Samples are resolved at the scene's own size. With no resolve target the blit goes
            // straight into the final image; srcFbo is then 0, and both steps below are skipped.
            // Otherwise the resolved copy becomes the source of the scaling blit.
            if (g.sceneSamples > 0) {
                GLuint dst = g.resolveFbo ? g.resolveFbo : g.finalFbo;
                gl::BindFramebuffer(GL_READ_FRAMEBUFFER, g.sceneFbo);
                gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
                gl::BlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                srcFbo = g.resolveFbo;
                srcTex = g.resolveTex;
            }
            // The post pass is chosen only when there are no samples, so its source here is the
            // scene's own texture. One triangle without vertex data covers the target and scales
            // and filters in the same step; the texel size passed in is that of the smaller
            // source.
            if (srcFbo && post) {
                gl::BindFramebuffer(GL_FRAMEBUFFER, g.finalFbo);
                gl::Viewport(0, 0, w, h);
                gl::Disable(GL_DEPTH_TEST);
                gl::Disable(GL_BLEND);
                gl::Disable(GL_CULL_FACE);
                gl::UseProgram(g.fxaaProgram);
                gl::ActiveTexture(GL_TEXTURE0);
                gl::BindTexture(GL_TEXTURE_2D, srcTex);
                gl::Uniform1i(g.fSrc, 0);
                gl::Uniform2f(g.fTexel, 1.0f / static_cast<float>(sw), 1.0f / static_cast<float>(sh));
                gl::BindVertexArray(g.emptyVao);
                gl::DrawArrays(GL_TRIANGLES, 0, 3);
                ++stats.drawCalls;
                ++stats.triangles;
            } else if (srcFbo) {
                gl::BindFramebuffer(GL_READ_FRAMEBUFFER, srcFbo);
                gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, g.finalFbo);
                // Stretches the scene to full size. Linear filtering is allowed because only
                // colour is copied; a depth blit would demand nearest.
                gl::BlitFramebuffer(0, 0, sw, sh, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            }
        }
        gl::BindFramebuffer(GL_FRAMEBUFFER, g.finalFbo);
    } else {
        // With no GPU the cameras are still counted, so the statistics say how many would have
        // drawn.
        stats.cameras = static_cast<int>(CamerasInOrder().size());
    }

    for (size_t i = 0; i < _overlays.size(); ++i) {
        auto draw = _overlays[i].draw;  // an overlay may add or remove overlays
        _drawList.Clear();
        // Overlays run whether or not there is a GPU and learn which from the context. Each one
        // fills the same cleared list, and it is drawn before the next one starts, so the
        // overlays' order is also their layering.
        OverlayContext ctx{world, w, h, gpu, _drawList};
        draw(ctx);
        if (gpu) DrawOverlay(_drawList, w, h, stats);
        else {
            stats.uiTriangles += _drawList.triangleCount();
            stats.uiDrawCalls += static_cast<int>(_drawList.commands().size());
        }
    }
    if (gpu) {
        // Read after the overlays and before presenting, so a capture holds the UI and the
        // complete frame.
        if (_captureRequested) {
            ReadTarget(_capture, _captureW, _captureH);
            _captureRequested = false;
        }
        // A world on a virtual clock is shown without pacing, so it can run faster than real time.
        PresentTarget(*win, !world.clock().isVirtual());
        ++_framesDrawn;
    }
    // Published in one go at the end; whoever reads _stats during the frame sees the previous
    // frame's numbers. _frames counts every pass through here, _framesDrawn just those that
    // reached the GPU.
    _stats = stats;
    ++_frames;
}

// ---- the shadow map -----------------------------------------------------------------------

void RenderPipeline::DrawShadowMap(const Camera& cam, RenderStats& stats) {
    Gpu& g = *_gpu;
    const QualityProfile& q = GraphicsQuality::profile();
    Light* s = sun();
    // No sun, a sun without shadows or light, or a resolution of 0 leaves shadowValid as it was.
    // RenderFrame cleared it, and these conditions do not depend on the camera.
    if (!s || !s->shadows || s->intensity <= 0 || q.shadowResolution <= 0) return;
    if (!g.EnsureShadow(q.shadowResolution)) return;

    // Fit an orthographic box around the slice of the view that receives shadows.
    const Vector3 L = s->direction().normalized();
    // The rotation looks along the light. Its up hint must not be parallel to that direction, so a
    // sun almost straight overhead uses forward instead of up.
    const Quaternion rot = Quaternion::LookRotation(L, std::fabs(L.y) > 0.99f ? Vector3::forward() : Vector3::up());
    const Vector3 right = rot * Vector3::right(), up = rot * Vector3::up();
    const float nearD = std::max(0.01f, cam.nearClipPlane), farD = std::min(q.shadowDistance, cam.farClipPlane);
    float mnR = 1e30f, mxR = -1e30f, mnU = 1e30f, mxU = -1e30f, mnL = 1e30f, mxL = -1e30f;
    // Visits the eight corners of the slice. The bits of c give the viewport corners (0,0), (1,0),
    // (0,1) and (1,1) at the near and the far distance, and each corner widens the ranges along
    // the light's right, up and forward axes.
    for (float z : {nearD, farD})
        for (int c = 0; c < 4; ++c) {
            Vector3 p = cam.ViewportToWorldPoint({static_cast<float>(c & 1), static_cast<float>(c >> 1), z});
            float r = Vector3::Dot(p, right), u = Vector3::Dot(p, up), l = Vector3::Dot(p, L);
            mnR = std::min(mnR, r), mxR = std::max(mxR, r), mnU = std::min(mnU, u), mxU = std::max(mxU, u);
            mnL = std::min(mnL, l), mxL = std::max(mxL, l);
        }
    // Half the side of a square box, plus a metre of margin. Ranges of 60 and 40 metres give 60 /
    // 2 + 1 = 31, so a map of 1024 texels over 62 metres has texels of about 6 centimetres.
    const float extent = std::max(mxR - mnR, mxU - mnU) * 0.5f + 1.0f;
    const float texel = 2.0f * extent / static_cast<float>(q.shadowResolution);
    // Whole texels, so the map does not crawl as the camera moves.
    const float cr = std::floor((mnR + mxR) * 0.5f / texel) * texel, cu = std::floor((mnU + mxU) * 0.5f / texel) * texel;
    constexpr float kBehind = 120.0f;  // casters up-sun of the slice (hills, towers)
    // The eye stands kBehind metres up-sun of the nearest corner, so the slice begins at depth
    // 120. The far plane lies 20 metres beyond the slice's end. Taller or more distant casters
    // outside that range are cut off.
    const Vector3 eye = right * cr + up * cu + L * (mnL - kBehind);
    const Matrix4x4 view = Matrix4x4::View(eye, rot);
    const Matrix4x4 proj = Matrix4x4::Ortho(-extent, extent, -extent, extent, 0.0f, (mxL - mnL) + kBehind + 20.0f);
    const Matrix4x4 lightVP = proj * view;
    // Maps clip space, which runs from -1 to 1, to the 0 to 1 of texture coordinates and stored
    // depth: -1 * 0.5 + 0.5 is 0 and 1 * 0.5 + 0.5 is 1. Doing it in the matrix lets the scene
    // shaders look up the map directly.
    Matrix4x4 bias;
    bias(0, 0) = bias(1, 1) = bias(2, 2) = 0.5f;
    bias(0, 3) = bias(1, 3) = bias(2, 3) = 0.5f;
    g.shadowMatrix = bias * lightVP;
    g.shadowTexel = 1.0f / static_cast<float>(q.shadowResolution);

    Plane planes[6];
    // Casters are culled against the light's box, not the camera's view, so something behind or
    // beside the camera can still throw its shadow into the picture.
    ExtractFrustum(lightVP, planes);
    struct Caster {
        const Mesh* mesh;
        const MeshRenderer* renderer;
    };
    std::vector<Caster> casters;
    const Vector3 camPos = cam.transform().position();
    for (MeshRenderer* r : _renderers) {
        if (!r->castShadows || r->material.isTransparent()) continue;
        // A layer's bit in the mask decides whether this camera sees it: layer 3 tests the value
        // 8. The & 31 keeps the shift within the mask's width.
        if (!(cam.cullingMask & (1 << (r->gameObject().layer() & 31)))) continue;
        Mesh* mesh = RenderInternals::Refresh(r, NormalMatrix);
        if (!mesh || Outside(planes, r->bounds())) continue;
        if (q.shadowMinCaster > 0) {
            // The map's texels cover more of the screen near the camera than far off: past
            // half the shadow distance a part must be proportionally larger to cast (a helmet
            // 50 m out adds a texel to its soldier's shadow and a few hundred triangles).
            const float d = (r->bounds().center - camPos).magnitude();
            // With a minimum of 0.2 and a shadow distance of 40, a part 10 m away needs 0.2 m,
            // since the factor does not drop below 1, and one 30 m away needs 0.2 * 30 / 20 = 0.3
            // m. A part 0.25 m thick therefore casts at the first distance and not at the second.
            const float minCaster = q.shadowMinCaster * std::max(1.0f, d / (0.5f * q.shadowDistance));
            if (MiddleExtent(*mesh, RenderInternals::Model(r)) < minCaster) continue;
        }
        casters.push_back({mesh, r});
    }
    // Equal meshes come to lie side by side, so the loop below can draw each run as one instanced
    // call. std::less gives a defined order for unrelated pointers, which a plain < does not
    // promise.
    std::sort(casters.begin(), casters.end(),
              [](const Caster& a, const Caster& b) { return std::less<const Mesh*>()(a.mesh, b.mesh); });

    gl::BindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
    gl::Disable(GL_SCISSOR_TEST);
    gl::Viewport(0, 0, q.shadowResolution, q.shadowResolution);
    // Depth writes must be on before the clear, which otherwise leaves the old depths in place.
    gl::DepthMask(GL_TRUE);
    gl::Clear(GL_DEPTH_BUFFER_BIT);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_BLEND);
    // Both faces, so thin walls and cards cast; the slope offset keeps lit faces clean.
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depths away from the sun, by more on surfaces steep to the light, so that a
    // lit face does not shadow itself through rounding. It is switched off again at the end,
    // because it would shift the scene's depths as well.
    gl::PolygonOffset(1.5f, 3.0f);
    gl::UseProgram(g.shadowCaster.id);
    gl::UniformMatrix4fv(g.shadowCaster.viewProj, 1, GL_FALSE, lightVP.m);
    gl::Uniform4f(g.shadowCaster.uv, 1, 1, 0, 0);
    // Shadow draws count twice over: in the frame's totals and in the shadow figures of their own.
    auto count = [&](const Mesh& m, size_t n) {
        ++stats.drawCalls;
        ++stats.shadowDrawCalls;
        stats.triangles += m.triangleCount() * static_cast<int>(n);
        stats.shadowTriangles += m.triangleCount() * static_cast<int>(n);
        stats.vertices += static_cast<int>(m.vertices.size() * n);
    };
    // i marks the start of a run of one mesh and j runs to its end, filling the instance data on
    // the way. Since j passes at least the first caster, each round makes progress.
    for (size_t i = 0; i < casters.size();) {
        size_t j = i;
        g.instanceData.clear();
        while (j < casters.size() && casters[j].mesh == casters[i].mesh) AppendInstance(g.instanceData, casters[j++].renderer);
        if (g.DrawInstanced(*casters[i].mesh, g.instanceData.data(), j - i)) count(*casters[i].mesh, j - i);
        i = j;
    }
    const float reach = q.shadowDistance;
    for (const Ref<MeshScatter>& ref : _scatters) {
        MeshScatter* sc = ref.get();
        if (!sc || !sc->isActiveAndEnabled() || !sc->castShadows) continue;
        Mesh* mesh = sc->ResolveMesh();
        if (!mesh || mesh->triangles.empty() || Outside(planes, sc->bounds())) continue;
        const int n = sc->activeCount();
        g.instanceData.clear();
        for (int k = 0; k < n; ++k) {
            // Scatter copies are stored in the same record layout as renderers' instances. The
            // model matrix is column-major, so floats 12, 13 and 14 are the position.
            const float* d = &sc->_instances[static_cast<size_t>(k) * kInstanceFloats];
            const float rad = sc->_radius[static_cast<size_t>(k)];
            float dx = d[12] - camPos.x, dz = d[14] - camPos.z;
            // Measured over the ground, without height. The copy's radius is added, so with a
            // reach of 40 a tree of radius 2 still casts from 42 metres, where its edge touches
            // the covered area.
            if (dx * dx + dz * dz > (reach + rad) * (reach + rad)) continue;
            if (sc->detail && dx * dx + dz * dz > q.detailDistance * q.detailDistance) continue;
            if (OutsideSphere(planes, d + 12, rad)) continue;
            g.instanceData.insert(g.instanceData.end(), d, d + kInstanceFloats);
        }
        const size_t visible = g.instanceData.size() / kInstanceFloats;
        if (g.DrawInstanced(*mesh, g.instanceData.data(), visible)) count(*mesh, visible);
    }
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::BindVertexArray(0);
    // Set last, after the map is complete; DrawCamera reads it to decide whether to sample the
    // map.
    g.shadowValid = true;
}

// ---- the scene pass -----------------------------------------------------------------------
//
// One camera's pass, in the order it draws: viewport, clear (or sky), then what it sees,
// gathered and sorted into batches, then opaque batches, scatters, transparent meshes back to
// front, and the other modules' camera passes (lines, particles). CameraFrame carries what
// every stage reads: the view, the sun, the settings, the gathered lists and the GL state
// already set for this camera.

struct RenderPipeline::CameraFrame {
    // A snapshot of everything that decides whether two renderers can share a draw, taken once so
    // that sorting compares plain values. The pointers are borrowed and hold for this camera's
    // pass.
    struct Item {
        const Mesh* mesh;
        const Texture* texture;
        const MeshRenderer* renderer;
        Material::Surface surface;
        bool lit, fogged, mirrored, cutout, doubleSided;
        Vector2 scale, offset;
        float distance;
    };
    // Point lights nearest the camera (muzzle flashes, explosions, lamps).
    struct Point {
        Vector3 pos;
        float range;
        Color color;
        float d2;
    };

    CameraFrame(Gpu& gpu, Camera& camera, RenderStats& renderStats, float shaderTime)
        : g(gpu), cam(camera), stats(renderStats), q(GraphicsQuality::profile()), rs(RenderSettings::Active()),
          viewProj(camera.viewProjectionMatrix()), camPos(camera.transform().position()), time(shaderTime) {}

    // The program of a surface, bound, with this camera's uniforms set on its first use.
    MeshProgram& Use(Material::Surface surface);
    // Program, textures, material uniforms, fog and face culling of one batch.
    MeshProgram& SetState(const Material& mat, Material::Surface surface, const Texture* texture, bool lit, bool fogged,
                          bool mirrored, bool cutout, bool doubleSided, Vector2 scale, Vector2 offset);
    void Tally(const Mesh& m, size_t count);
    // One draw of count items that batch together.
    void DrawRun(const Item* first, size_t count);

    Gpu& g;
    Camera& cam;
    RenderStats& stats;
    const QualityProfile& q;
    // A copy of the settings, so each stage of this camera sees the same values even if a pass
    // changes them midway.
    const RenderSettings::Values rs;
    const Matrix4x4 viewProj;
    const Vector3 camPos;
    const float time;
    // Used when no sun exists. The colour stays black then, so the direction gives no light but
    // remains a valid vector to normalise.
    Vector3 lightDir{0.3f, -1.0f, 0.4f};
    Color lightColor = Color::black();
    Plane planes[6];
    bool shadows = false;
    std::vector<Item> opaque, transparent;
    std::vector<Point> points;
    // Tells for each surface whether its program has this camera's uniforms yet.
    bool prepared[3] = {false, false, false};
    // The program last bound through Use, which saves rebinding it. Code that binds a program
    // directly is not noticed, so the sky is drawn before the first Use and the camera passes
    // after the last one.
    MeshProgram* current = nullptr;
};

MeshProgram& RenderPipeline::CameraFrame::Use(Material::Surface surface) {
    const int idx = static_cast<int>(surface);
    MeshProgram& p = surface == Material::Surface::Terrain ? g.terrain : surface == Material::Surface::Water ? g.water : g.standard;
    if (current != &p) {
        gl::UseProgram(p.id);
        current = &p;
    }
    // Uniforms stay with their program, so the rest is uploaded once per camera. The sun, the
    // shadow flag and the point lights must therefore be final before the first draw; a later
    // change would not reach the shader.
    if (prepared[idx]) return p;
    prepared[idx] = true;
    gl::UniformMatrix4fv(p.viewProj, 1, GL_FALSE, viewProj.m);
    gl::Uniform3f(p.lightDir, lightDir.x, lightDir.y, lightDir.z);
    gl::Uniform3f(p.lightColor, lightColor.r, lightColor.g, lightColor.b);
    gl::Uniform3f(p.ambSky, rs.ambientSky.r, rs.ambientSky.g, rs.ambientSky.b);
    gl::Uniform3f(p.ambGround, rs.ambientGround.r, rs.ambientGround.g, rs.ambientGround.b);
    gl::Uniform1f(p.exposure, rs.exposure);
    gl::Uniform3f(p.sky, rs.skyColor.r, rs.skyColor.g, rs.skyColor.b);
    gl::Uniform3f(p.horizon, rs.horizonColor.r, rs.horizonColor.g, rs.horizonColor.b);
    gl::Uniform1f(p.time, time);
    // Samplers hold unit numbers: the main texture on 0, terrain layers on 1 to 5 and the shadow
    // map on kShadowUnit. SetState and DrawCamera bind to these same units.
    gl::Uniform1i(p.tex, 0);
    gl::Uniform1i(p.shadowMap, kShadowUnit);
    for (int i = 0; i < 5; ++i) gl::Uniform1i(p.layer[i], 1 + i);
    gl::Uniform1i(p.shadowOn, shadows ? 1 : 0);
    gl::UniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, g.shadowMatrix.m);
    gl::Uniform1f(p.shadowTexel, g.shadowTexel);
    gl::Uniform1i(p.shadowTaps, q.shadowFilterTaps);
    gl::Uniform1f(p.shadowStrength, 0.85f);
    // About one and a half texels of the map, in metres.
    gl::Uniform1f(p.shadowNormalOffset, shadows ? 1.5f * g.shadowTexel * (2.0f * q.shadowDistance) : 0.0f);
    gl::Uniform1i(p.pointCount, static_cast<int>(points.size()));
    // The uniform arrays have four entries; GatherPointLights cuts the list to that length, so the
    // index stays in range.
    for (size_t i = 0; i < points.size(); ++i) {
        gl::Uniform4f(p.pointPos[i], points[i].pos.x, points[i].pos.y, points[i].pos.z, points[i].range);
        gl::Uniform3f(p.pointColor[i], points[i].color.r, points[i].color.g, points[i].color.b);
    }
    return p;
}

MeshProgram& RenderPipeline::CameraFrame::SetState(const Material& mat, Material::Surface surface, const Texture* texture,
                                                   bool lit, bool fogged, bool mirrored, bool cutout, bool doubleSided,
                                                   Vector2 scale, Vector2 offset) {
    MeshProgram& p = Use(surface);
    // A plain white texture stands in where a material has none, so the shader needs no separate
    // path.
    const Texture* tex = texture ? texture : Texture::White().get();
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, tex->glHandle());
    if (surface == Material::Surface::Terrain) {
        // Fills all five layer units, with white for layers the material lacks, so that no texture
        // of an earlier terrain remains bound there. Unit 0 is made active again afterwards,
        // because DrawWorldGeometry binds its textures without choosing a unit.
        for (int i = 0; i < 5; ++i) {
            const Texture* t = static_cast<size_t>(i) < mat.layers.size() && mat.layers[static_cast<size_t>(i)]
                                   ? mat.layers[static_cast<size_t>(i)].get()
                                   : Texture::White().get();
            gl::ActiveTexture(static_cast<GLenum>(GL_TEXTURE1 + i));
            gl::BindTexture(GL_TEXTURE_2D, t->glHandle());
        }
        gl::ActiveTexture(GL_TEXTURE0);
    }
    gl::Uniform4f(p.params, mat.params[0], mat.params[1], mat.params[2], mat.params[3]);
    gl::Uniform1i(p.lit, lit ? 1 : 0);
    gl::Uniform1i(p.cutout, cutout ? 1 : 0);
    gl::Uniform4f(p.uv, scale.x, scale.y, offset.x, offset.y);
    g.SetFog(p.fogMode, p.fogColor, p.fogParams, p.cameraPos, rs, camPos, fogged);
    if (doubleSided) gl::Disable(GL_CULL_FACE);
    else gl::Enable(GL_CULL_FACE);
    // Front faces wind clockwise here. A mirroring transform reverses the winding, so the front is
    // swapped for those items; otherwise culling would remove their outsides and show their
    // insides.
    gl::FrontFace(mirrored ? GL_CCW : GL_CW);
    return p;
}

void RenderPipeline::CameraFrame::Tally(const Mesh& m, size_t count) {
    ++stats.drawCalls;
    if (count > 1) ++stats.batches;
    stats.triangles += m.triangleCount() * static_cast<int>(count);
    stats.vertices += static_cast<int>(m.vertices.size() * count);
}

void RenderPipeline::CameraFrame::DrawRun(const Item* first, size_t count) {
    // The first item speaks for the whole run: material, texture and flags come from it, while
    // matrices and colour come from each item's own record. Calling this with items that sameBatch
    // would part draws them with the wrong state.
    const Item& k = *first;
    g.instanceData.clear();
    g.instanceData.reserve(count * kInstanceFloats);
    for (size_t i = 0; i < count; ++i) AppendInstance(g.instanceData, first[i].renderer);
    SetState(k.renderer->material, k.surface, k.texture, k.lit, k.fogged, k.mirrored, k.cutout, k.doubleSided, k.scale,
             k.offset);
    if (g.DrawInstanced(*k.mesh, g.instanceData.data(), count)) Tally(*k.mesh, count);
}

void RenderPipeline::DrawCamera(Camera& cam, RenderStats& stats, int targetW, int targetH, float scale) {
    // A camera whose rectangle is empty on this target is skipped entirely, before any list is
    // built.
    if (!SetCameraViewport(cam, targetW, targetH, scale)) return;
    CameraFrame f(*_gpu, cam, stats, _shaderTime);
    if (Light* sunLight = sun()) {
        f.lightDir = sunLight->direction();
        f.lightColor = sunLight->color * sunLight->intensity;
    }
    f.lightDir = f.lightDir.normalized();

    // The sun has to be known by now, since the sky draws it. The gathering comes before the first
    // draw because Use uploads the lights and the shadow flag once.
    ClearCamera(f);
    ExtractFrustum(f.viewProj, f.planes);
    GatherRenderers(f);
    GatherPointLights(f);
    f.shadows = f.g.shadowValid;

    gl::ActiveTexture(GL_TEXTURE0 + kShadowUnit);
    // Binds no texture when there is no valid map, so an outdated one cannot be sampled.
    gl::BindTexture(GL_TEXTURE_2D, f.shadows ? f.g.shadowTex : 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::CullFace(GL_BACK);

    // Opaque meshes and scatters come first and fill the depth buffer. The blended stages then
    // test against it without writing, so they are hidden behind solid things but not by each
    // other.
    DrawOpaque(f);
    DrawScatters(f);
    DrawTransparent(f);
    DrawCameraPasses(f);

    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
    gl::BindVertexArray(0);
    gl::FrontFace(GL_CW);
}

bool RenderPipeline::SetCameraViewport(const Camera& cam, int targetW, int targetH, float scale) {
    Rect pr = cam.pixelRect();
    // The rectangle is in screen pixels and the target may be smaller. At a scale of 0.75, a right
    // half at x = 960, 960 wide and 1080 high, becomes x = 720, 720 wide and 810 high. The size is
    // then limited to what is left beside the origin.
    pr = Rect(pr.x * scale, pr.y * scale, pr.width * scale, pr.height * scale);
    int vx = Mathf::Clamp(static_cast<int>(std::lround(pr.x)), 0, targetW), vy = Mathf::Clamp(static_cast<int>(std::lround(pr.y)), 0, targetH);
    int vw = Mathf::Clamp(static_cast<int>(std::lround(pr.width)), 0, targetW - vx),
        vh = Mathf::Clamp(static_cast<int>(std::lround(pr.height)), 0, targetH - vy);
    if (vw <= 0 || vh <= 0) return false;
    gl::Viewport(vx, vy, vw, vh);
    // A clear ignores the viewport, so the scissor box is what keeps this camera's clear from
    // wiping the areas of the others.
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(vx, vy, vw, vh);
    return true;
}

void RenderPipeline::ClearCamera(CameraFrame& f) {
    Gpu& g = f.g;
    const Camera& cam = f.cam;
    gl::DepthMask(GL_TRUE);
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox: {
            // Only depth is cleared, because the sky triangle then covers every pixel of the
            // viewport. It is drawn without a depth test and leaves the depth at its far value for
            // the scene.
            gl::Clear(GL_DEPTH_BUFFER_BIT);
            gl::Disable(GL_DEPTH_TEST);
            gl::Disable(GL_BLEND);
            gl::Disable(GL_CULL_FACE);
            gl::UseProgram(g.skyProgram);
            // The inverse leads from a pixel back into the world, which gives the sky shader its
            // view direction. The sun lies opposite to the way its light travels, hence the
            // negated direction below, and a disabled disc is drawn in black, adding nothing.
            const Matrix4x4 inv = f.viewProj.Inverse();
            gl::UniformMatrix4fv(g.kInvViewProj, 1, GL_FALSE, inv.m);
            gl::Uniform3f(g.kSky, f.rs.skyColor.r, f.rs.skyColor.g, f.rs.skyColor.b);
            gl::Uniform3f(g.kHorizon, f.rs.horizonColor.r, f.rs.horizonColor.g, f.rs.horizonColor.b);
            gl::Uniform3f(g.kSunDir, -f.lightDir.x, -f.lightDir.y, -f.lightDir.z);
            const float k = f.rs.sunDisc ? 1.0f : 0.0f;
            gl::Uniform3f(g.kSunColor, f.lightColor.r * k, f.lightColor.g * k, f.lightColor.b * k);
            gl::BindVertexArray(g.emptyVao);
            gl::DrawArrays(GL_TRIANGLES, 0, 3);
            ++f.stats.drawCalls;
            ++f.stats.triangles;
            f.stats.vertices += 3;
            break;
        }
        case CameraClearFlags::SolidColor:
            gl::ClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        // Keeps the picture and forgets its depths, so what this camera draws lies on top of the
        // earlier ones.
        case CameraClearFlags::Depth: gl::Clear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
}

void RenderPipeline::GatherRenderers(CameraFrame& f) {
    using Item = CameraFrame::Item;
    // _frames goes up at the end of RenderFrame, so this is the number the current frame will have
    // once it is done.
    const int frame = _frames + 1;
    for (MeshRenderer* r : _renderers) {
        if (!(f.cam.cullingMask & (1 << (r->gameObject().layer() & 31)))) continue;
        Mesh* mesh = RenderInternals::Refresh(r, NormalMatrix);
        if (!mesh) continue;
        if (Outside(f.planes, r->bounds())) {
            ++f.stats.culledRenderers;
            continue;
        }
        RenderInternals::MarkVisible(r, frame);
        ++f.stats.visibleRenderers;
        const Material& m = r->material;
        // A cutout material counts as double-sided, so its cards show from behind. It also goes to
        // the opaque list even when marked transparent, which means it writes depth and needs no
        // back-to-front order. The distance is squared and taken from the centre of the bounds.
        Item it{mesh, m.ResolveTexture(), r, m.surface, m.lit, m.fogged, Determinant3(RenderInternals::Model(r)) < 0, m.cutout,
                m.doubleSided || m.cutout, m.mainTextureScale, m.mainTextureOffset,
                (r->bounds().center - f.camPos).sqrMagnitude()};
        (m.isTransparent() && !m.cutout ? f.transparent : f.opaque).push_back(it);
    }
    // Opaque items sorted so that those that draw as one batch lie together; transparent
    // ones back to front.
    auto batchLess = [](const Item& a, const Item& b) {
        // The most costly change, the shader program, comes first. Every property sameBatch
        // compares must appear in this chain, or items that could share a draw end up apart.
        // Colour is missing on purpose, since it travels with each instance.
        if (a.surface != b.surface) return a.surface < b.surface;
        if (a.lit != b.lit) return a.lit < b.lit;
        if (a.texture != b.texture) return std::less<const Texture*>()(a.texture, b.texture);
        if (a.mesh != b.mesh) return std::less<const Mesh*>()(a.mesh, b.mesh);
        if (a.fogged != b.fogged) return a.fogged < b.fogged;
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        if (a.cutout != b.cutout) return a.cutout < b.cutout;
        if (a.doubleSided != b.doubleSided) return a.doubleSided < b.doubleSided;
        if (a.scale.x != b.scale.x) return a.scale.x < b.scale.x;
        if (a.scale.y != b.scale.y) return a.scale.y < b.scale.y;
        if (a.offset.x != b.offset.x) return a.offset.x < b.offset.x;
        return a.offset.y < b.offset.y;
    };
    std::sort(f.opaque.begin(), f.opaque.end(), batchLess);
    // Farthest first, so that nearer surfaces blend over those behind them. The order goes by
    // centres, so large surfaces that cross each other can still blend in the wrong order.
    std::sort(f.transparent.begin(), f.transparent.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });
}

void RenderPipeline::GatherPointLights(CameraFrame& f) {
    for (const Ref<Light>& ref : _lights) {
        Light* l = ref.get();
        if (!l || !l->isActiveAndEnabled() || l->type == LightType::Directional || l->intensity <= 0) continue;
        Vector3 p = l->transform().position();
        f.points.push_back({p, l->range, l->color * l->intensity, (p - f.camPos).sqrMagnitude()});
    }
    std::sort(f.points.begin(), f.points.end(),
              [](const CameraFrame::Point& a, const CameraFrame::Point& b) { return a.d2 < b.d2; });
    // Must match the four entries of pointPos and pointColor. The list is sorted by distance from
    // the camera, so the lights dropped are the farthest ones.
    if (f.points.size() > 4) f.points.resize(4);
}

void RenderPipeline::DrawOpaque(CameraFrame& f) {
    auto sameBatch = [](const CameraFrame::Item& a, const CameraFrame::Item& b) {
        // Terrain and water items do not batch at all; each draws alone with its own material's
        // layers and parameters.
        return a.surface == Material::Surface::Standard && b.surface == Material::Surface::Standard && a.mesh == b.mesh &&
               a.texture == b.texture && a.lit == b.lit && a.fogged == b.fogged && a.mirrored == b.mirrored &&
               a.cutout == b.cutout && a.doubleSided == b.doubleSided && a.scale == b.scale && a.offset == b.offset;
    };
    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
    const auto& opaque = f.opaque;
    // The list is sorted, so a batch is a run of neighbours: [i, j) holds items that match the one
    // at i, and the next run starts at j.
    for (size_t i = 0; i < opaque.size();) {
        size_t j = i + 1;
        while (j < opaque.size() && sameBatch(opaque[i], opaque[j])) ++j;
        f.DrawRun(&opaque[i], j - i);
        i = j;
    }
}

// Scatters: the copies in view (and, for detail, near enough) in one draw each.
void RenderPipeline::DrawScatters(CameraFrame& f) {
    Gpu& g = f.g;
    const Camera& cam = f.cam;
    const Vector3 camPos = f.camPos;
    for (const Ref<MeshScatter>& ref : _scatters) {
        MeshScatter* sc = ref.get();
        if (!sc || !sc->isActiveAndEnabled()) continue;
        if (!(cam.cullingMask & (1 << (sc->gameObject().layer() & 31)))) continue;
        Mesh* mesh = sc->ResolveMesh();
        if (!mesh || mesh->triangles.empty()) continue;
        if (Outside(f.planes, sc->bounds())) {
            ++f.stats.culledRenderers;
            continue;
        }
        const int n = sc->activeCount();
        // Distances are compared as squares, which saves a square root for every copy.
        const float far2 = cam.farClipPlane * cam.farClipPlane;
        const float detail2 = f.q.detailDistance * f.q.detailDistance;
        g.instanceData.clear();
        for (int k = 0; k < n; ++k) {
            const float* d = &sc->_instances[static_cast<size_t>(k) * kInstanceFloats];
            const float rad = sc->_radius[static_cast<size_t>(k)];
            float dx = d[12] - camPos.x, dy = d[13] - camPos.y, dz = d[14] - camPos.z;
            float d2 = dx * dx + dy * dy + dz * dz;
            // A copy is dropped when its origin lies beyond the far plane's distance, when the
            // scatter is detail and the copy is past the detail distance, or when its sphere
            // misses the view. Unlike the shadow pass, height counts in this distance.
            if (d2 > far2 || (sc->detail && d2 > detail2) || OutsideSphere(f.planes, d + 12, rad)) continue;
            g.instanceData.insert(g.instanceData.end(), d, d + kInstanceFloats);
        }
        const size_t visible = g.instanceData.size() / kInstanceFloats;
        if (!visible) continue;
        const Material& m = sc->material;
        ++f.stats.visibleRenderers;
        f.stats.instances += static_cast<int>(visible);
        // Scatters use the standard surface and the normal winding, so copies are taken as not
        // mirrored. Their colour comes from the instance record.
        f.SetState(m, Material::Surface::Standard, m.ResolveTexture(), m.lit, m.fogged, false, m.cutout,
                   m.doubleSided || m.cutout, m.mainTextureScale, m.mainTextureOffset);
        if (g.DrawInstanced(*mesh, g.instanceData.data(), visible)) {
            ++f.stats.drawCalls;
            ++f.stats.batches;
            f.stats.triangles += mesh->triangleCount() * static_cast<int>(visible);
            f.stats.vertices += static_cast<int>(mesh->vertices.size() * visible);
        }
    }
}

void RenderPipeline::DrawTransparent(CameraFrame& f) {
    gl::Enable(GL_BLEND);
    // Colour blends by source alpha, while alpha itself uses a factor of one so that coverage adds
    // up. Alpha 0.5 over an opaque 1 gives 0.5 + 1 * 0.5 = 1, so the image stays opaque; with the
    // colour factors it would drop to 0.75.
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces leave depth alone, so one does not hide another drawn after it. Each
    // item is its own draw, because merging them would break the back-to-front order.
    gl::DepthMask(GL_FALSE);
    for (const CameraFrame::Item& it : f.transparent) f.DrawRun(&it, 1);
}

// Camera passes of other modules (lines, particles): camera-facing geometry built on the CPU
// each frame, alpha blended, fogged like the scene.
void RenderPipeline::DrawCameraPasses(CameraFrame& f) {
    if (_cameraPasses.empty()) return;
    Gpu& g = f.g;
    gl::Disable(GL_CULL_FACE);
    // Bound directly, not through Use, so no mesh may be drawn through this CameraFrame
    // afterwards.
    gl::UseProgram(g.spriteProgram);
    gl::UniformMatrix4fv(g.sMatrix, 1, GL_FALSE, f.viewProj.m);
    gl::Uniform1i(g.sTex, 0);
    g.SetFog(g.sFogMode, g.sFogColor, g.sFogParams, g.sCameraPos, f.rs, f.camPos, true);
    for (size_t i = 0; i < _cameraPasses.size(); ++i) {
        auto build = _cameraPasses[i].build;  // a pass may add or remove passes
        // One geometry buffer is reused for all passes and cleared before each, so its memory
        // stays allocated from frame to frame and one pass's triangles do not show up in the next.
        _worldGeometry.vertices.clear();
        _worldGeometry.indices.clear();
        _worldGeometry.batches.clear();
        CameraPassContext ctx{*_world, f.cam, _worldGeometry, f.stats};
        build(ctx);
        DrawWorldGeometry(_worldGeometry, f.stats);
    }
}

void RenderPipeline::DrawWorldGeometry(const WorldGeometry& geometry, RenderStats& stats) {
    if (geometry.batches.empty()) return;
    Gpu& g = *_gpu;
    // Set again for every pass, because its callback runs between the draws and might change GL
    // state.
    gl::Enable(GL_BLEND);
    gl::DepthMask(GL_FALSE);
    {
        const WorldGeometry& fx = geometry;
        // All of a pass's vertices and indices go up in one upload, and its batches are ranges of
        // the index buffer that differ in texture and blending. A firstIndex of 6 becomes byte
        // offset 24, at four bytes an index.
        g.UploadSprite(fx.vertices, fx.indices);
        for (const WorldGeometry::Batch& b : fx.batches) {
            const Texture* tex = b.texture ? b.texture : Texture::White().get();
            gl::BindTexture(GL_TEXTURE_2D, tex->glHandle());
            // Additive batches add their light and leave what is behind at full strength, so the
            // order within them does not matter. The alpha blend is set again for the others
            // because the state carries over from batch to batch.
            if (b.additive) gl::BlendFunc(GL_SRC_ALPHA, GL_ONE);
            else gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(b.firstIndex) * sizeof(uint32_t)));
            ++stats.drawCalls;
            stats.triangles += static_cast<int>(b.indexCount / 3);
        }
        stats.vertices += static_cast<int>(fx.vertices.size() / 9);
    }
}


// Copies the final image into the caller's buffer, four bytes a pixel with the top row first, and
// resizes the buffer to fit. The CPU waits here until the GPU has finished the frame, so this runs
// only when a capture was asked for.
void RenderPipeline::ReadTarget(std::vector<uint8_t>& rgba, int& width, int& height) {
    Gpu& g = *_gpu;
    width = g.finalW;
    height = g.finalH;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, g.finalFbo);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom to top; images top to bottom.
    const size_t row = static_cast<size_t>(width) * 4u;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle. With a height of 5, rows 0 and 4 and rows 1
    // and 3 trade places and row 2 stays; running the loop over the full height would swap
    // everything back.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
}

// Scales the final image to the window and shows it; the window paces the frame.
void RenderPipeline::PresentTarget(Window& window, bool pace) {
    Gpu& g = *_gpu;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, g.finalFbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const int w = window.width(), h = window.height();
    // Equal sizes copy pixel for pixel. Otherwise the image is stretched to the window, with
    // linear filtering to soften the steps.
    const bool same = g.finalW == w && g.finalH == h;
    gl::BlitFramebuffer(0, 0, g.finalW, g.finalH, 0, 0, w, h, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    window.SwapBuffers(pace);
}

void RenderPipeline::DrawOverlay(const DrawList2D& list, int w, int h, RenderStats& stats) {
    // An empty list returns before it touches any GL state or buffer.
    if (list.commands().empty()) return;
    Gpu& g = *_gpu;
    g.spriteData.clear();
    g.spriteData.reserve(list.vertices().size() * 9);
    for (const Vertex2D& v : list.vertices())
        g.spriteData.insert(g.spriteData.end(),
                            {v.position.x, v.position.y, 0.0f, v.uv.x, v.uv.y, v.color.r, v.color.g, v.color.b, v.color.a});
    // The cameras may have left a smaller viewport, while overlays cover the whole final image and
    // are drawn at full resolution even when the scene is scaled.
    gl::Viewport(0, 0, w, h);
    gl::Disable(GL_DEPTH_TEST);
    gl::DepthMask(GL_FALSE);
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::UseProgram(g.spriteProgram);
    // Pixels with the origin top-left to clip space.
    Matrix4x4 px = Matrix4x4::Ortho(0, static_cast<float>(w), static_cast<float>(h), 0, -1, 1);
    gl::UniformMatrix4fv(g.sMatrix, 1, GL_FALSE, px.m);
    gl::Uniform1i(g.sTex, 0);
    // The camera passes share this program and leave their fog mode in it, so it is switched off
    // here or the UI would be fogged.
    gl::Uniform1i(g.sFogMode, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    g.UploadSprite(g.spriteData, list.indices());
    for (const DrawCommand2D& c : list.commands()) {
        if (c.indexCount == 0) continue;
        // A negative width means no clipping, while a width of 0 is a real clip that hides
        // everything.
        if (c.clip.width >= 0) {
            gl::Enable(GL_SCISSOR_TEST);
            // Rounds outwards, so pixels the clip rectangle covers in part are still drawn. GL
            // counts the scissor box from the bottom: with h = 720, a clip from y = 10 to 30
            // becomes y = 690 with a height of 20.
            int x0 = static_cast<int>(std::floor(c.clip.x)), y0 = static_cast<int>(std::floor(c.clip.y));
            int x1 = static_cast<int>(std::ceil(c.clip.xMax())), y1 = static_cast<int>(std::ceil(c.clip.yMax()));
            gl::Scissor(x0, h - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
        } else {
            gl::Disable(GL_SCISSOR_TEST);
        }
        const Texture* tex = c.texture ? c.texture : Texture::White().get();
        gl::BindTexture(GL_TEXTURE_2D, tex->glHandle());
        gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.indexCount), GL_UNSIGNED_INT,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(c.firstIndex) * sizeof(uint32_t)));
        ++stats.drawCalls;
        ++stats.uiDrawCalls;
        stats.triangles += static_cast<int>(c.indexCount / 3);
        stats.uiTriangles += static_cast<int>(c.indexCount / 3);
    }
    stats.vertices += static_cast<int>(list.vertices().size());
    // Left on, the scissor box would also clip the blit to the window, and switched-off depth
    // writes would make later depth clears do nothing.
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
    gl::BindVertexArray(0);
}

}  // namespace hf
