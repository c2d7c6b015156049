#pragma once
// Particle systems, data side: emission, simulation and the live particles the renderer
// draws. A system emits emissionRate particles per second while it plays, plus any bursts
// and explicit Emit(count) calls; each particle flies with its start speed along the
// emission cone, falls with gravity × gravityModifier and dies after its lifetime.
//
// Systems on child objects play and stop with their parent (Play, Stop and Clear act on
// the whole hierarchy unless told otherwise), so an effect template of several systems
// is started by playing its root. Simulation runs on game time, after LateUpdate; each
// system draws from its own random stream, seeded from hf::Random (or randomSeed) when it
// first emits, so effects never shift the rest of the game's random sequence.
#include <cstdint>
#include <vector>

#include "engine/anim/Curve.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace hf {

struct Particle {
    Vector3 position;  // in the system's simulation space
    Vector3 velocity;  // units per second, same space
    Color color;
    float size = 1;
    float age = 0;       // seconds lived
    float lifetime = 1;  // seconds it lives
};

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemStopBehavior { StopEmitting = 0, StopEmittingAndClear = 1 };
// What happens to the object once a played system has finished, its particles died and
// its child systems are done too.
enum class ParticleSystemStopAction { None = 0, Disable = 1, Destroy = 2 };

struct ParticleBurst {
    float time = 0;  // seconds into each cycle of the system
    int count = 10;
};

class ParticleSystem : public Component {
public:
    // Data (registered as "ParticleSystem").
    float duration = 5.0f;  // seconds of one cycle
    bool loop = true;
    bool playOnAwake = true;  // plays whenever the object becomes active
    float emissionRate = 10.0f;  // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Color startColor = Color::white();
    float gravityModifier = 0.0f;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    int maxParticles = 1000;
    // Emission shape: a cone around the object's forward (+Z) axis, from a disc of this radius.
    float shapeAngle = 25.0f;  // half angle, degrees; 0 emits straight ahead
    float shapeRadius = 0.0f;
    // Non-zero: particles start anywhere in a box of these half extents (local axes) instead
    // of on the disc (falling snow over the player, dust under a rotor).
    Vector3 shapeBox{0, 0, 0};
    // Drawn adding light (fireballs, flashes, sparks) rather than blended over (smoke, dust).
    bool additive = false;
    bool useUnscaledTime = false;
    // Optional changes over each particle's life (t = age / lifetime).
    bool useColorOverLifetime = false;
    Gradient colorOverLifetime;  // multiplies startColor
    bool useSizeOverLifetime = false;
    AnimationCurve sizeOverLifetime;  // multiplies startSize
    ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
    int randomSeed = 0;  // 0: seeded from hf::Random when the system is created

    // Starts playing (from the start of the cycle if stopped); a playing system is left alone.
    void Play(bool withChildren = true);
    void Stop(bool withChildren = true,
              ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emits count particles at once, whether or not the system plays; this system only.
    void Emit(int count);
    // Advances this system by dt seconds (the world does this every frame).
    void Simulate(float dt);

    bool isPlaying() const { return _playing && !_paused; }
    bool isPaused() const { return _paused; }
    bool isEmitting() const { return _playing && !_paused && _emitting; }
    bool isStopped() const { return !_playing && !_paused && _particles.empty(); }
    // Emitting, or particles still alive (children included when asked).
    bool IsAlive(bool withChildren = true) const;
    // Seconds into the current cycle.
    float time() const { return static_cast<float>(_time); }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    const std::vector<Particle>& particles() const { return _particles; }
    // World-space position of a particle, whatever the simulation space.
    Vector3 WorldPosition(const Particle& p) const;

    // Raised when a non-looping system has finished and its last particle died.
    Event<ParticleSystem&> stopped;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class ParticleSystemSet;
    template <typename F>
    void ForHierarchy(bool withChildren, F&& f);
    void Spawn(int count);
    float NextFloat();
    void Finish();
    void RunStopAction();

    std::vector<Particle> _particles;
    double _time = 0;
    double _emitDebt = 0;
    size_t _nextBurst = 0;
    bool _playing = false;
    bool _paused = false;
    bool _emitting = false;
    bool _armed = false;  // played and not yet reported finished
    int _startedFrame = -1;
    bool _stopActionPending = false;
    uint64_t _rng = 0;
    bool _seeded = false;
    class World* _world = nullptr;
    int _slot = -1;
};

// Registers ParticleSystem and LineRenderer with the data registry.
void RegisterFxComponents();

}  // namespace hf
