#pragma once
// The shipped gameplay scene, loaded as the game loads it for one mission, on the virtual clock
// at 60 frames a second; the hint cards are put away so play runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Game.h"
#include "enemies/CharacterDamage.h"
#include "enemies/RemoveTag.h"
#include "app/MissionRun.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "mission/TutorialController.h"
#include "player/FPSPlayer.h"
#include "tests/support/TempDir.h"

namespace hf::testing {

class MissionSceneTest : public ::testing::Test {
protected:
    // The mission the scene sets itself up for.
    virtual int Mode() const { return 0; }
    virtual int Level() const { return 0; }
    // Saved state the mission should find (the store is open, the scene not yet loaded).
    virtual void BeforeLoad() {}

    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir));
        app::RegisterAllComponents();
        app::Options o;
        o.mode = Mode();
        o.level = Level();
        app::ApplyMissionSelection(o);
        BeforeLoad();
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err)) << err;
        if (auto* hud = InGameController::instance()) hud->Tutorial.Reset();
        if (auto* tutorial = FindObjectOfType<TutorialController>()) tutorial->gameObject().SetActive(false);
        // A kill may slow the world for a moment; these tests count seconds of the mission's clock.
        if (auto* player = FPSPlayer::instance()) player->allowBulletTime = false;
    }
    void TearDown() override {
        Prefs::Close();
    }
    void Run(double seconds) {
        int n = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < n; ++i) world.Step();
    }
    template <typename P>
    bool RunUntil(P pred, double maxSeconds) {
        for (int i = 0; i < static_cast<int>(maxSeconds * 60) && !pred(); ++i) world.Step();
        return pred();
    }

    // The soldiers standing, and a head shot by the player on one of them.
    static std::vector<Ref<CharacterDamage>> Live() {
        std::vector<Ref<CharacterDamage>> live;
        for (RemoveTag* t : FindObjectsOfType<RemoveTag>())
            if (auto* cd = t->GetComponent<CharacterDamage>(); cd && !cd->isDead()) live.emplace_back(cd);
        return live;
    }
    static void Kill(const Ref<CharacterDamage>& ref) {
        CharacterDamage* cd = ref.get();
        GameObject* player = GameObject::FindWithTag("Player");
        Transform* head = cd ? cd->transform().Find("Body/Torso/Head/Head Mesh") : nullptr;
        ASSERT_TRUE(head && player);
        head->gameObject().GetComponent<LocationDamage>()->ApplyDamage(1000, {0, 0, 1}, player->transform().position(),
                                                                      &player->transform(), true, false);
    }
    // Kills every soldier as it comes until the mission is won (false if it is not within the
    // time), then lets the win overlay come up.
    bool WinMission(double maxSeconds = 400) {
        InGameController* hud = InGameController::instance();
        for (int i = 0; i < static_cast<int>(maxSeconds * 60) && hud && !hud->won(); ++i) {
            if (i % 30 == 0)
                for (auto& cd : Live()) Kill(cd);
            world.Step();
        }
        Run(3.5);
        return hud && hud->won();
    }

    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    hf::test::TempDir scratch{"hf_scene"};
    std::filesystem::path dir = scratch.path();
};

}  // namespace hf::testing
