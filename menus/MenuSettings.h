#pragma once
// The settings panel of the main menu, the pause panel of a mission, and the switch of the
// on-screen controls. The three stored settings (effects, music, sensitivity) go through the
// data store; the per-device look settings and the graphics choices through PlayerSettings.
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace hf {

class Slider;
class Scrollbar;
class Text;
class MainMenuController;
class DataController;

class SettingsController : public Component {
public:
    static SettingsController* instance();
    Ref<Slider> SoundSlider;
    Ref<Slider> MusicSlider;
    Ref<Slider> SensitivitySlider;
    Ref<Scrollbar> MasterSliderVol;
    Ref<Scrollbar> MusicSliderVol;
    Ref<Slider> MouseSlider;
    Ref<Slider> StickSlider;
    Ref<Slider> TouchSlider;
    Ref<Text> InvertLookText;
    Ref<Text> FullscreenText;
    Ref<Text> FrameRateText;
    Ref<Text> QualityText;
    Ref<Text> ReplaysText;
    Ref<Slider> ResolutionSlider;
    Ref<MainMenuController> _mainMenuController;
    Ref<DataController> _dataController;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void SliderValueChange(Slider* myslider);
    void MasterVol();
    void MusicVol();
    void IncreaseValue(Slider* inputslider);
    void DecreaseValue(Slider* inputslider);
    void Save();
    void Reset();
    void MusicVolumeChanged(float newVolume);
    void SfxVolumeChanged(float newVolume);
    void SensitivityVolumeChanged(float newVolume);

    // The options beyond the three sliders.
    void ToggleInvertLook();
    void ToggleFullscreen();
    void NextFrameRateCap();
    // Graphics quality low, medium, high: applied at once and saved.
    void NextQuality();
    // Bullet-time replays always, sometimes, never.
    void NextReplays();
    void RefreshOptionTexts();

private:
    std::vector<Connection> _sliderConnections;
};

class PauseController : public Component {
public:
    static PauseController* instance();
    Ref<GameObject> containerGO;
    Ref<Slider> SoundSlider;
    Ref<Slider> MusicSlider;
    Ref<Slider> SensitivitySlider;
    Ref<DataController> _dataController;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // The pause key (named input "Pause") and the back key: pause during play, resume when paused.
    void Update() override;
    // Another window took the desktop: play pauses (and so lets go of the mouse) until resumed.
    void OnApplicationFocus(bool focused) override;

    void display();
    void hide();
    // The panel's buttons: the mission's own ways on.
    void Resume();
    void Restart();
    void MainMenu();
    void SliderValueChange(Slider* myslider);
    void IncreaseValue(Slider* inputslider);
    void DecreaseValue(Slider* inputslider);

private:
    std::vector<Connection> _connections;
    std::vector<Connection> _sliderConnections;
    bool _shownThisFrame = false;
};

class ControlsManager : public Component {
public:
    Ref<GameObject> Gameplay;
    std::vector<Ref<GameObject>> FullControlsShow, FullControlsHide;
    std::vector<Ref<GameObject>> SniperControlsShow, SniperControlsHide;
    std::vector<Ref<GameObject>> SurvivalControlsShow, SurvivalControlsHide;
    Ref<GameObject> ReloadButton;
    Ref<GameObject> ZoomButton;

    void OnEnable() override;
    void OnDisable() override;
    void CheckControls();
    void FullGameControls();
    void SniperGameControls();
    void SurvivalGameControls();

private:
    Connection _started;
};

// Steps a slider by 0.1 unless it sits at the end it moves toward.
void StepSlider(Slider* s, float delta);

void RegisterMenuSettings();

}  // namespace hf
