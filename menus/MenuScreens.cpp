// Sections: helpers · splash · main menu (panel stack) · main-menu buttons · mode tabs ·
// mode selection · level menu · coin and gold display · exit and rate-us · click relay ·
// registration.
#include "menus/MenuScreens.h"

#include "mission/Level.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "account/gaming_api/GamingAPIController.h"
#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Navigation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Sprite.h"
#include "menus/SceneFlow.h"
#include "mission/DataController.h"
#include "mission/EnergySystem.h"
#include "mission/GameTypes.h"
#include "mission/PlayJournal.h"
#include "mission/Seams.h"

namespace hf {

// ---- helpers ------------------------------------------------------------------------------

std::string TwoDigits(int n) {
    // Two is the minimum width, not a limit: 7 gives "07", 0 gives "00" and 123 stays "123".
    // Sixteen bytes hold any 32-bit int with its sign and terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

namespace {

// The ad placement hooks show nothing on desktop; an absent ads object is fine.
IAdPlacement* Ads() { return FindObjectOfType<IAdPlacement>(true); }

// Sends a message to a collaborator's object; false when nothing there took it.
bool Tell(const Ref<GameObject>& target, std::string_view message) {
    // An empty target and a live object with no receiver for the message both give false, so
    // callers can use one test to choose a fallback.
    GameObject* g = target.get();
    return g && Messages::Deliver(*g, message, {}) > 0;
}

// The cache is taken by reference, so the first successful lookup fills the caller's own field and
// later calls skip it. The result can still be null when no store exists, and callers that use it
// have to check.
DataController* DataOf(Ref<DataController>& cached) {
    if (!cached) cached = Ref<DataController>(DataController::instance());
    return cached.get();
}

// An empty reference is skipped, so lists wired with gaps can be passed through without a check at
// each call.
void SetActive(const Ref<GameObject>& g, bool on) {
    if (GameObject* o = g.get()) o->SetActive(on);
}

}  // namespace

// ---- splash -------------------------------------------------------------------------------

void SplashLoadingController::Start() {
    // A reference already set on the component wins. The singleton is asked only when the field is
    // empty, and it may be null too, which the later uses allow for.
    if (!_sceneMngmtController) _sceneMngmtController = Ref<SceneMngmtController>(SceneMngmtController::instance());
    if (!_loadingQoutes) _loadingQoutes = Ref<LoadingQoutes>(LoadingQoutes::instance());
    // The load is scheduled before the quote is picked, so a splash without a quote source or a
    // text field still moves on after TimeToLoad.
    Invoke("LoadScene", TimeToLoad, &SplashLoadingController::LoadScene);
    if (_loadingQoutes && Message) Message->text = _loadingQoutes->RandomQuote();
}

void SplashLoadingController::LoadScene() {
    const int menu = static_cast<int>(Scenes::Mainmenu);
    // The scene controller is preferred when there is one. Without it the menu is loaded directly
    // in Single mode, so the splash is replaced instead of staying beside the menu.
    if (_sceneMngmtController) _sceneMngmtController->LoadScene(menu);
    else SceneManager::LoadScene(menu, LoadSceneMode::Single);
    if (IAdPlacement* ads = Ads()) ads->ShowBanner();
}

// ---- main menu: the panel stack -----------------------------------------------------------

MainMenuController* MainMenuController::instance() { return SceneSingleton<MainMenuController>::Get(); }

void MainMenuController::Awake() {
    // Registering here lets components that look the menu up in their Start, such as
    // MenuController and ExitController, find it through instance().
    SceneSingleton<MainMenuController>::Register(this);
    // The menu is where a run that skipped the splash (a test, --scene 1) gets its loader.
    if (!SceneMngmtController::instance() && DontDestroyPrefab) Instantiate(DontDestroyPrefab);
}

void MainMenuController::OnDestroy() { SceneSingleton<MainMenuController>::Clear(this); }

void MainMenuController::Start() {
    // The scene may have been saved with any panels showing. Everything is hidden and both stacks
    // are emptied first, so what is on screen matches the stack from here on.
    for (auto& p : panels) SetActive(p, false);
    panelsStack.clear();
    _stackIndices.clear();
    currentpanelIndex = -1;
    // Home has to be pushed first. It is the bottom entry that RemoveLastPanelFormStack refuses to
    // pop, and its presence is what lets later panels hide the one below them.
    AddPanelToStackAndLoad(kPanelHome);
    Tell(_InventoryController, "SetInventoryItemUnlockByDefault");
    // NEXT after a mode's last level comes back to that mode's level menu.
    if (ApplicationController::ReturnToLevelMenu) {
        // The flag is static and outlives the scene, so it is cleared as it is used. Left set, it
        // would send the next ordinary visit to the level menu too.
        ApplicationController::ReturnToLevelMenu = false;
        // Mode selection goes under the level list although the player passes straight over it.
        // The stack becomes home, mode selection, levels, so Back walks the same path as after a
        // normal visit.
        AddPanelToStackAndLoad(kPanelModeSelect);
        if (LevelMenuController* lm = LevelMenuController::instance()) lm->UnlockingLevel();
        AddPanelToStackAndLoad(kPanelLevels);
    }
    // OnEnable may have run before a navigator existed, in which case nothing is connected yet.
    // The test keeps a subscription already made there from being repeated.
    if (!_back.connected())
        if (UiNavigator* nav = UiNavigator::instance()) _back = nav->onBack.Subscribe([this] { Back(); });
}

// Subscribing here and disconnecting in OnDisable means a disabled menu does not react to Back.
// The handler captures this, so the connection must not outlive the component.
void MainMenuController::OnEnable() {
    if (UiNavigator* nav = UiNavigator::instance()) _back = nav->onBack.Subscribe([this] { Back(); });
}

void MainMenuController::OnDisable() { _back.Disconnect(); }

// Gives the first slot that holds the panel, or -1 when no slot does.
int MainMenuController::IndexOf(const GameObject* panel) const {
    for (size_t k = 0; k < panels.size(); ++k)
        if (panels[k].get() == panel) return static_cast<int>(k);
    return -1;
}

// Gives -1 while the stack is empty, which is the case until Start has pushed home. ShownOnPanels
// polls this every frame and so can see that value.
int MainMenuController::topPanel() const { return _stackIndices.empty() ? -1 : _stackIndices.back(); }

void MainMenuController::ShowPanel(GameObject* panel) {
    if (!panel) return;
    // The panel is activated before the fade is considered, so with a transitionTime of zero or
    // less it simply appears and its alpha is not touched.
    panel->SetActive(true);
    if (transitionTime <= 0.0f) return;
    // Panels fade in on real time: the menu may sit behind a frozen game.
    auto* group = panel->GetComponent<CanvasGroup>();
    if (!group) group = panel->AddComponent<CanvasGroup>();
    // A panel can be reopened while its last fade is still running. The old tween is stopped
    // before alpha is reset, or two tweens would write the same value.
    Tweens::Kill(group);
    group->alpha = 0.0f;
    Tweens::To(group, &CanvasGroup::alpha, 1.0f, transitionTime).SetEase(Ease::OutCubic).SetTimeMode(TweenTime::Real);
}

// Sends ShowItem when the inventory panel is on top and HideItem for every other panel. The result
// of Tell is ignored because the menu also works without an inventory controller.
void MainMenuController::PreviewsFor(int newTop) {
    Tell(_InventoryController, newTop == kPanelInventory ? "ShowItem" : "HideItem");
}

void MainMenuController::AddPanelToStackAndLoad(int panelIndex) {
    // An index out of range and an empty slot are both refused before anything changes, so a
    // wrongly wired button leaves the stack and the screen as they were.
    if (panelIndex < 0 || panelIndex >= static_cast<int>(panels.size()) || !panels[static_cast<size_t>(panelIndex)]) {
        Log::Warning("Main menu: there is no panel " + std::to_string(panelIndex));
        return;
    }
    const bool homeInStack = std::find(_stackIndices.begin(), _stackIndices.end(), kPanelHome) != _stackIndices.end();
    // Only the top panel is meant to be visible, so the old top is hidden but keeps its place in
    // the stack. That is how RemoveLastPanelFormStack can bring it back.
    if (homeInStack && !panelsStack.empty()) SetActive(panelsStack.back(), false);
    const Ref<GameObject>& panel = panels[static_cast<size_t>(panelIndex)];
    // The two stacks are parallel: entry n of _stackIndices is the slot number of entry n of
    // panelsStack. They must be pushed, popped and cleared together.
    panelsStack.push_back(panel);
    _stackIndices.push_back(panelIndex);
    ShowPanel(panel.get());
    currentpanelIndex = panelIndex;
    PreviewsFor(panelIndex);
}

void MainMenuController::RemoveLastPanelFormStack() {
    // The home panel stays: popping it would leave a menu with nothing on screen.
    if (panelsStack.size() <= 1) {
        Log::Warning("Main menu: the home panel cannot be closed");
        return;
    }
    // The preview is hidden while its panel is still the top one. PreviewsFor at the end then
    // settles the state for the panel that comes back.
    if (_stackIndices.back() == kPanelInventory) Tell(_InventoryController, "HideItem");
    SetActive(panelsStack.back(), false);
    panelsStack.pop_back();
    _stackIndices.pop_back();
    // After the pop, back() is the panel underneath. It goes through ShowPanel and not plain
    // SetActive, so it fades in like a newly opened one. The size check above guarantees that it
    // exists.
    ShowPanel(panelsStack.back().get());
    currentpanelIndex = _stackIndices.back();
    PreviewsFor(currentpanelIndex);
}

// Back closes one panel at a time until only home is left, then asks about leaving. The exit panel
// is itself pushed on the stack, so pressing Back again closes it and returns to home.
void MainMenuController::Back() {
    if (!isActiveAndEnabled()) return;
    if (LoadingController* l = LoadingController::instance())
        if (l->containerGO && l->containerGO->activeInHierarchy()) return;  // a scene is on its way
    if (panelsStack.size() > 1) RemoveLastPanelFormStack();
    else if (MenuController* m = MenuController::instance()) m->BackBtnClick();
    else AddPanelToStackAndLoad(kPanelExit);
}

// ---- main-menu buttons --------------------------------------------------------------------

MenuController* MenuController::instance() { return SceneSingleton<MenuController>::Get(); }
void MenuController::Awake() { SceneSingleton<MenuController>::Register(this); }
void MenuController::OnDestroy() { SceneSingleton<MenuController>::Clear(this); }

void MenuController::Start() {
    if (!_mainMenuController) _mainMenuController = Ref<MainMenuController>(MainMenuController::instance());
    if (IAdPlacement* ads = Ads()) {
        ads->ShowBanner();
        // The settings and exit buttons bring the large banner up, so the menu starts by taking it
        // down and keeping only the small one.
        ads->HideLargeBanner();
    }
}

namespace {
// Shared by the button handlers of several controllers. The reference is passed in so that a late
// lookup is kept in the caller's field; with no main menu in the scene the click does nothing.
void Open(Ref<MainMenuController>& mm, int panel) {
    if (!mm) mm = Ref<MainMenuController>(MainMenuController::instance());
    if (mm) mm->AddPanelToStackAndLoad(panel);
}
}  // namespace

void MenuController::PlayBtnClick() { Open(_mainMenuController, kPanelModeSelect); }

void MenuController::SettingBtnClick() {
    // The panel is opened before the ads are asked for, so the click has its effect whether or not
    // an ads object exists.
    Open(_mainMenuController, kPanelSettings);
    if (IAdPlacement* ads = Ads()) {
        ads->ShowLargeBanner();
        ads->ShowMenuInterstitial();
    }
}

void MenuController::InventoryBtnClick() {
    // Without an inventory screen in the scene the panel still opens.
    if (!Tell(_InventoryController, "Display")) Open(_mainMenuController, kPanelInventory);
}

void MenuController::ShopBtnClick() {
    Open(_mainMenuController, kPanelShop);
    if (IAdPlacement* ads = Ads()) ads->ShowMenuInterstitial();
}

// Reached from the on-screen button and also from MainMenuController::Back when only home is left,
// so a change here affects both.
void MenuController::BackBtnClick() {
    Open(_mainMenuController, kPanelExit);
    if (IAdPlacement* ads = Ads()) {
        ads->ShowLargeBanner();
        ads->ShowVideo();
    }
}

void MenuController::ControlsBtnClick() { Open(_mainMenuController, kPanelControls); }

void MenuController::Login() {
    if (Quarlo::GamingAPIController* api = Quarlo::GamingAPIController::instance()) api->Login();
    else Log::Warning("Menu: no account client in this scene; sign-in is not available");
}

// ---- mode tabs ----------------------------------------------------------------------------

ModeSelectTransition* ModeSelectTransition::instance() { return SceneSingleton<ModeSelectTransition>::Get(); }
void ModeSelectTransition::Awake() { SceneSingleton<ModeSelectTransition>::Register(this); }
void ModeSelectTransition::OnDestroy() { SceneSingleton<ModeSelectTransition>::Clear(this); }

void ModeSelectTransition::Start() {
    // Brings the controls in line with lastindex: only the open tab's controls respond. If
    // lastindex is -1 no index matches and all tabs start switched off.
    for (size_t k = 0; k < LevelTab.size(); ++k) TabButtons(k, static_cast<int>(k) == lastindex);
}

// Works on the selectable controls inside the tab, so a collapsed tab cannot take clicks meant for
// an open one. An empty slot is skipped, but the tab number itself must be within LevelTab.
void ModeSelectTransition::TabButtons(size_t tab, bool on) {
    if (RectTransform* rt = LevelTab[tab].get())
        for (Selectable* s : rt->GetComponentsInChildren<Selectable>(true)) s->interactable = on;
}

// Works as an accordion: a click on a closed tab opens it and collapses the rest, and a click on
// the open tab closes it. The order matters, because the steps compare index with the old
// lastindex before it is replaced.
void ModeSelectTransition::OnButtonClick(int index) {
    auto sizeTo = [this](RectTransform* rt, Vector2 size) {
        // A click can come in the middle of a resize. The running tween is stopped so the new one
        // starts from the current size and nothing else writes sizeDelta.
        Tweens::Kill(rt);
        Tweens::To(rt, &RectTransform::sizeDelta, size, tabTime).SetTimeMode(TweenTime::Real);
    };
    for (size_t k = 0; k < LevelTab.size(); ++k)
        if (static_cast<int>(k) != index)
            if (RectTransform* rt = LevelTab[k].get()) sizeTo(rt, collapsedSize);
    // An index with no tab gives null here. The other tabs still collapse, but none is expanded.
    RectTransform* tab = index >= 0 && index < static_cast<int>(LevelTab.size()) ? LevelTab[static_cast<size_t>(index)].get()
                                                                                 : nullptr;
    // A scroll still pending from opening a tab must not land after it closed.
    _pendingScroll.Kill();
    // The second condition covers the click that closes a tab. With tab 1 open, clicking 2 enables
    // only tab 2, while clicking 1 again enables none.
    for (size_t k = 0; k < LevelTab.size(); ++k) TabButtons(k, static_cast<int>(k) == index && index != lastindex);
    if (index == lastindex) {
        if (tab) sizeTo(tab, collapsedSize);
        // With -1 no tab counts as open, so the next click on this same tab takes the opening path
        // again.
        lastindex = -1;
        if (scrollbar) scrollbar->SetValue(0.0f);
        return;
    }
    if (tab) sizeTo(tab, expandedSize);
    lastindex = index;
    // scrollValue may be shorter than the list of tabs; a tab without an entry scrolls to the
    // start.
    const float value = index >= 0 && index < static_cast<int>(scrollValue.size()) ? scrollValue[static_cast<size_t>(index)] : 0.0f;
    // The delay equals the length of the resize tween, so the scroll is set when the tabs have
    // reached their new sizes. The handle is kept so that another click can cancel it.
    _pendingScroll = Tweens::DelayedCall(
                         tabTime,
                         [this, value] {
                             if (scrollbar) scrollbar->SetValue(value);
                         },
                         this)
                         .SetTimeMode(TweenTime::Real);
}

// ---- mode selection -----------------------------------------------------------------------

ModeSelectController* ModeSelectController::instance() { return SceneSingleton<ModeSelectController>::Get(); }
void ModeSelectController::Awake() { SceneSingleton<ModeSelectController>::Register(this); }
void ModeSelectController::OnDestroy() { SceneSingleton<ModeSelectController>::Clear(this); }

void ModeSelectController::Start() {
    if (!_mainMenuController) _mainMenuController = Ref<MainMenuController>(MainMenuController::instance());
    if (!_modeSelectTransition) _modeSelectTransition = Ref<ModeSelectTransition>(ModeSelectTransition::instance());
    Refresh();
}

// The panel shows the store's figures each time it opens, not only those of the first time.
void ModeSelectController::OnEnable() {
    // The panel can be enabled before a data store exists. Refresh is skipped then, which avoids a
    // needless warning, and Start calls it in any case.
    if (_dataController || DataController::instance()) Refresh();
}

void ModeSelectController::Refresh() {
    const int mode = ApplicationController::SelectedGameMode();
    if (CurrentEnviroment && mode >= 0 && mode < static_cast<int>(EnviromentText.size()))
        CurrentEnviroment->text = EnviromentText[static_cast<size_t>(mode)];
    // UnlockingLevel stores the zero-based index of the highest unlocked level. With levels 0 to 3
    // open that is 3, so the text reads "LVL. 03".
    if (TotalLevelComplete) TotalLevelComplete->text = "LVL. " + TwoDigits(ApplicationController::LastSelectedLevel());
    // Every mode is open.
    for (auto& lock : ModeLocks) SetActive(lock, false);
    for (auto& panel : ModeProgressionPanel) SetActive(panel, true);
    for (auto& b : ModesBtn)
        if (GameObject* g = b.get())
            if (auto* s = g->GetComponent<Selectable>()) s->interactable = true;
    // The lines above need no store, so mode names and buttons are set up even when the progress
    // figures below have to be left alone.
    DataController* data = DataOf(_dataController);
    if (!data) {
        Log::Warning("Mode select: no data store in the scene; progress is not shown");
        return;
    }
    if (Text* t = SurvivalRecord.get())
        t->text = SurvivalRecordText(DataController::SurvivalBestWave(), DataController::SurvivalBestTime());
    // The survival mode's progress is its records.
    for (int m = 0; m <= 2; ++m)
        for (int level = 0; level <= 9; ++level) {
            // Levels are visited in rising order and each hit overwrites the one before, so the
            // highest reported level wins even if there are gaps. If the last hit is level 4, the
            // text is "40%" and the bar is filled to 0.4. A mode without a hit keeps the text and
            // bar it already had.
            if (!data->GetModeLevelInfo(m, level)) continue;
            ModeLevelPlayed = level;
            if (m < static_cast<int>(MissionPercentage.size()) && MissionPercentage[static_cast<size_t>(m)])
                MissionPercentage[static_cast<size_t>(m)]->text = TwoDigits(level * 10) + "%";
            if (m < static_cast<int>(MissionSlider.size()) && MissionSlider[static_cast<size_t>(m)])
                MissionSlider[static_cast<size_t>(m)]->fillAmount = static_cast<float>(level) / 10.0f;
        }
}

// Goes straight from a mode button to that mode's level list, without using pickedMode or the
// tabs.
void ModeSelectController::ModeSelectOnBtnClick(int n) {
    if (n < 0 || n > static_cast<int>(GameMode::survival)) {
        Log::Warning("Mode select: there is no mode " + std::to_string(n));
        return;
    }
    // The mode is stored first because UnlockingLevel reads it to decide which levels exist and
    // which title to show. The list is then rebuilt before its panel opens, so the previous mode's
    // levels are not shown.
    ApplicationController::SetSelectedGameMode(n);
    if (LevelMenuController* lm = LevelMenuController::instance()) lm->UnlockingLevel();
    Open(_mainMenuController, kPanelLevels);
}

void ModeSelectController::PickMode(int n) {
    if (n < 0 || n > static_cast<int>(GameMode::survival)) {
        Log::Warning("Mode select: there is no mode " + std::to_string(n));
        return;
    }
    // Picking a card only remembers it and changes the title. The stored game mode stays as it was
    // until PlayBtnClick commits the choice.
    pickedMode = n;
    if (CurrentEnviroment && n < static_cast<int>(EnviromentText.size()))
        CurrentEnviroment->text = EnviromentText[static_cast<size_t>(n)];
}

void ModeSelectController::PlayBtnClick() {
    // The card on screen is what the player means, not the mode stored from an earlier visit.
    if (pickedMode >= 0) ApplicationController::SetSelectedGameMode(pickedMode);
    if (!_modeSelectTransition) _modeSelectTransition = Ref<ModeSelectTransition>(ModeSelectTransition::instance());
    if (_modeSelectTransition) _modeSelectTransition->OnButtonClick(ApplicationController::SelectedGameMode());
    if (LevelMenuController* lm = LevelMenuController::instance()) lm->UnlockingLevel();
    Open(_mainMenuController, kPanelLevels);
}

// ---- level menu ---------------------------------------------------------------------------

std::string SurvivalRecordText(int bestWave, float bestSeconds) {
    // Either figure alone counts as a record: wave 0 with 75 seconds still gives "BEST WAVE 0  -
    // 01:15". Writing the test as !(bestSeconds > 0) makes a NaN time count as no time.
    if (bestWave <= 0 && !(bestSeconds > 0)) return "ENDLESS: NO RECORD YET";
    // Fractions are cut off, not rounded: 125.9 becomes 125 and prints as "02:05". Anything not
    // above zero becomes 0, so the cast does not see a negative or NaN time. Minutes are not
    // turned into hours, so 3600 seconds print as "60:00".
    const int s = bestSeconds > 0 ? static_cast<int>(bestSeconds) : 0;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d", s / 60, s % 60);
    return "BEST WAVE " + std::to_string(bestWave) + "  -  " + clock;
}

LevelMenuController* LevelMenuController::instance() { return SceneSingleton<LevelMenuController>::Get(); }
void LevelMenuController::Awake() { SceneSingleton<LevelMenuController>::Register(this); }
void LevelMenuController::OnDestroy() { SceneSingleton<LevelMenuController>::Clear(this); }

void LevelMenuController::Start() {
    // The result is not needed here; the call fills the cached reference early. UnlockingLevel
    // tries again if no store was found.
    DataOf(_dataController);
    if (!_loadingController) _loadingController = Ref<LoadingController>(LoadingController::instance());
    // The item held in the temporary slot becomes the selected one each time this menu starts,
    // replacing whatever was selected before.
    ApplicationController::SetSelectedInventoryItem(ApplicationController::TempInventoryItem());
    levelButtonsLength = static_cast<int>(levelButtons.size());
}

// Rebuilds the whole list for the stored game mode, so that mode has to be set before the call. It
// also moves the selection to the highest unlocked level, dropping any earlier choice.
void LevelMenuController::UnlockingLevel() {
    DataController* data = DataOf(_dataController);
    if (!data) {
        Log::Warning("Level menu: no data store in the scene; levels cannot be shown");
        return;
    }
    // The pulse writes the scale of one button every frame. It has to stop before the loop resets
    // the scales, or that button would be enlarged again.
    _pulse.Kill();
    auto normal = SpriteLibrary::Get(NormalStars);
    auto golden = SpriteLibrary::Get(GoldenStars);
    levelButtonsLength = static_cast<int>(levelButtons.size());
    lastSelectedLevel = 0;
    // Buttons past the mode's real levels stay locked, whatever the store says.
    const int levels = LevelsInMode(ApplicationController::SelectedGameMode());
    for (i = 0; i < levelButtonsLength; ++i) {
        const size_t k = static_cast<size_t>(i);
        // A negative count puts no limit on the list and leaves the decision to the store. With
        // ten buttons, five real levels and levels 0 to 2 unlocked, buttons 3 and 4 are locked by
        // the store and 5 to 9 by the count.
        const bool unlocked = (levels < 0 || i < levels) && data->GetUnlockLevel(i);
        if (Button* b = levelButtons[k].get()) {
            b->interactable = unlocked;
            b->transform().SetLocalScale(Vector3::one());
        }
        // The lock, selection and star lists are matched to the buttons by index but may be
        // shorter, so each is checked against its own size.
        if (k < lockButtons.size()) SetActive(lockButtons[k], !unlocked);
        if (k < selectedButtons.size()) SetActive(selectedButtons[k], false);
        if (k < Stars.size() && Stars[k]) Stars[k]->sprite = unlocked ? golden : normal;
        // Ends as the highest unlocked index, here 2 if levels 0 to 2 are open. With nothing
        // unlocked it keeps the 0 set above.
        if (unlocked) lastSelectedLevel = i;
    }
    // Has to follow the loop, because ShowRatings reads each button's interactable flag to tell
    // whether the level is unlocked.
    ShowRatings();
    const bool survival = ApplicationController::SelectedGameMode() == static_cast<int>(GameMode::survival);
    // The button appears only if the survival mode really has a level at kEndlessLevel. A negative
    // count fails the comparison, so the button is hidden in that case too.
    SetActive(EndlessButton, survival && levels > kEndlessLevel);
    if (Text* t = SurvivalRecord.get()) {
        t->gameObject().SetActive(survival);
        t->text = SurvivalRecordText(DataController::SurvivalBestWave(), DataController::SurvivalBestTime());
    }
    ApplicationController::SetLastSelectedLevel(lastSelectedLevel);
    // The newest level is chosen in advance, so Play works without a click in the list. The line
    // before also stores it as the last level, which the mode panel displays.
    ApplicationController::SelectedLevel = lastSelectedLevel;
    MarkSelected(lastSelectedLevel);
    // The list position is a fraction based on ten levels: index 4 gives 0.4. It is kept in a
    // field because LateUpdate applies it again.
    tempSlidervalue = static_cast<float>(lastSelectedLevel) / 10.0f;
    if (scrollRect) scrollRect->SetHorizontalNormalizedPosition(tempSlidervalue);
    // A hidden list has no size yet: the position is put again once it is laid out on screen.
    _scrollPending = true;
    const int mode = ApplicationController::SelectedGameMode();
    if (ModeTitle && mode >= 0 && mode < static_cast<int>(ModeTitles.size())) ModeTitle->text = ModeTitles[static_cast<size_t>(mode)];
}

void LevelMenuController::LateUpdate() {
    // The request stays pending for as long as the list is hidden or disabled, and is applied in
    // the first LateUpdate that finds it active.
    if (!_scrollPending || !scrollRect || !scrollRect->isActiveAndEnabled()) return;
    // Cleared so that the position is set only once. Setting it every frame would pull the list
    // back while the player scrolls.
    _scrollPending = false;
    scrollRect->SetHorizontalNormalizedPosition(tempSlidervalue);
}

// Changes only how the list looks; callers set SelectedLevel themselves. All scales and marks are
// reset first, so no earlier selection stays visible beside the new one.
void LevelMenuController::MarkSelected(int index) {
    _pulse.Kill();
    for (auto& b : levelButtons)
        if (b) b->transform().SetLocalScale(Vector3::one());
    for (auto& s : selectedButtons) SetActive(s, false);
    const size_t k = static_cast<size_t>(index);
    // A negative index clears the selection without making a new one. It also has to leave here
    // because k would have wrapped to a huge value.
    if (index < 0) return;
    if (k < selectedButtons.size()) SetActive(selectedButtons[k], true);
    // The selected level wears the normal sprite, while the other unlocked ones are golden.
    // SelectLevel turns the old one golden again when the selection moves.
    if (k < Stars.size() && Stars[k]) Stars[k]->sprite = SpriteLibrary::Get(NormalStars);
    // With a rating row the middle star is the level's second star, not the selection mark.
    ShowRatings();
    if (k < levelButtons.size())
        if (Button* b = levelButtons[k].get())
            _pulse = Tweens::Scale(b->transform(), Vector3(1.05f, 1.05f, 1.05f), 1.0f)
                         .SetLoops(-1, LoopType::Yoyo)
                         .SetEase(Ease::Linear)
                         .SetTimeMode(TweenTime::Real);
}

// Moves the selection but does not start anything; Play or LevelPlayBtnClick does that with the
// stored level.
void LevelMenuController::SelectLevel(int index) {
    if (index < 0 || index >= static_cast<int>(levelButtons.size())) return;
    Button* b = levelButtons[static_cast<size_t>(index)].get();
    // A locked level cannot be chosen, whatever sent the request.
    if (!b || !b->interactable) return;
    auto golden = SpriteLibrary::Get(GoldenStars);
    // Must be read before SelectedLevel is overwritten below. Going from level 2 to level 4 turns
    // star 2 golden again, and MarkSelected then gives star 4 the normal sprite. A negative stored
    // level becomes a huge number and fails the size test.
    const size_t prev = static_cast<size_t>(ApplicationController::SelectedLevel);
    if (prev < Stars.size() && Stars[prev] && prev < levelButtons.size() && levelButtons[prev] &&
        levelButtons[prev]->interactable)
        Stars[prev]->sprite = golden;
    ShowRatings();
    ApplicationController::SelectedLevel = index;
    MarkSelected(index);
}

void LevelMenuController::ShowRatings() {
    // A scene without rating images skips all of this, and the sprites set by the callers remain
    // as the only marks.
    if (RatingStars.empty()) return;
    auto normal = SpriteLibrary::Get(NormalStars);
    auto golden = SpriteLibrary::Get(GoldenStars);
    const int mode = ApplicationController::SelectedGameMode();
    for (size_t k = 0; k < RatingStars.size(); ++k) {
        Image* star = RatingStars[k].get();
        if (!star) continue;
        // The images are stored in one flat list, three to a level. Image 7 belongs to level 2 (7
        // / 3) and is its second star (7 % 3 = 1), so it is golden when that level has earned at
        // least two stars.
        const int level = static_cast<int>(k / 3);
        // The button's interactable flag stands for "unlocked" here, so locked levels show no
        // stars at all. The flags must be up to date before this runs.
        const bool shown = level < static_cast<int>(levelButtons.size()) && levelButtons[static_cast<size_t>(level)] &&
                           levelButtons[static_cast<size_t>(level)]->interactable;
        star->gameObject().SetActive(shown);
        star->sprite = static_cast<int>(k % 3) < DataController::LevelStars(mode, level) ? golden : normal;
    }
}

void LevelMenuController::OnClickSelectLevel(int index) {
    const int levels = LevelsInMode(ApplicationController::SelectedGameMode());
    // A negative count means there is no upper limit. The warning adds one to the index because
    // players count levels from 1.
    if (index < 0 || (levels >= 0 && index >= levels)) {
        Log::Warning("Level menu: mode " + std::to_string(ApplicationController::SelectedGameMode()) + " has no level " +
                     std::to_string(index + 1));
        return;
    }
    // Stored before the load begins. The field is static, so the choice survives the change of
    // scene.
    ApplicationController::SelectedLevel = index;
    if (!_loadingController) _loadingController = Ref<LoadingController>(LoadingController::instance());
    // The loading screen takes over when there is one and is given the scene to load. Without it
    // the scene is loaded directly and replaces the menu.
    if (_loadingController) _loadingController->display(static_cast<int>(Scenes::Gameplay));
    else SceneManager::LoadScene(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single);
}

// Takes no argument, so it can be called by name through its registration. It starts whichever
// level was stored last.
void LevelMenuController::Play() { OnClickSelectLevel(ApplicationController::SelectedLevel); }

void LevelMenuController::LevelPlayBtnClick() {
    // The energy system charges a unit and starts the level through Play(); a scene without
    // one plays for free.
    if (!Tell(_energySystem, "UseEnergy")) Play();
}

void LevelMenuController::EndlessPlayBtnClick() {
    if (ApplicationController::SelectedGameMode() != static_cast<int>(GameMode::survival)) return;
    // The level is stored before the common path runs, because Play reads it later. Endless runs
    // are therefore charged for energy just like ordinary levels.
    ApplicationController::SelectedLevel = kEndlessLevel;
    LevelPlayBtnClick();
}

// ---- panel-bound overlays and the energy counter ------------------------------------------

void ShownOnPanels::LateUpdate() {
    MainMenuController* mm = MainMenuController::instance();
    if (!mm) return;
    // The state is polled every frame instead of being pushed by the menu, so it follows the stack
    // however a panel was opened or closed. Without a main menu the objects keep their present
    // state.
    const bool on = std::find(panels.begin(), panels.end(), mm->topPanel()) != panels.end();
    // Only objects whose state differs are switched, so in most frames nothing is called on them.
    for (const Ref<GameObject>& g : objects)
        if (GameObject* o = g.get(); o && o->activeSelf() != on) o->SetActive(on);
}

// Below or at the cap both numbers are shown: 4 of 6 gives "4/6" and 6 of 6 gives "6/6". With 10
// of 6 the result is "10".
std::string EnergyCounter::CountText(int total, int cap) {
    // Above the cap a "10/6" reads as a fault; the count alone says it.
    return total > cap ? std::to_string(total) : std::to_string(total) + "/" + std::to_string(cap);
}

void EnergyCounter::LateUpdate() {
    EnergySystem* e = EnergySystem::instance();
    if (!e) return;
    if (Text* c = Count.get()) {
        std::string want = CountText(e->totalEnergy, e->maxEnergy);
        // The string is built every frame but assigned only when it differs, so the label is left
        // untouched while the count stands still.
        if (c->text != want) c->text = std::move(want);
    }
    // Writes only when energy is at or above the cap. Below it the label is left alone, so a
    // countdown put there by other code is not overwritten.
    if (Text* t = Timer.get(); t && e->totalEnergy >= e->maxEnergy && t->text != "FULL") t->text = "FULL";
}

// ---- coin and gold display ----------------------------------------------------------------

SharedMenuController* SharedMenuController::instance() { return SceneSingleton<SharedMenuController>::Get(); }
void SharedMenuController::Awake() { SceneSingleton<SharedMenuController>::Register(this); }
void SharedMenuController::OnDestroy() { SceneSingleton<SharedMenuController>::Clear(this); }

DataController* SharedMenuController::Data() { return DataOf(_dataController); }

void SharedMenuController::Start() {
    if (!_mainMenuController) _mainMenuController = Ref<MainMenuController>(MainMenuController::instance());
    // The change events report only later changes, so both amounts are drawn once here to have a
    // starting value.
    showCoins();
    showGold();
}

void SharedMenuController::OnEnable() {
    // The events belong to the DataController class, not to this object, and the handlers capture
    // this. The connections are kept so that OnDisable can cut them before the component goes
    // away.
    _coins = DataController::coinsChanged.Subscribe([this] { showCoins(); });
    _gold = DataController::goldChanged.Subscribe([this] { showGold(); });
}

void SharedMenuController::OnDisable() {
    _coins.Disconnect();
    _gold.Disconnect();
}

void SharedMenuController::showCoins() {
    // With no store or no label the text stays as it is; no zero is put in its place.
    if (DataController* d = Data(); d && _CoinText) _CoinText->text = std::to_string(d->coins());
}

void SharedMenuController::showGold() {
    if (DataController* d = Data(); d && _GoldText) _GoldText->text = std::to_string(d->golds());
}

void SharedMenuController::AddCoin(int coins) {
    if (DataController* d = Data()) d->AddCoins(coins);
    // The label is refreshed directly as well as through the event, so it is right even while this
    // component is disabled and not subscribed.
    showCoins();
}

void SharedMenuController::AddGold(int golds) {
    if (DataController* d = Data()) d->AddGold(golds);
    showGold();
}

void SharedMenuController::ShopBtnClick() {
    // While the container is on screen the click is ignored, so the shop panel is not pushed on
    // the stack from behind it.
    if (containerGO && containerGO->activeInHierarchy()) return;
    Open(_mainMenuController, kPanelShop);
}

// ---- exit and rate-us ---------------------------------------------------------------------

ExitController* ExitController::instance() { return SceneSingleton<ExitController>::Get(); }
void ExitController::Awake() { SceneSingleton<ExitController>::Register(this); }
void ExitController::OnDestroy() { SceneSingleton<ExitController>::Clear(this); }

void ExitController::Yes() {
    Log::Info("Quitting from the main menu");
    // With no current world the request is simply dropped.
    if (World* w = World::current()) w->Quit();
}

void ExitController::No() {
    if (!_mainMenuController) _mainMenuController = Ref<MainMenuController>(MainMenuController::instance());
    // Closes whatever panel is on top, which is the exit panel when its own button is pressed. The
    // panel below then fades back in.
    if (_mainMenuController) _mainMenuController->RemoveLastPanelFormStack();
}

RateUsController* RateUsController::instance() { return SceneSingleton<RateUsController>::Get(); }
void RateUsController::Awake() { SceneSingleton<RateUsController>::Register(this); }
void RateUsController::OnDestroy() { SceneSingleton<RateUsController>::Clear(this); }
void RateUsController::display() {
    SetActive(containerGO, true);
    // Counts calls, not visible changes: calling display twice without hide adds two.
    PlayJournal::Count("rate_us_shown");
}
void RateUsController::hide() { SetActive(containerGO, false); }

// ---- click relay --------------------------------------------------------------------------

void OnPointerClickEvent::OnPointerClick(PointerEventData&) { Click(); }

// Kept apart from the pointer handler so that a click can also be raised without pointer data. The
// calls wired in the scene run first, in list order, and then the subscribers added from code.
void OnPointerClickEvent::Click() {
    for (const PersistentCall& c : OnClickEvent) c.Invoke();
    onClick.Raise();
}

// ---- registration -------------------------------------------------------------------------

void RegisterMenuScreens() {
    // The strings are the names by which fields and methods are found at run time. The compiler
    // checks the member pointers but not the strings, so renaming a member in C++ does not update
    // the name that data and messages use.
    Registry::Register<SplashLoadingController>("SplashLoadingController")
        .Field("_sceneMngmtController", &SplashLoadingController::_sceneMngmtController)
        .Field("_loadingQoutes", &SplashLoadingController::_loadingQoutes)
        .Field("Message", &SplashLoadingController::Message)
        .Field("TimeToLoad", &SplashLoadingController::TimeToLoad);
    // The panel stack, its indices and the current index are not listed because Start rebuilds
    // them. The two stack methods are registered so that they can be called by name.
    Registry::Register<MainMenuController>("MainMenuController")
        .Field("panels", &MainMenuController::panels)
        .Field("DontDestroyPrefab", &MainMenuController::DontDestroyPrefab)
        .Field("_InventoryController", &MainMenuController::_InventoryController)
        .Field("transitionTime", &MainMenuController::transitionTime)
        .Method("AddPanelToStackAndLoad", &MainMenuController::AddPanelToStackAndLoad)
        .Method("RemoveLastPanelFormStack", &MainMenuController::RemoveLastPanelFormStack);
    Registry::Register<MenuController>("MenuController")
        .Field("_mainMenuController", &MenuController::_mainMenuController)
        .Field("_InventoryController", &MenuController::_InventoryController)
        .Field("_modeSelect", &MenuController::_modeSelect)
        .Method("PlayBtnClick", &MenuController::PlayBtnClick)
        .Method("SettingBtnClick", &MenuController::SettingBtnClick)
        .Method("InventoryBtnClick", &MenuController::InventoryBtnClick)
        .Method("ShopBtnClick", &MenuController::ShopBtnClick)
        .Method("BackBtnClick", &MenuController::BackBtnClick)
        .Method("ControlsBtnClick", &MenuController::ControlsBtnClick)
        .Method("Login", &MenuController::Login);
    // lastindex is not a registered field, so the tab that starts open comes from the class itself
    // and not from scene data.
    Registry::Register<ModeSelectTransition>("ModeSelectTransition")
        .Field("ModeButtons", &ModeSelectTransition::ModeButtons)
        .Field("LevelTab", &ModeSelectTransition::LevelTab)
        .Field("scrollbar", &ModeSelectTransition::scrollbar)
        .Field("scrollValue", &ModeSelectTransition::scrollValue)
        .Field("collapsedSize", &ModeSelectTransition::collapsedSize)
        .Field("expandedSize", &ModeSelectTransition::expandedSize)
        .Field("tabTime", &ModeSelectTransition::tabTime)
        .Method("OnButtonClick", &ModeSelectTransition::OnButtonClick);
    // pickedMode and the cached data store are left out on purpose of being run-time state: one
    // follows the player's clicks, the other is looked up when needed.
    Registry::Register<ModeSelectController>("ModeSelectController")
        .Field("CurrentEnviroment", &ModeSelectController::CurrentEnviroment)
        .Field("TotalLevelComplete", &ModeSelectController::TotalLevelComplete)
        .Field("EnviromentText", &ModeSelectController::EnviromentText)
        .Field("ModesBtn", &ModeSelectController::ModesBtn)
        .Field("ModeLocks", &ModeSelectController::ModeLocks)
        .Field("ModeProgressionPanel", &ModeSelectController::ModeProgressionPanel)
        .Field("MissionPercentage", &ModeSelectController::MissionPercentage)
        .Field("MissionSlider", &ModeSelectController::MissionSlider)
        .Field("SurvivalRecord", &ModeSelectController::SurvivalRecord)
        .Field("_mainMenuController", &ModeSelectController::_mainMenuController)
        .Field("_modeSelectTransition", &ModeSelectController::_modeSelectTransition)
        .Method("ModeSelectOnBtnClick", &ModeSelectController::ModeSelectOnBtnClick)
        .Method("PlayBtnClick", &ModeSelectController::PlayBtnClick)
        .Method("PickMode", &ModeSelectController::PickMode);
    // Play is registered beside LevelPlayBtnClick because the energy system comes back through it
    // after charging a unit. Wiring a button to Play directly would start the level without the
    // charge.
    Registry::Register<LevelMenuController>("LevelMenuController")
        .Field("levelButtons", &LevelMenuController::levelButtons)
        .Field("lockButtons", &LevelMenuController::lockButtons)
        .Field("selectedButtons", &LevelMenuController::selectedButtons)
        .Field("Stars", &LevelMenuController::Stars)
        .Field("RatingStars", &LevelMenuController::RatingStars)
        .Field("EndlessButton", &LevelMenuController::EndlessButton)
        .Field("SurvivalRecord", &LevelMenuController::SurvivalRecord)
        .Method("EndlessPlayBtnClick", &LevelMenuController::EndlessPlayBtnClick)
        .Field("NormalStars", &LevelMenuController::NormalStars)
        .Field("GoldenStars", &LevelMenuController::GoldenStars)
        .Field("scrollRect", &LevelMenuController::scrollRect)
        .Field("ModeTitle", &LevelMenuController::ModeTitle)
        .Field("ModeTitles", &LevelMenuController::ModeTitles)
        .Field("_loadingController", &LevelMenuController::_loadingController)
        .Field("_InventoryController", &LevelMenuController::_InventoryController)
        .Field("_energySystem", &LevelMenuController::_energySystem)
        .Method("UnlockingLevel", &LevelMenuController::UnlockingLevel)
        .Method("SelectLevel", &LevelMenuController::SelectLevel)
        .Method("OnClickSelectLevel", &LevelMenuController::OnClickSelectLevel)
        .Method("Play", &LevelMenuController::Play)
        .Method("LevelPlayBtnClick", &LevelMenuController::LevelPlayBtnClick);
    Registry::Register<SharedMenuController>("SharedMenuController")
        .Field("_CoinText", &SharedMenuController::_CoinText)
        .Field("_GoldText", &SharedMenuController::_GoldText)
        .Field("containerGO", &SharedMenuController::containerGO)
        .Field("_mainMenuController", &SharedMenuController::_mainMenuController)
        .Method("AddCoin", &SharedMenuController::AddCoin)
        .Method("AddGold", &SharedMenuController::AddGold)
        .Method("ShopBtnClick", &SharedMenuController::ShopBtnClick);
    Registry::Register<ShownOnPanels>("ShownOnPanels")
        .Field("panels", &ShownOnPanels::panels)
        .Field("objects", &ShownOnPanels::objects);
    Registry::Register<EnergyCounter>("EnergyCounter").Field("Count", &EnergyCounter::Count).Field("Timer", &EnergyCounter::Timer);
    Registry::Register<ExitController>("ExitController")
        .Field("_mainMenuController", &ExitController::_mainMenuController)
        .Method("Yes", &ExitController::Yes)
        .Method("No", &ExitController::No);
    Registry::Register<RateUsController>("RateUsController")
        .Field("containerGO", &RateUsController::containerGO)
        .Method("display", &RateUsController::display)
        .Method("hide", &RateUsController::hide);
    // Only the list of scene-wired calls is registered. The onClick event is filled from code and
    // has no entry here.
    Registry::Register<OnPointerClickEvent>("OnPointerClickEvent").Field("OnClickEvent", &OnPointerClickEvent::OnClickEvent);
}

}  // namespace hf
