/*
 * Emits, moves and retires particles for each enabled system. OnEnable enters a system in its
 * world's ParticleSystemSet, whose Tick calls Simulate once per frame; OnDisable takes it out
 * again. Play only sets flags and rewinds the cycle, and Simulate does the work: it ages the
 * living, emits new particles, then checks for the end. Once emission is over and the last
 * particle is gone, Finish raises the stopped event, and the stop action follows when the child
 * systems are done as well.
 */
#include "engine/fx/ParticleSystem.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/fx/detail/FxPass.h"

namespace hf {

namespace {
constexpr float kGravity = 9.81f;  // m/s², downwards along world -Y

// Advances x and returns a well-mixed value, so neighbouring seeds such as 1 and 2 start unrelated
// streams.
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

// Every enabled system of a world, simulated once per frame after LateUpdate.
class ParticleSystemSet {
public:
    // The flag makes sure Tick is added once per world. The callback holds a reference to the set,
    // so the set must stay at its address while the world can call it.
    static ParticleSystemSet& Of(World& w) {
        ParticleSystemSet& s = w.Service<ParticleSystemSet>();
        if (!s._registered) {
            s._registered = true;
            w.AddSystem(SystemPhase::Late, "particles", [&s](const FrameTimes& t) { s.Tick(t); }, SystemOrder::Particles);
        }
        return s;
    }
    // _slot is the system's index in _items, or -1 when it is not listed, which makes a second Add
    // harmless.
    void Add(ParticleSystem* p) {
        if (p->_slot >= 0) return;
        p->_slot = static_cast<int>(_items.size());
        _items.push_back(p);
    }
    void Remove(ParticleSystem* p) {
        if (p->_slot >= 0 && static_cast<size_t>(p->_slot) < _items.size() && _items[static_cast<size_t>(p->_slot)] == p) {
            // Leaves a hole instead of erasing, because a stop action can disable a system in the
            // middle of Tick and erasing would shift the entries still to be visited.
            _items[static_cast<size_t>(p->_slot)] = nullptr;
            ++_holes;
        }
        p->_slot = -1;
    }

private:
    void Tick(const FrameTimes& t) {
        const float scaled = t.deltaTime, unscaled = t.unscaledDeltaTime;
        // The count is taken up front, so systems enabled during the loop wait for the next frame.
        // Indexing is used because Add may reallocate the vector.
        const size_t n = _items.size();
        for (size_t i = 0; i < n && i < _items.size(); ++i)
            if (ParticleSystem* p = _items[i]) p->Simulate(p->useUnscaledTime ? unscaled : scaled);
        if (_holes == 0) return;
        // Closes the holes in order and renumbers: [A, null, C] becomes [A, C], with C's slot
        // going from 2 to 1.
        size_t w = 0;
        for (ParticleSystem* p : _items) {
            if (!p) continue;
            p->_slot = static_cast<int>(w);
            _items[w++] = p;
        }
        _items.resize(w);
        _holes = 0;
    }

    bool _registered = false;
    std::vector<ParticleSystem*> _items;
    size_t _holes = 0;
};

void ParticleSystem::OnEnable() {
    if (World* w = World::current()) {
        // Remembered so that OnDisable leaves the same world's set, whichever world is current by
        // then.
        _world = w;
        ParticleSystemSet::Of(*w).Add(this);
        detail::InstallFxPass(*w);
    }
    if (playOnAwake) {
        Play(true);
        return;
    }
    // A child system starts with a parent that began playing as this hierarchy came up
    // (the parent's Play ran before this object was active).
    Transform* up = transform().parent();
    ParticleSystem* parent = up ? up->gameObject().GetComponentInParent<ParticleSystem>() : nullptr;
    if (parent && parent->isPlaying() && parent->_startedFrame == Time::frameCount()) Play(false);
}

void ParticleSystem::OnDisable() {
    if (_world)
        if (ParticleSystemSet* s = _world->FindService<ParticleSystemSet>()) s->Remove(this);
    _world = nullptr;
    // A deactivated effect vanishes; activating it again starts it afresh.
    _particles.clear();
    // Dropping _armed and _stopActionPending too means a deactivated system neither raises stopped
    // nor runs its stop action later.
    _playing = _paused = _emitting = _armed = _stopActionPending = false;
}

template <typename F>
void ParticleSystem::ForHierarchy(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>()) f(*p);
}

void ParticleSystem::Play(bool withChildren) {
    ForHierarchy(withChildren, [](ParticleSystem& p) {
        if (!p.isActiveAndEnabled()) return;
        // A paused system resumes where it was; the cycle is not rewound.
        if (p._paused) {
            p._paused = false;
            return;
        }
        if (p._playing) return;
        p._playing = p._emitting = p._armed = true;
        p._startedFrame = Time::frameCount();
        p._time = 0;
        p._emitDebt = 0;
        p._nextBurst = 0;
        // Simulate walks the bursts with a single index, so they must be in time order. The sort
        // is stable, so bursts at equal times keep their given order.
        std::stable_sort(p.bursts.begin(), p.bursts.end(),
                         [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
    });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForHierarchy(withChildren, [behavior](ParticleSystem& p) {
        // _armed is left set: remaining particles fly out, and Simulate still reports the finish
        // afterwards.
        p._playing = p._emitting = p._paused = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p._particles.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForHierarchy(withChildren, [](ParticleSystem& p) {
        if (p._playing || !p._particles.empty()) p._paused = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForHierarchy(withChildren, [](ParticleSystem& p) { p._particles.clear(); });
}

bool ParticleSystem::IsAlive(bool withChildren) const {
    if (isEmitting() || !_particles.empty()) return true;
    if (!withChildren) return false;
    for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>())
        if (p != this && (p->isEmitting() || p->particleCount() > 0)) return true;
    return false;
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
    return simulationSpace == ParticleSystemSimulationSpace::World ? p.position : transform().TransformPoint(p.position);
}

float ParticleSystem::NextFloat() {
    if (!_seeded) {
        // Seeded on first use, so a randomSeed set right after creation still counts.
        _seeded = true;
        // Going through uint32_t keeps a negative seed from sign-extending: -1 becomes 4294967295.
        uint64_t seed = randomSeed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(randomSeed)) : Random::NextU64();
        _rng = SplitMix(seed);
        // A zero state would make the generator return zero forever.
        if (_rng == 0) _rng = 0x9E3779B97F4A7C15ull;
    }
    // xorshift64*: each system has its own stream, so effects do not shift the game's randomness.
    _rng ^= _rng >> 12;
    _rng ^= _rng << 25;
    _rng ^= _rng >> 27;
    uint64_t r = _rng * 0x2545F4914F6CDD1Dull;
    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and never
    // rounds up to 1.
    return static_cast<float>(r >> 40) / 16777216.0f;  // [0, 1)
}

// Does not arm the system, so particles emitted on one that was never played die without raising
// stopped.
void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    Spawn(count);
}

void ParticleSystem::Spawn(int count) {
    if (!(std::isfinite(startLifetime) && startLifetime > 0.0f)) return;  // would die before being seen
    // Particles beyond the cap are dropped, not postponed: with 95 alive of 100, a burst of 10
    // adds 5.
    int room = std::max(0, maxParticles) - static_cast<int>(_particles.size());
    count = std::min(count, room);
    if (count <= 0) return;
    const bool world = simulationSpace == ParticleSystemSimulationSpace::World;
    const float cone = Mathf::Clamp(shapeAngle, 0.0f, 180.0f) * Mathf::Deg2Rad;
    // Directions are drawn evenly in the cosine, which spreads them evenly over the cone: at 25
    // degrees it runs from about 0.906 to 1. An angle of 0 always gives +Z, and 180 covers the
    // full sphere.
    const float cosCone = std::cos(cone);
    const Quaternion rot = world ? transform().rotation() : Quaternion::identity();
    _particles.reserve(_particles.size() + static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Uniform over the cone's solid angle.
        float cosT = 1.0f - NextFloat() * (1.0f - cosCone);
        float sinT = std::sqrt(std::max(0.0f, 1.0f - cosT * cosT));
        float phi = NextFloat() * 2.0f * Mathf::PI;
        Vector3 dir{sinT * std::cos(phi), sinT * std::sin(phi), cosT};
        Vector3 offset;
        // One positive half extent is enough to choose the box over the disc; axes left at 0 make
        // it flat.
        if (shapeBox.x > 0.0f || shapeBox.y > 0.0f || shapeBox.z > 0.0f) {
            offset = {(NextFloat() * 2 - 1) * shapeBox.x, (NextFloat() * 2 - 1) * shapeBox.y, (NextFloat() * 2 - 1) * shapeBox.z};
        } else if (shapeRadius > 0.0f) {
            // The square root keeps the disc evenly filled: a draw of 0.25 lands at half the
            // radius, which encloses a quarter of the area.
            float r = shapeRadius * std::sqrt(NextFloat());
            float a = NextFloat() * 2.0f * Mathf::PI;
            offset = {r * std::cos(a), r * std::sin(a), 0.0f};
        }
        Particle p;
        // World-space particles are placed and turned once, at birth, so a moving emitter leaves
        // them behind.
        p.position = world ? transform().TransformPoint(offset) : offset;
        p.velocity = rot * dir * startSpeed;
        // New particles are not aged in the step that creates them, so their first look must
        // already be the curve's value at 0.
        p.color = useColorOverLifetime ? startColor * colorOverLifetime.Evaluate(0) : startColor;
        p.size = useSizeOverLifetime ? startSize * sizeOverLifetime.Evaluate(0) : startSize;
        p.age = 0;
        p.lifetime = startLifetime;
        _particles.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (_paused || !std::isfinite(dt) || dt <= 0.0f) return;

    // Existing particles age and move.
    if (!_particles.empty()) {
        Vector3 g{0, -kGravity * gravityModifier, 0};
        // Local particles store velocity in the system's axes, so world-down has to be converted,
        // or a tilted system would drop them sideways.
        if (simulationSpace == ParticleSystemSimulationSpace::Local) g = transform().InverseTransformDirection(g);
        for (Particle& p : _particles) {
            p.age += dt;
            // Velocity is updated before position: from rest with modifier 1 and dt 0.1, it
            // becomes -0.981 and the particle drops 0.0981 in that step.
            p.velocity += g * dt;
            p.position += p.velocity * dt;
        }
        if (useColorOverLifetime || useSizeOverLifetime)
            for (Particle& p : _particles) {
                float t = p.lifetime > 0.0f ? Mathf::Clamp01(p.age / p.lifetime) : 1.0f;
                // Recomputed from the start values each step, so the curve does not compound.
                if (useColorOverLifetime) p.color = startColor * colorOverLifetime.Evaluate(t);
                if (useSizeOverLifetime) p.size = startSize * sizeOverLifetime.Evaluate(t);
            }
        // The slack keeps a 1 s particle from living into a 61st frame on float rounding.
        std::erase_if(_particles, [](const Particle& p) { return p.age + 1e-5f >= p.lifetime; });
    }

    // Emission over the part of dt that lies inside the cycle; a looping system wraps.
    if (_playing && _emitting) {
        // A cycle of 0 stands for a duration that is not positive and finite; time then never
        // wraps.
        const double cycle = duration > 0.0f && std::isfinite(duration) ? duration : 0.0;
        const double rate = std::isfinite(emissionRate) && emissionRate > 0.0f ? emissionRate : 0.0;
        double left = dt;
        while (left > 0.0 && _emitting) {
            double step = left;
            bool wraps = false;
            // Cuts the step at the cycle's end. With a 1 s loop at 0.9 s and dt 0.25, 0.1 s
            // finishes this cycle and the next pass spends 0.15 s in a new one.
            if (cycle > 0.0 && _time + step >= cycle) {
                step = cycle - _time;
                wraps = true;
            }
            double end = _time + step;
            while (_nextBurst < bursts.size() && bursts[_nextBurst].time <= end + 1e-9) {
                Spawn(bursts[_nextBurst].count);
                ++_nextBurst;
            }
            // Carries fractions between frames: 10 per second at 60 frames per second adds about
            // 0.167 a frame, so one particle appears every sixth frame. The small term below
            // absorbs rounding just under a whole number.
            _emitDebt += rate * step;
            int n = static_cast<int>(std::floor(_emitDebt + 1e-6));
            if (n > 0) {
                _emitDebt -= n;
                Spawn(n);
            }
            _time = end;
            left -= step;
            if (wraps) {
                if (loop) {
                    _time = 0;
                    _nextBurst = 0;
                } else {
                    _emitting = false;
                }
            }
            if (cycle <= 0.0 && !loop) _emitting = false;  // a zero-length one-shot: its bursts only
            if (step <= 0.0 && !wraps) break;
        }
    }

    // While loop is set a running cycle keeps emitting, so such a system gets here only after
    // Stop.
    if (_armed && !_emitting && _particles.empty()) Finish();
    // The stop action waits for child systems too, so an effect is not cut short.
    if (_stopActionPending && !IsAlive(true)) RunStopAction();
}

void ParticleSystem::Finish() {
    _armed = false;
    // Cleared before the event is raised, because Play ignores a system that is still playing and
    // a handler could not restart it otherwise.
    _playing = false;
    _stopActionPending = stopAction != ParticleSystemStopAction::None;
    stopped.Raise(*this);
}

void ParticleSystem::RunStopAction() {
    // Cleared first so the action runs once; disabling the object calls back into OnDisable.
    _stopActionPending = false;
    switch (stopAction) {
        case ParticleSystemStopAction::Disable: gameObject().SetActive(false); break;
        case ParticleSystemStopAction::Destroy: Destroy(&gameObject()); break;
        default: break;
    }
}

}  // namespace hf
