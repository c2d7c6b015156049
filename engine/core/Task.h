#pragma once
// Task<T>: a coroutine that produces a value and is awaited from inside a routine.
//
//   Task<UserInfo> Fetch();                       // may co_await Wait/WaitRealtime/other tasks
//   Routine Login() { UserInfo u = co_await Fetch(); ... }
//
// It runs nested in the awaiting routine exactly like a nested Routine: its waits are the
// routine's waits, it stops with the routine's owner, and an exception escaping it stops the
// whole routine (logged), so the awaiting code never continues with a value that is not there.
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

#include "engine/core/Routine.h"

namespace hf {

template <typename T>
struct [[nodiscard]] Task {
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::optional<T> value;
        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        detail::NestedFinalAwaiter final_suspend() noexcept { return {}; }
        template <typename U>
        void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
        void unhandled_exception() { detail::ReportRoutineException(std::current_exception()); }
    };

    Task() = default;
    explicit Task(std::coroutine_handle<promise_type> h) : _h(h) {}
    Task(Task&& o) noexcept : _h(std::exchange(o._h, nullptr)) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, nullptr);
        }
        return *this;
    }
    Task(const Task&) = delete;
    ~Task() {
        if (_h) _h.destroy();
    }

    bool await_ready() const noexcept { return !_h || _h.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) {
        _h.promise().continuation = parent;
        detail::PushNested(_h);
        return _h;
    }
    T await_resume() { return std::move(*_h.promise().value); }

private:
    std::coroutine_handle<promise_type> _h;
};

}  // namespace hf
