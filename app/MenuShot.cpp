/*
 * Brings up menus, a paused mission, an ad or a named scene object before a screenshot is drawn.
 * The request is one string of parts joined by +, and its spelling is checked in full before
 * anything is created. A helper object then carries the string into the scene and opens the parts
 * from left to right when it starts. Pausing and ads can't be done at that moment, so they are
 * kept as flags and retried each frame until they succeed, after which the helper destroys itself.
 */
#include "app/MenuShot.h"

#include <charconv>
#include <map>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "menus/Ads.h"
#include "menus/MenuScreens.h"
#include "mission/DataController.h"
#include "mission/GameController.h"

namespace hf::app {

namespace {

// Used both to check a request and to open it, so a name added here is accepted and resolved
// alike.
const std::map<std::string, int, std::less<>>& PanelNames() {
    static const std::map<std::string, int, std::less<>> names = {
        {"home", kPanelHome},         {"modes", kPanelModeSelect}, {"inventory", kPanelInventory},
        {"settings", kPanelSettings}, {"exit", kPanelExit},        {"shop", kPanelShop},
        {"controls", kPanelControls}, {"levels", kPanelLevels}};
    return names;
}

// Runs after every object of the scene has started (it is created last), then goes away.
class MenuOpener : public Component {
public:
    std::string menu;
    // Set by OpenOne during Start and worked off by Update; the object lives while either is still
    // wanted.
    bool wantAd = false;
    bool wantPause = false;
    void Start() override {
        // "inventory+show:PATH": a panel, then something over it.
        for (size_t from = 0;;) {
            // For "inventory+show:A/B", plus is 9, so "inventory" opens first; from becomes 10 and
            // the rest, "show:A/B", opens last.
            size_t plus = menu.find('+', from);
            OpenOne(menu.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
            if (plus == std::string::npos) break;
            from = plus + 1;
        }
        if (!wantAd && !wantPause) Destroy(&gameObject());
    }
    // The ad network answers a moment after start: ask until its card is up.
    void Update() override {
        // The pause goes first: until play has begun this returns early, so with "pause+ad" no ad
        // is requested before the pause has been dealt with.
        if (wantPause) {
            if (GameController::gameStatus() != GameStatus::INGAME) return;
            if (GameController* gc = GameController::instance()) gc->GamePaused();
            wantPause = false;
            if (!wantAd) Destroy(&gameObject());
            return;
        }
        if (!wantAd) return;
        AdsController* ads = AdsController::instance();
        // Tested before asking again, so no further request is made once the card is up.
        if (ads && ads->network && ads->network->isShowing()) {
            Destroy(&gameObject());
            return;
        }
        if (ads && ads->network && ads->network->isInitialized()) ads->ShowRewarded();
    }

private:
    void OpenOne(const std::string& menu) {
        if (menu == "ad") {
            wantAd = true;
        } else if (menu == "pause") {
            // Paused in play, over the battlefield: the mission's start has its loading screen up.
            if (GameController::instance()) wantPause = true;
            else Log::Error("--menu pause: this scene has no mission to pause");
        } else if (menu.rfind("show:", 0) == 0) {
            Open(menu.substr(5));
        } else if (MainMenuController* mm = MainMenuController::instance()) {
            // "3" is not in the table, so its digits are parsed to 3. A number equal to a named
            // panel's value takes the same special route below as the name.
            int panel = -1;
            if (auto it = PanelNames().find(menu); it != PanelNames().end()) panel = it->second;
            else std::from_chars(menu.data(), menu.data() + menu.size(), panel);
            if (panel == kPanelLevels) {
                // The level menu as the player reaches it: through the mode of the store.
                if (ModeSelectController* ms = ModeSelectController::instance())
                    ms->ModeSelectOnBtnClick(ApplicationController::SelectedGameMode());
                else mm->AddPanelToStackAndLoad(panel);
            } else if (panel == kPanelInventory) {
                if (MenuController* mc = MenuController::instance()) mc->InventoryBtnClick();
            } else {
                mm->AddPanelToStackAndLoad(panel);
            }
        } else {
            Log::Error("--menu " + menu + ": this scene has no main menu (use --scene 1)");
        }
    }

    // For "A/B/C" the root must be called A and "B/C" is looked up beneath it; a path without a
    // slash means the root itself. If a root of that name lacks the child, the next root is tried.
    static void Open(const std::string& path) {
        for (Scene* s : {SceneManager::GetActiveScene()}) {
            if (!s) continue;
            for (GameObject* root : s->GetRootGameObjects()) {
                std::string rest = path;
                std::string head = rest.substr(0, rest.find('/'));
                if (root->name() != head) continue;
                GameObject* g = root;
                if (head.size() < rest.size()) {
                    Transform* t = root->transform().Find(rest.substr(head.size() + 1));
                    g = t ? &t->gameObject() : nullptr;
                }
                if (!g) continue;
                // Every object on the way must be active for the target to show.
                for (Transform* t = &g->transform(); t; t = t->parent()) t->gameObject().SetActive(true);
                return;
            }
        }
        Log::Error("--menu show:" + path + ": no such object in the scene");
    }
};

}  // namespace

bool OpenMenuForScreenshot(World& world, const std::string& menu, std::string* error) {
    bool known = !menu.empty();
    // Stops at the first unknown part. An empty part, as in "home+", is refused too. Only the form
    // is judged here: whether the scene has the menu or object shows when the opener starts, and
    // is then logged.
    for (size_t from = 0; known;) {
        size_t plus = menu.find('+', from);
        std::string one = menu.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        known = one == "pause" || one == "ad" || one.rfind("show:", 0) == 0 || PanelNames().count(one) ||
                (!one.empty() && one.find_first_not_of("0123456789") == std::string::npos);
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    if (!known) {
        *error = "--menu " + menu +
                 ": not a panel (home, modes, inventory, settings, exit, shop, controls, levels, a number, pause, "
                 "show:PATH, ad; several joined by +)";
        return false;
    }
    GameObject* g = world.CreateObject("ScreenshotMenuOpener");
    g->AddComponent<MenuOpener>()->menu = menu;
    return true;
}

}  // namespace hf::app
