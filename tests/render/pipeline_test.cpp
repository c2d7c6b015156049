// The GPU path: batching, culling, cameras, lighting and fog, resolution scale and the event
// pump, each checked on real pixels or the frame's statistics.
#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/window/Window.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GUI.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "tests/render/TestDisplay.h"

using namespace hf;

namespace {

// Gives each test its own World with a hidden 320 x 240 window and an installed render pipeline. A
// test builds its scene with MakeCamera and MakeBox, calls Frame to step the world and read the
// picture back, then samples it with PixelAt or GetPixel. Statistics describe the latest frame, so
// they are read before the next call to Frame.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureDisplay();
        WindowSettings s;
        s.width = 320;
        s.height = 240;
        s.hidden = true;
        s.vSyncCount = 0;
        window = Window::Open(world, s);
        // Open can return null, which the tests deal with through HF_REQUIRE_WINDOW before they
        // touch the window. Fixing the render size makes the pixel coordinates in the tests hold
        // whatever size the window really gets.
        if (window) window->SetRenderResolution(320, 240);
        RenderPipeline::Of(world).Install(world);
    }
    void TearDown() override { Window::Close(world); }

    Camera* MakeCamera(Vector3 pos, Color clear) {
        GameObject* g = GameObject::Create("camera");
        g->SetTag("MainCamera");
        g->transform().SetPosition(pos);
        auto* c = g->AddComponent<Camera>();
        c->clearFlags = CameraClearFlags::SolidColor;
        c->backgroundColor = clear;
        return c;
    }
    // Unlit by default, so a visible face shows the material's colour unchanged and can be
    // compared with it directly.
    MeshRenderer* MakeBox(Vector3 pos, Color color, bool lit = false) {
        GameObject* g = GameObject::Create("box");
        g->transform().SetPosition(pos);
        g->AddComponent<MeshFilter>()->mesh = "box";
        auto* r = g->AddComponent<MeshRenderer>();
        r->material.color = color;
        r->material.lit = lit;
        return r;
    }
    // Renders one frame and returns it.
    std::shared_ptr<Texture> Frame() {
        // The request has to come before Step, since the frame drawn inside Step is the one
        // captured. Without a capture the result is null, so callers check it before sampling.
        RenderPipeline::Of(world).RequestCapture();
        world.Step();
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        if (!RenderPipeline::Of(world).TakeCapture(px, w, h)) return nullptr;
        return std::make_shared<Texture>(w, h, std::move(px));
    }
    // Projects a world point through the camera as it stands now, so call it before moving the
    // camera again. The parameter hides the fixture's world.
    Color PixelAt(const Texture& t, const Camera& cam, Vector3 world) {
        Vector3 s = cam.WorldToScreenPoint(world);
        // Screen y counts from the bottom and image rows from the top, hence the flip: in a
        // 240-row image screen y 135 becomes row 104.
        return t.GetPixel(static_cast<int>(s.x), t.height() - 1 - static_cast<int>(s.y));
    }

    World world;
    Window* window = nullptr;
};

// Lit surfaces are shaded in linear light and tone mapped: what a display value of `albedo`
// under `light` (the sum of ambient and diffuse, display values too) comes out as.
float ShadedDisplay(float albedo, float ambient, float diffuse) {
    // Ambient and diffuse are each taken to linear light before they are added; adding the display
    // values first would give a brighter result. With albedo 1, ambient 0.2 and diffuse 1, x is
    // about 1.03, the curve below brings it to 0.81, and the return value is about 0.91.
    float x = std::pow(albedo, 2.2f) * (std::pow(ambient, 2.2f) + std::pow(diffuse, 2.2f));
    x = std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
    return std::pow(x, 1.0f / 2.2f);
}

bool Close(Color a, Color b, float tol = 0.02f) {
    return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol;
}

}  // namespace

TEST_F(GpuTest, RepeatedMeshesDrawAsOneInstancedBatchKeepingTheirColours) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({0, 0, -20}, Color::black());
    std::vector<MeshRenderer*> boxes;
    for (int i = 0; i < 40; ++i) {
        // Eight columns and five rows, two units apart: box 9 is in column 1, row 1, at (-5, -2).
        // Unit boxes leave gaps one unit wide, so the background can be sampled between
        // neighbours.
        float x = static_cast<float>(i % 8) * 2.0f - 7.0f, y = static_cast<float>(i / 8) * 2.0f - 4.0f;
        boxes.push_back(MakeBox({x, y, 0}, i % 2 ? Color::red() : Color::blue()));
    }
    auto img = Frame();
    ASSERT_TRUE(img);
    const RenderStats& s = RenderPipeline::Of(world).stats();
    EXPECT_EQ(s.drawCalls, 1);
    EXPECT_EQ(s.batches, 1);
    EXPECT_EQ(s.triangles, 40 * 12);
    EXPECT_EQ(s.visibleRenderers, 40);
    // z -0.5 is the front face, the side turned to the camera; aiming at the box's centre instead
    // would project a point behind the visible surface.
    EXPECT_TRUE(Close(PixelAt(*img, *cam, {-7, -4, -0.5f}), Color::blue())) << "instance 0";
    EXPECT_TRUE(Close(PixelAt(*img, *cam, {-5, -4, -0.5f}), Color::red())) << "instance 1";
    EXPECT_TRUE(Close(PixelAt(*img, *cam, {-6, -4, -0.5f}), Color::black())) << "the gap between them";

    // A different material (textured) splits the batch.
    boxes[3]->material.texture = "checker";
    Frame();
    EXPECT_EQ(RenderPipeline::Of(world).stats().drawCalls, 2);
}

TEST_F(GpuTest, RenderersOutsideTheViewAreCulledAndCountedNotDrawn) {
    HF_REQUIRE_WINDOW(window);
    MakeCamera({0, 0, 0}, Color::black());
    MeshRenderer* ahead = MakeBox({0, 0, 10}, Color::green());
    MeshRenderer* behind = MakeBox({0, 0, -10}, Color::green());
    MakeBox({500, 0, 10}, Color::green());
    MakeBox({0, 0, 5000}, Color::green());  // past the far plane
    Frame();
    const RenderStats& s = RenderPipeline::Of(world).stats();
    EXPECT_EQ(s.visibleRenderers, 1);
    EXPECT_EQ(s.culledRenderers, 3);
    EXPECT_EQ(s.triangles, 12);
    EXPECT_FALSE(behind->isVisible());
    EXPECT_TRUE(ahead->isVisible());
    ahead->transform().SetPosition({0, 0, -20});  // moved out of view: noticed the next frame
    Frame();
    EXPECT_FALSE(ahead->isVisible());
    EXPECT_EQ(RenderPipeline::Of(world).stats().culledRenderers, 4);
}

TEST_F(GpuTest, CamerasDrawByDepthIntoTheirViewports) {
    HF_REQUIRE_WINDOW(window);
    Camera* world_ = MakeCamera({0, 0, 0}, Color::red());
    Camera* inset = MakeCamera({0, 0, 0}, Color::blue());
    inset->depth = 1;
    inset->rect = {0.5f, 0, 0.5f, 1};
    world_->depth = 0;
    auto img = Frame();
    ASSERT_TRUE(img);
    EXPECT_TRUE(Close(img->GetPixel(10, 120), Color::red()));
    EXPECT_TRUE(Close(img->GetPixel(310, 120), Color::blue()));
    // Swap depths: the full-screen camera now covers the inset.
    inset->depth = -1;
    img = Frame();
    EXPECT_TRUE(Close(img->GetPixel(310, 120), Color::red()));
    // A disabled camera draws nothing.
    world_->SetEnabled(false);
    img = Frame();
    // The remaining camera covers only the right half, so the left is expected to go black rather
    // than keep red from the previous frame.
    EXPECT_TRUE(Close(img->GetPixel(10, 120), Color::black()));
    EXPECT_EQ(RenderPipeline::Of(world).stats().cameras, 1);
}

TEST_F(GpuTest, SunLightsFacesTowardItAndFogTakesDistantObjects) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({0, 0, -10}, Color::black());
    GameObject* sun = GameObject::Create("sun");
    sun->transform().SetForward({0, 0, 1});  // shining the way the camera looks: lights faces turned to it
    auto* light = sun->AddComponent<Light>();
    light->intensity = 1;
    GameObject* env = GameObject::Create("env");
    auto* rs = env->AddComponent<RenderSettings>();
    rs->ambientLight = {0.2f, 0.2f, 0.2f};
    rs->fog = true;
    rs->fogColor = {0, 1, 0};
    rs->fogStartDistance = 20;
    // Measured along the view from z -10: the near box's face is 9.5 away, before the fog starts,
    // while the far one is over 100 away and takes the fog colour completely.
    rs->fogEndDistance = 60;
    MakeBox({0, 0, 0}, Color::white(), true);          // front face faces the camera, lit fully
    MakeBox({-60, 0, 100}, Color::white(), false)->transform().SetLocalScale({8, 8, 8});  // past the fog's end
    auto img = Frame();
    ASSERT_TRUE(img);
    Color lit = PixelAt(*img, *cam, {0, 0, -0.5f});
    // About 0.91 here; with the sun behind the box, about 0.16, which is why the two can be asked
    // to differ by more than 0.5.
    EXPECT_NEAR(lit.r, ShadedDisplay(1, 0.2f, 1), 0.02f);
    light->transform().SetForward({0, 0, -1});  // now from behind: only ambient reaches the face
    img = Frame();
    Color shaded = PixelAt(*img, *cam, {0, 0, -0.5f});
    EXPECT_NEAR(shaded.r, ShadedDisplay(1, 0.2f, 0), 0.02f);
    EXPECT_GT(lit.r, shaded.r + 0.5f);
    // The far box is 8 units deep, so its front face is at z 96 and this point lies just ahead of
    // it. It stands off to the left, where the near box does not cover it.
    Color far = PixelAt(*img, *cam, {-60, 0, 95.9f});
    EXPECT_TRUE(Close(far, Color(0, 1, 0), 0.03f)) << far.r << " " << far.g << " " << far.b;
}

TEST_F(GpuTest, ResolutionScaleRendersAFractionOfTheWindow) {
    HF_REQUIRE_WINDOW(window);
    // SetUp fixed the render size, and a fixed size overrides the scale, so it has to be cleared
    // first.
    window->SetRenderResolution(0, 0);
    window->SetResolutionScale(0.5f);
    EXPECT_EQ(Screen::width(), window->width() / 2);
    MakeCamera({0, 0, 0}, Color::red());
    auto img = Frame();
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), window->width() / 2);
    EXPECT_EQ(img->height(), window->height() / 2);
    // A fixed render size (what a fullscreen SetResolution sets) wins over the scale.
    window->SetRenderResolution(100, 50);
    img = Frame();
    EXPECT_EQ(img->width(), 100);
    EXPECT_EQ(Screen::height(), 50);
}

TEST_F(GpuTest, EventPumpQuitsOnCloseAndReportsFocusAndMinimise) {
    HF_REQUIRE_WINDOW(window);
    struct AppEvents : Component {
        std::vector<std::string> seen;
        void OnApplicationFocus(bool f) override { seen.push_back(f ? "focus" : "blur"); }
        void OnApplicationPause(bool p) override { seen.push_back(p ? "pause" : "resume"); }
    };
    auto* rec = GameObject::Create("rec")->AddComponent<AppEvents>();
    world.Step();
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    // SDL_PushEvent copies the event, so one structure serves for all four, and the queue keeps
    // their order. A single Step then has to deliver them all.
    for (Uint8 ev : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        e.window.event = ev;
        SDL_PushEvent(&e);
    }
    world.Step();
    EXPECT_EQ(rec->seen, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(world.Step());
    EXPECT_TRUE(world.quitRequested());
}

TEST_F(GpuTest, LineRenderersAndParticlesDrawFacingTheCamera) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({0, 0, -10}, Color::black());
    auto* line = GameObject::Create("tracer")->AddComponent<LineRenderer>();
    line->SetPositions({{-3, 1, 0}, {3, 1, 0}});
    line->startWidth = line->endWidth = 0.4f;
    line->startColor = Color::red();
    line->endColor = Color::yellow();
    GameObject* fx = GameObject::Create("puff");
    // Kept inactive until it is set up, so activation sees playOnAwake already off and the five
    // particles from Emit are the only ones.
    fx->SetActive(false);
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    ps->startSpeed = 0;
    ps->startSize = 3;
    ps->startLifetime = 10;
    ps->startColor = Color::blue();
    ps->simulationSpace = ParticleSystemSimulationSpace::World;
    // The position has to be set before Emit: world-space particles do not follow the object if it
    // moves later. With zero speed they stay here for the frame being sampled.
    fx->transform().SetPosition({0, -2, 0});
    fx->SetActive(true);
    ps->Emit(5);
    auto img = Frame();
    ASSERT_TRUE(img);
    const RenderStats& s = RenderPipeline::Of(world).stats();
    EXPECT_EQ(s.lineRenderers, 1);
    EXPECT_EQ(s.particles, 5);
    Color start = PixelAt(*img, *cam, {-2.9f, 1, 0}), end = PixelAt(*img, *cam, {2.9f, 1, 0});
    EXPECT_GT(start.r, 0.9f);
    EXPECT_LT(start.g, 0.15f);
    EXPECT_GT(end.g, 0.8f) << "the colour runs from start to end";
    EXPECT_TRUE(Close(PixelAt(*img, *cam, {0, 1.5f, 0}), Color::black())) << "0.4 wide: clear half a metre up";
    Color puff = PixelAt(*img, *cam, {0, -2, 0});
    EXPECT_GT(puff.b, 0.5f);
    EXPECT_LT(puff.r, 0.1f);
}

// A tracer is a streak of light: however wide its line says and however near the eye it runs,
// it covers a pixel or two of a column, with a bright core; the same line unlit is a band.
TEST_F(GpuTest, AGlowingLineStaysAThinBrightStreakNearTheEye) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({0, 0, -3}, Color::black());
    auto* line = GameObject::Create("tracer")->AddComponent<LineRenderer>();
    line->SetPositions({{-3, 0, 0}, {3, 0, 0}});
    line->startWidth = line->endWidth = 1.0f;
    line->startColor = line->endColor = Color(1.0f, 0.9f, 0.6f, 1.0f);
    // Counts the rows where the line shows in the pixel column through its middle and stores the
    // brightest red in peak. Red is enough because the line's red is 1 on a black background.
    auto litRows = [&](const Texture& img, float& peak) {
        const Vector3 centre = cam->WorldToScreenPoint({0, 0, 0});
        const int x = static_cast<int>(centre.x);
        int rows = 0;
        peak = 0;
        for (int y = 0; y < img.height(); ++y) {
            float r = img.GetPixel(x, y).r;
            peak = std::max(peak, r);
            if (r > 0.05f) ++rows;
        }
        return rows;
    };
    float plainPeak = 0, glowPeak = 0;
    auto plain = Frame();
    ASSERT_TRUE(plain);
    const int plainRows = litRows(*plain, plainPeak);
    line->glow = true;
    auto glow = Frame();
    ASSERT_TRUE(glow);
    const int glowRows = litRows(*glow, glowPeak);
    EXPECT_GT(plainRows, 30) << "a metre wide at three metres";
    EXPECT_GE(glowRows, 1);
    EXPECT_LE(glowRows, 4) << "the streak stays thin";
    EXPECT_GT(glowPeak, 0.3f) << "with a bright core";
}

TEST_F(GpuTest, ImagesKeepTheirTopUpOnMeshesSpritesAndTheGui) {
    HF_REQUIRE_WINDOW(window);
    // SetUp installs only the render pipeline; the canvas and OnGUI drawing below need the UI
    // passes this adds.
    InstallUi(world);
    // Top half red, bottom half blue, as an image file would store it (top row first).
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) px.insert(px.end(), {static_cast<uint8_t>(y < 2 ? 255 : 0), 0, static_cast<uint8_t>(y < 2 ? 0 : 255), 255});
    auto tex = std::make_shared<Texture>(4, 4, px);
    // Point filtering keeps the border between the halves sharp, so samples near it are not a
    // blend of red and blue.
    tex->filterMode = FilterMode::Point;

    Camera* cam = MakeCamera({0, 0, -5}, Color::black());
    GameObject* q = GameObject::Create("quad");
    q->transform().SetPosition({-1.5f, 0, 0});
    q->AddComponent<MeshFilter>()->mesh = "quad";
    auto* r = q->AddComponent<MeshRenderer>();
    r->material.mainTexture = tex;
    r->material.lit = false;

    GameObject* canvasObj = GameObject::Create("canvas");
    canvasObj->AddComponent<Canvas>();
    GameObject* imgObj = GameObject::Create("img", &canvasObj->transform());
    auto* rt = imgObj->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
    rt->sizeDelta = {40, 40};
    rt->anchoredPosition = {200, 100};  // screen x 200..240, y 100..140 from the bottom
    imgObj->AddComponent<Image>()->sprite = Sprite::Create(tex);

    struct Gui : Component {
        std::shared_ptr<Texture> t;
        void OnGUI() override { GUI::DrawTexture({260, 20, 40, 40}, t.get()); }  // from the top
    };
    GameObject::Create("gui")->AddComponent<Gui>()->t = tex;

    auto img = Frame();
    ASSERT_TRUE(img);
    EXPECT_TRUE(Close(PixelAt(*img, *cam, {-1.5f, 0.3f, 0}), Color::red())) << "mesh top";
    EXPECT_TRUE(Close(PixelAt(*img, *cam, {-1.5f, -0.3f, 0}), Color::blue())) << "mesh bottom";
    // The sprite covers 100 to 140 from the bottom, so 135 is in its upper half and 105 in its
    // lower half; subtracting from 240 turns them into rows from the top. The GUI rectangle is
    // already measured from the top, 20 to 60.
    EXPECT_TRUE(Close(img->GetPixel(220, 240 - 135), Color::red())) << "sprite top";
    EXPECT_TRUE(Close(img->GetPixel(220, 240 - 105), Color::blue())) << "sprite bottom";
    EXPECT_TRUE(Close(img->GetPixel(280, 25), Color::red())) << "gui top";
    EXPECT_TRUE(Close(img->GetPixel(280, 55), Color::blue())) << "gui bottom";
    EXPECT_GE(RenderPipeline::Of(world).stats().uiDrawCalls, 2);
}

// The frame's passes run in one stated order, whoever registered first, and OnGUI runs once.
TEST(RenderPasses, OwnersRegisterTheirPassesAndOnGuiRunsOncePerFrame) {
    World world;
    struct GuiCounter : Component {
        int calls = 0;
        void OnGUI() override { ++calls; }
    };
    auto* counter = GameObject::Create("gui")->AddComponent<GuiCounter>();
    InstallUi(world);
    GameObject::Create("smoke")->AddComponent<ParticleSystem>();  // fx registers after the UI
    EXPECT_EQ(RenderPipeline::Of(world).PassNames(),
              (std::vector<std::string>{"scene", "fx", "world-space ui", "screen ui", "touch controls", "gui"}));
    // Three frames, three calls: OnGUI must not be repeated for each of the six passes.
    world.Run(3);
    EXPECT_EQ(counter->calls, 3);
}

TEST_F(GpuTest, WithoutVsyncTheLoopIsPacedToTheTargetFrameRate) {
    HF_REQUIRE_WINDOW(window);
    EXPECT_EQ(window->vSyncCount(), 0);
    // No target has been set yet, so the default applies. Only the chosen rate is checked; nothing
    // here times the loop.
    EXPECT_EQ(window->pacedFrameRate(), Window::kDefaultFrameRate);
    window->SetTargetFrameRate(30);
    EXPECT_EQ(window->pacedFrameRate(), 30);
}
