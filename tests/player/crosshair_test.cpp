// The crosshair: its bar layout, the state table, the shot kick, the hit overlay's fade,
// hide states and pauses.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/ui/GUI.h"
#include "engine/ui/GuiPass.h"
#include "engine/ui/Graphic.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "player/Crosshair.h"

namespace hf::test {
namespace {

// Drives a crosshair on a rifle with a hand-set controller state, then checks its spread values
// and the rectangles that a GUI pass draws. The fixture fills in the crosshair while the rifle is
// inactive, activates it, steps one frame and only then raises the game start event. Tests change
// the state, the spread or the shared preset, advance the world, and tell bars, outlines and hit
// overlay apart by colour. The last tests need no world: they load or parse presets and compare
// single elements.
class FakeController : public ControllerBase {
public:
    ControllerState state = ControllerState::Idle;
    ControllerState GetState() const override { return state; }
    bool CompareState(ControllerState v) const override { return state == v; }
    // True when every bit of v is set, whatever else is set too; CompareState instead fails as
    // soon as one extra bit is present.
    bool HasState(ControllerState v) const override { return (state & v) == v; }
};

class CrosshairTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = std::make_unique<World>();
        GameObject* p = GameObject::Create("Player");
        player = p->AddComponent<FakeController>();
        GameObject* hud = GameObject::Create("HudCrosshair");
        hudImage = hud->AddComponent<Image>();
        GameObject* w = GameObject::Create("Rifle");
        w->SetActive(false);
        crosshair = w->AddComponent<Crosshair>();
        crosshair->crosshairPresetName.clear();
        // The fixture keeps this pointer, so a test can change the preset in use, such as its hide
        // state, without assigning a new one.
        base = std::make_shared<DefaultCrosshairPreset>();
        crosshair->crosshairPreset = base;
        crosshair->controller = Ref<ControllerBase>(player);
        crosshair->crosshairPart = Ref<Image>(hudImage);
        w->SetActive(true);
        world->Step();  // Start
        GameController::gameStarted.Raise();
    }
    // The raw pointers to the player, image and crosshair must not be used after this.
    void TearDown() override { world.reset(); }

    // One GUI pass on a 1920 x 1080 screen; the element-coloured draws (outlines left out).
    std::vector<Rect> Pass(Color of = Color::white()) {
        GuiPass::Run(*world, nullptr, 1920, 1080);
        std::vector<Rect> out;
        // Keeps the draw order, which the layout test relies on to index the bars. Only red, green
        // and blue are compared, so a fading alpha does not drop an element from the result.
        for (const GuiCommand& c : GuiPass::commands())
            if (c.kind == GuiCommand::Kind::Texture && c.color.r == of.r && c.color.g == of.g && c.color.b == of.b) out.push_back(c.rect);
        return out;
    }

    std::unique_ptr<World> world;
    FakeController* player = nullptr;
    Image* hudImage = nullptr;
    Crosshair* crosshair = nullptr;
    std::shared_ptr<DefaultCrosshairPreset> base;
};

// Takes edges, not sizes: left and right first, then top and bottom.
void ExpectRect(const Rect& r, float x0, float x1, float y0, float y1) {
    EXPECT_FLOAT_EQ(r.x, x0);
    EXPECT_FLOAT_EQ(r.xMax(), x1);
    EXPECT_FLOAT_EQ(r.y, y0);
    EXPECT_FLOAT_EQ(r.yMax(), y1);
}

TEST_F(CrosshairTest, BarsAtSpread20OnA1080pScreen) {
    crosshair->spread = 20;
    std::vector<Rect> r = Pass();
    ASSERT_EQ(r.size(), 5u);  // up, down, left, right, centre
    // The screen centre is (960, 540) and half of the spread, 10, is the gap on each side. The up
    // bar is 15 high and ends at 540 - 10 = 530, so it starts at 515; its width of 3 is centred on
    // 960.
    ExpectRect(r[0], 958.5f, 961.5f, 515, 530);
    ExpectRect(r[1], 958.5f, 961.5f, 550, 565);
    ExpectRect(r[2], 935, 950, 538.5f, 541.5f);
    ExpectRect(r[3], 970, 985, 538.5f, 541.5f);
    ExpectRect(r[4], 959, 961, 539, 541);
    // Each element sits on its outline, one pixel larger on every side, drawn in black first.
    std::vector<Rect> outlines = Pass(Color::black());
    ASSERT_EQ(outlines.size(), 5u);
    ExpectRect(outlines[0], 957.5f, 962.5f, 514, 531);
}

TEST_F(CrosshairTest, OnlyAnExactStateMatchMovesTheSpread) {
    crosshair->spreadUpdateFunction = Crosshair::SpreadUpdateFunction::MoveTowerds;
    // Each entry pairs a state with its target spread and its speed in pixels per second.
    crosshair->crosshairStates = {{ControllerState::Idle, {10, 600}}, {ControllerState::Walking, {40, 600}}};
    crosshair->spread = 25;
    player->state = ControllerState::Walking | ControllerState::Crouched;
    world->Run(10);
    EXPECT_EQ(crosshair->spread, 25.0f) << "walking and crouched matches neither entry";
    player->state = ControllerState::Walking;
    world->Run(10);
    // From 25 at 10 pixels a frame the spread passes 35 and is stopped at 40 in the second frame;
    // the other eight frames show that it stays there exactly.
    EXPECT_EQ(crosshair->spread, 40.0f);
    player->state = ControllerState::Idle;
    world->Step();  // at most 600 * 1/60 = 10 pixels a frame
    EXPECT_NEAR(crosshair->spread, 30.0f, 1e-3f);
}

TEST_F(CrosshairTest, ASmoothStepShotKickIgnoresTheFrameTime) {
    crosshair->spread = 10;
    crosshair->fireSpread = {30, 0.5f};
    crosshair->ApplyFireSpread();
    // Halfway from 10 to 30 is 20. No frame is stepped between the calls, so the kick has to act
    // at once.
    EXPECT_FLOAT_EQ(crosshair->spread, 20.0f);
    crosshair->spreadUpdateFunction = Crosshair::SpreadUpdateFunction::Static;
    crosshair->ApplyFireSpread();
    // Another halfway kick would have given 25; in Static mode the spread is left alone.
    EXPECT_FLOAT_EQ(crosshair->spread, 20.0f);
}

TEST_F(CrosshairTest, TheHitOverlayFadesAndStopsBelowItsHideValue) {
    auto hit = std::make_shared<DefaultCrosshairPreset>();
    // Red sets the overlay apart from the white base crosshair, which is drawn in the same passes.
    for (CrosshairElement* e : {&hit->upElement, &hit->downElement, &hit->leftElement, &hit->rightElement, &hit->centerPoint})
        e->color = Color::red();
    // The fixture has already activated the crosshair by now, so this late preset is given its
    // controller by hand.
    hit->Initialize(player);
    crosshair->hitPreset = hit;
    crosshair->hitSpread = {40, 12};
    crosshair->hitHideValue = 5;
    crosshair->ShowHitEffect();
    float last = crosshair->storedHitSpread;
    int drawnPasses = 0;
    // The loop ends at the first pass without red. The limit of 120 frames keeps a fade that never
    // ends from hanging the test, and the check after the loop ties the stop to the hide value of
    // 5.
    for (int i = 0; i < 120; ++i) {
        world->Step();
        bool drawn = !Pass(Color::red()).empty();
        if (!drawn) break;
        ++drawnPasses;
        EXPECT_LT(crosshair->storedHitSpread, last);
        last = crosshair->storedHitSpread;
    }
    EXPECT_GT(drawnPasses, 3);
    EXPECT_LT(crosshair->storedHitSpread, 5.0f);
    world->Run(5);
    EXPECT_TRUE(Pass(Color::red()).empty());
}

TEST_F(CrosshairTest, NothingIsDrawnWhilePausedOrInAHideState) {
    EXPECT_TRUE(hudImage->gameObject().activeSelf());
    InGameController::gamePaused.Raise();
    EXPECT_TRUE(Pass().empty());
    EXPECT_FALSE(hudImage->gameObject().activeSelf());
    GameController::gameResumed.Raise();
    EXPECT_EQ(Pass().size(), 5u);
    EXPECT_TRUE(hudImage->gameObject().activeSelf());
    // One shared bit is enough to hide: the player is walking and sprinting, and only sprinting is
    // in this mask. The spread table, by contrast, needs an exact match.
    base->hideState = ControllerState::Zooming | ControllerState::Sprinting;
    player->state = ControllerState::Walking | ControllerState::Sprinting;
    EXPECT_TRUE(Pass().empty());
    crosshair->Visible(false);
    // Idle is outside the hide mask, so from here only Visible(false) can explain the empty pass.
    player->state = ControllerState::Idle;
    EXPECT_TRUE(Pass().empty());
    // Made visible again first, so that the empty pass below is down to the end of the game alone.
    crosshair->Visible(true);
    GameController::gameEnded.Raise();
    EXPECT_TRUE(Pass().empty());
}

TEST(CrosshairPresets, ShippedPresetsLoadAndBadOnesAreNamed) {
    for (const char* name : {"default", "hit", "kill"}) EXPECT_TRUE(LoadCrosshairPreset(name)) << name;
    auto p = std::dynamic_pointer_cast<DefaultCrosshairPreset>(LoadCrosshairPreset("default"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->hideState, ControllerState::Zooming);
    EXPECT_EQ(p->upElement.width, 3.0f);
    std::string error;
    // An unknown state name fails the whole preset, and the message must quote it.
    EXPECT_FALSE(ParseCrosshairPreset(R"({"hideState": ["Flying"]})", &error));
    EXPECT_NE(error.find("Flying"), std::string::npos);
    EXPECT_FALSE(ParseCrosshairPreset(R"({"type": "Circle"})", &error));
}

// A value of the wrong kind aborted the game with an uncaught parser error; every one is now
// refused with its field named, as are sizes no screen has.
TEST(CrosshairPresets, ValuesOfTheWrongKindOrOutOfRangeAreRefusedNamingTheField) {
    // The second member is a piece of text the error must contain. List positions in it count from
    // 0, so "color[1]" is the second component; the cut-off text at the end has no field to name
    // and gives a position instead.
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {R"({"type": 5})", "field 'type'"},
        {R"({"type": ["Default"]})", "field 'type'"},
        {R"({"rotationSide": 1})", "field 'rotationSide'"},
        {R"({"angle": "ten"})", "field 'angle'"},
        {R"({"rotationSpeed": 1e30})", "field 'rotationSpeed'"},
        {R"({"hideState": "Zooming"})", "field 'hideState'"},
        {R"({"bars": {"width": "wide"}})", "field 'bars.width'"},
        {R"({"bars": {"height": 1e9}})", "field 'bars.height'"},
        {R"({"bars": 3})", "field 'bars'"},
        {R"({"upElement": {"color": [1, "red", 0]}})", "field 'upElement.color[1]'"},
        {R"({"centerPoint": {"outlineColor": [1, 1]}})", "field 'centerPoint.outlineColor'"},
        {R"({"leftElement": {"visible": "yes"}})", "field 'leftElement.visible'"},
        {R"({"rightElement": {"xPositionOffset": -1e7}})", "field 'rightElement.xPositionOffset'"},
        {R"({"bars": {)", "not valid JSON: line 1, column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh string for each case, so an earlier message cannot satisfy a later check.
        std::string error;
        EXPECT_FALSE(ParseCrosshairPreset(c.text, &error));
        EXPECT_NE(error.find(c.field), std::string::npos) << error;
    }
}

TEST(CrosshairElements, EqualityIgnoresVisibilityAndTinyColourNoise) {
    CrosshairElement a(nullptr, 3, 15), b(nullptr, 3, 15);
    b.visible = false;
    b.color.r -= 1e-6f;
    EXPECT_TRUE(a == b);
    // Hashes are compared for two elements built alike, not for a and b, which are equal only
    // within a tolerance.
    EXPECT_EQ(CrosshairElement(nullptr, 3, 15).Hash(), CrosshairElement(nullptr, 3, 15).Hash());
    b.outlineAmount = 2;
    EXPECT_FALSE(a == b);
    // The upper bound wraps round to the lower one, so 360 itself is never returned for this
    // range.
    EXPECT_EQ(AMath::Loop(360, -360, 360), -360.0f);
}

}  // namespace
}  // namespace hf::test
