/*
 * Builds a complete explosion from JSON and plays it to its end, proving that the registered
 * effect components can be read from content and work together. The template is parsed,
 * instantiated and inspected, then stepped through its burst, its smoke and its self-removal. A
 * log capture spans the whole run, so an effect that plays correctly but logs anything still
 * fails.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"

using namespace hf;

namespace {

// An explosion effect as the content writes it: a one-shot burst with a fading smoke child.
constexpr const char* kExplosion = R"({"root": {"name": "Explosion", "components": [
    {"type": "ParticleSystem", "loop": false, "duration": 0.5, "emissionRate": 0,
     "bursts": [{"time": 0, "count": 40}], "startLifetime": 0.4, "startSpeed": 12, "startSize": 0.5,
     "startColor": [1, 0.6, 0.1], "gravityModifier": 0.2, "simulationSpace": 1, "randomSeed": 11,
     "stopAction": 2}],
  "children": [{"name": "Smoke", "components": [
    {"type": "ParticleSystem", "playOnAwake": false, "loop": false, "duration": 1, "emissionRate": 20,
     "startLifetime": 0.5, "useColorOverLifetime": true,
     "colorOverLifetime": {"colorKeys": [{"color": [0.3, 0.3, 0.3], "time": 0}], "alphaKeys": [{"alpha": 1, "time": 0}, {"alpha": 0, "time": 1}]},
     "useSizeOverLifetime": true, "sizeOverLifetime": {"keys": [{"time": 0, "value": 1}, {"time": 1, "value": 3}]}},
    {"type": "LineRenderer", "positions": [[0, 0, 0], [0, 2, 0]], "startWidth": 0.3, "endWidth": 0.1, "useWorldSpace": false}]}]}})";

TEST(FxRegistration, AnEffectTemplatePlaysAsAWhole) {
    // The template refers to its components by type name, so they have to be registered before it
    // is parsed.
    RegisterFxComponents();
    World world;
    LogCapture log;
    std::string error;
    Prefab fx = Prefabs::FromJsonText("Explosion", kExplosion, &error);
    ASSERT_TRUE(fx) << error;
    GameObject* boom = Instantiate(fx, Vector3(0, 3, 0), Quaternion::identity());
    // The effect removes itself before the test ends, so this reference, not the raw pointer,
    // answers whether it still exists.
    Ref<GameObject> alive(boom);
    auto* burst = boom->GetComponent<ParticleSystem>();
    auto* smoke = boom->transform().Find("Smoke")->gameObject().GetComponent<ParticleSystem>();
    auto* line = boom->transform().Find("Smoke")->gameObject().GetComponent<LineRenderer>();
    ASSERT_TRUE(burst && smoke && line);
    // The template writes the space as the number 1, which must arrive as World.
    EXPECT_EQ(burst->simulationSpace, ParticleSystemSimulationSpace::World);
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_FLOAT_EQ(line->startWidth, 0.3f);
    EXPECT_TRUE(smoke->isPlaying()) << "started with the root";

    // The burst is set for time 0 and the rate is 0, so one step yields exactly its 40 particles.
    world.Step();
    EXPECT_EQ(burst->particleCount(), 40);
    EXPECT_EQ(burst->particles()[0].color, Color(1, 0.6f, 0.1f));
    // Fifteen steps in, the oldest smoke has aged enough to show both curves at work: alpha
    // falling from 1 and size growing towards three times its start.
    world.Run(14);  // 0.25 s of smoke
    ASSERT_GT(smoke->particleCount(), 0);
    EXPECT_LT(smoke->particles()[0].color.a, 1.0f);
    EXPECT_GT(smoke->particles()[0].size, 1.0f);

    // Burst particles last 0.4 s. Smoke emits for 1 s and its particles live 0.5 s more, so the
    // whole effect ends near 1.5 s, inside the next 60 steps.
    world.Run(45);  // 1 s: the burst is over, the smoke is not
    EXPECT_EQ(burst->particleCount(), 0);
    EXPECT_TRUE(alive) << "the stop action waits for the child systems";
    world.Run(60);
    EXPECT_FALSE(alive) << "the one-shot removed its object once done";
    // Reports each captured line as its own failure, so the test output shows the text and not
    // just a count.
    for (auto& l : log.lines()) ADD_FAILURE() << l.text;
}

}  // namespace
