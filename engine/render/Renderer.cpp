// Sections: shaders, GPU state (programs, buffers, the off-screen target), stats, pipeline
// (registries, passes), the frame, the scene pass, world geometry, overlays.
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/detail/Gl.h"
#include "engine/window/Window.h"

namespace hf {

// ---- shaders ------------------------------------------------------------------------------

namespace {

const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in vec3 iNormal0;
layout(location = 9) in vec3 iNormal1;
layout(location = 10) in vec3 iNormal2;
uniform mat4 uViewProj;
uniform vec4 uUvScaleOffset;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
    vec2 uv = aUv * uUvScaleOffset.xy + uUvScaleOffset.zw;
    vUv = vec2(uv.x, 1.0 - uv.y);  // content uvs start bottom-left; images are stored top row first
    vColor = iColor;
    gl_Position = uViewProj * world;
}
)";

const char* kFogFunction = R"(
uniform int uFogMode;
uniform vec3 uFogColor;
uniform vec3 uFogParams;  // start, end, density
uniform vec3 uCameraPos;
vec3 ApplyFog(vec3 c, vec3 world) {
    if (uFogMode == 0) return c;
    float d = length(world - uCameraPos);
    float f;
    if (uFogMode == 1) f = clamp((uFogParams.y - d) / max(uFogParams.y - uFogParams.x, 1e-4), 0.0, 1.0);
    else if (uFogMode == 2) f = exp(-uFogParams.z * d);
    else { float e = uFogParams.z * d; f = exp(-e * e); }
    return mix(uFogColor, c, f);
}
)";

const char* kMeshFs = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
out vec4 fragColor;
void main() {
    vec4 base = texture(uTex, vUv) * vColor;
    vec3 c = base.rgb;
    if (uLit == 1) {
        vec3 n = normalize(vNormal);
        if (!gl_FrontFacing) n = -n;
        float diffuse = max(dot(n, -uLightDir), 0.0);
        c = base.rgb * (uAmbient + uLightColor * diffuse);
    }
    fragColor = vec4(ApplyFog(c, vWorld), base.a);
}
)";

// Shared by the 2D overlays (pixel matrix), lines and particles (view-projection).
const char* kSpriteVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
void main() {
    vUv = aUv;
    vColor = aColor;
    vWorld = aPos;
    gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";

const char* kSpriteFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    fragColor = vec4(ApplyFog(c.rgb, vWorld), c.a);
}
)";

const char* kSkyVs = R"(
uniform mat4 uInvViewProj;
out vec3 vDir;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 farPoint = uInvViewProj * vec4(p, 1.0, 1.0);
    vec4 nearPoint = uInvViewProj * vec4(p, -1.0, 1.0);
    vDir = farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(
in vec3 vDir;
uniform vec3 uSky;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    float e = normalize(vDir).y;
    vec3 c = e >= 0.0 ? mix(uHorizon, uSky, smoothstep(0.0, 0.45, e)) : uHorizon * mix(1.0, 0.8, smoothstep(0.0, -0.3, e));
    fragColor = vec4(c, 1.0);
}
)";

constexpr int kInstanceFloats = 29;  // model (16), colour (4), normal matrix (9)

struct Plane {
    float a, b, c, d;
};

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
    float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
    // N = cof(M) / det, stored by columns for the shader's mat3.
    const float n[9] = {c00, c10, c20, c01, c11, c21, c02, c12, c22};
    for (int i = 0; i < 9; ++i) out[i] = n[i] * inv;
    return det < 0;
}

}  // namespace

// ---- GPU state ----------------------------------------------------------------------------

struct RenderPipeline::Gpu {
    uint64_t generation = 0;
    GLuint meshProgram = 0, spriteProgram = 0, skyProgram = 0;
    GLint mViewProj = -1, mUv = -1, mTex = -1, mLit = -1, mLightDir = -1, mLightColor = -1, mAmbient = -1;
    GLint mFogMode = -1, mFogColor = -1, mFogParams = -1, mCameraPos = -1;
    GLint sMatrix = -1, sTex = -1, sFogMode = -1, sFogColor = -1, sFogParams = -1, sCameraPos = -1;
    GLint kInvViewProj = -1, kSky = -1, kHorizon = -1;
    GLuint instanceVbo = 0, spriteVao = 0, spriteVbo = 0, spriteIbo = 0, skyVao = 0;
    // The off-screen target the scene is drawn into, at the render resolution.
    GLuint fbo = 0, color = 0, depth = 0;
    int fboW = 0, fboH = 0;
    bool ok = false;
    std::vector<float> instanceData;
    std::vector<float> spriteData;

    bool Ensure() {
        if (!gl::contextCurrent()) return false;
        if (generation == gl::generation()) return ok;
        generation = gl::generation();
        std::string mesh = std::string(kFogFunction) + kMeshFs;
        std::string sprite = std::string(kFogFunction) + kSpriteFs;
        meshProgram = gl::BuildProgram("mesh", kMeshVs, mesh.c_str());
        spriteProgram = gl::BuildProgram("sprite", kSpriteVs, sprite.c_str());
        skyProgram = gl::BuildProgram("sky", kSkyVs, kSkyFs);
        ok = meshProgram && spriteProgram && skyProgram;
        if (!ok) return false;
        auto u = [](GLuint p, const char* n) { return gl::GetUniformLocation(p, n); };
        mViewProj = u(meshProgram, "uViewProj");
        mUv = u(meshProgram, "uUvScaleOffset");
        mTex = u(meshProgram, "uTex");
        mLit = u(meshProgram, "uLit");
        mLightDir = u(meshProgram, "uLightDir");
        mLightColor = u(meshProgram, "uLightColor");
        mAmbient = u(meshProgram, "uAmbient");
        mFogMode = u(meshProgram, "uFogMode");
        mFogColor = u(meshProgram, "uFogColor");
        mFogParams = u(meshProgram, "uFogParams");
        mCameraPos = u(meshProgram, "uCameraPos");
        sMatrix = u(spriteProgram, "uMatrix");
        sTex = u(spriteProgram, "uTex");
        sFogMode = u(spriteProgram, "uFogMode");
        sFogColor = u(spriteProgram, "uFogColor");
        sFogParams = u(spriteProgram, "uFogParams");
        sCameraPos = u(spriteProgram, "uCameraPos");
        kInvViewProj = u(skyProgram, "uInvViewProj");
        kSky = u(skyProgram, "uSky");
        kHorizon = u(skyProgram, "uHorizon");
        gl::GenBuffers(1, &instanceVbo);
        gl::GenVertexArrays(1, &spriteVao);
        gl::GenBuffers(1, &spriteVbo);
        gl::GenBuffers(1, &spriteIbo);
        gl::BindVertexArray(spriteVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        const GLsizei stride = 9 * sizeof(float);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
        gl::EnableVertexAttribArray(2);
        gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(5 * sizeof(float)));
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIbo);
        gl::BindVertexArray(0);
        gl::GenVertexArrays(1, &skyVao);
        return true;
    }

    void Release() {
        if (!gl::contextCurrent() || generation != gl::generation()) return;
        for (GLuint p : {meshProgram, spriteProgram, skyProgram})
            if (p) gl::DeleteProgram(p);
        for (GLuint b : {instanceVbo, spriteVbo, spriteIbo})
            if (b) gl::DeleteBuffers(1, &b);
        for (GLuint v : {spriteVao, skyVao})
            if (v) gl::DeleteVertexArrays(1, &v);
        ReleaseTarget();
        generation = 0;
        ok = false;
    }

    void ReleaseTarget() {
        if (fbo) gl::DeleteFramebuffers(1, &fbo);
        if (color) gl::DeleteRenderbuffers(1, &color);
        if (depth) gl::DeleteRenderbuffers(1, &depth);
        fbo = color = depth = 0;
        fboW = fboH = 0;
    }

    // Binds the target, (re)made at w x h.
    void BindTarget(int w, int h) {
        if (!fbo || fboW != w || fboH != h) {
            ReleaseTarget();
            gl::GenFramebuffers(1, &fbo);
            gl::GenRenderbuffers(1, &color);
            gl::GenRenderbuffers(1, &depth);
            gl::BindRenderbuffer(GL_RENDERBUFFER, color);
            gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            gl::BindRenderbuffer(GL_RENDERBUFFER, depth);
            gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
            gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
            if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                Log::Error("Render: the " + std::to_string(w) + "x" + std::to_string(h) + " render target is incomplete");
            fboW = w;
            fboH = h;
        }
        gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    }

    void SetFog(GLint mode, GLint color, GLint params, GLint camPos, const RenderSettings::Values& rs, const Vector3& cam,
                bool enabled) {
        gl::Uniform1i(mode, enabled && rs.fog ? static_cast<int>(rs.fogMode) : 0);
        gl::Uniform3f(color, rs.fogColor.r, rs.fogColor.g, rs.fogColor.b);
        gl::Uniform3f(params, rs.fogStartDistance, rs.fogEndDistance, rs.fogDensity);
        gl::Uniform3f(camPos, cam.x, cam.y, cam.z);
    }

    // Uploads interleaved sprite vertices (x y z u v r g b a) and indices.
    void UploadSprite(const std::vector<float>& verts, const std::vector<uint32_t>& idx) {
        gl::BindVertexArray(spriteVao);
        gl::BindBuffer(GL_ARRAY_BUFFER, spriteVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(float)), verts.data(), GL_STREAM_DRAW);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, spriteIbo);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                       GL_STREAM_DRAW);
    }
};

// ---- stats --------------------------------------------------------------------------------

std::string RenderStats::ToString() const {
    std::ostringstream s;
    s << "draw calls " << drawCalls << ", triangles " << triangles << ", vertices " << vertices << ", batches " << batches
      << ", renderers " << visibleRenderers << " visible / " << culledRenderers << " culled, cameras " << cameras
      << ", ui draw calls " << uiDrawCalls << ", ui triangles " << uiTriangles << ", lines " << lineRenderers
      << ", particles " << particles;
    return s.str();
}

// ---- pipeline -----------------------------------------------------------------------------

RenderPipeline::RenderPipeline() : _gpu(std::make_unique<Gpu>()) {}

RenderPipeline::~RenderPipeline() {
    // GPU objects go while their context is still there (skipped once it has gone: they went with it).
    _gpu->Release();
}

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
    if (_systemId) return;
    _systemId = world.AddSystem(SystemPhase::Render, "render", [this] { RenderFrame(*_world); });
}

int RenderPipeline::AddOverlay(int order, std::string name, std::function<void(OverlayContext&)> draw) {
    int id = _nextPassId++;
    _overlays.push_back({id, order, std::move(name), std::move(draw)});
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

Window* RenderPipeline::window() const {
    Window* w = Window::current();
    return w && _world && w->world() == _world ? w : nullptr;
}

bool RenderPipeline::BindTarget() {
    Window* win = window();
    if (!win || !_gpu->Ensure()) return false;
    win->MakeCurrent();
    _gpu->BindTarget(std::max(1, win->renderWidth()), std::max(1, win->renderHeight()));
    return true;
}

void RenderPipeline::Finish() {
    if (gl::contextCurrent()) gl::Finish();
}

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
    Remove(c);
    c->_order = ++_cameraCounter;
    _cameras.emplace_back(c);
}
void RenderPipeline::Remove(Camera* c) {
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
void RenderPipeline::Add(MeshRenderer* r) {
    if (r->_registryIndex >= 0) return;
    r->_registryIndex = static_cast<int>(_renderers.size());
    _renderers.push_back(r);
}
void RenderPipeline::Remove(MeshRenderer* r) {
    int i = r->_registryIndex;
    if (i < 0 || static_cast<size_t>(i) >= _renderers.size() || _renderers[static_cast<size_t>(i)] != r) return;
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
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->_order < b->_order;
    });
    return out;
}

Light* RenderPipeline::sun() const {
    for (const Ref<Light>& r : _lights)
        if (Light* l = r.get(); l && l->isActiveAndEnabled() && l->type == LightType::Directional) return l;
    return nullptr;
}

RenderSettings* RenderPipeline::activeSettings() const {
    for (const Ref<RenderSettings>& r : _settings)
        if (RenderSettings* s = r.get(); s && s->isActiveAndEnabled()) return s;
    return nullptr;
}

void RenderPipeline::RenderFrame(World& world) {
    _world = &world;
    RenderStats stats;
    const int w = std::max(1, Screen::width()), h = std::max(1, Screen::height());
    Window* win = window();
    const bool gpu = win && _drawing && BindTarget();

    if (gpu) {
        gl::Viewport(0, 0, w, h);
        gl::Disable(GL_SCISSOR_TEST);
        gl::ClearColor(0, 0, 0, 1);
        gl::DepthMask(GL_TRUE);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (Camera* cam : CamerasInOrder()) {
            DrawCamera(*cam, stats, w, h);
            ++stats.cameras;
        }
    } else {
        stats.cameras = static_cast<int>(CamerasInOrder().size());
    }

    for (size_t i = 0; i < _overlays.size(); ++i) {
        auto draw = _overlays[i].draw;  // an overlay may add or remove overlays
        _drawList.Clear();
        OverlayContext ctx{world, w, h, gpu, _drawList};
        draw(ctx);
        if (gpu) DrawOverlay(_drawList, w, h, stats);
        else {
            stats.uiTriangles += _drawList.triangleCount();
            stats.uiDrawCalls += static_cast<int>(_drawList.commands().size());
        }
    }
    if (gpu) {
        if (_captureRequested) {
            ReadTarget(_capture, _captureW, _captureH);
            _captureRequested = false;
        }
        PresentTarget(*win, !world.clock().isVirtual());
        ++_framesDrawn;
    }
    _stats = stats;
    ++_frames;
}

void RenderPipeline::DrawCamera(Camera& cam, RenderStats& stats, int targetW, int targetH) {
    Gpu& g = *_gpu;
    Rect pr = cam.pixelRect();
    int vx = Mathf::Clamp(static_cast<int>(pr.x), 0, targetW), vy = Mathf::Clamp(static_cast<int>(pr.y), 0, targetH);
    int vw = Mathf::Clamp(static_cast<int>(pr.width), 0, targetW - vx), vh = Mathf::Clamp(static_cast<int>(pr.height), 0, targetH - vy);
    if (vw <= 0 || vh <= 0) return;
    gl::Viewport(vx, vy, vw, vh);
    gl::Enable(GL_SCISSOR_TEST);
    gl::Scissor(vx, vy, vw, vh);

    const RenderSettings::Values rs = RenderSettings::Active();
    const Matrix4x4 viewProj = cam.viewProjectionMatrix();
    const Vector3 camPos = cam.transform().position();

    gl::DepthMask(GL_TRUE);
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
            gl::Clear(GL_DEPTH_BUFFER_BIT);
            gl::Disable(GL_DEPTH_TEST);
            gl::Disable(GL_BLEND);
            gl::Disable(GL_CULL_FACE);
            gl::UseProgram(g.skyProgram);
            {
                Matrix4x4 inv = viewProj.Inverse();
                gl::UniformMatrix4fv(g.kInvViewProj, 1, GL_FALSE, inv.m);
            }
            gl::Uniform3f(g.kSky, rs.skyColor.r, rs.skyColor.g, rs.skyColor.b);
            gl::Uniform3f(g.kHorizon, rs.horizonColor.r, rs.horizonColor.g, rs.horizonColor.b);
            gl::BindVertexArray(g.skyVao);
            gl::DrawArrays(GL_TRIANGLES, 0, 3);
            ++stats.drawCalls;
            ++stats.triangles;
            stats.vertices += 3;
            break;
        case CameraClearFlags::SolidColor:
            gl::ClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClearFlags::Depth: gl::Clear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }

    // Gather what this camera sees.
    Plane planes[6];
    ExtractFrustum(viewProj, planes);
    struct Item {
        const Mesh* mesh;
        const Texture* texture;
        const MeshRenderer* renderer;
        bool lit, fogged, mirrored;
        Vector2 scale, offset;
        float distance;
    };
    std::vector<Item> opaque, transparent;
    const int frame = _frames + 1;
    for (MeshRenderer* r : _renderers) {
        if (!r->visible || !r->gameObject().activeInHierarchy() || !r->enabled()) continue;
        if (!(cam.cullingMask & (1 << (r->gameObject().layer() & 31)))) continue;
        MeshFilter* mf = r->GetComponent<MeshFilter>();
        Mesh* mesh = mf ? mf->Resolve() : nullptr;
        if (!mesh || mesh->triangles.empty()) continue;
        Transform& t = r->transform();
        if (r->_transformVersion != t.version() || r->_boundsMesh != mesh) {
            r->_localToWorld = t.localToWorldMatrix();
            r->_worldBounds = TransformBounds(mesh->bounds(), r->_localToWorld);
            r->_transformVersion = t.version();
            r->_boundsMesh = mesh;
            NormalMatrix(r->_localToWorld, r->_normalMatrix);
        }
        if (Outside(planes, r->_worldBounds)) {
            ++stats.culledRenderers;
            continue;
        }
        r->_visibleFrame = frame;
        ++stats.visibleRenderers;
        const Material& m = r->material;
        const Matrix4x4& M = r->_localToWorld;
        float det = M(0, 0) * (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) - M(0, 1) * (M(1, 0) * M(2, 2) - M(1, 2) * M(2, 0)) +
                    M(0, 2) * (M(1, 0) * M(2, 1) - M(1, 1) * M(2, 0));
        Item it{mesh, m.ResolveTexture(), r, m.lit, m.fogged, det < 0, m.mainTextureScale, m.mainTextureOffset,
                (r->_worldBounds.center - camPos).sqrMagnitude()};
        (m.isTransparent() ? transparent : opaque).push_back(it);
    }

    auto sameBatch = [](const Item& a, const Item& b) {
        return a.mesh == b.mesh && a.texture == b.texture && a.lit == b.lit && a.fogged == b.fogged &&
               a.mirrored == b.mirrored && a.scale == b.scale && a.offset == b.offset;
    };
    auto batchLess = [](const Item& a, const Item& b) {
        if (a.lit != b.lit) return a.lit < b.lit;
        if (a.texture != b.texture) return std::less<const Texture*>()(a.texture, b.texture);
        if (a.mesh != b.mesh) return std::less<const Mesh*>()(a.mesh, b.mesh);
        if (a.fogged != b.fogged) return a.fogged < b.fogged;
        if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
        if (a.scale.x != b.scale.x) return a.scale.x < b.scale.x;
        if (a.scale.y != b.scale.y) return a.scale.y < b.scale.y;
        if (a.offset.x != b.offset.x) return a.offset.x < b.offset.x;
        return a.offset.y < b.offset.y;
    };
    std::sort(opaque.begin(), opaque.end(), batchLess);
    std::sort(transparent.begin(), transparent.end(), [](const Item& a, const Item& b) { return a.distance > b.distance; });

    gl::UseProgram(g.meshProgram);
    gl::UniformMatrix4fv(g.mViewProj, 1, GL_FALSE, viewProj.m);
    Vector3 lightDir{0.3f, -1.0f, 0.4f};
    Color lightColor = Color::black();
    if (Light* sunLight = sun()) {
        lightDir = sunLight->direction();
        lightColor = sunLight->color * sunLight->intensity;
    }
    lightDir = lightDir.normalized();
    gl::Uniform3f(g.mLightDir, lightDir.x, lightDir.y, lightDir.z);
    gl::Uniform3f(g.mLightColor, lightColor.r, lightColor.g, lightColor.b);
    gl::Uniform3f(g.mAmbient, rs.ambientLight.r, rs.ambientLight.g, rs.ambientLight.b);
    gl::Uniform1i(g.mTex, 0);
    gl::ActiveTexture(GL_TEXTURE0);

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);

    auto drawRun = [&](const Item* first, size_t count) {
        const Item& k = *first;
        g.instanceData.clear();
        g.instanceData.reserve(count * kInstanceFloats);
        for (size_t i = 0; i < count; ++i) {
            const MeshRenderer* r = first[i].renderer;
            const Color& c = r->material.color;
            g.instanceData.insert(g.instanceData.end(), r->_localToWorld.m, r->_localToWorld.m + 16);
            g.instanceData.insert(g.instanceData.end(), {c.r, c.g, c.b, c.a});
            g.instanceData.insert(g.instanceData.end(), r->_normalMatrix, r->_normalMatrix + 9);
        }
        GLuint vao = k.mesh->glVertexArray();
        if (!vao) return;
        gl::BindVertexArray(vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.instanceVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.instanceData.size() * sizeof(float)), g.instanceData.data(),
                       GL_STREAM_DRAW);
        const GLsizei stride = kInstanceFloats * sizeof(float);
        for (int a = 0; a < 4; ++a) {
            gl::EnableVertexAttribArray(static_cast<GLuint>(3 + a));
            gl::VertexAttribPointer(static_cast<GLuint>(3 + a), 4, GL_FLOAT, GL_FALSE, stride,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(a * 4) * sizeof(float)));
            gl::VertexAttribDivisor(static_cast<GLuint>(3 + a), 1);
        }
        gl::EnableVertexAttribArray(7);
        gl::VertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(16 * sizeof(float)));
        gl::VertexAttribDivisor(7, 1);
        for (int a = 0; a < 3; ++a) {
            gl::EnableVertexAttribArray(static_cast<GLuint>(8 + a));
            gl::VertexAttribPointer(static_cast<GLuint>(8 + a), 3, GL_FLOAT, GL_FALSE, stride,
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(20 + a * 3) * sizeof(float)));
            gl::VertexAttribDivisor(static_cast<GLuint>(8 + a), 1);
        }
        const Texture* tex = k.texture ? k.texture : Texture::White().get();
        gl::BindTexture(GL_TEXTURE_2D, tex->glHandle());
        gl::Uniform1i(g.mLit, k.lit ? 1 : 0);
        gl::Uniform4f(g.mUv, k.scale.x, k.scale.y, k.offset.x, k.offset.y);
        g.SetFog(g.mFogMode, g.mFogColor, g.mFogParams, g.mCameraPos, rs, camPos, k.fogged);
        gl::FrontFace(k.mirrored ? GL_CCW : GL_CW);
        gl::DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(k.mesh->triangles.size()), GL_UNSIGNED_INT, nullptr,
                                  static_cast<GLsizei>(count));
        ++stats.drawCalls;
        if (count > 1) ++stats.batches;
        stats.triangles += k.mesh->triangleCount() * static_cast<int>(count);
        stats.vertices += static_cast<int>(k.mesh->vertices.size() * count);
    };

    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
    for (size_t i = 0; i < opaque.size();) {
        size_t j = i + 1;
        while (j < opaque.size() && sameBatch(opaque[i], opaque[j])) ++j;
        drawRun(&opaque[i], j - i);
        i = j;
    }

    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::DepthMask(GL_FALSE);
    for (const Item& it : transparent) drawRun(&it, 1);

    // Camera passes of other modules (lines, particles): camera-facing geometry built on the
    // CPU each frame, alpha blended, fogged like the scene.
    if (!_cameraPasses.empty()) {
        gl::Disable(GL_CULL_FACE);
        gl::UseProgram(g.spriteProgram);
        gl::UniformMatrix4fv(g.sMatrix, 1, GL_FALSE, viewProj.m);
        gl::Uniform1i(g.sTex, 0);
        g.SetFog(g.sFogMode, g.sFogColor, g.sFogParams, g.sCameraPos, rs, camPos, true);
        for (size_t i = 0; i < _cameraPasses.size(); ++i) {
            auto build = _cameraPasses[i].build;  // a pass may add or remove passes
            _worldGeometry.vertices.clear();
            _worldGeometry.indices.clear();
            _worldGeometry.batches.clear();
            CameraPassContext ctx{*_world, cam, _worldGeometry, stats};
            build(ctx);
            DrawWorldGeometry(_worldGeometry, stats);
        }
    }

    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
    gl::BindVertexArray(0);
    gl::FrontFace(GL_CW);
}

void RenderPipeline::DrawWorldGeometry(const WorldGeometry& geometry, RenderStats& stats) {
    if (geometry.batches.empty()) return;
    Gpu& g = *_gpu;
    gl::Enable(GL_BLEND);
    gl::DepthMask(GL_FALSE);
    {
        const WorldGeometry& fx = geometry;
        g.UploadSprite(fx.vertices, fx.indices);
        for (const WorldGeometry::Batch& b : fx.batches) {
            const Texture* tex = b.texture ? b.texture : Texture::White().get();
            gl::BindTexture(GL_TEXTURE_2D, tex->glHandle());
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

void RenderPipeline::ReadTarget(std::vector<uint8_t>& rgba, int& width, int& height) {
    Gpu& g = *_gpu;
    width = g.fboW;
    height = g.fboH;
    rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0);
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows run bottom to top; images top to bottom.
    const size_t row = static_cast<size_t>(width) * 4u;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.data(), tmp.data() + row, b);
    }
}

// Scales the target to the window and shows it; the window paces the frame.
void RenderPipeline::PresentTarget(Window& window, bool pace) {
    Gpu& g = *_gpu;
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const int w = window.width(), h = window.height();
    const bool same = g.fboW == w && g.fboH == h;
    gl::BlitFramebuffer(0, 0, g.fboW, g.fboH, 0, 0, w, h, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    window.SwapBuffers(pace);
}

void RenderPipeline::DrawOverlay(const DrawList2D& list, int w, int h, RenderStats& stats) {
    if (list.commands().empty()) return;
    Gpu& g = *_gpu;
    g.spriteData.clear();
    g.spriteData.reserve(list.vertices().size() * 9);
    for (const Vertex2D& v : list.vertices())
        g.spriteData.insert(g.spriteData.end(),
                            {v.position.x, v.position.y, 0.0f, v.uv.x, v.uv.y, v.color.r, v.color.g, v.color.b, v.color.a});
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
    gl::Uniform1i(g.sFogMode, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    g.UploadSprite(g.spriteData, list.indices());
    for (const DrawCommand2D& c : list.commands()) {
        if (c.indexCount == 0) continue;
        if (c.clip.width >= 0) {
            gl::Enable(GL_SCISSOR_TEST);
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
    gl::Disable(GL_SCISSOR_TEST);
    gl::Disable(GL_BLEND);
    gl::DepthMask(GL_TRUE);
    gl::BindVertexArray(0);
}

}  // namespace hf
