#pragma once
// Routines: C++20 coroutines owned by a component and resumed by the loop after Update.
//
//   Routine Countdown() {
//       co_await Wait(3);            // scaled game time; frozen while the time scale is 0
//       co_await WaitRealtime(1);    // real time
//       co_await NextFrame();
//       co_await WaitUntil([this] { return ready; });
//       co_await OtherRoutine();     // runs a nested routine to its end
//   }
//   StartCoroutine(Countdown());
//
// A routine runs synchronously until its first wait. It stops when its owner is destroyed,
// its owner's object is deactivated, or StopAllCoroutines() is called; its frame (and every
// nested routine's) is destroyed then, so locals are released.
//
//   RoutineHandle h = StartCoroutine(Blink());
//   h.Stop();                        // ends this one routine; others of the owner go on
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace hf {

class World;

// A started routine. running() is false once it has ended, was stopped, or its owner was
// destroyed or deactivated. Stop() from inside the routine ends it at its next wait. A
// default handle (or one from a routine that finished before its first wait) never runs.
class RoutineHandle {
public:
    RoutineHandle() = default;
    void Stop() const;
    bool running() const;
    bool operator==(const RoutineHandle&) const = default;

private:
    friend class World;
    explicit RoutineHandle(uint64_t id) : _id(id) {}
    uint64_t _id = 0;
};

namespace detail {
struct RoutineTask;
// The task being resumed right now; awaiters register their wait with it.
RoutineTask* CurrentRoutineTask();
enum class WaitKind { None, Scaled, Realtime, NextFrame, Until };
void SetWait(WaitKind kind, double seconds, std::function<bool()> predicate);
void PushNested(std::coroutine_handle<> h);
std::coroutine_handle<> PopNested();
void ReportRoutineException(std::exception_ptr e);
bool CurrentTaskKilled();

// Ends a nested coroutine: back to the one that awaited it, unless the whole routine was
// stopped by a failure inside (then nothing after the await runs).
struct NestedFinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> h) noexcept {
        auto cont = h.promise().continuation;
        if (cont) {
            PopNested();
            if (!CurrentTaskKilled()) return cont;
        }
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};
}  // namespace detail

struct [[nodiscard]] Routine {
    struct promise_type {
        std::coroutine_handle<> continuation;
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        detail::NestedFinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { detail::ReportRoutineException(std::current_exception()); }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(o._h) { o._h = nullptr; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = o._h;
            o._h = nullptr;
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    // Awaiting a routine runs it nested inside the current one.
    bool await_ready() const noexcept { return !_h || _h.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) {
        _h.promise().continuation = parent;
        detail::PushNested(_h);
        return _h;
    }
    void await_resume() const noexcept {}

    std::coroutine_handle<promise_type> Release() {
        auto h = _h;
        _h = nullptr;
        return h;
    }
    bool valid() const { return static_cast<bool>(_h); }

private:
    std::coroutine_handle<promise_type> _h;
};

struct WaitAwaiter {
    detail::WaitKind kind;
    double seconds;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) { detail::SetWait(kind, seconds, std::move(predicate)); }
    void await_resume() const noexcept {}
};

// Scaled game seconds.
inline WaitAwaiter Wait(double seconds) { return {detail::WaitKind::Scaled, seconds, {}}; }
// Real (unscaled) seconds.
inline WaitAwaiter WaitRealtime(double seconds) { return {detail::WaitKind::Realtime, seconds, {}}; }
inline WaitAwaiter NextFrame() { return {detail::WaitKind::NextFrame, 0, {}}; }
// Checked once per frame, after Update.
inline WaitAwaiter WaitUntil(std::function<bool()> condition) {
    return {detail::WaitKind::Until, 0, std::move(condition)};
}
inline WaitAwaiter WaitWhile(std::function<bool()> condition) {
    return {detail::WaitKind::Until, 0, [c = std::move(condition)] { return !c(); }};
}

}  // namespace hf
