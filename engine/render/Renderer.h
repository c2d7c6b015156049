#pragma once
// The per-world render pipeline: one Render-phase system ("render") that runs the passes
// their owners registered, in order, and presents. The pipeline itself owns only the scene
// pass; other modules add theirs, so render depends on nothing above it:
//
//   per camera, by depth:  scene (meshes)  ->  camera passes by order (fx: lines, particles)
//   then over the image:   overlays by order (ui: world-space canvases 100, screen canvases
//                          200, touch controls 300, the OnGUI pass 400)
//
// Without a window the overlays still run (so UI layout, pointer routing and OnGUI behave
// the same headless); camera passes and all GPU work are skipped.
//
// Scene pass: the sun's shadow map (fitted to the part of the view within the quality's shadow
// distance, filtered), then clear (sky gradient with the sun, colour, depth or nothing), cull
// mesh renderers against the view frustum, draw opaque renderers batched by mesh and material
// (one instanced draw per batch; colour may differ inside a batch) and each scatter's visible
// copies in one instanced draw, then transparent ones far to near. Lit surfaces are shaded in
// linear light (hemisphere ambient, the sun, up to four point lights) and tone mapped.
//
// Targets: the scene renders at the quality's resolution scale, multisampled where the
// context can (else, at medium and high, a post-process anti-aliasing pass), and is resolved
// into the full-size image the overlays draw on, which is presented and captured.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/render/Draw2D.h"

namespace hf {

class World;
struct FrameTimes;
class Window;
class Texture;
class Camera;
class Light;
class MeshRenderer;
class RenderSettings;
class MeshScatter;

struct RenderStats {
    int drawCalls = 0;  // every draw submitted, 3D and 2D
    int triangles = 0;
    int vertices = 0;
    int batches = 0;            // instanced 3D draws (several renderers each)
    int visibleRenderers = 0;   // mesh renderers drawn (summed over cameras)
    int culledRenderers = 0;    // rejected by the frustum test
    int cameras = 0;
    int uiDrawCalls = 0;        // the 2D share of drawCalls
    int uiTriangles = 0;
    int lineRenderers = 0;
    int particles = 0;
    int shadowDrawCalls = 0;   // the shadow map's share of drawCalls
    int shadowTriangles = 0;   // the shadow map's share of triangles
    int instances = 0;         // scatter copies drawn (summed over cameras, shadows excluded)
    int msaaSamples = 0;       // of the scene target this frame
    bool postAntialias = false;
    // "draw calls 14, triangles 5120, vertices 9000, batches 6, renderers 40 visible / 3 culled, ..."
    std::string ToString() const;
};

// Camera-facing geometry a camera pass hands back, drawn alpha blended with the camera's fog.
struct WorldGeometry {
    std::vector<float> vertices;  // x y z u v r g b a, world space
    std::vector<uint32_t> indices;
    struct Batch {
        const Texture* texture = nullptr;  // null draws white
        bool additive = false;
        uint32_t firstIndex = 0;
        uint32_t indexCount = 0;
    };
    std::vector<Batch> batches;

    void PushVertex(const Vector3& p, float u, float v, const Color& c) {
        vertices.insert(vertices.end(), {p.x, p.y, p.z, u, v, c.r, c.g, c.b, c.a});
    }
    uint32_t vertexCount() const { return static_cast<uint32_t>(vertices.size() / 9); }
};

struct CameraPassContext {
    World& world;
    const Camera& camera;
    WorldGeometry& geometry;  // empty at the start of each pass
    RenderStats& stats;       // the pass adds its own counts (lines, particles)
};

struct OverlayContext {
    World& world;
    int width;   // render target in pixels
    int height;
    bool gpu;    // a GL context is drawing this frame
    DrawList2D& drawList;  // cleared before each overlay; drawn after it returns
};

class RenderPipeline {
public:
    RenderPipeline();
    ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    static RenderPipeline& Of(World& world);
    // The current world's pipeline, created on first use; null without a world.
    static RenderPipeline* Current();

    // Adds this world's Render-phase system (once). Whoever opens a window for the world does
    // it; so does the UI.
    void Install(World& world);
    bool installed() const { return _systemId != 0; }

    // World-space geometry drawn after the scene for each camera, lowest order first.
    int AddCameraPass(int order, std::string name, std::function<void(CameraPassContext&)> build);
    void RemoveCameraPass(int id);
    // 2D passes drawn over the cameras, lowest order first (ties: first added first).
    int AddOverlay(int order, std::string name, std::function<void(OverlayContext&)> draw);
    void RemoveOverlay(int id);
    // Names of the registered passes in the order they run: "scene", camera passes, overlays.
    std::vector<std::string> PassNames() const;

    // Off: frames run every pass as headless (layout, OnGUI) but put nothing on the GPU, while
    // the screen keeps the window's size. The screenshot run simulates its lead-in frames so.
    void SetDrawing(bool drawing) { _drawing = drawing; }
    bool drawing() const { return _drawing; }

    // Statistics of the last finished frame.
    const RenderStats& stats() const { return _stats; }
    int framesRendered() const { return _frames; }
    // Frames that went to the GPU.
    int framesDrawn() const { return _framesDrawn; }
    // The world's window, or null when it has none (headless).
    Window* window() const;
    // Binds the off-screen target the scene is drawn into (at the render resolution) and
    // returns false without a GL context. Benchmarks drawing on their own use it.
    bool BindTarget();
    // Caps multisampling below what the context offers (0: none, so the post-process pass is
    // used where the quality asks for anti-aliasing). -1 lifts the cap.
    void LimitMsaa(int samples) { _msaaCap = samples; }
    // Blocks until the GPU has drawn everything submitted (benchmarks time whole frames with it).
    void Finish();

    // Draws one frame now at the frame's times (the Render system calls this); without times,
    // at those of the world's last phase.
    void RenderFrame(World& world, const FrameTimes& times);
    void RenderFrame(World& world);

    // Copies the final image of the next rendered frame (RGBA8, rows top to bottom).
    void RequestCapture() { _captureRequested = true; }
    bool hasCapture() const { return !_capture.empty(); }
    bool TakeCapture(std::vector<uint8_t>& rgba, int& width, int& height);

    // Component registries (the components maintain them from OnEnable / OnDisable).
    void Add(Camera* c);
    void Remove(Camera* c);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(RenderSettings* s);
    void Remove(RenderSettings* s);
    void Add(MeshRenderer* r);
    void Remove(MeshRenderer* r);
    void Add(MeshScatter* s);
    void Remove(MeshScatter* s);
    std::vector<Camera*> CamerasInOrder() const;
    Light* sun() const;
    RenderSettings* activeSettings() const;

    struct Gpu;          // GL objects, private to the renderer
    struct CameraFrame;  // one camera's view while its scene pass draws, private to the renderer

private:
    struct Overlay {
        int id;
        int order;
        std::string name;
        std::function<void(OverlayContext&)> draw;
    };
    struct CameraPass {
        int id;
        int order;
        std::string name;
        std::function<void(CameraPassContext&)> build;
    };
    void ReadTarget(std::vector<uint8_t>& rgba, int& width, int& height);
    void PresentTarget(Window& window, bool pace);
    // One camera's scene pass, stage by stage.
    void DrawCamera(Camera& cam, RenderStats& stats, int targetW, int targetH, float scale);
    bool SetCameraViewport(const Camera& cam, int targetW, int targetH, float scale);
    void ClearCamera(CameraFrame& f);
    void GatherRenderers(CameraFrame& f);
    void GatherPointLights(CameraFrame& f);
    void DrawOpaque(CameraFrame& f);
    void DrawScatters(CameraFrame& f);
    void DrawTransparent(CameraFrame& f);
    void DrawCameraPasses(CameraFrame& f);
    void DrawShadowMap(const Camera& cam, RenderStats& stats);
    void DrawWorldGeometry(const WorldGeometry& g, RenderStats& stats);
    void DrawOverlay(const DrawList2D& list, int w, int h, RenderStats& stats);

    World* _world = nullptr;
    int _systemId = 0;
    std::vector<Overlay> _overlays;
    std::vector<CameraPass> _cameraPasses;
    int _nextPassId = 1;
    WorldGeometry _worldGeometry;
    RenderStats _stats;
    int _frames = 0;
    int _framesDrawn = 0;
    float _shaderTime = 0;  // game seconds of the frame being drawn (water, foliage sway)
    bool _drawing = true;
    DrawList2D _drawList;
    std::unique_ptr<Gpu> _gpu;
    bool _captureRequested = false;
    std::vector<uint8_t> _capture;
    int _captureW = 0, _captureH = 0;

    std::vector<Ref<Camera>> _cameras;
    uint64_t _cameraCounter = 0;
    std::vector<Ref<Light>> _lights;
    std::vector<Ref<RenderSettings>> _settings;
    std::vector<MeshRenderer*> _renderers;
    std::vector<Ref<MeshScatter>> _scatters;
    int _msaaCap = -1;
};

}  // namespace hf
