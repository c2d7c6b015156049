// The effects volume on the shipped gameplay scene reaches every effect source: the player's,
// its rifle's, a rocket's and an armed soldier's.
#include "engine/audio/AudioSource.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "enemies/NPCAttack.h"
#include "mission/DataController.h"
#include "player/FPSPlayer.h"
#include "player/Rockets.h"
#include "tests/enemies/MissionSceneFixture.h"

using namespace hf;

namespace {

class EffectsVolumeTest : public hf::testing::MissionSceneTest {};

TEST_F(EffectsVolumeTest, TheEffectsSliderSetsEveryEffectSource) {
    // Lets the mission's opening play out, so the player and its current weapon are there to be
    // looked up.
    Run(3.5);
    FPSPlayer* player = FPSPlayer::instance();
    ASSERT_TRUE(player);
    std::string err;
    Prefab soldierTemplate = Prefabs::Load("Soldier", &err);
    ASSERT_TRUE(soldierTemplate) << err;
    GameObject* soldier = Instantiate(soldierTemplate, player->transform().position() + Vector3(0, 0, -60), Quaternion::identity());
    GameObject* rocket = GameObject::Create("Rocket");
    rocket->AddComponent<AudioSource>();
    rocket->AddComponent<RocketObject>();
    // Gives the soldier and the rocket a moment to start before the slider moves, so the test sees
    // a change reach live sources.
    Run(0.2);

    struct Source {
        const char* who;
        AudioSource* source;
    };
    auto* manager = FindObjectOfType<WeaponManager>();
    ASSERT_TRUE(manager && manager->CurrentWeapon());
    std::vector<Source> sources;
    for (AudioSource* s : player->GetComponents<AudioSource>()) sources.push_back({"player", s});
    sources.push_back({"rifle", manager->CurrentWeapon()->GetComponent<AudioSource>()});
    sources.push_back({"rocket", rocket->GetComponent<AudioSource>()});
    sources.push_back({"soldier's gun", soldier->GetComponent<AudioSource>()});
    // A soldier whose gun is switched off would not count as an armed one, so this must hold
    // before its source is checked.
    ASSERT_TRUE(soldier->GetComponent<NPCAttack>()->isActiveAndEnabled());

    // Passing through 0 before 0.8 matters: a source that scaled its old volume would stay at 0,
    // while one that takes the slider's value reads 0.8.
    for (float v : {0.25f, 0.0f, 0.8f}) {
        DataController::instance()->SetSfxVolume(v);
        for (const Source& s : sources) {
            ASSERT_TRUE(s.source) << s.who;
            EXPECT_FLOAT_EQ(s.source->volume, v) << s.who << " at effects volume " << v;
        }
    }
}

}  // namespace
