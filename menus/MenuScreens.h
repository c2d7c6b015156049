#pragma once
// The menu screens around the missions: the splash, the main menu's stack of panels and its
// buttons, the mode selection with its tabs and progress figures, the level menu, the shared
// coin and gold display, the exit confirmation, the rate-us panel and a click relay.
//
// Collaborators of other screens (inventory, energy, ads, the account client) are reached by
// message name or by the ad-placement seam, so each screen works when they are absent.
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/data/Registry.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "mission/EconomyLinks.h"

namespace hf {

class Text;
class Image;
class Button;
class Scrollbar;
class ScrollRect;
class RectTransform;
class Selectable;
class SceneMngmtController;
class LoadingQoutes;
class LoadingController;
class DataController;

// Main-menu panel numbers the code opens.
enum MenuPanel : int {
    kPanelHome = 0,
    kPanelModeSelect = 1,
    kPanelInventory = 2,
    kPanelSettings = 3,
    kPanelExit = 4,
    kPanelShop = 5,
    kPanelControls = 6,
    kPanelLevels = 8,
};

class SplashLoadingController : public Component {
public:
    Ref<SceneMngmtController> _sceneMngmtController;
    Ref<LoadingQoutes> _loadingQoutes;
    Ref<Text> Message;
    float TimeToLoad = 3.0f;  // seconds of game time on the splash

    void Start() override;
    void LoadScene();
};

class MainMenuController : public Component, public IMainMenuPanels {
public:
    static MainMenuController* instance();

    std::vector<Ref<GameObject>> panels;
    std::vector<Ref<GameObject>> panelsStack;  // bottom first
    int currentpanelIndex = -1;
    Prefab DontDestroyPrefab;
    Ref<GameObject> _InventoryController;
    // Seconds of real time a panel takes to fade and settle in (0: at once).
    float transitionTime = 0.18f;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    void AddPanelToStackAndLoad(int panelIndex) override;
    void RemoveLastPanelFormStack();
    // The panel on top of the stack (-1 when the stack is empty).
    int topPanel() const;
    // What the back key does: close the top panel, or from the home panel ask to quit.
    void Back();

private:
    int IndexOf(const GameObject* panel) const;
    void ShowPanel(GameObject* panel);
    void PreviewsFor(int newTop);
    std::vector<int> _stackIndices;
    Connection _back;
};

class MenuController : public Component {
public:
    static MenuController* instance();
    Ref<MainMenuController> _mainMenuController;
    Ref<GameObject> _InventoryController;
    Ref<GameObject> _modeSelect;
    Ref<GameObject> _accountClient;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void PlayBtnClick();
    void SettingBtnClick();
    void InventoryBtnClick();
    void ShopBtnClick();
    void BackBtnClick();
    void ControlsBtnClick();
    void Login();
};

class ModeSelectTransition : public Component {
public:
    static ModeSelectTransition* instance();
    std::vector<Ref<Button>> ModeButtons;
    std::vector<Ref<RectTransform>> LevelTab;
    Ref<Scrollbar> scrollbar;
    std::vector<float> scrollValue;
    int lastindex = -1;
    Vector2 collapsedSize{0.0f, 556.4517f};
    Vector2 expandedSize{1260.898f, 556.4517f};
    float tabTime = 0.1f;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnButtonClick(int index);

private:
    // A collapsed tab's buttons cannot be seen, so they cannot take clicks or the focus either.
    void TabButtons(size_t tab, bool on);
    Tween _pendingScroll;
};

class ModeSelectController : public Component {
public:
    static ModeSelectController* instance();
    Ref<Text> CurrentEnviroment;
    Ref<Text> TotalLevelComplete;
    std::vector<std::string> EnviromentText;
    std::vector<Ref<GameObject>> ModesBtn;
    std::vector<Ref<GameObject>> ModeLocks;
    std::vector<Ref<GameObject>> ModeProgressionPanel;
    std::vector<Ref<Text>> MissionPercentage;
    std::vector<Ref<Image>> MissionSlider;
    Ref<Text> SurvivalRecord;
    int ModeLevelPlayed = 0;
    // The card last picked on this screen (-1: none yet); PLAY plays it.
    int pickedMode = -1;
    Ref<MainMenuController> _mainMenuController;
    Ref<DataController> _dataController;
    Ref<ModeSelectTransition> _modeSelectTransition;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    // Rewrites the texts and figures from the store (start, and each time the panel shows).
    void Refresh();
    void ModeSelectOnBtnClick(int n);
    void PlayBtnClick();
    // A mode card was clicked: it becomes the mode PLAY plays and names the environment.
    void PickMode(int n);
};

// The endless survival run's records as the menus show them ("BEST WAVE 7  -  04:12"), or an
// invitation when there are none yet.
std::string SurvivalRecordText(int bestWave, float bestSeconds);

class LevelMenuController : public Component, public ILevelMenu {
public:
    static LevelMenuController* instance();
    // The level after survival's ten: the endless run that keeps the records.
    static constexpr int kEndlessLevel = 10;
    std::vector<Ref<Button>> levelButtons;
    std::vector<Ref<GameObject>> lockButtons;
    std::vector<Ref<GameObject>> selectedButtons;
    std::vector<Ref<Image>> Stars;
    // Three per card, level by level: gold for each star the level has earned.
    std::vector<Ref<Image>> RatingStars;
    // Survival only: the button that starts the endless run and the records beside it.
    Ref<GameObject> EndlessButton;
    Ref<Text> SurvivalRecord;
    std::string NormalStars = "IconStar";
    std::string GoldenStars = "IconStarGold";
    Ref<ScrollRect> scrollRect;
    Ref<Text> ModeTitle;
    std::vector<std::string> ModeTitles;
    int lastSelectedLevel = 0;
    int levelButtonsLength = 0;
    int i = 0;
    float tempSlidervalue = 0;
    Ref<DataController> _dataController;
    Ref<LoadingController> _loadingController;
    Ref<GameObject> _InventoryController;
    Ref<GameObject> _energySystem;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void UnlockingLevel();
    // Moves the selection to an unlocked level without starting it.
    void SelectLevel(int index);
    void OnClickSelectLevel(int index);
    void Play() override;
    void LevelPlayBtnClick();
    void EndlessPlayBtnClick();

private:
    void MarkSelected(int index);
    void ShowRatings();
    Tween _pulse;
    bool _scrollPending = false;
};

class SharedMenuController : public Component, public ICoinDisplay {
public:
    static SharedMenuController* instance();
    Ref<Text> _CoinText;
    Ref<Text> _GoldText;
    Ref<GameObject> containerGO;  // the shop panel; its button does nothing while it is open
    Ref<MainMenuController> _mainMenuController;
    Ref<DataController> _dataController;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void AddCoin(int coins) override;
    void AddGold(int golds);
    void showCoins();
    void showGold();
    void ShopBtnClick();

private:
    DataController* Data();
    Connection _coins, _gold;
};

class ExitController : public Component {
public:
    static ExitController* instance();
    Ref<MainMenuController> _mainMenuController;
    void Awake() override;
    void OnDestroy() override;
    void Yes();
    void No();
};

class RateUsController : public Component {
public:
    static RateUsController* instance();
    Ref<GameObject> containerGO;
    void Awake() override;
    void OnDestroy() override;
    void display();
    void hide();
};

// Relays a pointer click on its element to scene-wired calls.
class OnPointerClickEvent : public Component, public IPointerClickHandler {
public:
    std::vector<PersistentCall> OnClickEvent;
    Event<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    // As a click would (keyboard and gamepad submit go through here too).
    void Click();
};

// Keeps objects shown only while one of `panels` is on top of the main menu's stack (an
// overlay that belongs to one screen, such as the account bar of the home panel).
class ShownOnPanels : public Component {
public:
    std::vector<int> panels{kPanelHome};
    std::vector<Ref<GameObject>> objects;
    void LateUpdate() override;
};

// The home panel's energy counter as a player reads it: "4/6" with the countdown below the
// cap, "6/6" and "FULL" at it, and above it the count alone ("10") with "FULL".
class EnergyCounter : public Component {
public:
    Ref<Text> Count;
    Ref<Text> Timer;
    void LateUpdate() override;
    // The two texts for a count and cap; the timer text below the cap is left as it is.
    static std::string CountText(int total, int cap);
};

// "LVL. 03": at least two digits.
std::string TwoDigits(int n);

void RegisterMenuScreens();
// Procedural sprites of the menus: frames, buttons and icons, by name.
void RegisterMenuArt();
// Runs that draw nothing (headless) register the sprites at their sizes, so layout is the same,
// without painting them. Set before RegisterMenuArt; painting is the default.
void SetMenuArtPainted(bool painted);
// Everything the menu scenes and the pause panel name: the screens, the settings, the
// controls screen, the HUD widgets and the sprites.
void RegisterMenuScreenComponents();

}  // namespace hf
