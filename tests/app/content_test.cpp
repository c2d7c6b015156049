#include <gtest/gtest.h>

#include "app/Game.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/physics/Collider.h"

using namespace hf;

namespace {
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        Prefabs::ClearCache();
    }
    void TearDown() override { Content::SetRoot({}); }
    World world;
};
}  // namespace

// Every shipped scene and template loads: a renamed field or component shows up here.
TEST_F(ContentTest, EveryBuildSceneAndTemplateLoadsCleanly) {
    for (int i = 0; i < SceneManager::sceneCountInBuildSettings(); ++i) {
        std::string err;
        EXPECT_NE(SceneManager::LoadSceneNow(i, LoadSceneMode::Single, &err), nullptr) << "scene " << i << ": " << err;
    }
    for (const auto& entry : std::filesystem::directory_iterator(Content::Path("templates"))) {
        std::string name = entry.path().stem().string(), err;
        Prefab p = Prefabs::Load(name, &err);
        ASSERT_TRUE(p) << err;
        LogCapture log;
        EXPECT_NE(Instantiate(p), nullptr) << name;
        for (auto& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << name << ": " << l.text;
    }
}

TEST_F(ContentTest, SoldierModelFollowsItsAnimState) {
    std::string err;
    Prefab p = Prefabs::Load("Soldier", &err);
    ASSERT_TRUE(p) << err;
    GameObject* soldier = Instantiate(p, Vector3{0, 0, 10}, Quaternion::identity());
    ASSERT_NE(soldier, nullptr);
    auto* animator = soldier->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    Transform* leg = soldier->transform().Find("Body/LeftLeg");
    ASSERT_NE(leg, nullptr);
    EXPECT_NE(soldier->transform().Find("Body/Torso/Head/Head Mesh")->gameObject().GetComponent<SphereCollider>(), nullptr);

    struct Step {
        int animState;
        const char* state;
    };
    for (Step s : {Step{1, "OnFoot"}, Step{4, "Ride"}, Step{5, "GetOff"}, Step{-1, "Dead"}}) {
        animator->SetInteger("AnimState", s.animState);
        world.Run(30);
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, s.state) << "AnimState " << s.animState;
    }
    // Walking swings the legs: the pose changes between frames.
    animator->SetInteger("AnimState", 1);
    animator->Play("OnFoot");
    world.Run(5);
    Quaternion a = leg->localRotation();
    world.Run(10);
    EXPECT_GT(Quaternion::Angle(a, leg->localRotation()), 1.0f);
}

// Values content turns into loop bounds, pool sizes, body masses or prices: far beyond anything
// shipped, the template does not build and the log names the component and the field.
TEST_F(ContentTest, CountsMassesHitPointsAndPricesBeyondAnyShippedValueFailNamingTheField) {
    struct Case {
        const char* component;
        const char* where;
    } cases[] = {
        {R"({"type": "Rigidbody", "mass": 1e30})", "component 'Rigidbody', field 'mass'"},
        {R"({"type": "Rigidbody", "mass": -1})", "component 'Rigidbody', field 'mass'"},
        {R"({"type": "Rigidbody", "drag": 1e12})", "component 'Rigidbody', field 'drag'"},
        {R"({"type": "NavMeshAgent", "speed": -3})", "component 'NavMeshAgent', field 'speed'"},
        {R"({"type": "NavMeshAgent", "radius": 1e9})", "component 'NavMeshAgent', field 'radius'"},
        {R"({"type": "NpcSpawner", "NpcsToSpawn": 2147483647})", "component 'NpcSpawner', field 'NpcsToSpawn'"},
        {R"({"type": "NpcSpawner", "spawnDelay": -1})", "component 'NpcSpawner', field 'spawnDelay'"},
        {R"({"type": "WaveManager", "waves": [{"NpcCounts": [1, 2000000000]}]})",
         "component 'WaveManager', field 'waves.NpcCounts[0]'"},
        {R"({"type": "WaveManager", "waves": [{"NpcDelay": [-5]}]})", "component 'WaveManager', field 'waves.NpcDelay[0]'"},
        {R"({"type": "WaveSystem", "maxCountEnemyType": 1000000})", "component 'WaveSystem', field 'maxCountEnemyType'"},
        {R"({"type": "WaveSystem", "Waves": [{"nextwaveTime": 1e300}]})", "component 'WaveSystem', field 'Waves.nextwaveTime[0]'"},
        {R"({"type": "AgentSpawner", "AgentsToSpawn": -1})", "component 'AgentSpawner', field 'AgentsToSpawn'"},
        {R"({"type": "CharacterDamage", "hitPoints": -50})", "component 'CharacterDamage', field 'hitPoints'"},
        {R"({"type": "CharacterDamage", "hitPointValues": [100, 1e20]})", "component 'CharacterDamage', field 'hitPointValues'"},
        {R"({"type": "ExplosiveObject", "hitPoints": 1e38})", "component 'ExplosiveObject', field 'hitPoints'"},
        {R"({"type": "BreakableObject", "hitPoints": -1})", "component 'BreakableObject', field 'hitPoints'"},
        {R"({"type": "Enemy", "Health": -100})", "component 'Enemy', field 'Health'"},
        {R"({"type": "InventoryController", "InventoryItems": [{"price": -9000}]})",
         "component 'InventoryController', field 'InventoryItems.price[0]'"},
        {R"({"type": "ShopController", "coinPacks": [{"coins": 1e10}]})", "component 'ShopController', field 'coinPacks.coins[0]'"},
        {R"({"type": "PerkController", "Price": 2147483647})", "component 'PerkController', field 'Price'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        std::string error;
        Prefab p = Prefabs::FromJsonText("test", std::string(R"({"root": {"name": "Thing", "components": [)") + c.component + "]}}",
                                         &error);
        ASSERT_TRUE(p) << error;
        LogCapture log;
        EXPECT_EQ(Instantiate(p), nullptr);
        EXPECT_TRUE(log.Contains(std::string("'test': object '.', ") + c.where + ": ")) << c.where;
        EXPECT_TRUE(log.Contains("is out of range"));
    }
}

// Content names enum values; a field whose enum has no names could only be written as a bare
// number, which the loader cannot check against the values the game knows.
TEST_F(ContentTest, EveryEnumFieldHasNamesForContent) {
    std::vector<std::string> unnamed;
    for (const std::string& type : Registry::TypeNames()) {
        const TypeInfo* info = Registry::Find(type);
        for (const FieldInfo& f : info->fields)
            if (f.enumType && !Registry::EnumHasNames(*f.enumType)) unnamed.push_back(type + "." + f.name + " (" + f.enumType->name() + ")");
    }
    std::string list;
    for (const std::string& u : unnamed) list += "\n  " + u;
    EXPECT_TRUE(unnamed.empty()) << "enum fields without names:" << list;
}
