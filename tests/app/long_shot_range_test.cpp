// The long-shot test range as its screenshot plays it: the view held on the soldier's head
// 250 m away, the scope up, one shot. The flown bullet hits the head (and is replayed); the
// weapon's own ray, scattered by its spread, may pass beside it. The shot reported as a hit
// must kill him all the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/Game.h"
#include "app/ShotTrigger.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "enemies/CharacterDamage.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "player/BulletTimeReplaySetting.h"
#include "player/SniperAndBallisticsSystem.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

TEST(LongShotRange, TheReplayedHeadShotKillsAndCountsAsAHit) {
    hf::test::TempDir scratch{"hf_long_shot_range"};
    const auto dir = scratch.path();
    ASSERT_TRUE(Prefs::Open(dir));
    app::RegisterAllComponents();
    {
        World world(std::make_unique<VirtualClock>(1.0 / 60));
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneFile(Content::Path("test/longshot.json"), -1, LoadSceneMode::Single, &err)) << err;
        app::Options o;  // as tools/screenshots takes the bullet-time picture
        o.lookAtSet = true;
        o.lookAtPath = "Soldier/Body/Torso/Head";
        o.scopeAtFrame = 30;
        o.shootAtFrame = 60;
        app::ArmShotTrigger(o);
        int replays = 0;
        Connection c = SniperAndBallisticsSystem::EBulletTimeStarted.Subscribe(
            [&](Transform*, Transform*, std::vector<BulletPoint>&, float) { ++replays; });
        GameObject* soldier = GameObject::Find("Soldier");
        ASSERT_TRUE(soldier);
        Ref<CharacterDamage> cd(soldier->GetComponent<CharacterDamage>());
        auto* system = SniperAndBallisticsSystem::instance();
        ASSERT_TRUE(system);
        auto* manager = FindObjectOfType<WeaponManager>();
        ASSERT_TRUE(manager);
        for (int i = 0; i < 30; ++i) world.Step();
        Weapon* rifle = manager->CurrentWeapon();
        ASSERT_TRUE(rifle);
        int hits = 0;  // what the hit marker hears
        Connection h = rifle->targetHit.Subscribe([&](Weapon&, const WeaponHit&) { ++hits; });
        for (int i = 30; i < 88; ++i) world.Step();
        for (int i = 0; i < 60 * 10 && system->BulletTimeRunning(); ++i) world.Step();
        for (int i = 0; i < 240; ++i) world.Step();
        EXPECT_EQ(replays, 1) << "a 249 m head shot is replayed";
        ASSERT_TRUE(cd);
        EXPECT_TRUE(cd->isDead()) << "hit points left: " << cd->hitPoints;
        EXPECT_EQ(hits, 1) << "one shot, one hit";
    }
    Prefs::Close();
}

}  // namespace
