// What makes a scene read, checked on real pixels of small renders: shadows under vehicles,
// water against sky, trees above the horizon, bright snow; and the quality levels' costs
// (instanced vegetation, anti-aliasing that falls back to the post pass).
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Quality.h"
#include "engine/render/Renderer.h"
#include "engine/render/Scatter.h"
#include "engine/render/Terrain.h"
#include "engine/render/Texture.h"
#include "engine/render/Water.h"
#include "engine/window/Window.h"
#include "tests/render/TestDisplay.h"

using namespace hf;

namespace {

float Luma(Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }
float Diff(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

class LooksTest : public ::testing::Test {
protected:
    static constexpr int kW = 240, kH = 135;
    void SetUp() override {
        test::EnsureDisplay();
        GraphicsQuality::SetLevel(QualityLevel::Medium);
        WindowSettings s;
        s.width = kW;
        s.height = kH;
        s.hidden = true;
        s.vSyncCount = 0;
        window = Window::Open(world, s);
        if (window) window->SetRenderResolution(kW, kH);
        RenderPipeline::Of(world).Install(world);
    }
    void TearDown() override {
        Window::Close(world);
        GraphicsQuality::SetLevel(QualityLevel::Medium);
    }

    Camera* MakeCamera(Vector3 pos, Vector3 euler) {
        GameObject* g = GameObject::Create("camera");
        g->SetTag("MainCamera");
        g->transform().SetPosition(pos);
        g->transform().SetEulerAngles(euler);
        auto* c = g->AddComponent<Camera>();
        c->clearFlags = CameraClearFlags::Skybox;
        return c;
    }
    Light* MakeSun(Vector3 forward, float intensity = 1.1f) {
        GameObject* g = GameObject::Create("sun");
        g->transform().SetForward(forward);
        auto* l = g->AddComponent<Light>();
        l->intensity = intensity;
        return l;
    }
    RenderSettings* MakeSettings() {
        auto* rs = GameObject::Create("env")->AddComponent<RenderSettings>();
        rs->ambientMode = AmbientMode::Hemisphere;
        return rs;
    }
    MeshRenderer* MakeMesh(const char* mesh, Vector3 pos, Vector3 scale, Color color) {
        GameObject* g = GameObject::Create(mesh);
        g->transform().SetPosition(pos);
        g->transform().SetLocalScale(scale);
        g->AddComponent<MeshFilter>()->mesh = mesh;
        auto* r = g->AddComponent<MeshRenderer>();
        r->material.color = color;
        return r;
    }
    std::shared_ptr<Texture> Frame() {
        RenderPipeline::Of(world).RequestCapture();
        world.Step();
        std::vector<uint8_t> px;
        int w = 0, h = 0;
        if (!RenderPipeline::Of(world).TakeCapture(px, w, h)) return nullptr;
        return std::make_shared<Texture>(w, h, std::move(px));
    }
    Color At(const Texture& t, const Camera& cam, Vector3 p) {
        Vector3 s = cam.WorldToScreenPoint(p);
        return t.GetPixel(static_cast<int>(s.x), t.height() - 1 - static_cast<int>(s.y));
    }
    // Mean colour of a block of rows (y from the top), all columns.
    static Color Band(const Texture& t, int y0, int y1) {
        Color sum(0, 0, 0, 0);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < t.width(); ++x, ++n) sum = sum + t.GetPixel(x, y);
        return sum * (1.0f / static_cast<float>(std::max(1, n)));
    }

    World world;
    Window* window = nullptr;
};

}  // namespace

// A truck-sized box on a lit field, the sun low from the side: the ground in its shadow is
// darker than the ground beside it, at every quality level, and not when the sun casts none.
TEST_F(LooksTest, ShadowUnderATruckIsDarkerThanTheLitGroundBesideIt) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({0, 7, -12}, {28, 0, 0});
    Light* sun = MakeSun(Vector3{-0.9f, -1.0f, 0.0f});
    MakeSettings();
    MakeMesh("plane", {0, 0, 0}, {4, 1, 4}, Color(0.6f, 0.55f, 0.45f));
    MakeMesh("box", {0, 1.5f, 0}, {2, 1, 3}, Color(0.3f, 0.35f, 0.22f));  // body on wheels
    const Vector3 shaded{-2.2f, 0, 0}, lit{3.0f, 0, 0};
    for (QualityLevel q : {QualityLevel::Low, QualityLevel::Medium, QualityLevel::High}) {
        GraphicsQuality::SetLevel(q);
        auto img = Frame();
        ASSERT_TRUE(img);
        Color s = At(*img, *cam, shaded), l = At(*img, *cam, lit);
        EXPECT_LT(Luma(s), Luma(l) * 0.8f) << GraphicsQuality::Name(q) << ": shadow " << Luma(s) << " lit " << Luma(l);
        EXPECT_GT(RenderPipeline::Of(world).stats().shadowDrawCalls, 0) << GraphicsQuality::Name(q);
    }
    sun->shadows = false;
    auto img = Frame();
    ASSERT_TRUE(img);
    EXPECT_NEAR(Luma(At(*img, *cam, shaded)), Luma(At(*img, *cam, lit)), 0.03f);
    EXPECT_EQ(RenderPipeline::Of(world).stats().shadowDrawCalls, 0);
}

// A limb-sized rod (long, thin) leaves the shadow map at Low and Medium however it is turned,
// while a thick part of the same length still casts; at High both cast.
TEST_F(LooksTest, ThinPartsCastNoShadowBelowHigh) {
    HF_REQUIRE_WINDOW(window);
    MakeCamera({0, 7, -12}, {28, 0, 0});
    MakeSun(Vector3{-0.9f, -1.0f, 0.0f});
    MakeSettings();
    MeshRenderer* ground = MakeMesh("plane", {0, 0, 0}, {4, 1, 4}, Color(0.6f, 0.55f, 0.45f));
    ground->castShadows = false;
    MeshRenderer* rod = MakeMesh("capsule_low", {-1, 1, 0}, {0.16f, 0.22f, 0.16f}, Color(0.3f, 0.35f, 0.22f));
    MakeMesh("box", {2, 1, 0}, {0.5f, 0.44f, 0.5f}, Color(0.3f, 0.35f, 0.22f));
    struct Case {
        QualityLevel level;
        Vector3 rodEuler;
        int casters;
    };
    const Case cases[] = {{QualityLevel::Low, {0, 0, 0}, 1},     {QualityLevel::Medium, {0, 0, 0}, 1},
                          {QualityLevel::Medium, {0, 0, 90}, 1}, {QualityLevel::Medium, {45, 30, 60}, 1},
                          {QualityLevel::High, {0, 0, 0}, 2}};
    for (const Case& c : cases) {
        GraphicsQuality::SetLevel(c.level);
        rod->transform().SetEulerAngles(c.rodEuler);
        ASSERT_TRUE(Frame());
        const RenderStats& st = RenderPipeline::Of(world).stats();
        EXPECT_EQ(st.shadowDrawCalls, c.casters) << GraphicsQuality::Name(c.level) << " rod turned " << c.rodEuler.z;
        if (c.casters == 1) {
            EXPECT_EQ(st.shadowTriangles, 12) << "only the block's box";
        }
    }
}

// Looking out to sea: the water below the horizon is not the sky above it, and it moves.
TEST_F(LooksTest, WaterPixelsDifferFromSkyPixelsAndTheWavesMove) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({0, 3, 0}, {4, 0, 0});
    MakeSun(Vector3{0.3f, -0.6f, 1.0f});
    RenderSettings* rs = MakeSettings();
    rs->skyColor = {0.35f, 0.55f, 0.85f};
    rs->horizonColor = {0.85f, 0.86f, 0.85f};
    GameObject* sea = GameObject::Create("sea");
    sea->AddComponent<Water>()->size = {400, 400};
    auto img = Frame();
    ASSERT_TRUE(img);
    Color sky = Band(*img, 2, 12), water = Band(*img, kH - 20, kH - 4);
    EXPECT_GT(Diff(sky, water), 0.25f) << "sky " << sky.r << "," << sky.g << "," << sky.b << " water " << water.r << ","
                                       << water.g << "," << water.b;
    EXPECT_GT(water.b, water.r) << "deep water reads blue-green";
    (void)cam;
    // Half a second later the swells have moved.
    for (int i = 0; i < 30; ++i) world.Step();
    auto later = Frame();
    ASSERT_TRUE(later);
    float changed = 0;
    for (int y = kH / 2 + 10; y < kH; ++y)
        for (int x = 0; x < kW; ++x) changed += Diff(img->GetPixel(x, y), later->GetPixel(x, y));
    EXPECT_GT(changed, 1.0f);
}

// A forest: the band just above the horizon is mostly trees, not sky, and a forest of ten
// times the trees costs the same draw calls.
TEST_F(LooksTest, ForestHasTreePixelsAboveTheHorizonAndTreesDoNotAddDrawCalls) {
    HF_REQUIRE_WINDOW(window);
    MakeCamera({0, 1.7f, -40}, {0, 0, 0});
    MakeSun(Vector3{0.2f, -1.0f, 0.5f}, 0.8f);
    RenderSettings* rs = MakeSettings();
    MakeMesh("plane", {0, 0, 0}, {30, 1, 30}, Color(0.3f, 0.35f, 0.2f));
    auto* scatter = GameObject::Create("pines")->AddComponent<MeshScatter>();
    scatter->mesh = "pine";
    scatter->area = {200, 200};
    scatter->keepOut = {{0, -40, 8}};
    scatter->count = 60;
    world.Step();  // Start places the copies
    auto sparse = Frame();
    ASSERT_TRUE(sparse);
    const int sparseCalls = RenderPipeline::Of(world).stats().drawCalls;
    scatter->count = 600;
    scatter->Rebuild();
    auto dense = Frame();
    ASSERT_TRUE(dense);
    const RenderStats s = RenderPipeline::Of(world).stats();
    EXPECT_EQ(s.drawCalls, sparseCalls);
    EXPECT_GT(s.instances, 100);
    // The horizon is the middle row; count rows 8..20 above it that are not sky coloured.
    const Color skyish = rs->horizonColor;
    int tree = 0, total = 0;
    for (int y = kH / 2 - 20; y < kH / 2 - 8; ++y)
        for (int x = 0; x < kW; ++x, ++total)
            if (Diff(dense->GetPixel(x, y), skyish) > 0.5f && dense->GetPixel(x, y).g > dense->GetPixel(x, y).b) ++tree;
    EXPECT_GT(tree, total / 2) << tree << " of " << total;
    // Low draws fewer of them.
    GraphicsQuality::SetLevel(QualityLevel::Low);
    Frame();
    EXPECT_LT(RenderPipeline::Of(world).stats().instances, s.instances);
}

// Snow under a dusk sky: the ground still reads bright, brighter than grass under the same light.
TEST_F(LooksTest, SnowGroundIsBrightAtDusk) {
    HF_REQUIRE_WINDOW(window);
    Camera* cam = MakeCamera({50, 8, 10}, {20, 0, 0});
    MakeSun(Vector3{0.6f, -0.35f, 0.7f}, 0.8f)->color = {1.0f, 0.72f, 0.55f};
    RenderSettings* rs = MakeSettings();
    rs->ambientSkyColor = {0.55f, 0.58f, 0.72f};
    rs->ambientGroundColor = {0.5f, 0.5f, 0.55f};
    rs->skyColor = {0.3f, 0.35f, 0.55f};
    rs->horizonColor = {0.85f, 0.62f, 0.5f};
    GameObject* ground = GameObject::Create("ground");
    auto* terrain = ground->AddComponent<Terrain>();
    terrain->size = {100, 3, 100};
    terrain->resolution = 33;
    terrain->layers = {"snow", "snow", "snow", "rock"};
    terrain->Rebuild();
    auto img = Frame();
    ASSERT_TRUE(img);
    Color snow = At(*img, *cam, {50, 1.5f, 40});
    EXPECT_GT(Luma(snow), 0.6f) << snow.r << "," << snow.g << "," << snow.b;
    terrain->layers = {"grass", "grass", "grass", "rock"};
    terrain->Rebuild();
    img = Frame();
    ASSERT_TRUE(img);
    EXPECT_GT(Luma(snow), Luma(At(*img, *cam, {50, 1.5f, 40})) + 0.2f);
}

// Medium asks for multisampling; a context without it gets the post-process pass instead,
// and low quality renders the scene at a reduced scale under full-size overlays.
TEST_F(LooksTest, AntiAliasingFallsBackToThePostPassAndLowScalesTheScene) {
    HF_REQUIRE_WINDOW(window);
    MakeCamera({0, 2, -8}, {10, 0, 0});
    MakeSun(Vector3{0.3f, -1, 0.4f});
    MakeMesh("box", {0, 1, 0}, {2, 2, 2}, Color(0.8f, 0.2f, 0.2f));
    auto img = Frame();
    ASSERT_TRUE(img);
    const RenderStats s = RenderPipeline::Of(world).stats();
    EXPECT_TRUE(s.msaaSamples > 0 || s.postAntialias);
    RenderPipeline::Of(world).LimitMsaa(0);
    img = Frame();
    ASSERT_TRUE(img);
    EXPECT_EQ(RenderPipeline::Of(world).stats().msaaSamples, 0);
    EXPECT_TRUE(RenderPipeline::Of(world).stats().postAntialias);
    EXPECT_EQ(img->width(), kW);
    GraphicsQuality::SetLevel(QualityLevel::Low);
    img = Frame();
    ASSERT_TRUE(img);
    EXPECT_FALSE(RenderPipeline::Of(world).stats().postAntialias);
    EXPECT_EQ(img->width(), kW) << "the captured image keeps the screen's size";
    RenderPipeline::Of(world).LimitMsaa(-1);
}
