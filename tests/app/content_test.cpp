/*
 * Loads the game's content from the source tree through the same loading calls for scenes and
 * templates, then asserts on the objects that come out and on the errors and log lines that
 * loading leaves behind. The fixture prepares the static state these calls share: registered
 * components first, then the content root, then an emptied template cache. Tests of good content
 * read the shipped files, while tests of bad content splice small JSON fragments into a minimal
 * scene or template and match the message text. Level tests go through one helper that loads a
 * scene and hands back its level components, which stay tied to that loaded scene. The last test
 * needs none of this and calls a text function directly.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/physics/Collider.h"
#include "menus/MenuScreens.h"
#include "mission/Level.h"

#include <set>

using namespace hf;

namespace {
// GoogleTest builds a new fixture for each test, so World is fresh each time. As a member it
// exists before SetUp runs and is destroyed only after TearDown has reset the content root.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::RegisterAllComponents();
        Content::SetRoot(std::string(HOLDFAST_SOURCE_DIR) + "/content");
        // The cache is static and outlives a single test, so a template loaded earlier in the
        // process could otherwise stand in for the file under this root.
        Prefabs::ClearCache();
    }
    void TearDown() override { Content::SetRoot({}); }
    World world;
};
}  // namespace

// Every shipped scene and template loads: a renamed field or component shows up here.
TEST_F(ContentTest, EveryBuildSceneAndTemplateLoadsCleanly) {
    // EXPECT rather than ASSERT keeps the loop going, so one run reports all the scenes that fail.
    for (int i = 0; i < SceneManager::sceneCountInBuildSettings(); ++i) {
        std::string err;
        EXPECT_NE(SceneManager::LoadSceneNow(i, LoadSceneMode::Single, &err), nullptr) << "scene " << i << ": " << err;
    }
    // There is no filter on the extension: each entry in the folder is taken for a template, named
    // by its file name without the extension.
    for (const auto& entry : std::filesystem::directory_iterator(Content::Path("templates"))) {
        std::string name = entry.path().stem().string(), err;
        Prefab p = Prefabs::Load(name, &err);
        ASSERT_TRUE(p) << err;
        // Declared inside the loop and after Load, so the lines examined below come from
        // instantiating this one template.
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
    // The steps share one animator and run in order, so each state is entered from the one before
    // it. Dead comes last, and the walking check below has to leave it explicitly.
    for (Step s : {Step{1, "OnFoot"}, Step{4, "Ride"}, Step{5, "GetOff"}, Step{-1, "Dead"}}) {
        animator->SetInteger("AnimState", s.animState);
        world.Run(30);
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo().name, s.state) << "AnimState " << s.animState;
    }
    // Walking swings the legs: the pose changes between frames.
    animator->SetInteger("AnimState", 1);
    // The loop left the animator in Dead. Play goes to OnFoot by name instead of counting on a
    // transition out of Dead, and AnimState already holds 1, the value that matches OnFoot.
    animator->Play("OnFoot");
    world.Run(5);
    Quaternion a = leg->localRotation();
    world.Run(10);
    // The margin of 1.0 keeps rounding noise in the rotation from passing as a leg swing.
    EXPECT_GT(Quaternion::Angle(a, leg->localRotation()), 1.0f);
}

// Values content turns into loop bounds, pool sizes, body masses or prices: far beyond anything
// shipped, the template does not build and the log names the component and the field.
TEST_F(ContentTest, CountsMassesHitPointsAndPricesBeyondAnyShippedValueFailNamingTheField) {
    // The component is a JSON object and where is the expected part of the log line. The bracketed
    // index counts the outer list: in NpcCounts [1, 2000000000] the bad value is the second
    // number, yet the path ends in [0] because it sits in the first wave. A plain list such as
    // hitPointValues gets no index.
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
        // The text itself parses, so a valid Prefab is expected here even for bad values; the
        // range check shows up only at Instantiate. The log then calls the root object '.', not
        // 'Thing'.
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
    // Offenders are gathered first and asserted once, so a single failure lists all the fields
    // that need names.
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

namespace {
// Returns an empty list when the scene has no LevelManager, and skips empty references, so callers
// check the size first. An entry is null when its object has no LevelController. The pointers
// belong to the loaded scene, so use them before loading another.
std::vector<LevelController*> LevelsOf(int scene) {
    std::string err;
    // This has to be EXPECT: GoogleTest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_NE(SceneManager::LoadSceneNow(scene, LoadSceneMode::Single, &err), nullptr) << err;
    std::vector<LevelController*> out;
    auto* manager = FindObjectOfType<LevelManager>(true);
    if (!manager) return out;
    for (const Ref<GameObject>& g : manager->Levels)
        if (GameObject* o = g.get()) out.push_back(o->GetComponent<LevelController>());
    return out;
}
}  // namespace

// The shipped levels: ten a mode (survival's endless run after them), each one sound, every
// vehicle kind in some level, groups of a wave staggered, and pay rising level on level and
// with the mode's difficulty.
TEST_F(ContentTest, ShippedLevelsAreCompleteAndEscalate) {
    std::set<int> kinds;
    // One row of plain numbers per scene. They are copied out because the next LoadSceneNow
    // replaces the scene that owns the levels, and the modes are compared only after the loop.
    std::vector<std::vector<int>> rewards;
    for (int scene = 3; scene <= 6; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        std::vector<LevelController*> levels = LevelsOf(scene);
        ASSERT_EQ(levels.size(), scene == 6 ? 11u : 10u);
        rewards.emplace_back();
        for (size_t i = 0; i < levels.size(); ++i) {
            LevelController* level = levels[i];
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->Validate(), std::vector<std::string>{}) << "level " << i + 1;
            // Only scene 6 has an index 10, so this also demands that no level of scenes 3 to 5 is
            // endless.
            EXPECT_EQ(level->Endless, i == 10);
            if (level->Endless) continue;
            // Pushed before the comparison below, so entry i - 1 is the previous level's reward.
            // The endless level is skipped above, which leaves ten rewards in each row.
            rewards.back().push_back(level->Reward);
            bool staggered = false;
            for (const Waves& w : level->Waveses) {
                for (const Enemies& e : w.Enemies) {
                    kinds.insert(static_cast<int>(e.EnemiesType));
                    staggered = staggered || e.SpawnDelay > 0;
                }
            }
            // A first level sends each wave at once (the campaign's is the tutorial).
            EXPECT_EQ(staggered, i > 0) << "level " << i + 1;
            if (i > 0) {
                EXPECT_GT(level->Reward, rewards.back()[i - 1]) << "level " << i + 1;
            }
        }
    }
    // Eleven distinct values fit with the broken-level test below, where the number 11 is refused
    // as unknown.
    EXPECT_EQ(kinds.size(), 11u) << "every vehicle kind turns up";
    // Each later mode is compared with the first one, level by level; the later modes are not
    // ranked among themselves.
    for (size_t m = 1; m < rewards.size(); ++m)
        for (size_t i = 0; i < rewards[m].size(); ++i) {
            EXPECT_GT(rewards[m][i], rewards[0][i]) << "mode " << m;
        }
}

// A level that names an anchor it does not have, or a vehicle there is none of, does not load,
// and the error names the level's object and the entry; an entry without an anchor is reported.
TEST_F(ContentTest, ABrokenLevelIsALoadErrorNamingLevelAndEntry) {
    // The head stops inside the open Enemies list and the tail closes it and everything around it,
    // so a case supplies only the entries. The child Road makes 'L/Road' resolve, while 'L/Sea'
    // names nothing.
    const std::string head = R"({"objects": [{"name": "L", "children": [{"name": "Road"}], "components": [{"type": "LevelController", "playerTransform": "L/Road", "Waveses": [{"Wave": "Wave 1", "Enemies": [)";
    const std::string tail = "]}]}]}]}";
    // The two indexes in a field path are wave and entry, both from zero: [0][1] is the second
    // entry of the first wave.
    struct Case {
        const char* entries;
        const char* error;
    } cases[] = {
        {R"({"EnemyPosition": "L/Road", "EnemiesType": "Tank2"})", "field 'Waveses.Enemies.EnemiesType[0][0]': unknown EnemiesType 'Tank2'"},
        {R"({"EnemyPosition": "L/Road", "EnemiesType": 11})", "unknown EnemiesType number 11"},
        {R"({"EnemyPosition": "L/Road"}, {"EnemyPosition": "L/Sea", "EnemiesType": "Boat"})", "field 'Waveses.Enemies.EnemyPosition[0][1]': dangling reference 'L/Sea'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string err;
        EXPECT_EQ(SceneManager::LoadSceneText(head + c.entries + tail, "levels.json", -1, LoadSceneMode::Single, &err), nullptr);
        EXPECT_NE(err.find("object 'L'"), std::string::npos) << err;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    // A missing anchor is milder than a wrong one: the scene still loads and the problem is only
    // logged. That message counts entries from one, unlike the field paths above.
    LogCapture log;
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneText(head + R"({"EnemyUnit": "Unit 1", "EnemiesType": "Jeep"})" + tail, "levels.json", -1,
                                          LoadSceneMode::Single, &err),
              nullptr)
        << err;
    EXPECT_TRUE(log.Contains("level 'L', Wave 1, entry 1 (Unit 1) has no anchor"));
}

// Endless waves: after the table, each round brings more groups a wave, closer together.
TEST_F(ContentTest, EndlessWavesGrowFromTheTable) {
    std::vector<LevelController*> levels = LevelsOf(6);
    ASSERT_EQ(levels.size(), 11u);
    LevelController* endless = levels[10];
    // Taken before the loop because AddEndlessWave appends to this same list. With a table of 5
    // waves, 10 calls give 15, and the first table wave is compared with indexes 5 and 10.
    const size_t table = endless->Waveses.size();
    ASSERT_GT(table, 0u);
    for (size_t k = 0; k < 2 * table; ++k) endless->AddEndlessWave();
    ASSERT_EQ(endless->Waveses.size(), 3 * table);
    EXPECT_EQ(endless->TotalWaves, static_cast<int>(3 * table));
    for (size_t k = 0; k < table; ++k) {
        SCOPED_TRACE("table wave " + std::to_string(k + 1));
        // These references are taken after the last append, so growth of the list cannot leave
        // them dangling.
        const auto& round0 = endless->Waveses[k].Enemies;
        const auto& round1 = endless->Waveses[table + k].Enemies;
        const auto& round2 = endless->Waveses[2 * table + k].Enemies;
        EXPECT_GT(round1.size(), round0.size());
        EXPECT_GT(round2.size(), round1.size());
        // Delays are compared between the two added rounds only, using the second group of each
        // wave.
        EXPECT_LT(round2[1].SpawnDelay, round1[1].SpawnDelay);
    }
}

// Stars: one for the win, one for par time and damage together, one for the head shots.
TEST_F(ContentTest, StarsComeFromTimeDamageAndHeadShots) {
    std::vector<LevelController*> levels = LevelsOf(3);
    ASSERT_FALSE(levels.empty());
    LevelController& level = *levels[0];
    // The limits are overwritten on the loaded level, so rebalancing the shipped values does not
    // disturb the cases below.
    level.ParTime = 120;
    level.ParDamage = 100;
    level.HeadshotShare = 0.25f;
    // The share is inclusive: 5 of 20 kills is exactly 0.25 and earns the star, 4 of 20 is 0.2 and
    // does not. Missing par time, par damage or both costs the same single star, so 130 s with 150
    // damage and no head shots leaves 1. With zero kills there is no head shot star, which gives
    // 2.
    struct Case {
        float seconds, damage;
        int kills, headshots, stars;
    } cases[] = {
        {100, 50, 20, 5, 3}, {100, 50, 20, 4, 2}, {130, 50, 20, 5, 2}, {100, 150, 20, 5, 2}, {130, 150, 20, 0, 1}, {100, 50, 0, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(level.StarsFor(c.seconds, c.damage, c.kills, c.headshots), c.stars)
            << c.seconds << " s, " << c.damage << " damage, " << c.headshots << "/" << c.kills;
}

TEST(SurvivalRecordText, ReadsAsTheMenuShowsIt) {
    EXPECT_EQ(SurvivalRecordText(0, 0), "ENDLESS: NO RECORD YET");
    // Seconds are cut, not rounded: 252.9 becomes 252, which is 4 minutes and 12 seconds.
    EXPECT_EQ(SurvivalRecordText(7, 252.9f), "BEST WAVE 7  -  04:12");
}
