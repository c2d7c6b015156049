#pragma once
// The per-world render pipeline. Each frame (the Render phase of the loop) it draws every
// enabled camera in order of depth, then the 2D overlays in order (UI canvases, then the
// immediate-mode GUI pass), then presents. Without a window it still runs the overlays, so UI
// layout, pointer routing and OnGUI behave the same headless; only the GPU work is skipped.
//
// Per camera: clear (sky gradient, colour, depth or nothing), cull mesh renderers against the
// view frustum, draw opaque renderers batched by mesh and material (one instanced draw per
// batch; colour may differ inside a batch), then transparent ones far to near, then line
// renderers and particles.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Draw2D.h"

namespace hf {

class World;
class Window;
class Camera;
class Light;
class MeshRenderer;
class RenderSettings;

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
    // "draw calls 14, triangles 5120, vertices 9000, batches 6, renderers 40 visible / 3 culled, ..."
    std::string ToString() const;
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

    // Adds this world's Render-phase system (once). Window::Open does it; so does the UI.
    void Install(World& world);
    bool installed() const { return _systemId != 0; }

    // 2D passes drawn over the cameras, lowest order first. The one that runs World::RunOnGUI
    // marks itself with runsGuiPass; without one the pipeline runs OnGUI itself (nothing drawn).
    int AddOverlay(int order, std::string name, std::function<void(OverlayContext&)> draw, bool runsGuiPass = false);
    void RemoveOverlay(int id);

    // Statistics of the last finished frame.
    const RenderStats& stats() const { return _stats; }
    int framesRendered() const { return _frames; }
    Window* window() const { return _window.get(); }

    // Draws one frame now (the Render system calls this).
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
    std::vector<Camera*> CamerasInOrder() const;
    Light* sun() const;
    RenderSettings* activeSettings() const;

    struct Gpu;  // GL objects, private to the renderer

private:
    friend class Window;
    struct Overlay {
        int id;
        int order;
        std::string name;
        std::function<void(OverlayContext&)> draw;
        bool runsGui;
    };
    void AttachWindow(std::unique_ptr<Window> w);
    void DetachWindow();
    void DrawCamera(Camera& cam, RenderStats& stats, int targetW, int targetH);
    void DrawOverlay(const DrawList2D& list, int w, int h, RenderStats& stats);

    World* _world = nullptr;
    int _systemId = 0;
    std::vector<Overlay> _overlays;
    int _nextOverlayId = 1;
    RenderStats _stats;
    int _frames = 0;
    DrawList2D _drawList;
    std::unique_ptr<Window> _window;
    std::unique_ptr<Gpu> _gpu;
    bool _captureRequested = false;
    std::vector<uint8_t> _capture;
    int _captureW = 0, _captureH = 0;

    std::vector<Ref<Camera>> _cameras;
    uint64_t _cameraCounter = 0;
    std::vector<Ref<Light>> _lights;
    std::vector<Ref<RenderSettings>> _settings;
    std::vector<MeshRenderer*> _renderers;
};

}  // namespace hf
