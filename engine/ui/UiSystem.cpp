/*
 * Walks every active root canvas to lay out, paint or hit-test its elements, and hooks those walks
 * into the world's frame. UiSystem keeps the canvases and yields them bottom to top; Walker then
 * descends each tree, carrying transform, alpha, raycast blocking and clip from parent to child.
 * Painting and raycasting share that descent, so what is hit agrees with what is drawn. Without a
 * draw list the walk only lays out, and a memo of the previous layout lets unchanged canvases be
 * skipped. InstallUi registers the overlays and the event system, once per world.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Draw2D.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GuiPass.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiPainter.h"
#include "engine/ui/detail/UiInternal.h"
#include "engine/ui/detail/TouchControlsOverlay.h"
#include "engine/ui/detail/UiWalk.h"

namespace hf {

using detail::CanvasToScreen;
using detail::LocalMatrix;

// ---- registry -----------------------------------------------------------------------------

// ---- headless layout memo -----------------------------------------------------------------

namespace detail {

// One object under a root canvas as the last layout left it, in walk order (an object, then
// each child in sibling order, descending into the active ones).
struct LayoutEntry {
    Ref<GameObject> obj;
    // False for an object that was skipped. Such an entry keeps the defaults below and is not
    // followed by entries for its descendants.
    bool active = false;
    uint64_t version = 0;       // its transform's, after layout
    size_t children = 0;
    size_t components = 0;
    Ref<RectTransform> rect;
    // Tells "never had a RectTransform" apart from "had one that is gone", since rect is null in
    // both cases.
    bool hadRect = false;
    Vector2 fields[5];          // anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition
};

struct CanvasMemo {
    Ref<Canvas> canvas;
    std::vector<LayoutEntry> entries;
};

// The remembered layouts, one per canvas, found by linear search. The reference For returns is
// good only until the next call, which may erase or append and so move the elements.
struct LayoutMemo {
    std::vector<CanvasMemo> canvases;
    CanvasMemo& For(Canvas& c) {
        // Drops canvases that no longer exist, so the list does not grow as canvases come and go.
        canvases.erase(std::remove_if(canvases.begin(), canvases.end(), [](const CanvasMemo& m) { return !m.canvas; }),
                       canvases.end());
        for (CanvasMemo& m : canvases)
            if (m.canvas.get() == &c) return m;
        canvases.push_back({Ref<Canvas>(&c), {}});
        return canvases.back();
    }
};

}  // namespace detail

namespace {

// An object waiting to be destroyed counts as inactive, so it leaves the layout before it is
// actually removed.
bool Active(const GameObject& g) { return g.activeInHierarchy() && !g.destroyRequested(); }

void Fill(detail::LayoutEntry& e, GameObject& g) {
    e.version = g.transform().version();
    e.children = g.transform().children().size();
    e.components = g.components().size();
    RectTransform* rt = g.GetComponent<RectTransform>();
    e.rect = Ref<RectTransform>(rt);
    e.hadRect = rt != nullptr;
    if (rt) {
        e.fields[0] = rt->anchorMin;
        e.fields[1] = rt->anchorMax;
        e.fields[2] = rt->pivot;
        e.fields[3] = rt->sizeDelta;
        e.fields[4] = rt->anchoredPosition;
    }
}

// Compares the cheap signs of change: transform version, child and component counts, and the five
// layout fields. The fields are compared by value because they are public and can be assigned
// without any call that would announce it.
bool SameAsFilled(const detail::LayoutEntry& e, const GameObject& g) {
    if (g.transform().version() != e.version || g.transform().children().size() != e.children ||
        g.components().size() != e.components)
        return false;
    const RectTransform* rt = e.rect.get();
    if (!rt) return !e.hadRect;  // had none, and the same components
    return rt->anchorMin == e.fields[0] && rt->anchorMax == e.fields[1] && rt->pivot == e.fields[2] &&
           rt->sizeDelta == e.fields[3] && rt->anchoredPosition == e.fields[4];
}

// Lays out one object's subtree as the full walk would, recording it.
void LayoutRecord(GameObject& g, std::vector<detail::LayoutEntry>& out) {
    // An index and not a reference, because the recursion appends to the same vector and may
    // reallocate it.
    const size_t at = out.size();
    out.push_back({});
    out[at].obj = Ref<GameObject>(&g);
    out[at].active = true;
    // Iterates over a copy, so a change to the child list during layout cannot invalidate the
    // loop.
    for (Transform* t : std::vector<Transform*>(g.transform().children())) {
        GameObject& child = t->gameObject();
        if (!Active(child)) {
            detail::LayoutEntry skipped;
            skipped.obj = Ref<GameObject>(&child);
            out.push_back(std::move(skipped));
            continue;
        }
        // Synced before descending, parent first, in the same order as Walker::Visit.
        if (auto* rt = child.GetComponent<RectTransform>()) rt->SyncTransform();
        LayoutRecord(child, out);
    }
    // Filled last, so the recorded version includes whatever laying out the children did to this
    // object. Recorded earlier, it could be stale at once and the canvas would never match its
    // memo.
    Fill(out[at], g);
}

// True when the subtree is as recorded: then laying it out again would change nothing.
bool Unchanged(const GameObject& g, const std::vector<detail::LayoutEntry>& in, size_t& i) {
    // The cursor i runs through the entries in the order LayoutRecord wrote them. For a root with
    // an inactive child and an active leaf it goes from 0 to 3, matching three entries. With an
    // empty memo the first test fails, which forces the first layout.
    if (i >= in.size() || in[i].obj.get() != &g || !SameAsFilled(in[i], g)) return false;
    ++i;
    for (const Transform* t : g.transform().children()) {
        const GameObject& child = t->gameObject();
        // Checking identity at each position catches reordered or swapped children, which the
        // child count alone would miss.
        if (i >= in.size() || in[i].obj.get() != &child) return false;
        const bool active = Active(child);
        if (active != in[i].active) return false;
        if (!active) {
            ++i;
            continue;
        }
        if (!Unchanged(child, in, i)) return false;
    }
    return true;
}

}  // namespace

// The constructor and destructor are defined here because the unique_ptr needs the complete
// LayoutMemo type, which this file defines.
UiSystem::UiSystem() : _layoutMemo(std::make_unique<detail::LayoutMemo>()) {}
UiSystem::~UiSystem() = default;

UiSystem& UiSystem::Of(World& world) { return world.Service<UiSystem>(); }

// Adding a canvas again does not duplicate it: the old entry goes first and the canvas gets a
// fresh, higher order, which puts it above others with the same sortingOrder.
void UiSystem::Add(Canvas* c) {
    Remove(c);
    c->_order = ++_counter;
    _canvases.emplace_back(c);
}

void UiSystem::Remove(Canvas* c) {
    _canvases.erase(std::remove_if(_canvases.begin(), _canvases.end(), [c](const Ref<Canvas>& r) { return !r || r.get() == c; }),
                    _canvases.end());
}

// Returns canvases bottom to top. Nested canvases are left out, as their objects are reached
// through the root's tree.
std::vector<Canvas*> UiSystem::CanvasesInOrder() const {
    std::vector<Canvas*> out;
    for (const Ref<Canvas>& r : _canvases)
        if (Canvas* c = r.get(); c && c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    // World-space canvases belong to the scene and go under every screen-space one.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        bool wa = a->renderMode == RenderMode::WorldSpace, wb = b->renderMode == RenderMode::WorldSpace;
        // Render mode outranks sortingOrder: a world-space canvas with order 5 still comes before
        // a screen one with order 0.
        if (wa != wb) return wa;
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->_order < b->_order;
    });
    return out;
}

// ---- walking the canvases -----------------------------------------------------------------

namespace {

struct Hit {
    Graphic* graphic;
    Matrix4x4 toScreen;
    bool clipped;
    Rect clip;  // screen pixels, origin bottom-left
    int sortingOrder;
    int depth;
};

// One descent with three uses: list set paints, hits set collects raycast candidates, and neither
// set only brings transforms up to date.
struct Walker {
    DrawList2D* list = nullptr;
    std::vector<Hit>* hits = nullptr;
    detail::LayoutMemo* memo = nullptr;  // layout only: skip canvases that did not change
    float width = 0, height = 0;
    int sortingOrder = 0;
    int depth = 0;


    // The inherited state is passed by value, so what one child changes never reaches its
    // siblings.
    void Visit(GameObject& obj, const Matrix4x4& m, float alpha, bool blocks, bool clipped, Rect clip) {
        if (CanvasGroup* g = obj.GetComponent<CanvasGroup>(); g && g->enabled()) {
            // Nested groups multiply: 0.5 inside 0.5 gives 0.25. With ignoreParentGroups the inner
            // one starts again from 1 and stays at 0.5.
            alpha = (g->ignoreParentGroups ? 1.0f : alpha) * Mathf::Clamp01(g->alpha);
            blocks = (g->ignoreParentGroups ? true : blocks) && g->blocksRaycasts;
        }
        for (auto& c : obj.components()) {
            auto* gr = detail::ComponentCast<Graphic>(c.get());
            if (!gr || !gr->alive() || !gr->enabled()) continue;
            // Counts every enabled graphic, raycast target or not, so depth follows the paint
            // order within the canvas.
            ++depth;
            if (list) {
                UiPainter painter(*list, m, height, alpha);
                gr->Paint(painter);
            }
            if (hits && gr->raycastTarget && blocks) hits->push_back({gr, m, clipped, clip, sortingOrder, depth});
        }
        bool pushed = false;
        // Handled after the object's own graphics, so a mask clips its descendants but not the
        // graphics beside it.
        if (RectMask2D* mask = obj.GetComponent<RectMask2D>(); mask && mask->enabled()) {
            Rect r = TransformedBounds(m, EnsureRectTransform(obj).rect());
            if (clipped) {
                float ax = std::max(r.x, clip.x), ay = std::max(r.y, clip.y);
                float bx = std::min(r.xMax(), clip.xMax()), by = std::min(r.yMax(), clip.yMax());
                // Intersection with the outer clip. A mask spanning 0 to 100 inside a clip from 50
                // to 200 leaves x 50, width 50; if it spans 0 to 40 the width would be -10 and is
                // held at 0, so nothing shows.
                r = {ax, ay, std::max(0.0f, bx - ax), std::max(0.0f, by - ay)};
            }
            clip = r;
            clipped = true;
            if (list) {
                // Flips to the draw list's top-left origin: on a screen 600 high, a rect from y
                // 100 to 150 starts 450 from the top.
                list->PushClip({r.x, height - r.yMax(), r.width, r.height});
                pushed = true;
            }
        }
        // Children in sibling order; a copy, since painting must not reorder but hooks might.
        std::vector<Transform*> children = obj.transform().children();
        for (Transform* t : children) {
            GameObject& child = t->gameObject();
            if (!child.activeInHierarchy() || child.destroyRequested()) continue;
            // Must come before LocalMatrix, which reads the transform that this call updates.
            if (auto* rt = child.GetComponent<RectTransform>()) rt->SyncTransform();
            Visit(child, m * LocalMatrix(*t), alpha, blocks, clipped, clip);
        }
        if (pushed) list->PopClip();
    }

    void Canvas_(Canvas& canvas) {
        canvas.UpdateScreenRect();
        bool valid = true;
        Matrix4x4 base = CanvasToScreen(canvas, width, height, valid);
        // Without a usable mapping to the screen the canvas is neither laid out below its root,
        // painted nor hit.
        if (!valid) return;
        if (!list && !hits && memo) {
            // Layout only: skip the canvas when nothing under it changed since its last layout.
            detail::CanvasMemo& m = memo->For(canvas);
            size_t i = 0;
            // The cursor must also have reached the end, so that leftover entries count as a
            // change.
            if (Unchanged(canvas.gameObject(), m.entries, i) && i == m.entries.size()) return;
            m.entries.clear();
            LayoutRecord(canvas.gameObject(), m.entries);
            return;
        }
        sortingOrder = canvas.sortingOrder;
        // Depth restarts for each canvas, so depths compare only within one canvas.
        depth = 0;
        Visit(canvas.gameObject(), base, 1.0f, true, false, {});
    }
};

// Inverse of the plane-to-screen mapping (rows and columns x, y, w of the 4x4).
bool ScreenToLocal(const Matrix4x4& m, const Vector2& s, Vector2& out) {
    // Local points lie at z 0, so the z column drops out, and the z row is not needed for a screen
    // position. That leaves a 3x3 matrix that can be inverted directly.
    float a = m(0, 0), b = m(0, 1), c = m(0, 3);
    float d = m(1, 0), e = m(1, 1), f = m(1, 3);
    float g = m(3, 0), h = m(3, 1), i = m(3, 3);
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // The plane has collapsed to a line or point on screen, for example through zero scale, so no
    // single local point matches.
    if (std::fabs(det) < 1e-12f) return false;
    // Adjugate times (s.x, s.y, 1).
    float x = (e * i - f * h) * s.x + (c * h - b * i) * s.y + (b * f - c * e);
    float y = (f * g - d * i) * s.x + (a * i - c * g) * s.y + (c * d - a * f);
    // The determinant is never divided out, because it cancels in x / w. With scale 2 and offset
    // (100, 50), the screen point (120, 70) gives x 40, y 40 and w 4, hence local (10, 10).
    float w = (d * h - e * g) * s.x + (b * g - a * h) * s.y + (a * e - b * d);
    if (std::fabs(w) < 1e-12f) return false;
    out = {x / w, y / w};
    return true;
}

}  // namespace

namespace detail::uiwalk {

// Paints only the canvases of the given layer, so the world-space and screen overlays split the
// set between them. A null list makes it a layout pass.
void Paint(DrawList2D* list, float width, float height, Layer layer) {
    World* w = World::current();
    if (!w) return;
    Walker walker;
    walker.list = list;
    walker.width = width;
    walker.height = height;
    walker.memo = &UiSystem::Of(*w).layoutMemo();
    for (Canvas* c : UiSystem::Of(*w).CanvasesInOrder())
        if ((c->renderMode == RenderMode::WorldSpace) == (layer == Layer::WorldSpace)) walker.Canvas_(*c);
}

std::vector<RaycastResult> Raycast(const Vector2& p) {
    std::vector<RaycastResult> out;
    World* w = World::current();
    if (!w) return out;
    std::vector<Hit> hits;
    Walker walker;
    // No memo is set here, so each raycast walks the trees in full, syncing transforms on the way.
    walker.hits = &hits;
    walker.width = static_cast<float>(Screen::width());
    walker.height = static_cast<float>(Screen::height());
    auto canvases = UiSystem::Of(*w).CanvasesInOrder();
    // Topmost canvas first; within one, the element drawn last first.
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        // The buffer is reused per canvas; without clearing it, hits from the canvas above would
        // be reported again.
        hits.clear();
        walker.Canvas_(**it);
        for (auto h = hits.rbegin(); h != hits.rend(); ++h) {
            // Clip edges count as inside. The clip test comes first because it is cheaper than
            // inverting the matrix.
            if (h->clipped && !(p.x >= h->clip.x && p.x <= h->clip.xMax() && p.y >= h->clip.y && p.y <= h->clip.yMax()))
                continue;
            Vector2 local;
            if (!ScreenToLocal(h->toScreen, p, local)) continue;
            if (!h->graphic->HitTest(local)) continue;
            out.push_back({h->graphic, &h->graphic->gameObject(), h->sortingOrder, h->depth});
        }
    }
    return out;
}

}  // namespace detail::uiwalk

// ---- installation -------------------------------------------------------------------------

void InstallUi(World& world) {
    UiSystem& ui = UiSystem::Of(world);
    // A repeated call must do nothing, or the overlays and the event system would be added twice
    // and run twice per frame.
    if (ui._installed) return;
    ui._installed = true;
    // Pointer routing reads input: make sure the world's input listens to the pump from the start.
    Input::system();
    RenderPipeline& pipeline = RenderPipeline::Of(world);
    pipeline.Install(world);
    // Headless runs only lay out (transforms stay current for game code); nothing is drawn.
    pipeline.AddOverlay(kWorldCanvasOverlay, "world-space ui", [](OverlayContext& ctx) {
        detail::uiwalk::Paint(ctx.gpu ? &ctx.drawList : nullptr, static_cast<float>(ctx.width),
                              static_cast<float>(ctx.height), detail::uiwalk::Layer::WorldSpace);
    });
    pipeline.AddOverlay(kScreenCanvasOverlay, "screen ui", [](OverlayContext& ctx) {
        detail::uiwalk::Paint(ctx.gpu ? &ctx.drawList : nullptr, static_cast<float>(ctx.width),
                              static_cast<float>(ctx.height), detail::uiwalk::Layer::Screen);
    });
    pipeline.AddOverlay(kTouchControlsOverlay, "touch controls", [](OverlayContext& ctx) {
        // These take no part in layout, so without a GPU there is nothing to do.
        if (ctx.gpu) detail::DrawTouchControls(ctx.drawList, ctx.width, ctx.height);
    });
    // The one place OnGUI runs while the UI is installed.
    pipeline.AddOverlay(kGuiOverlay, "gui", [](OverlayContext& ctx) { GuiPass::Run(ctx.world, &ctx.drawList, ctx.width, ctx.height); });
    // Late: routing sees the same input state game code saw this frame.
    world.AddSystem(
        SystemPhase::Late, "ui events", [&world](const FrameTimes&) { EventSystem::Of(world).Process(world); },
        SystemOrder::UiEvents);
}

}  // namespace hf
