// The shipped content end to end: the player template's rifle fires at a shipped soldier
// 250 m away, with the gameplay scene's own ballistics object. The shot is a long one: its hit
// on the soldier's head comes after the bullet's travel time, and the replay setting decides
// whether it is replayed first.
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/kit/Kit.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/RenderComponents.h"
#include "engine/settings/Prefs.h"
#include "enemies/Waves.h"
#include "mission/GameController.h"
#include "enemies/CharacterDamage.h"
#include "game/anim/SoldierMotions.h"
#include "engine/kit/NpcAI.h"
#include "player/BulletTimeReplaySetting.h"
#include "player/LongShotRegistration.h"
#include "player/SniperAndBallisticsSystem.h"
#include "player/WeaponBallistics.h"
#include "tests/kit/PlayerRig.h"

namespace hf::test {
namespace {

// The gameplay scene's ballistics object alone, loaded from the shipped scene file.
std::string LongShotObjectOfTheGameplayScene() {
    std::ifstream in(Content::Path("scenes/gameplay.json"));
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json scene = nlohmann::json::parse(text.str());
    for (const auto& o : scene["objects"])
        if (o.value("name", "") == "LongShot") return nlohmann::json{{"name", "LongShotOnly"}, {"objects", {o}}}.dump();
    return {};
}

class ShippedLongShot : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // After the fixture's physics registration, which reads the game's layer names.
        RegisterRenderComponents();
        RegisterAudioComponents();
        RegisterAnimComponents();
        RegisterNavComponents();
        RegisterFxComponents();
        RegisterKitComponents();
        RegisterMissionComponents();
        RegisterEnemyComponents();
        RegisterLongShotComponents();
        RegisterSoldierMotions();
        std::string error;
        const std::string longShot = LongShotObjectOfTheGameplayScene();
        ASSERT_FALSE(longShot.empty()) << "the gameplay scene has no LongShot object";
        ASSERT_TRUE(SceneManager::LoadSceneText(longShot, "gameplay.json#LongShot", -1, LoadSceneMode::Additive, &error))
            << error;
        system = SniperAndBallisticsSystem::instance();
        ASSERT_TRUE(system);

        Prefab player = Prefabs::Load("Player", &error);
        ASSERT_TRUE(player) << error;
        GameObject* p = Instantiate(player, Vector3(0, 0.2f, 0), Quaternion::identity());
        ASSERT_TRUE(p);
        auto* manager = p->GetComponentInChildren<WeaponManager>();
        ASSERT_TRUE(manager);
        Prefab soldier = Prefabs::Load("Soldier", &error);
        ASSERT_TRUE(soldier) << error;
        GameObject* s = Instantiate(soldier, Vector3(0, 0, 250), Quaternion::Euler(0, 180, 0));
        ASSERT_TRUE(s);
        Box("Far ground", {0, -0.5f, 250}, {20, 1, 20});
        Frames(30);
        rifle = manager->CurrentWeapon();
        ASSERT_TRUE(rifle);
        ASSERT_TRUE(rifle->GetComponent<WeaponBallistics>());
        if (Transform* t = s->transform().Find("Body/Torso/Head")) head = &t->gameObject();
        ASSERT_TRUE(head);
        ASSERT_TRUE(head->GetComponent<BulletTimeTarget>()) << "the soldier's head is a bullet-time target";
        // The rifle's instant hit test also reaches the head; a soldier that survives it keeps
        // his head where the flown bullet is timed to arrive.
        if (auto* cd = s->GetComponent<CharacterDamage>()) cd->hitPoints = 1e9f;
        // Nor does he turn on the shooter while the bullet is on its way.
        if (auto* ai = s->GetComponent<NpcAI>()) ai->SetEnabled(false);
        // The player looks straight at the head: a level shot.
        Transform& eye = Camera::main()->transform();
        const Vector3 offset = head->transform().position() - eye.position();
        s->transform().SetPosition(s->transform().position() - Vector3(offset.x, offset.y, 0));
        Frames(1);
    }
    void TearDown() override { Prefs::DeleteKey(BulletTimeReplaySetting::kKey); }

    // Fires once and runs until the replay (if any) and the hit are over.
    void FireAndWatch() {
        using S = SniperAndBallisticsSystem;
        Connection a = S::EBulletTimeStarted.Subscribe([&](Transform*, Transform* target, std::vector<BulletPoint>&, float) {
            replayStarted = Time::realtimeAsDouble();
            replayTarget = target ? &target->gameObject() : nullptr;
        });
        Connection b = S::EBulletTimeEnded.Subscribe([&] { replayEnded = Time::realtimeAsDouble(); });
        Connection c = S::ENormalHit.Subscribe([&](const BulletPoint& p) {
            hitAtGameTime = Time::time() - firedAtGameTime;
            hitTravelTime = p.m_travelTime;
            hitObject = p.m_hitTransform.get();
            ++hits;
        });
        firedAtGameTime = Time::time();
        firedAtRealTime = Time::realtimeAsDouble();
        ASSERT_TRUE(rifle->Fire());
        for (int i = 0; i < 60 * 8 && (hits == 0 || system->BulletTimeRunning()); ++i) world->Step();
        Frames(2);
    }

    SniperAndBallisticsSystem* system = nullptr;
    Weapon* rifle = nullptr;
    GameObject* head = nullptr;
    double firedAtGameTime = 0, firedAtRealTime = 0, replayStarted = -1, replayEnded = -1, hitAtGameTime = -1;
    float hitTravelTime = -1;
    GameObject* replayTarget = nullptr;
    GameObject* hitObject = nullptr;
    int hits = 0;
};

TEST_F(ShippedLongShot, AlwaysReplaysTheShotThenReportsTheHeadHit) {
    LogCapture log;
    BulletTimeReplaySetting::Set(BulletTimeReplays::Always);
    FireAndWatch();
    ASSERT_GE(replayStarted, 0) << "a head 250 m away is a long shot";
    EXPECT_EQ(replayTarget, head);
    EXPECT_GE(replayEnded, replayStarted + 250.0 / SniperAndBallisticsSystem::kReplayMetresPerSecond + 2.0 - 0.05)
        << "glide, a second at 1 %, a second more";
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(hitObject, head);
    EXPECT_NEAR(hitTravelTime, 0.5f, 0.011f) << "250 m at the rifle profile's 500 m/s";
    EXPECT_FALSE(system->BulletTimeRunning());
    EXPECT_EQ(Time::timeScale(), 1.0f);
    for (const auto& e : log.lines()) EXPECT_NE(e.level, LogLevel::Error) << e.text;
}

TEST_F(ShippedLongShot, NeverFliesItInRealTimeAndHitsAfterItsTravelTime) {
    BulletTimeReplaySetting::Set(BulletTimeReplays::Never);
    FireAndWatch();
    EXPECT_LT(replayStarted, 0) << "no replay with replays set to never";
    EXPECT_EQ(hits, 1) << "hit " << (hitObject ? hitObject->name() : std::string("nothing"));
    EXPECT_EQ(hitObject, head);
    EXPECT_GE(hitAtGameTime, 0.5 - 1e-6) << "not before the bullet has flown 250 m";
    // A step waits at least a frame: at 60 frames a second the 50 steps take 50 frames.
    EXPECT_LE(hitAtGameTime, 52.0 / 60.0);
}

}  // namespace
}  // namespace hf::test
