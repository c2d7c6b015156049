/*
 * Connects the settings panel, the pause panel and the groups of on-screen controls to the values
 * and game events behind them. Sound, music and general sensitivity live in the data store, while
 * device sensitivities, look inversion, graphics, quality and replays go through their own setting
 * classes. Both panels show stored values without raising change events and store a value when a
 * slider reports a change, so a control needs its subscription from Start to have any effect. The
 * pause panel also follows the pause and resume events of the game and of the in-game screens.
 * Scene files reach all of this through the names registered at the end.
 */
#include "menus/MenuSettings.h"

#include <cctype>

#include "engine/render/Quality.h"
#include "engine/settings/Prefs.h"
#include "player/BulletTimeReplaySetting.h"

#include <string>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"
#include "engine/data/Registry.h"
#include "engine/input/Input.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/window/Window.h"
#include "menus/MenuScreens.h"
#include "menus/GraphicsSettings.h"
#include "player/PlayerSettings.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"

namespace hf {

namespace {

// Looks the store up again as long as the cached reference is empty, so a store that appears after
// Start is still found. The result can be null, and callers have to check it.
DataController* DataOf(Ref<DataController>& cached) {
    if (!cached) cached = Ref<DataController>(DataController::instance());
    return cached.get();
}

// Shows a value without raising onValueChanged; otherwise displaying a stored value would write it
// straight back through the subscriptions. An unassigned slider is skipped.
void Put(const Ref<Slider>& s, float v) {
    if (Slider* sl = s.get()) sl->SetValueWithoutNotify(v);
}

// The three store settings a slider may edit.
void StoreFrom(Slider* s, const Ref<Slider>& sound, const Ref<Slider>& music, const Ref<Slider>& sensitivity,
               DataController* data) {
    // The slider is recognised by pointer identity, not by name. Ruling out null first matters: a
    // null slider would otherwise match the first unassigned reference and then be read.
    if (!s || !data) return;
    if (s == music.get()) data->SetMusicVolume(s->value());
    else if (s == sound.get()) data->SetSfxVolume(s->value());
    else if (s == sensitivity.get()) data->SetSensitivity(s->value());
}

// Plus and minus buttons name their slider by role in the scene file.
Slider* SettingsSliderFor(SettingsController& c, const std::string& role) {
    // Roles are compared exactly, so "sound" finds nothing. An unknown role and a known role whose
    // slider is unassigned both give null, which StepByRole reports as a warning.
    if (role == "Sound") return c.SoundSlider.get();
    if (role == "Music") return c.MusicSlider.get();
    if (role == "Sensitivity") return c.SensitivitySlider.get();
    if (role == "Mouse") return c.MouseSlider.get();
    if (role == "Stick") return c.StickSlider.get();
    if (role == "Touch") return c.TouchSlider.get();
    if (role == "Resolution") return c.ResolutionSlider.get();
    return nullptr;
}
// The pause panel has only the three store sliders, so a role such as "Mouse" gives null here
// although the settings panel accepts it.
Slider* PauseSliderFor(PauseController& c, const std::string& role) {
    if (role == "Sound") return c.SoundSlider.get();
    if (role == "Music") return c.MusicSlider.get();
    if (role == "Sensitivity") return c.SensitivitySlider.get();
    return nullptr;
}
// Shared by both panels: pick turns the role into one of the panel's sliders, and step is the
// panel's own IncreaseValue or DecreaseValue, called on it.
template <typename T>
void StepByRole(T& c, void (T::*step)(Slider*), Slider* (*pick)(T&, const std::string&), const std::string& role) {
    if (Slider* s = pick(c, role)) (c.*step)(s);
    else Log::Warning("Settings: no slider for '" + role + "'");
}

}  // namespace

void StepSlider(Slider* s, float delta) {
    if (!s) return;
    if (delta > 0 && s->value() == s->maxValue()) return;
    if (delta < 0 && s->value() == s->minValue()) return;
    s->SetValue(s->value() + delta);  // the slider keeps it within its range
}

// ---- settings panel -----------------------------------------------------------------------

SettingsController* SettingsController::instance() { return SceneSingleton<SettingsController>::Get(); }
void SettingsController::Awake() { SceneSingleton<SettingsController>::Register(this); }
void SettingsController::OnDestroy() { SceneSingleton<SettingsController>::Clear(this); }

// Stored values go onto the controls first and the subscriptions follow, so filling the panel
// cannot be mistaken for the player editing it.
void SettingsController::Start() {
    if (!_mainMenuController) _mainMenuController = Ref<MainMenuController>(MainMenuController::instance());
    if (DataController* data = DataOf(_dataController)) {
        // The change handlers are called directly here because each knows every widget that shows
        // its value, scrollbar as well as slider.
        MusicVolumeChanged(data->musicVolume());
        SfxVolumeChanged(data->sfxVolume());
        SensitivityVolumeChanged(data->Sensitivity());
    } else {
        Log::Warning("Settings: no data store in the scene; the controls show nothing stored");
    }
    // These values do not come from the data store, so they are shown even when the scene has
    // none.
    Put(MouseSlider, PlayerSettings::Sensitivity(LookSource::Mouse));
    Put(StickSlider, PlayerSettings::Sensitivity(LookSource::Stick));
    Put(TouchSlider, PlayerSettings::Sensitivity(LookSource::Touch));
    Put(ResolutionSlider, GraphicsSettings::resolutionScale());
    RefreshOptionTexts();

    // Dropping earlier connections first keeps a repeated Start from storing each change twice.
    _sliderConnections.clear();
    // The event's float is ignored because SliderValueChange reads the slider itself and needs the
    // pointer to tell which setting it edits.
    for (const Ref<Slider>* r : {&SoundSlider, &MusicSlider, &SensitivitySlider})
        if (Slider* s = r->get()) _sliderConnections.push_back(s->onValueChanged.Subscribe([this, s](float) { SliderValueChange(s); }));
    // Pairs each device slider with the look source it sets, so one loop can subscribe all three.
    struct Device {
        Ref<Slider>* slider;
        LookSource source;
    };
    // The source is captured by value because d is a copy that ends with each pass of the loop,
    // long before the callback runs.
    for (Device d : {Device{&MouseSlider, LookSource::Mouse}, Device{&StickSlider, LookSource::Stick},
                     Device{&TouchSlider, LookSource::Touch}})
        if (Slider* s = d.slider->get())
            _sliderConnections.push_back(
                s->onValueChanged.Subscribe([src = d.source](float v) { PlayerSettings::SetSensitivity(src, v); }));
    // Unlike the sensitivities, a new resolution scale has to be applied to the current window as
    // well as set, so it takes effect while the slider moves.
    if (Slider* s = ResolutionSlider.get())
        _sliderConnections.push_back(s->onValueChanged.Subscribe([](float v) {
            GraphicsSettings::SetResolutionScale(v);
            GraphicsSettings::Apply(Window::current());
        }));
    if (Scrollbar* b = MasterSliderVol.get()) _sliderConnections.push_back(b->onValueChanged.Subscribe([this](float) { MasterVol(); }));
    if (Scrollbar* b = MusicSliderVol.get()) _sliderConnections.push_back(b->onValueChanged.Subscribe([this](float) { MusicVol(); }));
}

// Called from the Start subscriptions. The store is looked up at each change, and without one the
// change is dropped.
void SettingsController::SliderValueChange(Slider* myslider) {
    StoreFrom(myslider, SoundSlider, MusicSlider, SensitivitySlider, DataOf(_dataController));
}

// The master scrollbar edits the sound effects volume, the same stored value as SoundSlider; it
// does not scale the music.
void SettingsController::MasterVol() {
    DataController* data = DataOf(_dataController);
    if (data && MasterSliderVol) data->SetSfxVolume(MasterSliderVol->value());
}

void SettingsController::MusicVol() {
    DataController* data = DataOf(_dataController);
    if (data && MusicSliderVol) data->SetMusicVolume(MusicSliderVol->value());
}

// The step is 0.1 in the slider's own units whatever its range, so a wider range takes more
// presses to cross.
void SettingsController::IncreaseValue(Slider* inputslider) { StepSlider(inputslider, 0.1f); }
void SettingsController::DecreaseValue(Slider* inputslider) { StepSlider(inputslider, -0.1f); }

// Stores nothing itself, since each control stores its value as it changes; it only closes the
// panel. It removes whichever panel is last on the main menu's stack, so it expects the settings
// panel to be on top.
void SettingsController::Save() {
    if (!_mainMenuController) _mainMenuController = Ref<MainMenuController>(MainMenuController::instance());
    if (_mainMenuController) _mainMenuController->RemoveLastPanelFormStack();
}

// Only the three data store values return to 1. Device sensitivities, look inversion, graphics,
// quality and replays keep their settings. The panel closes even when there is no store.
void SettingsController::Reset() {
    if (DataController* data = DataOf(_dataController)) {
        data->SetSfxVolume(1.0f);
        data->SetMusicVolume(1.0f);
        data->SetSensitivity(1.0f);
    }
    Save();
}

// Updates both widgets that can show the music volume; a scene may have either one. Neither raises
// its change event, so nothing is stored again.
void SettingsController::MusicVolumeChanged(float newVolume) {
    if (MusicSliderVol) MusicSliderVol->SetValueWithoutNotify(newVolume);
    Put(MusicSlider, newVolume);
}

// The sound effects volume appears on the master scrollbar and on the sound slider, matching what
// MasterVol writes.
void SettingsController::SfxVolumeChanged(float newVolume) {
    if (MasterSliderVol) MasterSliderVol->SetValueWithoutNotify(newVolume);
    Put(SoundSlider, newVolume);
}

void SettingsController::SensitivityVolumeChanged(float newVolume) { Put(SensitivitySlider, newVolume); }

// Flips the stored setting, not the label, and then rebuilds the label from it, so the two cannot
// drift apart.
void SettingsController::ToggleInvertLook() {
    PlayerSettings::SetInvertLook(!PlayerSettings::invertLook());
    RefreshOptionTexts();
}

// The setting must change before Apply, which is what brings the window in line with it.
void SettingsController::ToggleFullscreen() {
    GraphicsSettings::SetFullscreen(!GraphicsSettings::fullscreen());
    GraphicsSettings::Apply(Window::current());
    RefreshOptionTexts();
}

void SettingsController::NextFrameRateCap() {
    const int cap = GraphicsSettings::frameRateCap();
    // Cycles 30, 60, 0 and back to 30, where 0 means no limit. Any other stored cap, such as 144,
    // goes to 30 and so joins the cycle.
    GraphicsSettings::SetFrameRateCap(cap == 30 ? 60 : cap == 60 ? 0 : 30);
    GraphicsSettings::Apply(Window::current());
    RefreshOptionTexts();
}

void SettingsController::NextQuality() {
    // Low goes to Medium, Medium to High, and High wraps round to Low.
    const QualityLevel next = GraphicsQuality::level() == QualityLevel::Low      ? QualityLevel::Medium
                              : GraphicsQuality::level() == QualityLevel::Medium ? QualityLevel::High
                                                                                 : QualityLevel::Low;
    GraphicsQuality::SetLevel(next);
    // SetLevel changes the level in use; the preference is written separately, by name and not by
    // number, so reordering the enum would not change what a stored setting means.
    Prefs::SetString(GraphicsQuality::kSettingKey, GraphicsQuality::Name(next));
    RefreshOptionTexts();
}

void SettingsController::NextReplays() {
    // The order of the choices belongs to Next; this panel only stores the result and shows it.
    BulletTimeReplaySetting::Set(BulletTimeReplaySetting::Next(BulletTimeReplaySetting::Get()));
    RefreshOptionTexts();
}

// Rewrites every option text from the current settings, so any toggle can call it without saying
// what changed. Texts the scene does not have are skipped.
void SettingsController::RefreshOptionTexts() {
    if (InvertLookText) InvertLookText->text = PlayerSettings::invertLook() ? "ON" : "OFF";
    if (FullscreenText) FullscreenText->text = GraphicsSettings::fullscreen() ? "FULLSCREEN" : "WINDOW";
    if (FrameRateText) {
        const int cap = GraphicsSettings::frameRateCap();
        // A cap of 60 reads "60 FPS"; 0 has to be caught first or it would read "0 FPS".
        FrameRateText->text = cap == 0 ? "UNLIMITED" : std::to_string(cap) + " FPS";
    }
    auto upper = [](std::string_view name) {
        std::string out(name);
        // The cast to unsigned char is required because std::toupper is undefined for negative
        // values, which a plain char can hold.
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return out;
    };
    if (QualityText) QualityText->text = upper(GraphicsQuality::Name(GraphicsQuality::level()));
    if (ReplaysText) ReplaysText->text = upper(BulletTimeReplaySetting::Name(BulletTimeReplaySetting::Get()));
}

// ---- pause panel --------------------------------------------------------------------------

PauseController* PauseController::instance() { return SceneSingleton<PauseController>::Get(); }
void PauseController::Awake() { SceneSingleton<PauseController>::Register(this); }
void PauseController::OnDestroy() { SceneSingleton<PauseController>::Clear(this); }

void PauseController::Start() {
    // Called only to fill the cached reference early; display and the slider handler look again if
    // it is still empty.
    DataOf(_dataController);
    _sliderConnections.clear();
    for (const Ref<Slider>* r : {&SoundSlider, &MusicSlider, &SensitivitySlider})
        if (Slider* s = r->get()) _sliderConnections.push_back(s->onValueChanged.Subscribe([this, s](float) { SliderValueChange(s); }));
}

// Listens only while enabled, and OnDisable drops the connections. Clearing first keeps a repeated
// enable from handling each event twice.
void PauseController::OnEnable() {
    _connections.clear();
    _connections.push_back(GameController::gamePaused.Subscribe([this] { display(); }));
    _connections.push_back(GameController::gameResumed.Subscribe([this] { hide(); }));
    // A HUD button clicked during the pause may open its buy panel: the panel has the screen
    // while it is open, and closing it comes back to the pause, not to play.
    _connections.push_back(InGameController::gamePaused.Subscribe([this] {
        // The status tells a panel opened during the pause from one opened during play. In the
        // second case the status is INGAME, and the pause panel must be neither hidden now nor
        // shown when that panel closes.
        if (GameController::gameStatus() == GameStatus::PAUSED) hide();
    }));
    _connections.push_back(InGameController::gameResumed.Subscribe([this] {
        if (GameController::gameStatus() == GameStatus::PAUSED) display();
    }));
}

void PauseController::OnDisable() { _connections.clear(); }

// Reads the store on every showing, because the values may have changed since the last pause. They
// are set without events, so opening the panel stores nothing.
void PauseController::display() {
    if (containerGO) containerGO->SetActive(true);
    if (DataController* data = DataOf(_dataController)) {
        Put(SoundSlider, data->sfxVolume());
        Put(MusicSlider, data->musicVolume());
        Put(SensitivitySlider, data->Sensitivity());
    }
}

void PauseController::hide() {
    if (containerGO) containerGO->SetActive(false);
}

// Asks the game to resume and does not hide the panel; hiding is left to the gameResumed
// subscription, so a resume from a key or a button ends the same way.
void PauseController::Resume() {
    if (GameController* gc = GameController::instance()) gc->GameResumed();
}
void PauseController::Restart() {
    if (GameController* gc = GameController::instance()) gc->GameRestart();
}
void PauseController::MainMenu() {
    if (GameController* gc = GameController::instance()) gc->Home();
}

void PauseController::Update() {
    GameController* gc = GameController::instance();
    if (!gc) return;
    const bool pauseKey = Input::GetButtonDown("Pause");
    const bool backKey = Input::GetButtonDown("Cancel");
    const GameStatus status = GameController::gameStatus();
    // One key both pauses and backs out (Escape): a press toggles once.
    if (pauseKey || backKey) {
        // The else keeps one press to one action even when the same key raises both buttons:
        // during play it pauses, and the next press resumes. Cancel alone resumes but never
        // pauses, and in any other status both buttons are ignored.
        if (status == GameStatus::PAUSED) gc->GameResumed();
        else if (pauseKey && status == GameStatus::INGAME) gc->GamePaused();
    }
}

// Losing focus pauses a running game. Regaining it does not resume, so the player returns to the
// pause panel and chooses when to go on.
void PauseController::OnApplicationFocus(bool focused) {
    if (focused || GameController::gameStatus() != GameStatus::INGAME) return;
    if (GameController* gc = GameController::instance()) gc->GamePaused();
}

void PauseController::SliderValueChange(Slider* myslider) {
    StoreFrom(myslider, SoundSlider, MusicSlider, SensitivitySlider, DataOf(_dataController));
}

void PauseController::IncreaseValue(Slider* inputslider) { StepSlider(inputslider, 0.1f); }
void PauseController::DecreaseValue(Slider* inputslider) { StepSlider(inputslider, -0.1f); }

// ---- on-screen controls -------------------------------------------------------------------

void ControlsManager::OnEnable() { _started = GameController::gameStarted.Subscribe([this] { CheckControls(); }); }
// Ends the subscription made in OnEnable, so a disabled manager no longer turns Gameplay on when a
// game starts.
void ControlsManager::OnDisable() { _started.Disconnect(); }

void ControlsManager::CheckControls() {
    if (Gameplay) Gameplay->SetActive(true);
}

namespace {
// Shows first and hides second, so an object in both lists ends up hidden. Empty entries are
// skipped.
void Switch(const std::vector<Ref<GameObject>>& show, const std::vector<Ref<GameObject>>& hide) {
    for (auto& g : show)
        if (g) g->SetActive(true);
    for (auto& g : hide)
        if (g) g->SetActive(false);
}
}  // namespace

// Each layout is a pair of lists filled by the scene. Objects in neither list keep their state, so
// a layout has to hide explicitly whatever another one may have left showing.
void ControlsManager::FullGameControls() { Switch(FullControlsShow, FullControlsHide); }
void ControlsManager::SniperGameControls() { Switch(SniperControlsShow, SniperControlsHide); }
void ControlsManager::SurvivalGameControls() { Switch(SurvivalControlsShow, SurvivalControlsHide); }

// ---- registration -------------------------------------------------------------------------

void RegisterMenuSettings() {
    // The strings are the names scene data uses, so renaming one here breaks scenes that mention
    // it, while a C++ member can be renamed freely if its string stays.
    Registry::Register<SettingsController>("SettingsController")
        .Field("SoundSlider", &SettingsController::SoundSlider)
        .Field("MusicSlider", &SettingsController::MusicSlider)
        .Field("SensitivitySlider", &SettingsController::SensitivitySlider)
        .Field("MasterSliderVol", &SettingsController::MasterSliderVol)
        .Field("MusicSliderVol", &SettingsController::MusicSliderVol)
        .Field("MouseSlider", &SettingsController::MouseSlider)
        .Field("StickSlider", &SettingsController::StickSlider)
        .Field("TouchSlider", &SettingsController::TouchSlider)
        .Field("InvertLookText", &SettingsController::InvertLookText)
        .Field("FullscreenText", &SettingsController::FullscreenText)
        .Field("FrameRateText", &SettingsController::FrameRateText)
        .Field("QualityText", &SettingsController::QualityText)
        .Field("ReplaysText", &SettingsController::ReplaysText)
        .Field("ResolutionSlider", &SettingsController::ResolutionSlider)
        .Field("_mainMenuController", &SettingsController::_mainMenuController)
        .Method("IncreaseValue", [](SettingsController& c, const std::string& role) {
            // Scene data can pass only a role string, while IncreaseValue takes a slider pointer;
            // the lambda bridges the two through StepByRole.
            StepByRole(c, &SettingsController::IncreaseValue, &SettingsSliderFor, role);
        })
        .Method("DecreaseValue", [](SettingsController& c, const std::string& role) {
            StepByRole(c, &SettingsController::DecreaseValue, &SettingsSliderFor, role);
        })
        .Method("Save", &SettingsController::Save)
        .Method("Reset", &SettingsController::Reset)
        .Method("ToggleInvertLook", &SettingsController::ToggleInvertLook)
        .Method("ToggleFullscreen", &SettingsController::ToggleFullscreen)
        .Method("NextFrameRateCap", &SettingsController::NextFrameRateCap)
        .Method("NextQuality", &SettingsController::NextQuality)
        .Method("NextReplays", &SettingsController::NextReplays);
    // Uses the same method names and role strings as the settings panel, but with PauseSliderFor,
    // so only Sound, Music and Sensitivity work here.
    Registry::Register<PauseController>("PauseController")
        .Field("containerGO", &PauseController::containerGO)
        .Field("SoundSlider", &PauseController::SoundSlider)
        .Field("MusicSlider", &PauseController::MusicSlider)
        .Field("SensitivitySlider", &PauseController::SensitivitySlider)
        .Method("IncreaseValue", [](PauseController& c, const std::string& role) {
            StepByRole(c, &PauseController::IncreaseValue, &PauseSliderFor, role);
        })
        .Method("DecreaseValue", [](PauseController& c, const std::string& role) {
            StepByRole(c, &PauseController::DecreaseValue, &PauseSliderFor, role);
        })
        .Method("Resume", &PauseController::Resume)
        .Method("Restart", &PauseController::Restart)
        .Method("MainMenu", &PauseController::MainMenu);
    Registry::Register<ControlsManager>("ControlsManager")
        .Field("Gameplay", &ControlsManager::Gameplay)
        .Field("FullControlsShow", &ControlsManager::FullControlsShow)
        .Field("FullControlsHide", &ControlsManager::FullControlsHide)
        .Field("SniperControlsShow", &ControlsManager::SniperControlsShow)
        .Field("SniperControlsHide", &ControlsManager::SniperControlsHide)
        .Field("SurvivalControlsShow", &ControlsManager::SurvivalControlsShow)
        .Field("SurvivalControlsHide", &ControlsManager::SurvivalControlsHide)
        .Field("ReloadButton", &ControlsManager::ReloadButton)
        .Field("ZoomButton", &ControlsManager::ZoomButton)
        .Method("FullGameControls", &ControlsManager::FullGameControls)
        .Method("SniperGameControls", &ControlsManager::SniperGameControls)
        .Method("SurvivalGameControls", &ControlsManager::SurvivalGameControls);
}

}  // namespace hf
