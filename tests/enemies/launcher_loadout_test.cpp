// The launcher chosen in the Armory (LIGHT or HEAVY) is the launcher the player holds and fires
// in the shipped gameplay scene; a stored choice the Armory no longer offers shows the first.
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/settings/Prefs.h"
#include "mission/DataController.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

struct LauncherCase {
    int stored;         // the stored choice
    const char* shown;  // the model the player must hold
};

class LauncherLoadoutTest : public hf::testing::MissionSceneTest, public ::testing::WithParamInterface<LauncherCase> {
protected:
    void BeforeLoad() override {
        Prefs::SetInt("lastSelectedRocketIndex", GetParam().stored);
        DataController::SetRocket(2);
    }
};

TEST_P(LauncherLoadoutTest, TheChosenLauncherIsHeldAndFired) {
    Run(3.5);
    FPSPlayer* player = FPSPlayer::instance();
    WeaponManager* wm = player ? player->PlayerWeapons.get() : nullptr;
    ASSERT_TRUE(wm);
    Weapon* launcher = nullptr;
    for (const Ref<Weapon>& w : wm->weapons)
        if (w && w->isBazooka) launcher = w.get();
    ASSERT_TRUE(launcher);
    Input::scripted().Tap("Bazooka Shot", 2);
    Run(0.8);
    ASSERT_EQ(wm->CurrentWeapon(), launcher);
    for (const char* model : {"Light", "Heavy"}) {
        Transform* t = launcher->transform().Find(model);
        ASSERT_TRUE(t) << model;
        EXPECT_EQ(t->gameObject().activeInHierarchy(), std::string(model) == GetParam().shown) << model;
    }
    // The tube in the hands is the one that spends the stored rockets.
    const int shots = launcher->shotsFired;
    Input::scripted().Tap("Fire", 2);
    Run(0.2);
    EXPECT_EQ(launcher->shotsFired, shots + 1);
    EXPECT_EQ(DataController::Rocket(), 1);
    Input::scripted().ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Choices, LauncherLoadoutTest,
                         ::testing::Values(LauncherCase{0, "Light"}, LauncherCase{1, "Heavy"}, LauncherCase{7, "Light"},
                                           LauncherCase{-1, "Light"}));

}  // namespace
