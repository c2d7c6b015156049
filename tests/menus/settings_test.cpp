/*
 * Checks the settings, pause and controls panels together with the static settings classes behind
 * them. Most tests put known values in the store, open a panel so its widgets pick them up, make a
 * change and read the store or the change event back. Panel handlers are often called by name
 * through SendMessage. Bad input has two outcomes here: some values are clamped to the range,
 * others are refused and leave the old value in place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "MenuFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "menus/ControlsScreen.h"
#include "menus/MenuSettings.h"
#include "menus/GraphicsSettings.h"
#include "player/PlayerSettings.h"
#include "engine/render/Quality.h"
#include "player/BulletTimeReplaySetting.h"

using namespace hf;
using namespace hf::test;


TEST_F(MenuTest, ResetStoresOneForTheThreeSettingsAndLeavesTheControlsWhereTheyWere) {
    // Three different values, none of them 1, so a slider reading the wrong key or a reset that
    // misses one would show.
    Prefs::SetFloat("sfx", 0.3f);
    Prefs::SetFloat("music", 0.4f);
    Prefs::SetFloat("sensitivity", 2.0f);
    LoadMenu();
    MenuController::instance()->SettingBtnClick();
    Steps(2);
    SettingsController* s = SettingsController::instance();
    EXPECT_FLOAT_EQ(s->SoundSlider->value(), 0.3f);
    EXPECT_FLOAT_EQ(s->MusicSlider->value(), 0.4f);
    // Moving a slider writes through at once.
    s->MusicSlider->SetValue(0.6f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("music", 0), 0.6f);

    // Reset writes 1 to all three keys and closes the panel, but does not move the sliders: they
    // keep 0.3 and the 0.6 set by hand.
    s->Reset();
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sfx", 0), 1.0f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("music", 0), 1.0f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("sensitivity", 0), 1.0f);
    EXPECT_FLOAT_EQ(s->SoundSlider->value(), 0.3f);
    EXPECT_FLOAT_EQ(s->MusicSlider->value(), 0.6f);
    EXPECT_EQ(MainMenuController::instance()->topPanel(), kPanelHome);
}

// The plus and minus buttons: a slider at an end ignores the button toward it; 0.95 goes to 1.
TEST_F(MenuTest, StepButtonsKeepWithinTheSliderRange) {
    LoadMenu();
    MenuController::instance()->SettingBtnClick();
    Steps(2);
    // A step is 0.1 and stops at the ends: 0.95 + 0.1 would be 1.05 and gives 1, 0.05 - 0.1 would
    // be -0.05 and gives 0. The changes flag is false only for a slider already at the end it is
    // pushed toward.
    struct Case {
        float start;
        const char* method;
        float expected;
        bool changes;
    };
    const Case cases[] = {
        {1.0f, "IncreaseValue", 1.0f, false}, {0.95f, "IncreaseValue", 1.0f, true}, {0.5f, "IncreaseValue", 0.6f, true},
        {0.0f, "DecreaseValue", 0.0f, false}, {0.05f, "DecreaseValue", 0.0f, true}, {0.5f, "DecreaseValue", 0.4f, true},
    };
    GameObject* settings = Find("Settings");
    Slider* sound = SettingsController::instance()->SoundSlider.get();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " from " + std::to_string(c.start));
        sound->SetValue(c.start);
        int events = 0;
        // Subscribed after the start value is set, so that SetValue's own change is not counted
        // and the counter sees just the button's step.
        Connection conn = DataController::sfxVolumeChanged.Subscribe([&](float) { ++events; });
        // The string argument tells the handler which slider to move.
        settings->SendMessage(c.method, std::string("Sound"));
        EXPECT_NEAR(sound->value(), c.expected, 1e-5f);
        EXPECT_NEAR(DataController::instance()->sfxVolume(), c.expected, 1e-5f);
        // A shortened step such as 0.95 to 1 still announces one change; a press that moves
        // nothing must announce none.
        EXPECT_EQ(events, c.changes ? 1 : 0);
    }
}

TEST_F(MenuTest, PausePanelFollowsTheMissionAndThePauseKey) {
    // Stored before the DataController exists, so the pause panel's slider has a value other than
    // a default to show.
    Prefs::SetFloat("music", 0.25f);
    // Built by hand instead of through LoadMenu: the pause panel needs a running mission, so the
    // data and game controllers are in place before the prefab is instantiated.
    world.SetActiveScene(world.CreateScene("Gameplay", 2));
    GameObject::Create("Data")->AddComponent<DataController>();
    GameObject::Create("GameController")->AddComponent<GameController>();
    std::string err;
    Prefab panel = Prefabs::Load("PausePanel", &err);
    ASSERT_TRUE(panel) << err;
    Instantiate(panel);
    // 200 frames are about 3.3 s at 60 frames per second.
    Steps(200);  // past the start countdown
    ASSERT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    PauseController* p = PauseController::instance();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->containerGO->activeSelf());

    Input::scripted().TapKey(KeyCode::Escape);
    Steps(2);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::PAUSED);
    EXPECT_TRUE(p->containerGO->activeSelf());
    EXPECT_FLOAT_EQ(p->MusicSlider->value(), 0.25f);
    // The music volume changed while paused reaches the store (and the music) at once.
    float heard = -1;
    // heard starts at -1, which no volume can be, so a missing event cannot pass for a correct
    // one.
    Connection c = DataController::musicVolumeChanged.Subscribe([&](float v) { heard = v; });
    p->MusicSlider->SetValue(0.75f);
    EXPECT_FLOAT_EQ(heard, 0.75f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("music", 0), 0.75f);

    Input::scripted().TapKey(KeyCode::Escape);
    Steps(2);
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_FALSE(p->containerGO->activeSelf());

    // The panel's own buttons: pause again, then resume through it.
    GameController::instance()->GamePaused();
    // No frame runs between pausing and resuming; the status and the container must both be right
    // as soon as the call returns.
    p->gameObject().SendMessage("Resume");
    EXPECT_EQ(GameController::gameStatus(), GameStatus::INGAME);
    EXPECT_FALSE(p->containerGO->activeSelf());
}

TEST_F(MenuTest, ControlsScreenRebindsWritesThePlayersFileAndRefusesAKeyBoundTwice) {
    // The player's file lies in the test's own directory, so rebinding never touches real
    // bindings.
    const auto file = dir / "input.json";
    ControlsScreen::SetBindingsFile(file);
    Input::LoadBindings(Content::Path("input/bindings.json").string(), file.string());
    LoadMenu();
    MenuController::instance()->ControlsBtnClick();
    Steps(2);
    ControlsScreen* cs = ControlsScreen::instance();
    ASSERT_NE(cs, nullptr);
    // Turns an action name into its row number. An unknown name would give actions.size(), one
    // past the last row, so the names used must exist in the list.
    auto index = [&](const std::string& a) {
        return static_cast<int>(std::find(cs->actions.begin(), cs->actions.end(), a) - cs->actions.begin());
    };
    const int jump = index("Jump"), reload = index("Reload");

    // R belongs to Reload: refused, nothing changes.
    EXPECT_FALSE(cs->BindKey(jump, KeyCode::R));
    // The refusal has to name the action that holds the key, so the player knows what to rebind.
    EXPECT_NE(cs->StatusText->text.find("Reload"), std::string::npos);
    EXPECT_EQ(Input::system().bindings().Find("Jump")->keys[0], KeyCode::Space);

    // Through the real capture: choose the row, press K.
    cs->ListenKey(jump);
    // The frame lets the screen begin listening before the key arrives; the press is then taken as
    // the new binding.
    Steps(1);
    Input::scripted().TapKey(KeyCode::K);
    Steps(2);
    EXPECT_FALSE(cs->listening());
    EXPECT_EQ(Input::system().bindings().Find("Jump")->keys[0], KeyCode::K);
    EXPECT_EQ(cs->KeyTexts[static_cast<size_t>(jump)]->text, "K");
    {
        // The braces close the reading stream before the next rebind writes the same file.
        std::ifstream in(file);
        nlohmann::json doc = nlohmann::json::parse(in);
        EXPECT_EQ(doc["bindings"]["Jump"]["keys"][0], "K");
        // The rest of the player's file is kept.
        EXPECT_TRUE(doc["bindings"].contains("Fire"));
    }
    // The moved key is free for others now, the new one is not.
    EXPECT_TRUE(cs->BindKey(reload, KeyCode::Space));
    // Jump took K above, so K is now refused to Reload, while the Space that Jump gave up was
    // accepted one line earlier.
    EXPECT_FALSE(cs->BindKey(reload, KeyCode::K));
    EXPECT_TRUE(cs->BindPad(jump, GamepadButton::Y) == false);  // Y fires the rocket
    EXPECT_TRUE(cs->BindPad(jump, GamepadButton::DpadUp) == false);  // the airstrike's
    // Guide belongs to no other action, so this binding goes through and shows that the two
    // refusals before it came from conflicts.
    EXPECT_TRUE(cs->BindPad(jump, GamepadButton::Guide));

    // A file the player broke by hand is never overwritten.
    { std::ofstream(file) << "{ not json"; }
    // L is not the obstacle: the refusal comes from the file that no longer parses, since saving
    // would mean replacing what the player wrote.
    EXPECT_FALSE(cs->BindKey(jump, KeyCode::L));
    std::ifstream in(file);
    // Read as raw characters, because the text must come back unchanged and is not valid JSON.
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "{ not json");
    // The path is static and outlives this test; clearing it keeps later tests from writing to
    // this one's file.
    ControlsScreen::SetBindingsFile({});
}

TEST_F(MenuTest, LookScalesWithZoomAndDeviceAndInverts) {
    PlayerSettings::SetSensitivity(LookSource::Mouse, 2.0f);
    PlayerSettings::SetSensitivity(LookSource::Stick, 99.0f);  // clamped to the range
    EXPECT_FLOAT_EQ(PlayerSettings::Sensitivity(LookSource::Stick), PlayerSettings::kMaxSensitivity);
    // Each device has its own sensitivity: setting mouse and stick leaves touch at 1.
    EXPECT_FLOAT_EQ(PlayerSettings::Sensitivity(LookSource::Touch), 1.0f);

    // At a 30 degree view (zoomed from 60) a flick turns by tan(15)/tan(30) as much.
    const float k = std::tan(15.0f * 3.14159265f / 180.0f) / std::tan(30.0f * 3.14159265f / 180.0f);
    EXPECT_NEAR(PlayerSettings::ZoomScale(30, 60), k, 1e-5f);
    EXPECT_FLOAT_EQ(PlayerSettings::ZoomScale(60, 60), 1.0f);
    // A view of 0 has no usable ratio, as tan(0) would freeze the look entirely; the scale falls
    // back to 1.
    EXPECT_FLOAT_EQ(PlayerSettings::ZoomScale(0, 60), 1.0f);

    float yaw = 1, pitch = 1;
    // Scales both values in place by sensitivity times zoom: 2 x 0.464, about 0.93.
    PlayerSettings::ScaleLook(LookSource::Mouse, 30, 60, yaw, pitch);
    EXPECT_NEAR(yaw, 2 * k, 1e-5f);
    EXPECT_NEAR(pitch, 2 * k, 1e-5f);
    PlayerSettings::SetInvertLook(true);
    yaw = pitch = 1;
    // Touch sensitivity and zoom scale are both 1 here, so the inversion is the only effect left:
    // it flips pitch and leaves yaw alone.
    PlayerSettings::ScaleLook(LookSource::Touch, 60, 60, yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, 1.0f);
    EXPECT_FLOAT_EQ(pitch, -1.0f);

    // Graphics choices: only the offered caps are kept.
    GraphicsSettings::SetFrameRateCap(30);
    // 45 is not an offered cap; it is dropped rather than rounded, so 30 stays. The resolution
    // scale below behaves differently: 0.1 is raised to the lowest allowed value, 0.5.
    GraphicsSettings::SetFrameRateCap(45);
    EXPECT_EQ(GraphicsSettings::frameRateCap(), 30);
    GraphicsSettings::SetResolutionScale(0.1f);
    EXPECT_FLOAT_EQ(GraphicsSettings::resolutionScale(), 0.5f);
}

// The graphics and replay choices: each press moves to the next, takes effect at once and is
// saved where the game reads it at the next start.
TEST_F(MenuTest, GraphicsAndReplayButtonsCycleApplyAndSave) {
    // Set before the menu loads, so the label and the cycle both start from a known level.
    GraphicsQuality::SetLevel(QualityLevel::Medium);
    LoadMenu();
    MenuController::instance()->SettingBtnClick();
    Steps(2);
    SettingsController* s = SettingsController::instance();
    ASSERT_TRUE(s->QualityText && s->ReplaysText);
    EXPECT_EQ(s->QualityText->text, "MEDIUM");
    EXPECT_EQ(s->ReplaysText->text, "SOMETIMES");

    // The order of presses from medium: up to high, round to low, then back to medium. The store
    // holds the lower-case name, while the label shows capitals.
    const std::pair<QualityLevel, const char*> qualities[] = {
        {QualityLevel::High, "high"}, {QualityLevel::Low, "low"}, {QualityLevel::Medium, "medium"}};
    for (const auto& [level, name] : qualities) {
        Find("Settings")->SendMessage("NextQuality");
        EXPECT_EQ(GraphicsQuality::level(), level) << name;
        EXPECT_EQ(Prefs::GetString(GraphicsQuality::kSettingKey, ""), name);
    }
    // A full lap from the starting "SOMETIMES", so the last press must bring the label back to it.
    const BulletTimeReplays replays[] = {BulletTimeReplays::Never, BulletTimeReplays::Always, BulletTimeReplays::Sometimes};
    for (BulletTimeReplays r : replays) {
        Find("Settings")->SendMessage("NextReplays");
        EXPECT_EQ(BulletTimeReplaySetting::Get(), r);
    }
    EXPECT_EQ(s->ReplaysText->text, "SOMETIMES");
}
