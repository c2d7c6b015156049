#pragma once
// The UI's place in the frame. InstallUi(world) adds, once per world: pointer routing in the
// late phase (after game code has read this frame's input), and four overlays on the render
// pipeline, in this order: world-space canvases, screen-space canvases, the on-screen touch
// controls, and the immediate-mode GUI pass that runs every component's OnGUI (the only place
// OnGUI runs once the UI is installed). Without a window the same passes run without drawing,
// so UI behaviour is testable headless. Canvases install it themselves when they are enabled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Ref.h"

namespace hf {

class World;
class Canvas;
namespace detail {
struct LayoutMemo;
}

// Overlay orders on the render pipeline; other modules' overlays may go between them.
constexpr int kWorldCanvasOverlay = 100;
constexpr int kScreenCanvasOverlay = 200;
constexpr int kTouchControlsOverlay = 300;
constexpr int kGuiOverlay = 400;

void InstallUi(World& world);

class UiSystem {
public:
    UiSystem();
    ~UiSystem();
    static UiSystem& Of(World& world);
    bool installed() const { return _installed; }

    // Root canvases register themselves while enabled. In drawing order: world-space ones
    // first (under the screen), then screen-space ones by sortingOrder, then age.
    void Add(Canvas* c);
    void Remove(Canvas* c);
    std::vector<Canvas*> CanvasesInOrder() const;
    // Headless runs lay a canvas out again only when something under it changed; this holds
    // what each canvas looked like after its last layout.
    detail::LayoutMemo& layoutMemo() { return *_layoutMemo; }

private:
    friend void InstallUi(World& world);
    bool _installed = false;
    std::vector<Ref<Canvas>> _canvases;
    uint64_t _counter = 0;
    std::unique_ptr<detail::LayoutMemo> _layoutMemo;
};

}  // namespace hf
