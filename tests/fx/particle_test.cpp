/*
 * Checks how many particles a system emits, how they move and age, and how a parent system
 * controls its children. Silent gives a system that waits for explicit Emit calls, while Emitter
 * gives one that runs by itself and whose particles do not die during a count. A system starts
 * playing as soon as it is added, so the helpers and the fixture either set its fields before the
 * first step or stop and clear it. Expected numbers follow from 60 steps a second unless a test
 * supplies its own clock.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"

using namespace hf;

namespace {

// A system that only emits when told to.
ParticleSystem* Silent(GameObject* g) {
    auto* ps = g->AddComponent<ParticleSystem>();  // plays on awake with the defaults
    // Clearing the flag comes too late for the start that AddComponent has already caused, hence
    // the Stop below. It still matters for later activations.
    ps->playOnAwake = false;
    ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    return ps;
}

// A system whose particles outlive the test, so the count is the number emitted.
ParticleSystem* Emitter(GameObject* g, float rate, float duration, bool loop) {
    auto* ps = g->AddComponent<ParticleSystem>();
    // The system is already playing, but nothing is emitted until the world steps, so these
    // settings cover its first particle.
    ps->emissionRate = rate;
    ps->duration = duration;
    ps->loop = loop;
    ps->startLifetime = 1000.0f;
    ps->maxParticles = 100000;
    return ps;
}

TEST(ParticleEmission, CountsFollowTheRateAndTheCycle) {
    struct Case {
        float rate, duration;
        bool loop;
        int frames;
        int expected;
    };
    // Expected counts are rate times emitting time. The loop case runs 2.5 s through one-second
    // cycles, 4 * 2.5 = 10. At 1000/s a step owes about 16.7 particles, so the fraction has to
    // carry over: dropping it would give 96 after six steps instead of 100.
    const Case cases[] = {
        {10, 5, true, 60, 10},     // 1 s at 10/s
        {30, 5, true, 30, 15},     // 0.5 s at 30/s
        {10, 1, false, 120, 10},   // a one-shot stops emitting at its duration
        {4, 1, true, 150, 10},     // a loop keeps going through its cycles
        {0, 5, true, 60, 0},
        {1000, 5, true, 6, 100},   // many per frame
        {-5, 5, true, 60, 0},      // a negative rate emits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << "/s, " << c.frames << " frames");
        World world;
        ParticleSystem* ps = Emitter(GameObject::Create("Fx"), c.rate, c.duration, c.loop);
        world.Run(c.frames);
        EXPECT_EQ(ps->particleCount(), c.expected);
    }
}

TEST(ParticleEmission, TheCountDoesNotDependOnTheFrameRate) {
    for (double frame : {1.0 / 30.0, 1.0 / 60.0, 1.0 / 144.0, 0.1}) {
        World world(std::make_unique<VirtualClock>(frame));
        ParticleSystem* ps = Emitter(GameObject::Create("Fx"), 25, 5, true);
        // Rounding keeps the run at two seconds even when the division lands just under a whole
        // number. The step counts range from 20, owing 2.5 particles each, to 288, owing about
        // 0.17 each.
        world.Run(static_cast<int>(std::lround(2.0 / frame)));
        EXPECT_EQ(ps->particleCount(), 50) << "frame " << frame;
    }
}

TEST(ParticleEmission, BurstsRepeatEachCycleAndEmitAddsAtOnce) {
    World world;
    ParticleSystem* ps = Emitter(GameObject::Create("Fx"), 0, 1, true);
    ps->bursts = {{0.5f, 3}, {0.0f, 5}};  // out of order on purpose
    // The system began playing when it was added, before it had bursts. Stopping and playing again
    // starts a cycle with the list in place.
    ps->Stop();
    ps->Play();
    // With a rate of 0 only bursts count: 5 at 0 s, 3 more at 0.5 s makes 8, and 5 more at 1.0 s
    // makes 13.
    world.Run(6);  // 0.1 s
    EXPECT_EQ(ps->particleCount(), 5);
    world.Run(30);  // 0.6 s
    EXPECT_EQ(ps->particleCount(), 8);
    world.Run(30);  // 1.1 s: the next cycle's first burst
    EXPECT_EQ(ps->particleCount(), 13);

    // Stopping keeps the 13 live particles, so Emit(7) makes 20. The cap of 22 then lets in only 2
    // of the next 7, and a negative count changes nothing.
    ps->Stop();
    ps->Emit(7);  // works on a stopped system too
    EXPECT_EQ(ps->particleCount(), 20);
    ps->maxParticles = 22;
    ps->Emit(7);
    EXPECT_EQ(ps->particleCount(), 22);
    ps->Emit(-3);
    EXPECT_EQ(ps->particleCount(), 22);
}

TEST(ParticleSimulation, ParticlesFlyFallAndDieOnTime) {
    World world;
    GameObject* g = GameObject::Create("Fx");
    g->transform().SetPosition({0, 10, 0});
    ParticleSystem* ps = Silent(g);
    // A zero cone angle sends the particle straight along forward, which makes its position
    // predictable.
    ps->shapeAngle = 0;
    ps->startSpeed = 2;
    ps->startLifetime = 1;
    ps->startSize = 0.3f;
    ps->startColor = Color(1, 0.5f, 0, 1);
    ps->simulationSpace = ParticleSystemSimulationSpace::World;
    ps->Emit(1);
    // This reference points into the system's own storage, so it is used only before the world
    // steps; later checks fetch the particle again.
    const Particle& p0 = ps->particles()[0];
    EXPECT_EQ(p0.position, Vector3(0, 10, 0));
    EXPECT_FLOAT_EQ(p0.size, 0.3f);
    EXPECT_EQ(p0.color, Color(1, 0.5f, 0, 1));

    world.Run(30);
    ASSERT_EQ(ps->particleCount(), 1);
    EXPECT_NEAR(ps->particles()[0].position.z, 1.0f, 1e-4);  // 2 m/s along forward for 0.5 s
    EXPECT_NEAR(ps->particles()[0].age, 0.5f, 1e-4);
    // That makes 59 steps, an age of about 0.98 s against a lifetime of 1 s. The next step reaches
    // the lifetime and removes the particle.
    world.Run(29);
    EXPECT_EQ(ps->particleCount(), 1);
    world.Run(1);
    EXPECT_EQ(ps->particleCount(), 0) << "dies when its age reaches its lifetime";

    ps->gravityModifier = 1;
    ps->startSpeed = 0;
    ps->startLifetime = 2;
    ps->Emit(1);
    world.Run(60);
    ASSERT_EQ(ps->particleCount(), 1);
    // The ideal fall after one second is 4.905 m. Stepwise integration can be off by about 0.08 m
    // at 60 steps a second, so the position gets a wider tolerance than the velocity, which adds
    // up evenly.
    EXPECT_NEAR(ps->particles()[0].position.y, 10.0f - 0.5f * 9.81f, 0.1f);
    EXPECT_NEAR(ps->particles()[0].velocity.y, -9.81f, 1e-3);
}

TEST(ParticleSimulation, LocalParticlesMoveWithTheirSystemAndWorldOnesStayBehind) {
    World world;
    GameObject* g = GameObject::Create("Muzzle");
    ParticleSystem* local = Silent(g);
    ParticleSystem* global = Silent(g);
    for (ParticleSystem* ps : {local, global}) {
        ps->startSpeed = 0;
        ps->Emit(1);
    }
    global->simulationSpace = ParticleSystemSimulationSpace::World;
    // The particle from the loop was emitted before the space was switched, so it is replaced by
    // one emitted in world space.
    global->Clear(false);
    global->Emit(1);
    g->transform().SetPosition({5, 0, 0});
    // Turning 90 degrees about y swings forward from +z to +x, which is where the next emitted
    // particle must head.
    g->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    world.Step();
    EXPECT_EQ(local->WorldPosition(local->particles()[0]), Vector3(5, 0, 0));
    EXPECT_EQ(global->WorldPosition(global->particles()[0]), Vector3(0, 0, 0));

    // A world-space system emits along its object's current forward.
    global->startSpeed = 1;
    global->shapeAngle = 0;
    global->Emit(1);
    // The newest particle is at the back; the one at the front was emitted before the turn.
    Vector3 v = global->particles().back().velocity;
    EXPECT_NEAR(v.x, 1.0f, 1e-5);
    EXPECT_NEAR(v.z, 0.0f, 1e-5);
}

TEST(ParticleSimulation, ConeAndDiscBoundWhereParticlesGo) {
    World world;
    ParticleSystem* ps = Silent(GameObject::Create("Smoke"));
    ps->shapeAngle = 30;
    ps->shapeRadius = 0.5f;
    ps->startSpeed = 1;
    // No step follows, so positions are still the spawn points. The object is unrotated and faces
    // z, so the disc lies in x and y. The limits carry a little slack for float rounding.
    ps->Emit(500);
    float widest = 0;
    for (const Particle& p : ps->particles()) {
        float angle = Vector3::Angle(p.velocity, Vector3::forward());
        EXPECT_LE(angle, 30.01f);
        EXPECT_LE(Vector2(p.position.x, p.position.y).magnitude(), 0.5001f);
        widest = std::max(widest, angle);
    }
    EXPECT_GT(widest, 25.0f) << "directions spread across the cone";
}

TEST(ParticleSimulation, TimeScaleFreezesGameTimeSystemsOnly) {
    World world;
    ParticleSystem* game = Emitter(GameObject::Create("A"), 10, 5, true);
    ParticleSystem* real = Emitter(GameObject::Create("B"), 10, 5, true);
    real->useUnscaledTime = true;
    // Both systems see the same 60 steps, but at scale 0 only the unscaled one gains time. At
    // scale 0.5 the next 60 steps give the other 0.5 s, or 5 particles.
    Time::SetTimeScale(0);
    world.Run(60);
    EXPECT_EQ(game->particleCount(), 0);
    EXPECT_EQ(real->particleCount(), 10);
    Time::SetTimeScale(0.5f);
    world.Run(60);
    EXPECT_EQ(game->particleCount(), 5);
}

TEST(ParticleSimulation, OverLifetimeChangesAndSeedsAreReproducible) {
    World world;
    auto make = [](int seed) {
        GameObject* g = GameObject::Create("Fx");
        auto* ps = g->AddComponent<ParticleSystem>();
        // The seed is set before the first Emit, and the systems are otherwise alike, so any
        // difference in velocity comes from the seed.
        ps->randomSeed = seed;
        ps->playOnAwake = false;
        ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
        return ps;
    };
    ParticleSystem* a = make(7);
    ParticleSystem* b = make(7);
    ParticleSystem* c = make(8);
    for (ParticleSystem* ps : {a, b, c}) ps->Emit(20);
    int same = 0, differ = 0;
    for (int i = 0; i < 20; ++i) {
        // Each comparison adds 1 or 0. Velocities are compared exactly, since equal seeds must
        // repeat the same sequence and not merely a similar one.
        same += a->particles()[i].velocity == b->particles()[i].velocity;
        differ += !(a->particles()[i].velocity == c->particles()[i].velocity);
    }
    EXPECT_EQ(same, 20);
    EXPECT_EQ(differ, 20);

    a->Clear(false);
    a->startLifetime = 1;
    a->startColor = Color(1, 1, 1, 1);
    a->useColorOverLifetime = true;
    // Halfway through life, red to blue gives 0.5 of each and alpha is 0.5. The white start colour
    // leaves the gradient as it is. Size is the start size times the curve, 2 * 0.5 = 1.
    a->colorOverLifetime.SetKeys({{Color(1, 0, 0), 0}, {Color(0, 0, 1), 1}}, {{1, 0}, {0, 1}});
    a->useSizeOverLifetime = true;
    a->startSize = 2;
    a->sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0);
    a->Emit(1);
    world.Run(30);
    const Particle& p = a->particles()[0];
    EXPECT_NEAR(p.color.r, 0.5f, 1e-3);
    EXPECT_NEAR(p.color.b, 0.5f, 1e-3);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-3);
    EXPECT_NEAR(p.size, 1.0f, 1e-3);
}

// An effect template: a root system with two child systems.
struct EffectTest : ::testing::Test {
    // Members initialise in declaration order, so the world must stay ahead of the objects, and
    // the objects ahead of the systems added to them.
    World world;
    GameObject* root = GameObject::Create("Explosion");
    GameObject* smokeObj = GameObject::Create("Smoke", &root->transform());
    GameObject* sparksObj = GameObject::Create("Sparks", &root->transform());
    ParticleSystem* fire = Emitter(root, 10, 1, false);
    ParticleSystem* smoke = Emitter(smokeObj, 10, 1, false);
    ParticleSystem* sparks = Emitter(sparksObj, 10, 1, false);
    void SetUp() override {
        for (ParticleSystem* ps : {fire, smoke, sparks}) {
            ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
            // Replaces Emitter's 1000 s lifetime, so that an effect can run out of particles and
            // end within a test.
            ps->startLifetime = 0.5f;
            ps->playOnAwake = false;
        }
        // Sparks alone keeps the flag, so the fixture covers children with and without it.
        sparks->playOnAwake = true;
    }
};

TEST_F(EffectTest, ChildSystemsPlayAndStopWithTheirParent) {
    fire->Play();
    EXPECT_TRUE(smoke->isPlaying());
    EXPECT_TRUE(sparks->isPlaying());
    world.Run(30);
    EXPECT_GT(smoke->particleCount(), 0);

    fire->Stop();
    EXPECT_FALSE(smoke->isPlaying());
    EXPECT_TRUE(fire->IsAlive()) << "stopped, but its particles live on";
    int before = smoke->particleCount();
    world.Run(10);
    EXPECT_LE(smoke->particleCount(), before) << "no new particles after Stop";
    // Together with the 10 steps above this is about 0.67 s since Stop, longer than the 0.5 s
    // lifetime, so the last particles are gone.
    world.Run(30);
    EXPECT_FALSE(fire->IsAlive());

    // Playing one system alone leaves its children alone.
    fire->Play(false);
    EXPECT_TRUE(fire->isPlaying());
    EXPECT_FALSE(smoke->isPlaying());
}

TEST_F(EffectTest, ReactivatingAnEffectRestartsItFromScratch) {
    fire->playOnAwake = true;
    root->SetActive(false);
    root->SetActive(true);
    EXPECT_TRUE(fire->isPlaying());
    EXPECT_TRUE(smoke->isPlaying()) << "a child without playOnAwake starts with its parent";
    world.Run(30);
    EXPECT_GT(fire->particleCount(), 0);

    root->SetActive(false);
    EXPECT_EQ(fire->particleCount(), 0);
    root->SetActive(true);
    EXPECT_EQ(fire->particleCount(), 0);
    EXPECT_FLOAT_EQ(fire->time(), 0.0f);
    // Six steps are 0.1 s, which at 10/s is one particle, counted from a fresh cycle.
    world.Run(6);
    EXPECT_EQ(fire->particleCount(), 1);
}

TEST_F(EffectTest, AOneShotReportsItsEndAndCanDestroyItsObject) {
    int stops = 0;
    Connection c = smoke->stopped.Subscribe([&](ParticleSystem&) { ++stops; });
    smoke->stopAction = ParticleSystemStopAction::Destroy;
    // The object is destroyed during the test, so its end is read through a Ref, which turns
    // false, rather than through the raw pointer.
    Ref<GameObject> smokeRef(smokeObj);
    fire->Play();
    world.Run(60);  // the one-second cycle
    EXPECT_TRUE(smoke->isPlaying()) << "still playing while its last particles live";
    EXPECT_FALSE(smoke->isEmitting());
    // Emission ends at 1 s and the last particles live until about 1.5 s; 91 steps reach 1.52 s.
    // The further 30 steps show that the end is reported once and not again.
    world.Run(31);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(smokeRef);
    EXPECT_FALSE(fire->isPlaying());
    world.Run(30);
    EXPECT_EQ(stops, 1);
}

}  // namespace
