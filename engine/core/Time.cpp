/*
 * Puts the shared game time back to its start values, and measures real time for windowed runs as
 * seconds since the WallClock was built, on a steady clock that cannot run backwards.
 */
#include "engine/core/Time.h"

#include <chrono>

namespace hf {

void Time::Reset() {
    _time = _unscaledTime = _fixedTime = _realtime = 0;
    _deltaTime = _phaseDeltaTime = _unscaledDeltaTime = _smoothDeltaTime = 0;
    _fixedDeltaTime = 0.02f;
    _timeScale = 1.0f;
    _frameCount = 0;
    _inFixedStep = false;
}

namespace {
int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

WallClock::WallClock() : _startNs(SteadyNs()) {}

double WallClock::Now() { return static_cast<double>(SteadyNs() - _startNs) * 1e-9; }

}  // namespace hf
