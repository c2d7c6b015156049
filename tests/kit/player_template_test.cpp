// The shipped player and rifle templates: they load, stand on the ground, and the rifle
// fires from the camera into a target with flash and tracer.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/input/Input.h"
#include "engine/render/RenderComponents.h"
#include "player/LongShotRegistration.h"
#include "tests/kit/PlayerRig.h"

namespace hf::test {
namespace {

class PlayerTemplateTest : public PlayerTest {
protected:
    void SetUp() override {
        RegisterRenderComponents();
        RegisterAudioComponents();
        RegisterAnimComponents();  // the survival body inside the player walks with it
        RegisterLongShotComponents();  // the shipped rifle carries the game's long-shot parts
        PlayerTest::SetUp();
    }
};

TEST_F(PlayerTemplateTest, ThePlayerTemplateStandsAimsAndShoots) {
    LogCapture log;
    std::string error;
    Prefab player = Prefabs::Load("Player", &error);
    ASSERT_TRUE(player) << error;
    GameObject* p = Instantiate(player, Vector3(0, 0.2f, 0), Quaternion::identity());
    ASSERT_TRUE(p);
    auto* w = p->GetComponent<PlayerWalker>();
    ASSERT_TRUE(w);
    auto* m = p->GetComponentInChildren<WeaponManager>();
    ASSERT_TRUE(m);
    Target* t = TargetAt({0, 1.7f, 25}, {2, 2, 1});
    Frames(30);
    EXPECT_TRUE(w->grounded);
    EXPECT_NEAR(p->transform().position().y, 0.0f, 0.03f);
    Weapon* rifle = m->CurrentWeapon();
    ASSERT_TRUE(rifle);
    EXPECT_EQ(rifle->weaponName, "Scout Rifle") << "the Armory's starter, chosen by default";
    EXPECT_TRUE(rifle->muzzleFlash);
    EXPECT_TRUE(rifle->tracer);
    EXPECT_EQ(rifle->aimOrigin.get(), Camera::main() ? &Camera::main()->gameObject() : nullptr);

    script().Tap("Fire", 12);
    Frames(2);
    EXPECT_TRUE(rifle->muzzleFlash->activeSelf());
    EXPECT_TRUE(rifle->tracer->enabled());
    Frames(12);
    EXPECT_GE(t->hits.size(), 2u);
    EXPECT_LT(rifle->ammo, rifle->magazineSize);
    for (const auto& e : log.lines()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
}

}  // namespace
}  // namespace hf::test
