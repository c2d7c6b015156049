/*
 * Moves the game between scenes and covers the change with an overlay that carries a random quote.
 * The overlay controller takes a quote from the quote holder, then hands the scene number to the
 * scene loader, or straight to the engine's scene manager if there is no loader. The three
 * components find each other through per-type singletons, entered in Awake and cleared in
 * OnDestroy.
 */
#include "menus/SceneFlow.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"

namespace hf {

SceneMngmtController* SceneMngmtController::instance() { return SceneSingleton<SceneMngmtController>::Get(); }

void SceneMngmtController::Awake() {
    // Scenes are loaded in Single mode, which unloads the current one; without this the loader
    // would go with it.
    DontDestroyOnLoad(&gameObject());
    SceneSingleton<SceneMngmtController>::Register(this);
}
void SceneMngmtController::OnDestroy() { SceneSingleton<SceneMngmtController>::Clear(this); }

void SceneMngmtController::LoadScene(int i) { SceneManager::LoadScene(i, LoadSceneMode::Single); }

LoadingQoutes* LoadingQoutes::instance() { return SceneSingleton<LoadingQoutes>::Get(); }
void LoadingQoutes::Awake() { SceneSingleton<LoadingQoutes>::Register(this); }
void LoadingQoutes::OnDestroy() { SceneSingleton<LoadingQoutes>::Clear(this); }

std::string LoadingQoutes::RandomQuote() const {
    if (qoutes.empty()) return {};
    // The size is passed as the upper bound, so the index is valid only as long as Range leaves
    // that bound out: 3 quotes give 0, 1 or 2.
    return qoutes[static_cast<size_t>(Random::Range(0, static_cast<int>(qoutes.size())))];
}

LoadingController* LoadingController::instance() { return SceneSingleton<LoadingController>::Get(); }
void LoadingController::Awake() {
    SceneSingleton<LoadingController>::Register(this);
    // Entered a second time under the base type, so code that knows only LoadingScreen reaches
    // this same overlay. OnDestroy has to clear both entries.
    SceneSingleton<LoadingScreen>::Register(this);
}
void LoadingController::OnDestroy() {
    SceneSingleton<LoadingController>::Clear(this);
    SceneSingleton<LoadingScreen>::Clear(this);
}

void LoadingController::Start() {
    if (!_sceneMngmtController) _sceneMngmtController = Ref<SceneMngmtController>(SceneMngmtController::instance());
    if (!_loadingQoutes) _loadingQoutes = Ref<LoadingQoutes>(LoadingQoutes::instance());
}

void LoadingController::ShowQuote() {
    if (containerGO) containerGO->SetActive(true);
    // Looked up again because the holder may have registered after Start ran, or display may be
    // called before it.
    if (!_loadingQoutes) _loadingQoutes = Ref<LoadingQoutes>(LoadingQoutes::instance());
    // Without quotes the overlay shows none; the scene still loads.
    if (!_loadingQoutes) return;
    shownQuote = _loadingQoutes->RandomQuote();
    if (Message) Message->text = shownQuote;
}

void LoadingController::display(int s) {
    ShowQuote();
    LoadScene(s);
}

void LoadingController::display() { ShowQuote(); }

void LoadingController::hide() {
    if (containerGO) containerGO->SetActive(false);
}

void LoadingController::LoadScene(int s) {
    if (!_sceneMngmtController) _sceneMngmtController = Ref<SceneMngmtController>(SceneMngmtController::instance());
    if (_sceneMngmtController) _sceneMngmtController->LoadScene(s);
    else SceneManager::LoadScene(s, LoadSceneMode::Single);
}

void RegisterSceneFlowComponents() {
    Registry::Register<SceneMngmtController>("SceneMngmtController");
    Registry::Register<LoadingQoutes>("LoadingQoutes").Field("qoutes", &LoadingQoutes::qoutes);
    Registry::Register<LoadingController>("LoadingController")
        .Field("containerGO", &LoadingController::containerGO)
        .Field("Message", &LoadingController::Message)
        .Field("_sceneMngmtController", &LoadingController::_sceneMngmtController)
        .Field("_loadingQoutes", &LoadingController::_loadingQoutes);
}

}  // namespace hf
