#pragma once
// Scene changes: the loader that survives scene loads, the loading overlay and its quotes.
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "mission/SceneLoading.h"

namespace hf {

class SceneMngmtController : public Component {
public:
    static SceneMngmtController* instance();
    void Awake() override;
    void OnDestroy() override;
    // Replaces the current scene by scene number i (at the end of this frame).
    void LoadScene(int i);
};

class LoadingQoutes : public Component {
public:
    static LoadingQoutes* instance();
    void Awake() override;
    void OnDestroy() override;
    std::vector<std::string> qoutes;
    // A uniformly random entry; empty when there are none.
    std::string RandomQuote() const;
};

class LoadingController : public LoadingScreen {
public:
    static LoadingController* instance();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Shows the overlay with a random quote, then loads scene s.
    void display(int s) override;
    // Shows the overlay with a random quote; no scene change.
    void display() override;
    void hide() override;
    // Loads scene s without the overlay.
    void LoadScene(int s);

    Ref<GameObject> containerGO;
    // The overlay's text that shows the quote.
    Ref<Text> Message;
    // The quote shown last ("" when there are no quotes).
    std::string shownQuote;
    Ref<SceneMngmtController> _sceneMngmtController;
    Ref<LoadingQoutes> _loadingQoutes;

private:
    void ShowQuote();
};

void RegisterSceneFlowComponents();

}  // namespace hf
