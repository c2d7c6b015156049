/*
 * Makes the effect types known to the data registry under string names, so that templates can set
 * their fields. The supporting curve, burst and enum types are registered ahead of ParticleSystem,
 * which has fields of those types.
 */
#include "engine/anim/Curve.h"
#include "engine/data/Registry.h"
#include "engine/fx/LineRenderer.h"
#include "engine/fx/Effects.h"
#include "engine/fx/ParticleSystem.h"

namespace hf {

void RegisterFxComponents() {
    RegisterCurveTypes();
    RegisterEffectComponents();
    // Times count from the start of each cycle: time 0.5 with count 20 on a 2 s loop asks for 20
    // particles half a second into every pass.
    Registry::RegisterStruct<ParticleBurst>("ParticleBurst")
        .Field("time", &ParticleBurst::time)
        .Field("count", &ParticleBurst::count);
    Registry::RegisterEnum<ParticleSystemSimulationSpace>(
        "ParticleSystemSimulationSpace", {{"Local", ParticleSystemSimulationSpace::Local}, {"World", ParticleSystemSimulationSpace::World}});
    // The strings are the spelling data uses, independent of the enum's numbers.
    // ParticleSystemStopBehavior has no entry because it is an argument of Stop, not a field.
    Registry::RegisterEnum<ParticleSystemStopAction>("ParticleSystemStopAction", {{"None", ParticleSystemStopAction::None},
                                                                                  {"Disable", ParticleSystemStopAction::Disable},
                                                                                  {"Destroy", ParticleSystemStopAction::Destroy}});
    // Covers the public settings only. Play state such as _time, _armed and _slot stays out, as it
    // belongs to a running system and is set by Play and the set. A new setting needs its own
    // Field entry here to be reachable by name.
    Registry::Register<ParticleSystem>("ParticleSystem")
        .Field("duration", &ParticleSystem::duration)
        .Field("loop", &ParticleSystem::loop)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("bursts", &ParticleSystem::bursts)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("simulationSpace", &ParticleSystem::simulationSpace)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("shapeAngle", &ParticleSystem::shapeAngle)
        .Field("shapeRadius", &ParticleSystem::shapeRadius)
        .Field("shapeBox", &ParticleSystem::shapeBox)
        .Field("additive", &ParticleSystem::additive)
        .Field("useUnscaledTime", &ParticleSystem::useUnscaledTime)
        .Field("useColorOverLifetime", &ParticleSystem::useColorOverLifetime)
        .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .Field("useSizeOverLifetime", &ParticleSystem::useSizeOverLifetime)
        .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
        .Field("stopAction", &ParticleSystem::stopAction)
        .Field("randomSeed", &ParticleSystem::randomSeed);
    // The colours given here are what LineFade picks up in Start and fades from. Tracer overwrites
    // positions and useWorldSpace after spawning, so a tracer template's values for those two do
    // not last.
    Registry::Register<LineRenderer>("LineRenderer")
        .Field("positions", &LineRenderer::positions)
        .Field("glow", &LineRenderer::glow)
        .Field("startWidth", &LineRenderer::startWidth)
        .Field("endWidth", &LineRenderer::endWidth)
        .Field("startColor", &LineRenderer::startColor)
        .Field("endColor", &LineRenderer::endColor)
        .Field("useWorldSpace", &LineRenderer::useWorldSpace)
        .Field("loop", &LineRenderer::loop);
}

}  // namespace hf
