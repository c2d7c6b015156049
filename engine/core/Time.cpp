/*
 * Holds the game clock's bulk copy operations and the real-time source for windowed play. Save and
 * Load carry the static fields to and from one TimeState, which is how a world's whole clock is
 * swapped. Both must name the same fields: one missing from either would keep the value of the
 * world that was current before.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace hf {

void Time::Reset() { Load(TimeState{}); }

TimeState Time::Save() {
    TimeState s;
    s.time = _time;
    s.unscaledTime = _unscaledTime;
    s.fixedTime = _fixedTime;
    s.realtime = _realtime;
    s.deltaTime = _deltaTime;
    s.phaseDeltaTime = _phaseDeltaTime;
    s.unscaledDeltaTime = _unscaledDeltaTime;
    s.fixedDeltaTime = _fixedDeltaTime;
    s.timeScale = _timeScale;
    s.smoothDeltaTime = _smoothDeltaTime;
    s.maximumDeltaTime = _maximumDeltaTime;
    s.frameCount = _frameCount;
    s.inFixedStep = _inFixedStep;
    return s;
}

void Time::Load(const TimeState& s) {
    _time = s.time;
    _unscaledTime = s.unscaledTime;
    _fixedTime = s.fixedTime;
    _realtime = s.realtime;
    _deltaTime = s.deltaTime;
    _phaseDeltaTime = s.phaseDeltaTime;
    _unscaledDeltaTime = s.unscaledDeltaTime;
    _fixedDeltaTime = s.fixedDeltaTime;
    _timeScale = s.timeScale;
    _smoothDeltaTime = s.smoothDeltaTime;
    _maximumDeltaTime = s.maximumDeltaTime;
    _frameCount = s.frameCount;
    _inFixedStep = s.inFixedStep;
}

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

WallClock::WallClock() : _startNs(SteadyNs()) {}

// The subtraction happens in whole nanoseconds and only the small difference becomes a double:
// 1,500,000,000 ns after construction reads as 1.5.
double WallClock::Now() { return static_cast<double>(SteadyNs() - _startNs) * 1e-9; }

}  // namespace hf
