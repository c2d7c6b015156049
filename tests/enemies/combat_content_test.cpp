// The combat pieces as the shipped game carries them: the launcher in the player's rig, rockets
// against the shipped vehicles, the tank and its health bar, the rocket soldier, the view's
// shakes and the squad orders, all on the shipped gameplay scene and templates; and the bot's
// own missions, which must reach them without help.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/kit/ExplosiveObject.h"
#include "engine/kit/MouseLook.h"
#include "engine/kit/NpcAI.h"
#include "engine/kit/NpcRegistry.h"
#include "engine/kit/PlayerWalker.h"
#include "engine/kit/Weapon.h"
#include "engine/kit/WeaponManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/settings/Prefs.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "enemies/CharacterDamage.h"
#include "enemies/NPCAttack.h"
#include "enemies/Turrets.h"
#include "menus/HudWidgets.h"
#include "mission/DataController.h"
#include "mission/GameController.h"
#include "mission/InGameController.h"
#include "mission/MissionStats.h"
#include "tests/support/TempDir.h"
#include "mission/PlayJournal.h"
#include "mission/TutorialController.h"
#include "player/CameraFeedback.h"
#include "player/FPSPlayer.h"
#include "player/InputControl.h"

using namespace hf;

namespace {

class CombatContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Prefs::Open(dir));
        app::RegisterAllComponents();
        Input::scripted().ReleaseAll();
    }
    void TearDown() override {
        Input::scripted().ReleaseAll();
        Prefs::Close();
    }
    // The gameplay scene set up for mode and level, past its three seconds of start.
    void Open(int mode, int level) {
        GameController::_gameStatus = GameStatus::INGAME;
        app::Options o;
        o.mode = mode;
        o.level = level;
        app::ApplyMissionSelection(o);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err)) << err;
        if (auto* hud = InGameController::instance()) hud->Tutorial.Reset();
        if (auto* tutorial = FindObjectOfType<TutorialController>()) tutorial->gameObject().SetActive(false);
        player = FPSPlayer::instance();
        ASSERT_TRUE(player);
        Run(3.5);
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
    GameObject* Spawn(const char* name, const Vector3& at, float yaw = 0) {
        std::string error;
        Prefab p = Prefabs::Load(name, &error);
        EXPECT_TRUE(p) << error;
        return p ? Instantiate(p, at, Quaternion::Euler(0, yaw, 0)) : nullptr;
    }
    WeaponManager* Weapons() { return player->PlayerWeapons.get(); }
    // Live objects made from a template, by the name their root carries.
    int Count(const char* templateName) {
        std::set<GameObject*> roots;
        for (Collider* c : FindObjectsOfType<Collider>())
            if (GameObject& r = c->transform().root()->gameObject(); r.name() == templateName && !r.destroyRequested()) roots.insert(&r);
        return static_cast<int>(roots.size());
    }

    World world{std::make_unique<VirtualClock>(1.0 / 60)};
    // One store per test: ctest runs them side by side, and two suites may run at once.
    hf::test::TempDir scratch{"hf_combat"};
    std::filesystem::path dir = scratch.path();
    FPSPlayer* player = nullptr;
};

TEST_F(CombatContentTest, TheShippedRigCarriesALauncherThatSpendsStoredRocketsAndComesUpByKeyAndHud) {
    Open(0, 0);
    WeaponManager* wm = Weapons();
    ASSERT_TRUE(wm);
    ASSERT_EQ(wm->weaponCount(), 2);
    Weapon* rifle = wm->weapons[0].get();
    Weapon* launcher = wm->weapons[1].get();
    ASSERT_TRUE(rifle && launcher);
    EXPECT_FALSE(rifle->isBazooka);
    EXPECT_TRUE(launcher->isBazooka);
    EXPECT_EQ(wm->CurrentWeapon(), rifle);

    // The key brings it up; the chosen model (the first, on a fresh store) is the one shown.
    DataController::SetRocket(1);
    Input::scripted().Tap("Bazooka Shot", 2);
    Run(0.8);
    ASSERT_EQ(wm->CurrentWeapon(), launcher);
    EXPECT_TRUE(launcher->transform().Find("Light")->gameObject().activeSelf());
    EXPECT_FALSE(launcher->transform().Find("Heavy")->gameObject().activeSelf());

    // One stored rocket: one shot, the counter and the HUD follow, the next pull does nothing.
    int before = Count("Rocket");
    Input::scripted().Tap("Fire", 2);
    Run(0.1);
    EXPECT_EQ(Count("Rocket"), before + 1);
    EXPECT_EQ(DataController::Rocket(), 0);
    EXPECT_EQ(InGameController::instance()->RocketTxt->text, "0");
    EXPECT_EQ(PlayJournal::CountOf("rocket_fired"), 1);
    Run(2.5);  // reloaded, the first rocket long gone
    int shots = launcher->shotsFired;
    Input::scripted().Tap("Fire", 2);
    Run(0.5);
    EXPECT_EQ(launcher->shotsFired, shots);
    EXPECT_EQ(DataController::Rocket(), 0);

    // The HUD's launcher button puts it away again.
    Transform* btn = GameObject::Find("HUD")->transform().Find("Canvas/LauncherBtn");
    ASSERT_TRUE(btn);
    btn->gameObject().GetComponent<Button>()->Press();
    Run(0.8);
    EXPECT_EQ(wm->CurrentWeapon(), rifle);
}

TEST_F(CombatContentTest, ARocketWrecksACrewedQuadAndKillsItsRidersForThePlayer) {
    Open(0, 0);
    GameObject* quad = Spawn("Quad", {20, 0.2f, 30}, 180);
    ASSERT_TRUE(quad);
    Run(0.5);
    std::vector<Ref<CharacterDamage>> riders;
    for (CharacterDamage* cd : quad->GetComponentsInChildren<CharacterDamage>()) riders.emplace_back(cd);
    ASSERT_FALSE(riders.empty());
    Ref<GameObject> quadRef(quad);
    int kills = MissionStats::Get().kills;

    GameObject* rocket = Spawn("Rocket", quad->transform().position() + Vector3(0, 1, -6));
    ASSERT_TRUE(rocket);
    rocket->GetComponent<Rigidbody>()->SetVelocity({0, 0, 60});
    ASSERT_TRUE(RunUntil([&] { return !quadRef || quadRef->GetComponent<ExplosiveObject>()->exploded(); }, 3));
    Run(0.1);
    EXPECT_EQ(PlayJournal::CountOf("vehicle_destroyed"), 1);
    for (auto& r : riders) {
        if (!r) continue;
        EXPECT_TRUE(r->isDead());
    }
    EXPECT_EQ(MissionStats::Get().kills, kills + static_cast<int>(riders.size())) << "the player's rocket, the player's kills";
}

TEST_F(CombatContentTest, TheTankParksFiresAtThePlayerAndItsHealthBarFollowsUntilItIsWrecked) {
    Open(0, 2);
    // The road anchor of the last wave, facing the position.
    GameObject* tank = Spawn("Tank", {-6, 0.1f, 48}, 180);
    ASSERT_TRUE(tank);
    auto* turret = tank->GetComponent<TurretElevation>();
    auto* armour = tank->GetComponent<ExplosiveObject>();
    ASSERT_TRUE(turret && armour);
    Run(0.2);
    EXPECT_EQ(turret->AIMode, TurretElevation::Mode::Attack) << "within Range it parks at once";
    EXPECT_TRUE(tank->GetComponent<Rigidbody>()->isKinematic);
    float health = player->hitPoints;
    ASSERT_TRUE(RunUntil([&] { return PlayJournal::CountOf("turret_fired") > 0; }, 12));
    ASSERT_TRUE(RunUntil([&] { return player->hitPoints < health; }, 3)) << "a shell reaches the position";

    // The bar was taken off the hull onto the scene's health-bar canvas, whole (its fill stays
    // inside it), and follows the hull; it shows the hit points.
    GameObject* bar = GameObject::Find("HealthBar");
    ASSERT_TRUE(bar);
    ASSERT_NE(CanvasFinder::instance(), nullptr);
    EXPECT_EQ(bar->transform().parent(), &CanvasFinder::instance()->transform());
    auto* fill = bar->GetComponentInChildren<ProgressBar>(true);
    ASSERT_TRUE(fill);
    ASSERT_TRUE(fill->ProgressImage);
    EXPECT_TRUE(fill->ProgressImage->transform().IsChildOf(bar->transform())) << "the fill left its bar";
    EXPECT_FLOAT_EQ(fill->fill(), 1.0f);
    armour->ApplyDamage(armour->hitPoints / 2);
    Run(1.0);
    EXPECT_NEAR(fill->fill(), 0.5f, 0.02f);
    EXPECT_NEAR(Vector3::Distance(bar->transform().position(), tank->transform().position()), 4.2f, 0.05f);

    Ref<GameObject> barRef(bar);
    armour->ApplyDamage(armour->hitPoints + 1);
    Run(0.1);
    EXPECT_FALSE(barRef) << "the bar goes with its vehicle";
    EXPECT_EQ(PlayJournal::CountOf("vehicle_destroyed"), 1);
}

TEST_F(CombatContentTest, ATankWhoseBarrelTheWallKeepsOffThePlayerDrivesOnUntilItBears) {
    Open(0, 2);
    // From the tank's road anchor the beach wall stands between it and this spot.
    ASSERT_TRUE(player && player->FPSWalker);
    player->FPSWalker->Teleport({11.6f, 0.5f, -4.0f});
    player->maximumHitPoints = player->hitPoints = 1e9f;
    GameObject* tank = Spawn("Tank", {-6, 0.1f, 48}, 180);
    ASSERT_TRUE(tank);
    auto* turret = tank->GetComponent<TurretElevation>();
    Run(0.2);
    ASSERT_EQ(turret->AIMode, TurretElevation::Mode::Attack);
    const Vector3 parked = tank->transform().position();
    ASSERT_TRUE(RunUntil([&] { return PlayJournal::CountOf("turret_repositioned") > 0; }, turret->repositionAfter + 3))
        << "it sat behind the wall";
    ASSERT_TRUE(RunUntil([&] { return PlayJournal::CountOf("turret_fired") > 0; }, 30)) << "it never got a shot off";
    EXPECT_GT(Vector3::Distance(tank->transform().position(), parked), 2.0f) << "it fired from where it stood";
    EXPECT_EQ(turret->AIMode, TurretElevation::Mode::Attack);
}

TEST_F(CombatContentTest, TheRocketSoldierFiresRocketsAndDiesByItsPreparedDeadBody) {
    Open(0, 0);
    // Out in the open, so nothing stands between the two; the player's auto-fire is off (it
    // would shoot the soldier standing in the view).
    player->FPSWalker->Teleport({20, 0.1f, -20});
    player->_autofire = false;
    if (player->input) player->input->AutoFireClicked(false);
    // Facing away: it has not seen the player yet.
    GameObject* s = Spawn("BazookaSoldier", {20, 0, 10}, 0);
    ASSERT_TRUE(s);
    auto* ai = s->GetComponent<NpcAI>();
    auto* gun = s->GetComponent<NPCAttack>();
    ASSERT_TRUE(ai && gun);
    Ref<GameObject> soldier(s);
    Run(0.2);
    ASSERT_TRUE(soldier);
    EXPECT_TRUE(gun->isBazookaAI);
    EXPECT_FLOAT_EQ(gun->range, 1000);
    // Facing the player, the gun fires one rocket along the soldier's facing from its shoulder.
    ai->SetTarget(&player->gameObject(), nullptr, 1.5f);
    Vector3 to = player->transform().position() - s->transform().position();
    s->transform().SetRotation(Quaternion::LookRotation(Vector3(to.x, 0, to.z).normalized()));
    gun->FireOneShot();
    EXPECT_EQ(PlayJournal::CountOf("bazooka_rocket"), 1);
    world.Step();
    auto rockets = FindObjectsOfType<CollisionParticle>();
    ASSERT_EQ(rockets.size(), 1u);
    Vector3 v = rockets[0]->GetComponent<Rigidbody>()->velocity();
    EXPECT_GT(Vector3::Dot(v.normalized(), Vector3(to.x, 0, to.z).normalized()), 0.98f) << "it flies at the player";
    EXPECT_NEAR(v.magnitude(), 100.0f, 1.0f);
    float health = player->hitPoints;
    ASSERT_TRUE(RunUntil([&] { return FindObjectsOfType<CollisionParticle>().empty(); }, 2));
    Run(0.1);
    EXPECT_LT(player->hitPoints, health) << "the burst reaches the player";

    auto* cd = s->GetComponent<CharacterDamage>();
    ASSERT_TRUE(cd);
    EXPECT_LE(cd->bodies.size(), 1u) << "no ragdoll";
    int corpses = Count("SoldierDead");
    cd->ApplyDamage(1000, {0, 0, 1}, player->transform().position(), &player->transform(), true, false, nullptr, 0);
    Run(0.1);
    EXPECT_FALSE(soldier);
    EXPECT_EQ(Count("SoldierDead"), corpses + 1);
    EXPECT_EQ(PlayJournal::CountOf("replacement_death"), 1);
}

TEST_F(CombatContentTest, ShotsHitsAndNearBlastsShakeTheViewButNothingShakesItThroughTheScope) {
    Open(0, 0);
    CameraShake* shake = CameraShake::instance();
    ASSERT_TRUE(shake);
    struct Case {
        const char* what;
        bool zoomed;
        std::function<void()> cause;
    };
    const Case cases[] = {
        {"a rifle shot", false, [&] { Input::scripted().Tap("Fire", 2); }},
        {"a hit on the player", false, [&] { player->ApplyDamage(5, nullptr, false); }},
        {"a blast 10 m off", false,
         [&] { Spawn("Rocket", player->transform().position() + Vector3(0, 0, 10))->GetComponent<ExplosiveObject>()->Detonate(); }},
        {"a rifle shot, scoped", true, [&] { Input::scripted().Tap("Fire", 2); }},
        {"a hit, scoped", true, [&] { player->ApplyDamage(5, nullptr, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(1.5);  // earlier shakes have run out
        shake->shakes.clear();
        player->zoomed = c.zoomed;
        int before = PlayJournal::CountOf("shake_started");
        c.cause();
        Run(0.05);
        EXPECT_EQ(PlayJournal::CountOf("shake_started") > before, !c.zoomed);
        player->zoomed = false;
        Input::scripted().ReleaseAll();
    }
}

TEST_F(CombatContentTest, AFriendlySoldierFollowsOnUseAndGoesWhereThePlayerPoints) {
    Open(0, 0);
    PlayerWalker* walker = player->FPSWalker.get();
    MouseLook* look = player->mouseLook.get();
    ASSERT_TRUE(walker && look);
    walker->Teleport({20, 0.1f, -20});
    GameObject* friendObj = Spawn("FriendlySoldier", {20, 0, -18.4f});
    ASSERT_TRUE(friendObj);
    auto* mate = friendObj->GetComponent<NpcAI>();
    ASSERT_TRUE(mate && mate->followOnUse);
    Run(0.3);
    look->LookAt(friendObj->transform().position() + Vector3(0, 1.3f, 0));
    Input::scripted().Press("Use");
    ASSERT_TRUE(RunUntil([&] { return mate->squadOrder() == SquadOrder::Follow; }, 1));
    Input::scripted().Release("Use");
    EXPECT_EQ(mate->leader(), &player->gameObject());
    EXPECT_EQ(PlayJournal::CountOf("squad_order:follow"), 1);

    // Walk off: the follower keeps up, stopping a few metres short.
    walker->Teleport({20, 0.1f, -32});
    Run(8);
    EXPECT_LT(Vector3::Distance(friendObj->transform().position(), player->transform().position()), 5.0f);

    // Point at open ground beyond reach and hold use: it goes there and holds it.
    Vector3 spot(26, 0, -26);
    look->LookAt(spot);
    Run(0.7);
    Input::scripted().Press("Use");
    ASSERT_TRUE(RunUntil([&] { return mate->squadOrder() == SquadOrder::MoveTo; }, 1));
    Input::scripted().Release("Use");
    EXPECT_EQ(PlayJournal::CountOf("squad_order:move"), 1);
    EXPECT_LT(Vector3::Distance(mate->orderPoint(), spot), 1.5f);
    Run(8);
    Vector3 at = friendObj->transform().position();
    EXPECT_LT(Vector3::Distance(Vector3(at.x, 0, at.z), Vector3(mate->orderPoint().x, 0, mate->orderPoint().z)), 1.2f);
}

// The bot's own missions, on the shipped content: what it does there is what a player meets.
// The bot plays a whole mission headless; its play journal is kept for the checks (the
// journal goes with the mission's world).
struct BotRun {
    std::string summary;
    std::map<std::string, int, std::less<>> journal;
    int Count(const char* kind) const {
        auto it = journal.find(kind);
        return it == journal.end() ? 0 : it->second;
    }
};
BotRun PlayWithTheBot(int mode, int level, int seed) {
    hf::test::TempDir scratch{"hf_combat_missions"};
    EXPECT_TRUE(Prefs::Open(scratch.path()));
    app::RegisterAllComponents();
    app::Options o;
    o.headless = true;
    o.autoplay = true;
    o.maxSeconds = 600;
    o.mode = mode;
    o.level = level;
    o.seed = seed;
    BotRun run;
    EXPECT_EQ(app::PlayMission(o, &run.summary, &run.journal), 0);
    Prefs::Close();
    return run;
}

TEST(CombatMissions, TheBotMeetsTheRidgeTeamsAndTheirRocketsAndReplaysALongShot) {
    // Sniper: the ridge teams stand beyond 100 m; seed 6 lets the rocket team fire before the
    // bot drops it, and replays long shots.
    const BotRun sniper = PlayWithTheBot(1, 0, 6);
    EXPECT_NE(sniper.summary.find("\"outcome\":\"won\""), std::string::npos) << sniper.summary;
    EXPECT_GT(sniper.Count("replay"), 0);
    EXPECT_GT(sniper.Count("wave_manager_wave"), 0);
    EXPECT_GT(sniper.Count("spawner_npc"), 0);
    EXPECT_GT(sniper.Count("bazooka_rocket"), 0);
    EXPECT_GT(sniper.Count("replacement_death"), 0);
}

TEST(CombatMissions, TheBotMeetsTheTankAndWrecksVehiclesWithTheLauncher) {
    // Campaign level 5: two tanks on the road (on seed 1 they fire before the launcher wrecks them).
    const BotRun campaign = PlayWithTheBot(0, 4, 1);
    EXPECT_NE(campaign.summary.find("\"outcome\":\"won\""), std::string::npos) << campaign.summary;
    EXPECT_GT(campaign.Count("turret_fired"), 0);
    EXPECT_GT(campaign.Count("rocket_fired"), 0);
    EXPECT_GT(campaign.Count("vehicle_destroyed"), 0);
    EXPECT_GT(campaign.Count("shake_started"), 0);
    EXPECT_GT(campaign.Count("sound:hit_marker"), 0);
}

}  // namespace
