#pragma once
// The shipped main-menu scene in a headless world with its own settings store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "account/screen/AccountComponents.h"
#include "account/sso/AccountConfig.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/render/Screen.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiComponents.h"
#include "app/Game.h"
#include "menus/MenuComponents.h"
#include "menus/MenuScreens.h"
#include "menus/SceneFlow.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "tests/support/TempDir.h"

namespace hf::test {

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The main menu holds the economy's objects too (previews, sound, ads): everything registered.
        app::RegisterAllComponents();
        // The main menu carries the account screen; its client talks to nothing here.
        Quarlo::AccountConfig offline;
        offline.ssoHost = offline.gamingApiHost = offline.profileApiHost = "http://127.0.0.1:9";
        offline.redirectUrl = "http://127.0.0.1:9/redirect/";
        offline.browserCommand = "true";
        Quarlo::AccountConfig::SetCurrent(offline);
        Screen::SetResolution(1280, 720, false);
        dir = scratch / "data";
        ASSERT_TRUE(Prefs::Open(dir));
        ApplicationController::SelectedLevel = 0;
    }
    void TearDown() override {
        if (!savedRoot.empty()) {
            if (savedContent.empty()) unsetenv("HOLDFAST_CONTENT");
            else setenv("HOLDFAST_CONTENT", savedContent.c_str(), 1);
            Content::SetRoot(savedRoot);
        }
        Prefs::Close();
        std::filesystem::remove_all(dir);
    }
    // The shipped menus with a gameplay scene of one marker object, so a test can watch the
    // menu start a mission without the whole battlefield.
    void UseStubGameplay() {
        namespace fs = std::filesystem;
        const fs::path real = Content::root();
        const fs::path c = dir / "content";
        fs::create_directories(c / "scenes");
        for (const char* f : {"splash.json", "mainmenu.json"}) fs::copy_file(real / "scenes" / f, c / "scenes" / f);
        for (const char* d : {"templates", "input"}) fs::create_directory_symlink(real / d, c / d);
        std::ofstream(c / "scenes/build.json") << R"({"scenes": ["splash.json", "mainmenu.json", "gameplay.json"]})";
        std::ofstream(c / "scenes/gameplay.json") << R"({"name": "Gameplay", "objects": [{"name": "MissionMarker"}]})";
        savedRoot = real;
        if (const char* e = std::getenv("HOLDFAST_CONTENT")) savedContent = e;
        setenv("HOLDFAST_CONTENT", c.c_str(), 1);
        Content::SetRoot(c);
    }
    // Loads the main menu and runs it until every object has started.
    void LoadMenu() {
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Mainmenu), LoadSceneMode::Single, &err)) << err;
        Steps(3);
    }
    void Steps(int n) {
        for (int k = 0; k < n; ++k) world.Step();
    }
    static Text* TextAt(const char* path) {
        GameObject* g = Find(path);
        return g ? g->GetComponent<Text>() : nullptr;
    }
    static GameObject* Find(const char* path) {
        std::string p(path);
        std::string head = p.substr(0, p.find('/'));
        for (GameObject* root : SceneManager::GetActiveScene()->GetRootGameObjects()) {
            if (root->name() != head) continue;
            if (head.size() == p.size()) return root;
            if (Transform* t = root->transform().Find(p.substr(head.size() + 1))) return &t->gameObject();
        }
        return nullptr;
    }

public:
    static GameObject* FindPath(const char* path) { return Find(path); }

protected:
    hf::test::TempDir scratch{"hf_menus"};
    std::filesystem::path dir;
    std::string savedContent;
    std::filesystem::path savedRoot;
    World world;
};

}  // namespace hf::test
