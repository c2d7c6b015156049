/*
 * Advances values over time: a stretch of elapsed time becomes a cycle and a fraction, the
 * fraction is eased, and a driver writes the result to its value. Tweens::Make puts a shared core
 * in the current world's list, while handles keep only weak pointers and go quiet once their core
 * dies. At the start of a frame the service ticks the list, and a step is spent on the delay
 * first, then on starting the driver, then on the value and the callbacks. Killing a tween only
 * marks its core dead; the end of a later tick erases it.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

// ---- Easing --------------------------------------------------------------------------------

float EaseValue(Ease ease, float t) {
    if (!(t > 0.0f)) return 0.0f;  // also catches NaN
    // Exact ends matter because ValueDriver compares with 0 and 1 to write the precise start or
    // target value. OutExpo, for one, would reach only 1 - 2^-10, about 0.999, at t = 1.
    if (t >= 1.0f) return 1.0f;
    constexpr float kBack = 1.70158f;
    constexpr float kBackInOut = kBack * 1.525f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return t * (2.0f - t);
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: {
            float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Ease::InOutCubic: {
            if (t < 0.5f) return 4.0f * t * t * t;
            float u = 1.0f - t;
            return 1.0f - 4.0f * u * u * u;
        }
        case Ease::InSine: return 1.0f - std::cos(t * Mathf::PI * 0.5f);
        case Ease::OutSine: return std::sin(t * Mathf::PI * 0.5f);
        case Ease::InOutSine: return 0.5f * (1.0f - std::cos(t * Mathf::PI));
        case Ease::InExpo: return std::pow(2.0f, 10.0f * (t - 1.0f));
        case Ease::OutExpo: return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? 0.5f * std::pow(2.0f, 20.0f * t - 10.0f) : 1.0f - 0.5f * std::pow(2.0f, -20.0f * t + 10.0f);
        // Dips below 0 before rising: t = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088, so
        // drivers must accept values outside 0..1.
        case Ease::InBack: return t * t * ((kBack + 1.0f) * t - kBack);
        case Ease::OutBack: {
            float u = t - 1.0f;
            return 1.0f + u * u * ((kBack + 1.0f) * u + kBack);
        }
        case Ease::InOutBack: {
            if (t < 0.5f) {
                float u = 2.0f * t;
                return 0.5f * u * u * ((kBackInOut + 1.0f) * u - kBackInOut);
            }
            float u = 2.0f * t - 2.0f;
            return 0.5f * (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f);
        }
        case Ease::OutBounce: {
            // Four parabolas, each shifted so that neighbours meet at 1. At t = 1/2.75 the first
            // gives 1, and the second gives 7.5625 * (0.5/2.75)^2 + 0.75, also 1.
            constexpr float n = 7.5625f, d = 2.75f;
            if (t < 1.0f / d) return n * t * t;
            if (t < 2.0f / d) {
                t -= 1.5f / d;
                return n * t * t + 0.75f;
            }
            if (t < 2.5f / d) {
                t -= 2.25f / d;
                return n * t * t + 0.9375f;
            }
            t -= 2.625f / d;
            return n * t * t + 0.984375f;
        }
    }
    // Reached only by an Ease value outside the enumerators, which then runs linearly.
    return t;
}

// ---- Core ----------------------------------------------------------------------------------

namespace detail {
// Settings first, then running state. The service's list owns the core; a dead core may stay there
// until a tick erases it, so users of the list must check dead.
struct TweenCore {
    std::unique_ptr<TweenDriver> driver;
    float duration = 0;
    Ease ease = Ease::Linear;
    int loops = 1;  // < 0: forever
    LoopType loopType = LoopType::Restart;
    float delay = 0;
    TweenTime timeMode = TweenTime::Game;
    // Tells a tween that never had a target from one whose target was destroyed, since the
    // reference is empty in both cases.
    bool hasTarget = false;
    Ref<Object> target;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;

    double delayLeft = 0;
    double elapsed = 0;
    int completed = 0;  // cycles finished
    // False makes the next step copy delay into delayLeft, so a delay set after creation still
    // counts.
    bool delayArmed = false;
    bool started = false;
    bool paused = false;
    bool dead = false;

    bool TargetGone() const { return hasTarget && !target; }
    bool Endless() const { return loops < 0; }

    // Progress along the value for a point in the tween's time.
    float PositionAt(double t, int& cycle) const {
        // Avoids dividing by zero; a zero-length tween sits at its end.
        if (duration <= 0.0f) {
            cycle = Endless() ? 0 : loops;
            return 1.0f;
        }
        double q = t / duration;
        // The small slack lets a time just short of a boundary count as the next cycle; the
        // slightly negative remainder is then clamped to 0. With duration 2 and t = 3.5, q is
        // 1.75, so cycle is 1 and p is 0.75, which Yoyo mirrors to 0.25.
        double c = std::floor(q + 1e-6);
        // Capped below the int limit, as converting a larger double is undefined and an endless
        // tween has no upper bound on its time.
        cycle = static_cast<int>(std::min(c, 2.0e9));
        float p = Mathf::Clamp01(static_cast<float>(q - c));
        if (loopType == LoopType::Yoyo && (cycle & 1)) p = 1.0f - p;
        return p;
    }
    // Where the value rests once every cycle has run.
    float FinalPosition() const {
        // An even number of Yoyo cycles ends on a backward one, so two loops finish at the start
        // value.
        if (loopType == LoopType::Yoyo && !Endless() && (loops % 2 == 0)) return 0.0f;
        return 1.0f;
    }
    // Easing comes after the Yoyo mirroring, so a backward cycle retraces the same curve in
    // reverse.
    void Apply(float p) { driver->Apply(EaseValue(ease, p)); }
};
}  // namespace detail

namespace {
using detail::TweenCore;

// Calling an empty std::function throws, and every callback is optional.
void Call(const std::function<void()>& f) {
    if (f) f();
}

// One per world: holds the tweens and advances them at the start of each frame.
class TweenService {
public:
    // Registers the tick on first use, once per service. The lambda keeps a reference to the
    // service, which must therefore stay in place as long as the system can run.
    static TweenService& Of(World& w) {
        TweenService& s = w.Service<TweenService>();
        if (!s._registered) {
            s._registered = true;
            w.AddSystem(SystemPhase::FrameStart, "tweens", [&s](const FrameTimes& t) { s.Tick(t); }, SystemOrder::Tweens);
        }
        return s;
    }
    static TweenService* Find() {
        World* w = World::current();
        return w ? w->FindService<TweenService>() : nullptr;
    }

    void Add(std::shared_ptr<TweenCore> c) { _tweens.push_back(std::move(c)); }
    std::vector<std::shared_ptr<TweenCore>>& tweens() { return _tweens; }

    void Tick(const FrameTimes& t) {
        const float game = t.deltaTime, real = t.unscaledDeltaTime;
        const size_t n = _tweens.size();  // tweens made during the tick start next frame
        // Indexes rather than iterators, because a callback that makes a tween can reallocate the
        // vector.
        for (size_t i = 0; i < n && i < _tweens.size(); ++i) {
            // Nothing leaves the list until the loop ends, so the core outlives its callbacks.
            TweenCore* c = _tweens[i].get();
            if (c->dead) continue;
            if (c->TargetGone()) {
                c->dead = true;
                continue;
            }
            if (c->paused) continue;
            Advance(*c, c->timeMode == TweenTime::Real ? real : game);
        }
        std::erase_if(_tweens, [](const std::shared_ptr<TweenCore>& c) { return c->dead; });
    }

    static void Advance(TweenCore& c, double dt) {
        // Written as a negation so that NaN, like a negative step, becomes 0.
        if (!(dt >= 0.0)) dt = 0.0;
        if (!c.delayArmed) {
            c.delayArmed = true;
            c.delayLeft = std::max(0.0f, c.delay);
        }
        if (c.delayLeft > 0.0) {
            c.delayLeft -= dt;
            if (c.delayLeft > 1e-7) return;
            // With 0.1 s of delay left and a step of 0.3 s, delayLeft becomes -0.2 and the tween
            // itself runs 0.2 s in this same frame.
            dt = -c.delayLeft;  // what is left of this step after the delay ran out
            c.delayLeft = 0.0;
        }
        if (!c.started) {
            c.started = true;
            c.driver->Start();
            Call(c.onStart);
            // onStart may kill or pause the tween. A pause here leaves elapsed at 0, and playing
            // resumes from there.
            if (c.dead || c.paused) return;
        }
        c.elapsed += dt;
        const bool endless = c.Endless();
        const double total = endless ? 0.0 : static_cast<double>(c.loops) * c.duration;
        // A zero-length tween finishes on its first step after the delay. The slack keeps rounding
        // in the summed steps from costing one more frame.
        if (!endless && (c.duration <= 0.0f || c.elapsed + 1e-6 >= total)) {
            c.elapsed = total;
            int before = c.completed;
            c.completed = c.loops;
            c.Apply(c.FinalPosition());
            // A long step can finish several cycles, and each gets its call: going from 1 to 3
            // completed loops calls twice. A kill inside a callback stops the rest.
            for (int k = before; k < c.loops && !c.dead; ++k) Call(c.onStepComplete);
            if (c.dead) return;
            Call(c.onUpdate);
            if (c.dead) return;
            // Marked dead before the last callbacks, so a handle used inside them is already
            // inactive and cannot complete or kill the tween a second time.
            c.dead = true;
            Call(c.onComplete);
            Call(c.onKill);
            return;
        }
        int cycle = 0;
        float p = c.PositionAt(c.elapsed, cycle);
        if (c.duration <= 0.0f) return;  // an endless zero-length tween has nothing to show
        int before = c.completed;
        c.completed = cycle;
        c.Apply(p);
        for (int k = before; k < cycle && !c.dead; ++k) Call(c.onStepComplete);
        if (!c.dead) Call(c.onUpdate);
    }

private:
    bool _registered = false;
    std::vector<std::shared_ptr<TweenCore>> _tweens;
};

// Completing during the delay starts the driver first, since an even Yoyo ends on the start value,
// which must have been read. onStart, onUpdate and onStepComplete are not called on this path. An
// endless tween goes to position 1 and counts one more cycle.
void KillCore(TweenCore& c, bool complete) {
    if (c.dead) return;
    if (complete) {
        if (!c.started) {
            c.started = true;
            c.driver->Start();
        }
        c.Apply(c.FinalPosition());
        c.completed = c.Endless() ? c.completed + 1 : c.loops;
    }
    c.dead = true;
    if (complete) Call(c.onComplete);
    Call(c.onKill);
}
}  // namespace

// ---- Tween handle --------------------------------------------------------------------------

std::shared_ptr<detail::TweenCore> Tween::Live() const {
    // The returned pointer keeps the core alive for the caller's whole call. A destroyed target
    // counts as dead at once, before a tick has marked the core.
    auto c = _core.lock();
    if (!c || c->dead || c->TargetGone()) return nullptr;
    return c;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto c = Live()) c->ease = ease;
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (auto c = Live()) {
        c->loops = loops < 0 ? -1 : std::max(1, loops);
        c->loopType = type;
    }
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    if (auto c = Live()) {
        c->delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
        // Changing the delay while waiting begins the full new wait. Once started, the new delay
        // is used only after Restart.
        if (!c->started) c->delayArmed = false;
    }
    return *this;
}
Tween& Tween::SetTimeMode(TweenTime mode) {
    if (auto c = Live()) c->timeMode = mode;
    return *this;
}
Tween& Tween::SetTarget(const Object* target) {
    if (auto c = Live()) {
        c->hasTarget = target != nullptr;
        // The const is cast away only to build the reference; here it serves for liveness checks
        // and pointer comparison.
        c->target = Ref<Object>(const_cast<Object*>(target));
    }
    return *this;
}
Tween& Tween::OnStart(std::function<void()> f) {
    if (auto c = Live()) c->onStart = std::move(f);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> f) {
    if (auto c = Live()) c->onUpdate = std::move(f);
    return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> f) {
    if (auto c = Live()) c->onStepComplete = std::move(f);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> f) {
    if (auto c = Live()) c->onComplete = std::move(f);
    return *this;
}
Tween& Tween::OnKill(std::function<void()> f) {
    if (auto c = Live()) c->onKill = std::move(f);
    return *this;
}

void Tween::Pause() {
    if (auto c = Live()) c->paused = true;
}
void Tween::Play() {
    if (auto c = Live()) c->paused = false;
}
void Tween::Kill(bool complete) {
    if (auto c = Live()) KillCore(*c, complete);
}
// The started flag stays set, so the driver keeps its first start value and onStart does not fire
// again. Before the start no value has been read, so nothing is applied. A finished or killed
// tween cannot be restarted.
void Tween::Restart() {
    auto c = Live();
    if (!c) return;
    c->elapsed = 0;
    c->completed = 0;
    c->paused = false;
    c->delayArmed = false;
    if (c->started) c->Apply(0.0f);
}

bool Tween::IsActive() const { return Live() != nullptr; }
bool Tween::IsPlaying() const {
    auto c = Live();
    return c && c->started && !c->paused;
}
bool Tween::IsPaused() const {
    auto c = Live();
    return c && c->paused;
}
float Tween::duration() const {
    // Locks the core directly instead of using Live, so this and the two getters below still
    // answer inside onComplete and onKill.
    auto c = _core.lock();
    return c ? c->duration : 0.0f;
}
float Tween::elapsed() const {
    auto c = _core.lock();
    return c ? static_cast<float>(c->elapsed) : 0.0f;
}
int Tween::completedLoops() const {
    auto c = _core.lock();
    return c ? c->completed : 0;
}

// ---- Tweens --------------------------------------------------------------------------------

Tween Tweens::Make(std::unique_ptr<detail::TweenDriver> driver, float duration, const Object* target) {
    World* w = World::current();
    if (!w) {
        Log::Error("Tween not created: there is no world running");
        return Tween();
    }
    auto c = std::make_shared<TweenCore>();
    c->driver = std::move(driver);
    if (!std::isfinite(duration) || duration < 0.0f) {
        Log::Warning("Tween duration " + std::to_string(duration) + " is not a time; using 0 (jump to the end)");
        duration = 0.0f;
    }
    c->duration = duration;
    if (target) {
        c->hasTarget = true;
        c->target = Ref<Object>(const_cast<Object*>(target));
    }
    // Taken before the move below leaves c empty.
    std::weak_ptr<TweenCore> weak = c;
    TweenService::Of(*w).Add(std::move(c));
    return Tween(weak);
}

namespace {
class CallDriver final : public detail::TweenDriver {
public:
    void Start() override {}
    void Apply(float) override {}
};
}  // namespace

// A zero-length tween whose delay does the waiting: the step that uses up the delay also completes
// it and makes the call. Killing it with complete set makes the call early.
Tween Tweens::DelayedCall(float seconds, std::function<void()> call, const Object* target) {
    Tween t = Make(std::make_unique<CallDriver>(), 0.0f, target);
    t.SetDelay(seconds).OnComplete(std::move(call));
    return t;
}

Tween Tweens::Move(Transform& t, const Vector3& to, float duration) {
    // The raw pointer is usable because the game object is the target: a tick drops the tween
    // before touching the driver once that object is gone.
    Transform* p = &t;
    return To(
        &t.gameObject(), [p] { return p->position(); }, [p](Vector3 v) { p->SetPosition(v); }, to, duration);
}
Tween Tweens::MoveLocal(Transform& t, const Vector3& to, float duration) {
    Transform* p = &t;
    return To(
        &t.gameObject(), [p] { return p->localPosition(); }, [p](Vector3 v) { p->SetLocalPosition(v); }, to, duration);
}
Tween Tweens::Scale(Transform& t, const Vector3& to, float duration) {
    Transform* p = &t;
    return To(
        &t.gameObject(), [p] { return p->localScale(); }, [p](Vector3 v) { p->SetLocalScale(v); }, to, duration);
}
Tween Tweens::Scale(Transform& t, float uniform, float duration) { return Scale(t, Vector3(uniform, uniform, uniform), duration); }
// Quaternions are slerped without clamping, so a Back ease turns past the target and returns.
Tween Tweens::Rotate(Transform& t, const Quaternion& to, float duration) {
    Transform* p = &t;
    return To(
        &t.gameObject(), [p] { return p->rotation(); }, [p](Quaternion q) { p->SetRotation(q); }, to, duration);
}
Tween Tweens::RotateLocal(Transform& t, const Quaternion& to, float duration) {
    Transform* p = &t;
    return To(
        &t.gameObject(), [p] { return p->localRotation(); }, [p](Quaternion q) { p->SetLocalRotation(q); }, to,
        duration);
}

namespace {
// Applies f to live tweens of target, or to all live ones when any is set, and returns how many. A
// null target without any matches nothing, so tweens without a target are reached only through
// any.
template <typename F>
int ForTarget(const Object* target, bool any, F&& f) {
    TweenService* s = TweenService::Find();
    if (!s || (!target && !any)) return 0;
    // A snapshot: callbacks may add or kill tweens.
    std::vector<std::shared_ptr<TweenCore>> list = s->tweens();
    int n = 0;
    for (auto& c : list) {
        // Checked at each turn, since f on an earlier tween may have run a callback that killed
        // this one.
        if (c->dead || c->TargetGone()) continue;
        if (!any && (!c->hasTarget || c->target.get() != target)) continue;
        f(*c);
        ++n;
    }
    return n;
}
}  // namespace

int Tweens::Kill(const Object* target, bool complete) {
    return ForTarget(target, false, [complete](TweenCore& c) { KillCore(c, complete); });
}
int Tweens::Pause(const Object* target) {
    return ForTarget(target, false, [](TweenCore& c) { c.paused = true; });
}
int Tweens::Play(const Object* target) {
    return ForTarget(target, false, [](TweenCore& c) { c.paused = false; });
}
bool Tweens::IsTweening(const Object* target) {
    return ForTarget(target, false, [](TweenCore&) {}) > 0;
}
int Tweens::KillAll(bool complete) {
    return ForTarget(nullptr, true, [complete](TweenCore& c) { KillCore(c, complete); });
}
// Counts paused and still delayed tweens too.
int Tweens::activeCount() {
    return ForTarget(nullptr, true, [](TweenCore&) {});
}

}  // namespace hf
