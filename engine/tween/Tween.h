#pragma once
// Tweens: a value moves from where it is to a target over a duration, eased, optionally
// looping, on game time (frozen while the time scale is 0) or real time.
//
//   Tweens::To(rb, &Rigidbody::drag, 150.0f, 2.0f);                       // a field
//   Tweens::Scale(button->transform(), Vector3(1.05f, 1.05f, 1.05f), 1.0f)
//       .SetLoops(-1, LoopType::Yoyo);                                     // endless, back and forth
//   Tweens::To(image, [=] { return image->color; }, [=](Color c) { image->color = c; },
//              Color(1, 1, 1, 1), 1.0f).SetTimeMode(TweenTime::Real);
//
// A tween with a target (any object or component) dies silently with it; tweens made from
// getter/setter lambdas should name the object the lambdas touch (SetTarget, or the
// overloads taking a target first). The start value is read when the tween starts (after
// its delay), not when it is made. Tweens of a world advance once per frame, at the start
// of the frame; one made during a frame first moves on the next. Settings made right after
// creation apply from the first step.
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace hf {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,  // overshoot slightly
    OutBounce,
};
// Eased progress for t in [0, 1]; 0 maps to 0 and 1 to 1.
float EaseValue(Ease ease, float t);

enum class LoopType {
    Restart,  // each cycle starts again from the start value
    Yoyo,     // every second cycle runs backwards
};

enum class TweenTime {
    Game,  // scaled game time
    Real,  // unscaled time, runs while the game is paused
};

namespace detail {
// What a tween moves: reads its start once, then applies eased progress (may overshoot 0..1).
class TweenDriver {
public:
    virtual ~TweenDriver() = default;
    virtual void Start() = 0;
    virtual void Apply(float t) = 0;
};

template <typename T>
T TweenLerp(const T& a, const T& b, float t) {
    return a + (b - a) * t;
}
template <>
inline Quaternion TweenLerp(const Quaternion& a, const Quaternion& b, float t) {
    return Quaternion::SlerpUnclamped(a, b, t);
}
template <>
inline int TweenLerp(const int& a, const int& b, float t) {
    return Mathf::RoundToInt(static_cast<float>(a) + static_cast<float>(b - a) * t);
}

template <typename T>
class ValueDriver final : public TweenDriver {
public:
    ValueDriver(std::function<T()> get, std::function<void(T)> set, T to)
        : _get(std::move(get)), _set(std::move(set)), _to(to) {}
    ValueDriver(T from, T to, std::function<void(T)> set) : _set(std::move(set)), _from(from), _to(to), _hasFrom(true) {}
    void Start() override {
        if (!_hasFrom && _get) _from = _get();
    }
    void Apply(float t) override {
        if (!_set) return;
        // The ends are exact, so a finished tween leaves precisely its target value.
        if (t == 1.0f) _set(_to);
        else if (t == 0.0f) _set(_from);
        else _set(TweenLerp(_from, _to, t));
    }

private:
    std::function<T()> _get;
    std::function<void(T)> _set;
    T _from{};
    T _to{};
    bool _hasFrom = false;
};

struct TweenCore;
}  // namespace detail

// Handle to a running tween. Copies refer to the same tween; a handle outlives its tween
// safely (every call on a finished or killed tween does nothing).
class Tween {
public:
    Tween() = default;

    Tween& SetEase(Ease ease);
    // Total cycles; -1 (or any negative) loops forever. 0 counts as 1.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetDelay(float seconds);
    Tween& SetTimeMode(TweenTime mode);
    // The tween dies, without callbacks, once target is destroyed.
    Tween& SetTarget(const Object* target);
    Tween& OnStart(std::function<void()> f);
    Tween& OnUpdate(std::function<void()> f);
    Tween& OnStepComplete(std::function<void()> f);  // after each cycle
    Tween& OnComplete(std::function<void()> f);      // once, after the last cycle
    Tween& OnKill(std::function<void()> f);          // when removed for any reason but its target dying

    void Pause();
    void Play();
    // Stops the tween where it is; with complete, jumps to the end first and calls OnComplete.
    void Kill(bool complete = false);
    // Jumps to the end (the final value of the last cycle) and completes.
    void Complete() { Kill(true); }
    // Back to the start value, delay included, and plays.
    void Restart();

    bool IsActive() const;
    bool IsPlaying() const;  // active, started (delay over) and not paused
    bool IsPaused() const;
    float duration() const;
    // Seconds of the tween's time run so far, all cycles, without the delay.
    float elapsed() const;
    int completedLoops() const;

    explicit operator bool() const { return IsActive(); }

private:
    friend class Tweens;
    explicit Tween(std::weak_ptr<detail::TweenCore> core) : _core(std::move(core)) {}
    std::shared_ptr<detail::TweenCore> Live() const;
    std::weak_ptr<detail::TweenCore> _core;
};

class Tweens {
public:
    // Getter/setter pair; T is what the getter returns.
    template <typename Get, typename Set>
        requires std::is_invocable_v<Get>
    static Tween To(Get getter, Set setter, std::decay_t<std::invoke_result_t<Get>> end, float duration) {
        using T = std::decay_t<std::invoke_result_t<Get>>;
        return Make(std::make_unique<detail::ValueDriver<T>>(std::function<T()>(std::move(getter)),
                                                             std::function<void(T)>(std::move(setter)), end),
                    duration, nullptr);
    }
    // The same, dying with target.
    template <typename Get, typename Set>
        requires std::is_invocable_v<Get>
    static Tween To(const Object* target, Get getter, Set setter, std::decay_t<std::invoke_result_t<Get>> end,
                    float duration) {
        using T = std::decay_t<std::invoke_result_t<Get>>;
        return Make(std::make_unique<detail::ValueDriver<T>>(std::function<T()>(std::move(getter)),
                                                             std::function<void(T)>(std::move(setter)), end),
                    duration, target);
    }
    // A public field of an object or component: Tweens::To(rb, &Rigidbody::drag, 150.0f, 2.0f).
    template <typename C, typename T>
        requires std::is_base_of_v<Object, C>
    static Tween To(C* target, T C::*field, std::type_identity_t<T> end, float duration) {
        return To(
            target, [target, field] { return target->*field; }, [target, field](T v) { target->*field = v; }, end,
            duration);
    }
    // A property with accessors: Tweens::To(img, &Image::fillAmount, &Image::SetFillAmount, 1.0f, 0.5f).
    template <typename C, typename T, typename S>
        requires std::is_base_of_v<Object, C>
    static Tween To(C* target, T (C::*get)() const, void (C::*set)(S), std::type_identity_t<std::decay_t<T>> end,
                    float duration) {
        using V = std::decay_t<T>;
        return To(
            target, [target, get]() -> V { return (target->*get)(); }, [target, set](V v) { (target->*set)(v); },
            end, duration);
    }
    // A value with no owner: onValue receives every step from `from` to `to`.
    template <typename T>
    static Tween FromTo(T from, std::type_identity_t<T> to, float duration,
                        std::type_identity_t<std::function<void(T)>> onValue) {
        return Make(std::make_unique<detail::ValueDriver<T>>(from, to, std::move(onValue)), duration, nullptr);
    }
    // Calls after `seconds` (game time unless the time mode is changed).
    static Tween DelayedCall(float seconds, std::function<void()> call, const Object* target = nullptr);

    // Transforms (the tween dies with the transform's object).
    static Tween Move(Transform& t, const Vector3& worldPosition, float duration);
    static Tween MoveLocal(Transform& t, const Vector3& localPosition, float duration);
    static Tween Scale(Transform& t, const Vector3& localScale, float duration);
    static Tween Scale(Transform& t, float uniformScale, float duration);
    static Tween Rotate(Transform& t, const Quaternion& worldRotation, float duration);
    static Tween RotateLocal(Transform& t, const Quaternion& localRotation, float duration);

    // Every tween whose target is `target`; each returns how many it touched.
    static int Kill(const Object* target, bool complete = false);
    static int Pause(const Object* target);
    static int Play(const Object* target);
    static bool IsTweening(const Object* target);
    static int KillAll(bool complete = false);
    static int activeCount();

private:
    static Tween Make(std::unique_ptr<detail::TweenDriver> driver, float duration, const Object* target);
};

}  // namespace hf
