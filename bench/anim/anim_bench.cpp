// What the animation services cost over the work they wrap: each pair runs the same job
// through our component and as a hand-written loop over plain data, side by side.
//   particles: 10,000 live particles aged, moved and culled for one frame
//   tweens:    1,000 float tweens advanced one frame
//   animators: 100 primitive soldiers posed by the stock walk for one frame
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/anim/Motion.h"
#include "engine/core/World.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/tween/Tween.h"
#include "game/anim/SoldierMotions.h"

using namespace hf;

namespace {

// Fixed step for the particle, animator and hand-written loops. The tween service gets its step
// from the world instead.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kParticles = 10000;

void BM_Particles_System(benchmark::State& state) {
    World world;
    auto* ps = GameObject::Create("Fx")->AddComponent<ParticleSystem>();
    // Clears the system and stops its own emission, so that the burst below is the whole
    // population.
    ps->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
    // Set ahead of the burst, so the cap has room for all of it.
    ps->maxParticles = kParticles;
    // A lifetime this long keeps particles from expiring during the run, so each iteration handles
    // the same number.
    ps->startLifetime = 1e9f;
    ps->gravityModifier = 1;
    ps->Emit(kParticles);
    for (auto _ : state) {
        ps->Simulate(kDt);
        // Makes the result count as used; otherwise the compiler could drop work nobody reads.
        benchmark::DoNotOptimize(ps->particles().data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_Particles_System);

void BM_Particles_RawLoop(benchmark::State& state) {
    std::vector<Particle> ps(kParticles);
    for (size_t i = 0; i < ps.size(); ++i) {
        // Spreads the sideways speeds over seven values, 0 to 0.06.
        ps[i].velocity = {0.01f * static_cast<float>(i % 7), 5, 1};
        ps[i].lifetime = 1e9f;
    }
    const Vector3 g{0, -9.81f, 0};
    for (auto _ : state) {
        for (Particle& p : ps) {
            p.age += kDt;
            // Velocity changes before position, so the new speed already moves the particle: 5
            // falls to 4.8365 in the first step, which lifts it by about 0.081.
            p.velocity += g * kDt;
            p.position += p.velocity * kDt;
        }
        // Nothing is old enough to be removed, but the scan belongs to a frame's work and has to
        // be paid for here too.
        std::erase_if(ps, [](const Particle& p) { return p.age >= p.lifetime; });
        benchmark::DoNotOptimize(ps.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_Particles_RawLoop);

constexpr int kTweens = 1000;

void BM_Tweens_Service(benchmark::State& state) {
    World world;
    std::vector<float> values(kTweens);
    // Endless yoyo loops keep every tween running however many iterations the library chooses. The
    // callbacks hold a reference to the vector, which therefore must outlive the stepping.
    for (int i = 0; i < kTweens; ++i)
        Tweens::To([&values, i] { return values[static_cast<size_t>(i)]; },
                   [&values, i](float v) { values[static_cast<size_t>(i)] = v; }, 1.0f, 1.0f)
            .SetLoops(-1, LoopType::Yoyo);
    for (auto _ : state) {
        // Steps the entire world, not the tweens alone, so the figure includes the general cost of
        // a frame.
        world.Step();
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_Tweens_Service);

// The same frames with nothing tweening, to take the loop's own cost out of the figure above.
void BM_Tweens_EmptyFrame(benchmark::State& state) {
    World world;
    for (auto _ : state) world.Step();
}
BENCHMARK(BM_Tweens_EmptyFrame);

void BM_Tweens_RawLoop(benchmark::State& state) {
    struct Raw {
        double elapsed = 0;
        float from = 0, to = 1;
        // An indirect call for each tween, as a setter given at run time needs, so the comparison
        // doesn't gain from an inlined store.
        std::function<void(float)> set;
    };
    std::vector<float> values(kTweens);
    std::vector<Raw> raw(kTweens);
    for (int i = 0; i < kTweens; ++i) raw[static_cast<size_t>(i)].set = [&values, i](float v) { values[static_cast<size_t>(i)] = v; };
    for (auto _ : state) {
        for (Raw& r : raw) {
            r.elapsed += kDt;
            // With a duration of one second, the whole part counts finished loops and the rest is
            // the progress. Odd loops run backwards: 1.25 gives loop 1 and progress 0.25, turned
            // into 0.75, while 2.25 gives 0.25.
            double c = std::floor(r.elapsed);
            float p = static_cast<float>(r.elapsed - c);
            if (static_cast<long>(c) & 1) p = 1 - p;
            r.set(r.from + (r.to - r.from) * p);
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_Tweens_RawLoop);

constexpr int kSoldiers = 100;

// Builds the soldiers in the current world, so a World has to exist first. The names form the
// paths looked up by the raw pose below, and entry i of the roots and of both leg lists belongs to
// the same soldier; legs[0] is left, legs[1] right.
struct Squad {
    std::vector<GameObject*> roots;
    std::vector<Transform*> legs[2];
    Squad() {
        for (int i = 0; i < kSoldiers; ++i) {
            GameObject* root = GameObject::Create("Soldier");
            GameObject* body = GameObject::Create("Body", &root->transform());
            GameObject* torso = GameObject::Create("Torso", &body->transform());
            for (const char* n : {"Head", "LeftArm", "RightArm"}) GameObject::Create(n, &torso->transform());
            legs[0].push_back(&GameObject::Create("LeftLeg", &body->transform())->transform());
            legs[1].push_back(&GameObject::Create("RightLeg", &body->transform())->transform());
            roots.push_back(root);
        }
    }
};

void BM_Animators_Walk(benchmark::State& state) {
    // Comes before the controller names "humanoid.walk", so the motion is registered by the time
    // it is needed.
    RegisterSoldierMotions();
    World world;
    Squad squad;
    AnimatorController c;
    c.AddState("Walk", "humanoid.walk");
    std::vector<Animator*> anims;
    for (GameObject* g : squad.roots) {
        auto* a = g->AddComponent<Animator>();
        a->SetController(c);
        anims.push_back(a);
    }
    for (auto _ : state)
        for (Animator* a : anims) a->Evaluate(kDt);
    state.SetItemsProcessed(state.iterations() * kSoldiers);
}
BENCHMARK(BM_Animators_Walk);

// The walk's seven bone rotations written straight into the transforms.
void BM_Animators_RawPose(benchmark::State& state) {
    World world;
    Squad squad;
    // Five transforms a soldier, in the order of the paths below. They are found before timing
    // starts, so the lookups cost nothing in the result.
    std::vector<Transform*> others;
    for (GameObject* g : squad.roots)
        for (const char* path : {"Body", "Body/Torso", "Body/Torso/Head", "Body/Torso/LeftArm", "Body/Torso/RightArm"})
            others.push_back(g->transform().Find(path));
    float t = 0;
    for (auto _ : state) {
        t += kDt;
        // One stride a second: at t = 1.25 the fraction 0.25 gives w = 1, so the left leg stands
        // at 25 degrees and the right at -25, with the arms opposed at -18 and 18.
        float w = std::sin((t - std::floor(t)) * 2.0f * Mathf::PI);
        for (int i = 0; i < kSoldiers; ++i) {
            // Soldier 2 starts at entry 10: body, torso, head, left arm, right arm.
            Transform** o = &others[static_cast<size_t>(i) * 5];
            // The body, torso and head angles never change but are written each frame, to keep the
            // count at seven writes a soldier.
            o[0]->SetLocalRotation(Quaternion::Euler(0, 0, 0));
            o[1]->SetLocalRotation(Quaternion::Euler(4, 0, 0));
            o[2]->SetLocalRotation(Quaternion::Euler(-2, 0, 0));
            o[3]->SetLocalRotation(Quaternion::Euler(-18 * w, 0, 0));
            o[4]->SetLocalRotation(Quaternion::Euler(18 * w, 0, 0));
            squad.legs[0][static_cast<size_t>(i)]->SetLocalRotation(Quaternion::Euler(25 * w, 0, 0));
            squad.legs[1][static_cast<size_t>(i)]->SetLocalRotation(Quaternion::Euler(-25 * w, 0, 0));
        }
    }
    state.SetItemsProcessed(state.iterations() * kSoldiers);
}
BENCHMARK(BM_Animators_RawPose);

}  // namespace

BENCHMARK_MAIN();
