/*
 * Turns an effect name into a live object and sees to its removal. Spawn loads the template,
 * instantiates it, seeds its particle systems, thins their counts for the quality level and
 * schedules destruction from the longest-lived part. Tracer and Impact go through Spawn and only
 * add line points or pick a name and rotation. The two fade components then run on the spawned
 * objects, each scaling the value it stored in Start.
 */
#include "engine/fx/Effects.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/data/Registry.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/fx/VehicleEffects.h"
#include "engine/render/Lighting.h"
#include "engine/render/Quality.h"

namespace hf {

void LightFlash::Start() {
    // Without a light _intensity stays at -1, which Update reads as nothing to fade.
    if (Light* l = GetComponent<Light>()) _intensity = l->intensity;
}

void LightFlash::Update() {
    Light* l = GetComponent<Light>();
    if (!l || _intensity < 0) return;
    _age += Time::deltaTime();
    float t = duration > 0 ? _age / duration : 1.0f;
    // Scaled from the stored intensity, not the current one, so the fade is linear: with duration
    // 0.08 and age 0.02, t is 0.25 and the light has 75% left.
    l->intensity = _intensity * std::max(0.0f, 1.0f - t);
    if (t >= 1.0f) l->SetEnabled(false);
}

void LineFade::Start() {
    if (LineRenderer* lr = GetComponent<LineRenderer>()) {
        _start = lr->startColor;
        _end = lr->endColor;
    }
}

void LineFade::Update() {
    LineRenderer* lr = GetComponent<LineRenderer>();
    if (!lr) return;
    _age += Time::deltaTime();
    // A zero duration gives k = 0, so the line is transparent from the first update. Only alpha is
    // scaled; the colours keep their hue.
    float k = duration > 0 ? std::max(0.0f, 1.0f - _age / duration) : 0.0f;
    lr->startColor = {_start.r, _start.g, _start.b, _start.a * k};
    lr->endColor = {_end.r, _end.g, _end.b, _end.a * k};
}

namespace {

// Longest time any part of the effect lives; negative when a part loops (kept until removed).
float PlayTime(GameObject& root) {
    // The floor gives an effect without any timed part a short life instead of none.
    float longest = 0.1f;
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (ParticleSystem* ps = g->GetComponent<ParticleSystem>()) {
            if (ps->loop) return -1;
            // A particle may be born at the very end of the cycle, so its lifetime is added: a 0.5
            // s cycle with 1.5 s particles needs 2 s.
            longest = std::max(longest, ps->duration + ps->startLifetime);
        }
        if (LightFlash* f = g->GetComponent<LightFlash>()) longest = std::max(longest, f->duration);
        if (LineFade* f = g->GetComponent<LineFade>()) longest = std::max(longest, f->duration);
        for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
    }
    return longest;
}

void ScaleCounts(GameObject& root, float scale) {
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (ParticleSystem* ps = g->GetComponent<ParticleSystem>()) {
            ps->emissionRate *= scale;
            // Rounding could drop small bursts altogether, so one particle is kept: 10 at scale
            // 0.5 gives 5, 1 at 0.3 still gives 1. The rate needs no such floor because the system
            // carries fractions over.
            for (ParticleBurst& b : ps->bursts) b.count = std::max(1, static_cast<int>(std::lround(static_cast<float>(b.count) * scale)));
            ps->maxParticles = std::max(1, static_cast<int>(std::lround(static_cast<float>(ps->maxParticles) * scale)));
        }
        for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
    }
}

}  // namespace

GameObject* Effects::Spawn(std::string_view name, const Vector3& position, const Quaternion& rotation) {
    std::string error;
    Prefab prefab = Prefabs::Load("fx_" + std::string(name), &error);
    // Per world: the seeds and the one report of a missing effect go with the mission.
    struct SpawnState {
        std::set<std::string, std::less<>> reported;
        // Counts seeded systems, not effects. The multiplier scatters successive counts, the shift
        // keeps the result non-negative as an int, and the final | 1 keeps it from being 0, which
        // would mean seeding from Random.
        uint32_t spawned = 0;
    };
    static SpawnState outsideAnyWorld;
    World* world = World::current();
    SpawnState& state = world ? world->Service<SpawnState>() : outsideAnyWorld;
    if (!prefab) {
        if (state.reported.insert(std::string(name)).second) Log::Error("Effect '" + std::string(name) + "': " + error);
        return nullptr;
    }
    GameObject* g = Instantiate(prefab, position, rotation);
    if (!g) return nullptr;
    // Seeds of their own: effects spawned in play must not draw on the game's random source, or
    // a muzzle flash would change where the next soldier's shot goes.
    for (ParticleSystem* ps : g->GetComponentsInChildren<ParticleSystem>(true))
        if (ps->randomSeed == 0) ps->randomSeed = static_cast<int>((++state.spawned * 2654435761u) >> 1) | 1;
    const float scale = GraphicsQuality::profile().effectScale;
    // Changing counts after Instantiate still works because Play emits nothing itself; the first
    // particles come from Simulate.
    if (scale < 0.999f) ScaleCounts(*g, scale);
    const float life = PlayTime(*g);
    // A looping effect reports -1 and is left for the caller to remove.
    if (life > 0) Destroy(g, life + 0.1f);
    return g;
}

GameObject* Effects::Tracer(const Vector3& from, const Vector3& to) {
    GameObject* g = Spawn("tracer", from);
    if (!g) return nullptr;
    if (LineRenderer* lr = g->GetComponent<LineRenderer>()) {
        lr->useWorldSpace = true;
        // The visible streak is the last stretch before the target, as a fast round is seen.
        Vector3 d = to - from;
        float len = d.magnitude();
        // For a 100 unit shot the streak starts 75 units along. Shorter shots use the whole path,
        // which also avoids dividing by a zero length.
        Vector3 start = len > 25.0f ? to - d * (25.0f / len) : from;
        lr->SetPositions({start, to});
    }
    return g;
}

GameObject* Effects::Impact(std::string_view surface, const Vector3& point, const Vector3& normal) {
    static const std::set<std::string, std::less<>> known{"dirt", "sand", "snow", "metal", "wood", "water"};
    std::string s = known.count(surface) ? std::string(surface) : "dirt";
    // A normal shorter than about 0.001 has no usable direction, so up stands in. The rotation
    // below swaps its up hint for near-vertical normals, since a hint parallel to the view
    // direction leaves the roll undefined.
    Vector3 n = normal.sqrMagnitude() > 1e-6f ? normal.normalized() : Vector3::up();
    // Effects face along +Z: point it out of the surface.
    Quaternion rot = Quaternion::LookRotation(n, std::fabs(n.y) > 0.99f ? Vector3::forward() : Vector3::up());
    return Spawn("impact_" + s, point + n * 0.01f, rot);
}

void RegisterEffectComponents() {
    Registry::Register<LightFlash>("LightFlash").Field("duration", &LightFlash::duration);
    Registry::Register<LineFade>("LineFade").Field("duration", &LineFade::duration);
    Registry::Register<EmitWhileMoving>("EmitWhileMoving").Field("fullSpeed", &EmitWhileMoving::fullSpeed);
    Registry::Register<HugGround>("HugGround")
        .Field("groundHeight", &HugGround::groundHeight)
        .Field("maxHeight", &HugGround::maxHeight);
}

}  // namespace hf
