#pragma once
// Game time, read once per frame from the active clock and held here for game code.
// Headless runs use a virtual clock with a fixed frame time; windowed runs the wall clock.
//
// Each World has a time of its own. The values read here are the current world's: a world
// keeps its own while another is current and swaps them in when it becomes current again,
// so a read stays one load and two worlds never share a clock.
#include <cstdint>

namespace hf {

// Everything Time holds, as one world keeps it while it is not current.
struct TimeState {
    double time = 0, unscaledTime = 0, fixedTime = 0, realtime = 0;
    float deltaTime = 0, phaseDeltaTime = 0, unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f, timeScale = 1.0f, smoothDeltaTime = 0, maximumDeltaTime = 1.0f / 3.0f;
    int frameCount = 0;
    bool inFixedStep = false;
};

class Time {
public:
    static float time() { return static_cast<float>(_time); }
    static double timeAsDouble() { return _time; }
    // The running phase's step: the fixed step inside FixedUpdate, the frame's scaled delta
    // elsewhere (the loop sets it when the phase changes, so reading it is one load).
    static float deltaTime() { return _phaseDeltaTime; }
    static float unscaledTime() { return static_cast<float>(_unscaledTime); }
    static float unscaledDeltaTime() { return _unscaledDeltaTime; }
    static float fixedDeltaTime() { return _fixedDeltaTime; }
    static void SetFixedDeltaTime(float dt) {
        _fixedDeltaTime = dt > 1e-5f ? dt : 1e-5f;
        if (_inFixedStep) _phaseDeltaTime = _fixedDeltaTime;
    }
    static float fixedTime() { return static_cast<float>(_fixedTime); }
    static float timeScale() { return _timeScale; }
    static void SetTimeScale(float s) { _timeScale = s < 0.0f ? 0.0f : (s > 100.0f ? 100.0f : s); }
    static float smoothDeltaTime() { return _smoothDeltaTime; }
    static int frameCount() { return _frameCount; }
    static float realtimeSinceStartup() { return static_cast<float>(_realtime); }
    static double realtimeAsDouble() { return _realtime; }
    // Upper bound of one frame's scaled delta, so a stall does not run hundreds of fixed steps.
    static float maximumDeltaTime() { return _maximumDeltaTime; }
    static bool inFixedTimeStep() { return _inFixedStep; }

    // Restores every value to its start-up default (tests).
    static void Reset();
    // The current values as a whole, and setting them all at once (a world becoming current).
    static TimeState Save();
    static void Load(const TimeState& s);

private:
    friend class World;
    static inline double _time = 0;
    static inline double _unscaledTime = 0;
    static inline double _fixedTime = 0;
    static inline double _realtime = 0;
    static inline float _deltaTime = 0;
    static inline float _phaseDeltaTime = 0;
    static inline float _unscaledDeltaTime = 0;
    static inline float _fixedDeltaTime = 0.02f;
    static inline float _timeScale = 1.0f;
    static inline float _smoothDeltaTime = 0;
    static inline float _maximumDeltaTime = 1.0f / 3.0f;
    static inline int _frameCount = 0;
    static inline bool _inFixedStep = false;
};

// The times of one frame (or of one fixed step), handed to systems by value so an engine
// service steps by what it is given instead of reading globals back.
struct FrameTimes {
    float deltaTime = 0;          // seconds of this step: the fixed step in FixedStep systems
    float unscaledDeltaTime = 0;  // real seconds since the last frame
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    double time = 0;          // scaled game seconds (the fixed-step clock in FixedStep systems)
    double unscaledTime = 0;  // unscaled game seconds
    double realtime = 0;      // real seconds since start-up
    int frameCount = 0;
    bool fixedStep = false;
};

// Source of real time for the loop.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started; called once per frame.
    virtual double Now() = 0;
    // Windowed play only: lets the loop sleep to its target frame rate.
    virtual bool isVirtual() const = 0;
};

// Advances by a fixed frame time at every read.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double frameTime = 1.0 / 60.0) : _frameTime(frameTime) {}
    double Now() override { return _now += _frameTime; }
    bool isVirtual() const override { return true; }
    double frameTime() const { return _frameTime; }
    void SetFrameTime(double t) { _frameTime = t; }

private:
    double _frameTime;
    double _now = 0;
};

class WallClock final : public Clock {
public:
    WallClock();
    double Now() override;
    bool isVirtual() const override { return false; }

private:
    int64_t _startNs;
};

}  // namespace hf
