/*
 * Plays authored animation controllers: a state machine picks the motions and blends them onto the
 * bones of a model. Compile turns the name-based controller into tables linked by index, and most
 * entry points call Ensure so that this happens before first use. Each frame AnimatorSystem calls
 * Evaluate on every enabled animator, which advances time, queues events, writes the pose, checks
 * transitions and only then sends the queued calls. The current and next entries in Impl hold the
 * playing state and, during a fade, the one being faded to.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "engine/anim/Motion.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

// Contents:
//   compiled controller (conditions, transitions, states)
//   Animator::Impl: binding, time, transitions, pose
//   AnimatorSystem: the per-world tick
//   Animator: public API

namespace {

enum class CondOp { If, IfNot, Greater, Less, Equals, NotEqual };

// One test on a parameter, given by its index in params. The threshold has a meaning only for the
// four comparisons; If and IfNot read the flag.
struct Condition {
    int param = -1;
    CondOp op = CondOp::If;
    float threshold = 0;
};

// The units differ: exitTime and offset are in cycles of a state, so 0.5 is halfway through, while
// duration is in seconds. All conditions must hold together.
struct Transition {
    int to = -1;
    std::vector<Condition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;
    float duration = 0;
    float offset = 0;
    bool canTransitionToSelf = false;
};

// The compiled form of an authored state. length is the seconds one cycle takes and is kept above
// 0, because Advance divides by it. Without a driver the state runs its time and events but moves
// no bones.
struct State {
    std::string name;
    float length = 1;
    float speed = 1;
    bool loop = true;
    std::shared_ptr<PoseDriver> driver;
    std::vector<Transition> transitions;
    std::vector<AnimationEvent> events;
};

// Each parameter carries all three value slots, and the type decides which one is used. Bools and
// triggers share b.
struct Param {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0;
    float f = 0;
    int i = 0;
    bool b = false;
};

// A position in one state. time counts cycles and runs on past 1, so 2.25 is a quarter into the
// third cycle; seconds still at 0 marks a state that hasn't taken a step yet.
struct Playing {
    int state = -1;
    float time = 0;     // normalized
    float seconds = 0;  // animator seconds in the state
};

// A model part that motions may move. The rest values are read when the bone is first looked up
// and stand in wherever one side of a blend says nothing about it.
struct Bone {
    Ref<GameObject> object;  // absent when the path names nothing
    Quaternion restRotation;
    Vector3 restPosition;
};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Accepts the text only if all of it is one finite number: " 0.5 " passes, while "0.5x", "inf" and
// an empty text fail and leave out unchanged. The copy gives strtof the terminated string it
// needs.
bool ParseNumber(std::string_view text, float& out) {
    std::string s(Trim(text));
    if (s.empty()) return false;
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// "an int", "a float": for messages.
std::string Describe(AnimatorParameterType t) {
    return std::string(t == AnimatorParameterType::Int ? "an " : "a ") + ToString(t);
}

// Frame times summed in floats land a hair either side of round values; a fade of 0.5 s
// at 60 frames per second should end on frame 30, not 31.
constexpr float kTimeSlack = 1e-5f;

}  // namespace

// ---- Impl ----------------------------------------------------------------------------------

struct Animator::Impl final : Pose::Resolver {
    explicit Impl(Animator& a) : self(a) {}

    Animator& self;
    bool bound = false;
    std::vector<Param> params;
    std::vector<State> states;
    std::vector<Transition> anyState;
    int defaultState = -1;
    bool anyMotion = false;

    // next means something only while inTransition is true; otherwise it is reset to no state.
    Playing current, next;
    bool inTransition = false;
    float fadeElapsed = 0, fadeDuration = 0;

    // Indexes into bones are handed to poses and kept in boneIndex, so entries are added and not
    // removed, even by Compile. That also keeps the first rest pose when a controller is replaced
    // mid-motion. In boneIndex, -1 stands for a path that named nothing.
    std::vector<Bone> bones;
    std::map<std::string, int, std::less<>> boneIndex;
    Pose poseA, poseB;
    std::vector<uint8_t> mark;

    std::set<std::string, std::less<>> warned;

    struct PendingEvent {
        std::string function;
        MessageArg arg;
    };
    // Calls waiting for Flush: animation events and state changes gathered while the tables are in
    // use.
    std::vector<PendingEvent> pendingEvents;
    std::vector<std::pair<std::string, std::string>> pendingChanges;

    std::string Who() const { return "Animator on '" + self.gameObject().name() + "'"; }

    // Problems met each frame would flood the log, so each key is reported once until the next
    // Compile clears the set.
    void WarnOnce(const std::string& key, const std::string& message) {
        if (warned.insert(key).second) Log::Warning(Who() + ": " + message);
    }

    int FindParam(std::string_view name) const {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].name == name) return static_cast<int>(i);
        return -1;
    }
    int FindState(std::string_view name) const {
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].name == name) return static_cast<int>(i);
        return -1;
    }

    // -- binding --

    bool ParseCondition(std::string_view text, Condition& c, std::string& problem) const {
        // Reads forms such as "speed > 0.5", "grounded" and "!grounded". The name is resolved to
        // an index and its type checked here, so Holds needs no checks of its own. On failure
        // problem holds the reason.
        std::string_view t = Trim(text);
        struct OpText {
            const char* text;
            CondOp op;
        };
        static constexpr OpText ops[] = {{"==", CondOp::Equals}, {"!=", CondOp::NotEqual}, {">", CondOp::Greater},
                                         {"<", CondOp::Less}};
        std::string_view name = t;
        bool comparison = false;
        for (const OpText& o : ops) {
            // The text after the operator must be a number, which is how "n >= 2" is refused: ">"
            // is found and "= 2" doesn't parse.
            size_t at = t.find(o.text);
            if (at == std::string_view::npos) continue;
            name = Trim(t.substr(0, at));
            if (!ParseNumber(t.substr(at + std::string_view(o.text).size()), c.threshold)) {
                problem = "expected a number after '" + std::string(o.text) + "'";
                return false;
            }
            c.op = o.op;
            comparison = true;
            break;
        }
        // Without an operator the text is a flag test, and a leading "!" asks for false. "!=" has
        // been handled by now, so it can't be mistaken for this.
        if (!comparison) {
            c.op = CondOp::If;
            if (!name.empty() && name.front() == '!') {
                c.op = CondOp::IfNot;
                name = Trim(name.substr(1));
            }
        }
        c.param = FindParam(name);
        if (c.param < 0) {
            problem = "no parameter named '" + std::string(name) + "'";
            return false;
        }
        AnimatorParameterType type = params[static_cast<size_t>(c.param)].type;
        // Flags take no comparison and numbers need one; either mismatch drops the transition with
        // a hint on how to write it.
        bool flag = type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
        if (comparison && flag) {
            problem = "'" + std::string(name) + "' is " + Describe(type) + "; write \"" + std::string(name) +
                      "\" or \"!" + std::string(name) + "\"";
            return false;
        }
        if (!comparison && !flag) {
            problem = "'" + std::string(name) + "' is " + Describe(type) + " and needs a comparison such as \"" +
                      std::string(name) + " == 1\"";
            return false;
        }
        return true;
    }

    // Returns false when the transition can't be used, and the caller then leaves it out. One bad
    // condition drops the whole transition, since ignoring just that condition would let it fire
    // too easily.
    bool CompileTransition(const AnimatorTransition& in, const std::string& from, Transition& out) {
        std::string where = "transition " + from + " -> '" + in.to + "'";
        out.to = FindState(in.to);
        if (out.to < 0) {
            Log::Warning(Who() + ": " + where + " leads to no such state; transition dropped");
            return false;
        }
        for (const std::string& text : in.conditions) {
            Condition c;
            std::string problem;
            if (!ParseCondition(text, c, problem)) {
                Log::Warning(Who() + ": " + where + ": condition \"" + text + "\": " + problem +
                             "; transition dropped");
                return false;
            }
            out.conditions.push_back(c);
        }
        if (out.conditions.empty() && !in.hasExitTime) {
            Log::Warning(Who() + ": " + where +
                         " has neither conditions nor an exit time and would fire every frame; transition dropped");
            return false;
        }
        out.hasExitTime = in.hasExitTime;
        // Values that aren't finite get defaults: exit at the end of the first cycle, start at 0.
        // A zero, negative or non-finite duration becomes 0, which Begin treats as a cut.
        out.exitTime = std::isfinite(in.exitTime) ? in.exitTime : 1.0f;
        out.duration = std::isfinite(in.duration) && in.duration > 0 ? in.duration : 0.0f;
        out.offset = std::isfinite(in.offset) ? in.offset : 0.0f;
        out.canTransitionToSelf = in.canTransitionToSelf;
        return true;
    }

    // Rebuilds all tables from the controller and starts over: parameters at their defaults, any
    // fade dropped, the default state at time 0. Parameters come first, then states, then
    // transitions, since each step looks up names from the ones before.
    void Compile() {
        const AnimatorController& src = self.controller;
        bound = true;
        params.clear();
        states.clear();
        anyState.clear();
        defaultState = -1;
        anyMotion = false;
        inTransition = false;
        fadeElapsed = fadeDuration = 0;
        warned.clear();

        for (const AnimatorParameter& p : src.parameters) {
            if (p.name.empty() || FindParam(p.name) >= 0) {
                Log::Warning(Who() + ": parameter '" + p.name + "' is unnamed or declared twice; skipped");
                continue;
            }
            Param q;
            q.name = p.name;
            if (!ParseParameterType(p.type, q.type))
                Log::Warning(Who() + ": parameter '" + p.name + "' has unknown type '" + p.type +
                             "' (float, int, bool or trigger); using float");
            q.defaultValue = std::isfinite(p.defaultValue) ? p.defaultValue : 0.0f;
            params.push_back(q);
        }
        ResetParameters();

        for (const AnimatorState& s : src.states) {
            if (s.name.empty() || FindState(s.name) >= 0) {
                Log::Warning(Who() + ": state '" + s.name + "' is unnamed or declared twice; skipped");
                continue;
            }
            State st;
            st.name = s.name;
            st.loop = s.loop;
            st.speed = std::isfinite(s.speed) ? s.speed : 1.0f;
            st.length = s.length;
            if (!(std::isfinite(st.length) && st.length > 0.0f)) {
                Log::Warning(Who() + ": state '" + s.name + "' has length " + std::to_string(s.length) +
                             "; it must be above 0 seconds, using 1");
                st.length = 1.0f;
            }
            // A named motion takes precedence over an embedded clip, which is used only if the
            // name is empty. An unknown name doesn't fall back to the clip.
            if (!s.motion.empty()) {
                st.driver = Motions::Find(s.motion);
                if (!st.driver)
                    Log::Warning(Who() + ": state '" + s.name + "' names unknown motion '" + s.motion +
                                 "'; the model keeps its pose in it");
            } else if (!s.clip.channels.empty()) {
                auto clip = std::make_shared<ClipDriver>(s.clip);
                if (!clip->empty()) st.driver = clip;
            }
            if (st.driver) anyMotion = true;
            st.events = s.events;
            // The stable sort keeps events that share a time in their authored order.
            std::stable_sort(st.events.begin(), st.events.end(),
                             [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
            states.push_back(std::move(st));
        }
        // Transitions once every state exists, so they may point forward.
        size_t si = 0;
        // si walks the compiled states alongside the authored ones. For A, A, B the compiled list
        // is A, B: the second A is compared with B and passed over, so its transitions are ignored
        // and B still gets its own.
        for (const AnimatorState& s : src.states) {
            if (si >= states.size() || states[si].name != s.name) continue;  // skipped duplicate
            for (const AnimatorTransition& t : s.transitions) {
                Transition c;
                if (CompileTransition(t, "'" + s.name + "'", c)) states[si].transitions.push_back(std::move(c));
            }
            ++si;
        }
        for (const AnimatorTransition& t : src.anyStateTransitions) {
            Transition c;
            if (CompileTransition(t, "any state", c)) anyState.push_back(std::move(c));
        }

        if (!states.empty()) {
            defaultState = 0;
            if (!src.defaultState.empty()) {
                int d = FindState(src.defaultState);
                if (d >= 0) defaultState = d;
                else
                    Log::Warning(Who() + ": default state '" + src.defaultState + "' does not exist; starting in '" +
                                 states[0].name + "'");
            }
        }
        // With no states defaultState is -1, and Evaluate then returns before touching any table.
        current = {defaultState, 0, 0};
        next = {};

        // The remembered order may hold -1 for paths that are about to be looked up afresh, so it
        // has to go together with those entries.
        order.clear();
        // Bones that named nothing may exist now; resolve them again.
        for (auto it = boneIndex.begin(); it != boneIndex.end();) {
            if (it->second < 0) it = boneIndex.erase(it);
            else ++it;
        }
    }

    // Lets parameters be set or states be played before Awake has run; the first call compiles and
    // later ones cost one test.
    void Ensure() {
        if (!bound) Compile();
    }

    // Fills all three slots whatever the type: a default of 2.5 gives f 2.5, i 3 and b true.
    void ResetParameters() {
        for (Param& p : params) {
            p.f = p.defaultValue;
            p.i = static_cast<int>(std::lround(p.defaultValue));
            p.b = p.defaultValue != 0.0f;
        }
    }

    void RestoreRestPose() {
        for (Bone& b : bones)
            if (GameObject* g = b.object.get()) {
                g->transform().SetLocalRotation(b.restRotation);
                g->transform().SetLocalPosition(b.restPosition);
            }
    }

    // Motions name the same bones in the same order every frame; the last frame's order
    // answers most lookups with one string compare.
    std::vector<std::pair<std::string, int>> order;
    size_t cursor = 0;

    int ResolveBone(std::string_view path) override {
        // cursor is the position in the motion's sequence and returns to 0 for each sample. When a
        // path differs, the entry is overwritten below, so the list adapts to a motion with
        // another sequence.
        if (cursor < order.size() && order[cursor].first == path) return order[cursor++].second;
        int idx = LookUpBone(path);
        if (cursor < order.size()) order[cursor] = {std::string(path), idx};
        else order.emplace_back(std::string(path), idx);
        ++cursor;
        return idx;
    }

    // Finds a bone by its path below the animator; an empty path or "." is the animator's own
    // object. The result is remembered either way, so a missing bone isn't searched for every
    // frame.
    int LookUpBone(std::string_view path) {
        auto it = boneIndex.find(path);
        if (it != boneIndex.end()) return it->second;
        Transform* t = (path.empty() || path == ".") ? &self.transform() : self.transform().Find(path);
        int idx = -1;
        if (t) {
            idx = static_cast<int>(bones.size());
            // The rest pose is whatever the bone holds at this moment, before this animator has
            // written to it for the first time.
            bones.push_back({Ref<GameObject>(&t->gameObject()), t->localRotation(), t->localPosition()});
        } else {
            WarnOnce("bone:" + std::string(path), "the model has no child '" + std::string(path) +
                                                      "'; motions skip it");
        }
        boneIndex.emplace(std::string(path), idx);
        return idx;
    }

    // -- parameters --

    Param* ParamFor(std::string_view name, AnimatorParameterType want, const char* call) {
        // Shared by all getters and setters: compiles if needed, then returns the parameter, or
        // null with a single warning when the name is unknown or the type doesn't fit.
        Ensure();
        int i = FindParam(name);
        if (i < 0) {
            WarnOnce("param:" + std::string(name),
                     std::string(call) + ": parameter '" + std::string(name) + "' does not exist" +
                         (params.empty() && states.empty() ? " (no controller assigned)" : ""));
            return nullptr;
        }
        Param& p = params[static_cast<size_t>(i)];
        // GetBool may also read a trigger. SetBool may not, which is why the name of the call is
        // compared as well as the type.
        bool ok = p.type == want || (want == AnimatorParameterType::Bool && p.type == AnimatorParameterType::Trigger &&
                                     std::string_view(call) == "GetBool");
        if (!ok) {
            WarnOnce("type:" + std::string(name) + ":" + call,
                     std::string(call) + ": parameter '" + std::string(name) + "' is " + Describe(p.type));
            return nullptr;
        }
        return &p;
    }

    // -- time and transitions --

    void Advance(Playing& p, float d) {
        // Time moves in cycles, seconds in animator seconds: with a length of 2 and speed 1, a
        // step of 0.5 s adds 0.25 to time. A negative speed runs both backwards.
        const State& s = states[static_cast<size_t>(p.state)];
        p.time += d * s.speed / s.length;
        p.seconds += d * s.speed;
    }

    // Queues the events whose time lies in (prev, now] of the state's cycles; on the state's
    // first step the start is included, so an event at 0 fires as the state begins.
    void CollectEvents(const Playing& p, float prev, bool first) {
        const State& s = states[static_cast<size_t>(p.state)];
        // A paused step or one that runs backwards queues no events.
        if (s.events.empty() || !(p.time > prev)) return;
        for (const AnimationEvent& e : s.events) {
            const float before = prev + kTimeSlack, now = p.time + kTimeSlack;
            float k = 0.0f;  // the cycle in which the event comes next
            // In a loop the event is moved to its next cycle. Stepping from 1.75 to 2.2 with an
            // event at 0.1 gives floor(1.65) + 1 = 2, so it lies at 2.1 and fires. On a first step
            // from 0, an event at 0 gets cycle 0 and fires at once. One step queues an event at
            // most once, however many cycles it spans.
            if (s.loop) k = std::max(0.0f, first ? std::ceil(prev - e.time) : std::floor(before - e.time) + 1.0f);
            float at = e.time + k;
            bool after = first ? at >= prev : at > before;
            if (!after || at > now) continue;
            // An event passes one argument: the string if it isn't empty, else a nonzero int, else
            // a nonzero float, else nothing.
            MessageArg arg;
            if (!e.stringParameter.empty()) arg = e.stringParameter;
            else if (e.intParameter != 0) arg = e.intParameter;
            else if (e.floatParameter != 0.0f) arg = e.floatParameter;
            pendingEvents.push_back({e.function, arg});
        }
    }

    // Says whether the exit time allows leaving now. Without an exit time the conditions alone
    // decide. In a state that doesn't loop the answer stays true once the time is reached, so
    // conditions may come true later.
    bool ExitReached(const Transition& t, const Playing& p, float prev) const {
        if (!t.hasExitTime) return true;
        const State& s = states[static_cast<size_t>(p.state)];
        const float now = p.time + kTimeSlack, before = prev + kTimeSlack;
        if (!s.loop) return now >= t.exitTime;
        // An exit time of 1 or more in a loop is a single moment: 2.5 is passed once, halfway
        // through the third cycle. If the conditions fail in that step, this visit to the state
        // gives no second chance while time runs forward.
        if (t.exitTime >= 1.0f) return before < t.exitTime && t.exitTime <= now;
        // Below 1 the chance comes once in every cycle. With 0.75, a step from 1.7 to 1.8 compares
        // floor(1.05) with floor(0.95), 1 against 0, and passes; the step from 1.8 to 1.9 compares
        // 1 with 1 and doesn't. The first test rules out crossings at negative times, as after a
        // negative offset.
        return now >= t.exitTime && std::floor(now - t.exitTime) > std::floor(before - t.exitTime);
    }

    bool Holds(const Condition& c) const {
        const Param& p = params[static_cast<size_t>(c.param)];
        // Ints are compared as floats, and the equality tests are exact, with no tolerance for
        // float parameters.
        float v = p.type == AnimatorParameterType::Int ? static_cast<float>(p.i) : p.f;
        switch (c.op) {
            case CondOp::If: return p.b;
            case CondOp::IfNot: return !p.b;
            case CondOp::Greater: return v > c.threshold;
            case CondOp::Less: return v < c.threshold;
            case CondOp::Equals: return v == c.threshold;
            case CondOp::NotEqual: return v != c.threshold;
        }
        return false;
    }

    // An empty list holds, so a transition with just an exit time fires on that alone.
    bool AllHold(const Transition& t) const {
        for (const Condition& c : t.conditions)
            if (!Holds(c)) return false;
        return true;
    }

    // Moves to another state, at once or through a fade. Offset is the cycle position at which the
    // new state starts. The change is queued when the fade begins, not when it ends.
    void Begin(int to, float offset, float duration) {
        // Copied before current is overwritten, because listeners are told the name of the state
        // being left.
        const std::string from = current.state >= 0 ? states[static_cast<size_t>(current.state)].name : std::string();
        if (inTransition) current = next;  // an interrupted fade continues from where it was heading
        if (duration <= 0.0f) {
            current = {to, offset, 0};
            inTransition = false;
            next = {};
        } else {
            next = {to, offset, 0};
            inTransition = true;
            fadeElapsed = 0;
            fadeDuration = duration;
        }
        pendingChanges.emplace_back(from, states[static_cast<size_t>(to)].name);
    }

    void Fire(const Transition& t) {
        // The triggers a transition used are spent.
        for (const Condition& c : t.conditions) {
            // Only a trigger tested as set is spent; one used as "!name" is left alone, and so are
            // bools.
            Param& p = params[static_cast<size_t>(c.param)];
            if (p.type == AnimatorParameterType::Trigger && c.op == CondOp::If) p.b = false;
        }
        Begin(t.to, t.offset, t.duration);
    }

    // Fires at most one transition per call. Any-state transitions come first, in authored order,
    // then those of the current state.
    void CheckTransitions(float prev) {
        for (const Transition& t : anyState) {
            // The target to compare with is next during a fade and current otherwise. Skipping a
            // transition into that same state stops a condition that stays true from restarting it
            // frame after frame.
            bool self = t.to == current.state && !inTransition;
            if ((self || (inTransition && t.to == next.state)) && !t.canTransitionToSelf) continue;
            if (ExitReached(t, current, prev) && AllHold(t)) {
                Fire(t);
                return;
            }
        }
        // During a fade only any-state transitions may step in; the state's own ones wait until
        // the fade is over.
        if (inTransition || current.state < 0) return;
        for (const Transition& t : states[static_cast<size_t>(current.state)].transitions) {
            if (ExitReached(t, current, prev) && AllHold(t)) {
                Fire(t);
                return;
            }
        }
    }

    // -- pose --

    void Sample(const Playing& p, Pose& pose) {
        // Starting the pose also hands it this resolver, which turns bone paths into indexes. A
        // state without a driver leaves the pose empty.
        pose.Begin(this);
        cursor = 0;
        const State& s = states[static_cast<size_t>(p.state)];
        if (!s.driver) return;
        MotionContext ctx{self, s.name, p.time, p.seconds, s.length, s.loop};
        s.driver->Sample(ctx, pose);
    }

    // Writes the blended pose; returns the blended root velocity.
    Vector3 WritePose() {
        const bool blend = inTransition;
        const State& a = states[static_cast<size_t>(current.state)];
        bool aMoves = static_cast<bool>(a.driver);
        bool bMoves = blend && states[static_cast<size_t>(next.state)].driver;
        // When neither side has a motion nothing is written, so the model keeps the pose it has
        // instead of going to rest.
        if (!aMoves && !bMoves) return Vector3::zero();
        Sample(current, poseA);
        // Outside a fade poseB is started afresh all the same, so that bones from an earlier fade
        // aren't written again below.
        if (blend) Sample(next, poseB);
        else poseB.Begin(this);
        // The share of the destination: 0.1 s into a fade of 0.4 s gives 0.25. Outside a fade it
        // is 0.
        float w = blend ? Mathf::Clamp01(fadeDuration > 0 ? fadeElapsed / fadeDuration : 1.0f) : 0.0f;

        // Sized after sampling, because sampling can add bones. A bone that both poses touch is
        // written once, by whichever list names it first.
        mark.assign(bones.size(), 0);
        auto write = [&](int idx) {
            if (idx < 0 || static_cast<size_t>(idx) >= bones.size() || mark[static_cast<size_t>(idx)]) return;
            mark[static_cast<size_t>(idx)] = 1;
            Bone& bone = bones[static_cast<size_t>(idx)];
            GameObject* g = bone.object.get();
            if (!g) return;
            static const Pose::Bone none;
            // A pose may hold fewer entries than bones; whatever it lacks is read as untouched.
            const auto& A = static_cast<size_t>(idx) < poseA.bones().size() ? poseA.bones()[static_cast<size_t>(idx)] : none;
            const auto& B = static_cast<size_t>(idx) < poseB.bones().size() ? poseB.bones()[static_cast<size_t>(idx)] : none;
            if (A.hasRotation || B.hasRotation) {
                // A bone that one side doesn't move takes its rest value there, so it eases to or
                // from rest over the fade instead of jumping. Rotation and position are decided
                // separately.
                Quaternion ra = A.hasRotation ? A.rotation : bone.restRotation;
                Quaternion rb = B.hasRotation ? B.rotation : bone.restRotation;
                g->transform().SetLocalRotation(blend ? Quaternion::Slerp(ra, rb, w) : ra);
            }
            if (A.hasPosition || B.hasPosition) {
                Vector3 pa = A.hasPosition ? A.position : bone.restPosition;
                Vector3 pb = B.hasPosition ? B.position : bone.restPosition;
                g->transform().SetLocalPosition(blend ? Vector3::LerpUnclamped(pa, pb, w) : pa);
            }
        };
        for (int idx : poseA.touched()) write(idx);
        for (int idx : poseB.touched()) write(idx);
        return blend ? Vector3::LerpUnclamped(poseA.rootVelocity(), poseB.rootVelocity(), w) : poseA.rootVelocity();
    }

    void Flush() {
        // Calls go out after the evaluation, so a handler may replace the controller or destroy us.
        auto changes = std::move(pendingChanges);
        // Both queues are emptied before the first call, because a handler may call CrossFade,
        // which flushes too and would otherwise send the same entries again.
        pendingChanges.clear();
        auto events = std::move(pendingEvents);
        pendingEvents.clear();
        // Tested before each call: once a handler has destroyed the animator, the remaining calls
        // are dropped. State changes are reported before animation events.
        Ref<Animator> alive(&self);
        for (auto& [from, to] : changes) {
            if (!alive) return;
            self.stateChanged.Raise(from, to);
        }
        for (auto& e : events) {
            if (!alive) return;
            self.gameObject().SendMessage(e.function, e.arg);
        }
    }
};

// ---- AnimatorSystem ------------------------------------------------------------------------

class AnimatorSystem {
public:
    // Gets the world's animator list and, the first time, adds its tick to the late phase, so a
    // world has one tick for all its animators.
    static AnimatorSystem& Of(World& w) {
        AnimatorSystem& s = w.Service<AnimatorSystem>();
        if (!s._registered) {
            s._registered = true;
            w.AddSystem(SystemPhase::Late, "animators", [&s](const FrameTimes& t) { s.Tick(t); }, SystemOrder::Animation);
        }
        return s;
    }

    // A slot of 0 or more means already listed, so enabling twice doesn't make an animator run
    // twice per frame.
    void Add(Animator* a) {
        if (a->_slot >= 0) return;
        a->_slot = static_cast<int>(_items.size());
        _items.push_back(a);
    }
    // Leaves a hole instead of erasing, because a handler called during Tick may disable any
    // animator, and shifting the list would make the loop skip one. Tick closes the holes
    // afterwards.
    void Remove(Animator* a) {
        if (a->_slot >= 0 && static_cast<size_t>(a->_slot) < _items.size() && _items[static_cast<size_t>(a->_slot)] == a) {
            _items[static_cast<size_t>(a->_slot)] = nullptr;
            ++_holes;
        }
        a->_slot = -1;
    }

private:
    void Tick(const FrameTimes& t) {
        const float scaled = t.deltaTime, unscaled = t.unscaledDeltaTime;
        const size_t n = _items.size();  // animators enabled during the tick start next frame
        // Walks by index, as an animator added by a handler can make the vector reallocate.
        // updateMode picks which of the two frame times each one gets.
        for (size_t i = 0; i < n && i < _items.size(); ++i)
            if (Animator* a = _items[i]) a->Evaluate(a->updateMode == AnimatorUpdateMode::UnscaledTime ? unscaled : scaled);
        if (_holes == 0) return;
        // Moves the remaining entries down and renumbers their slots, since Remove finds an
        // animator by its slot: A, hole, C becomes A, C with C in slot 1.
        size_t w = 0;
        for (Animator* a : _items) {
            if (!a) continue;
            a->_slot = static_cast<int>(w);
            _items[w++] = a;
        }
        _items.resize(w);
        _holes = 0;
    }

    bool _registered = false;
    std::vector<Animator*> _items;
    size_t _holes = 0;
};

// ---- Animator ------------------------------------------------------------------------------

Animator::Animator() : _impl(std::make_unique<Impl>(*this)) {}
Animator::~Animator() = default;

void Animator::Awake() { _impl->Ensure(); }

void Animator::OnEnable() {
    // Set by OnDisable when the whole object was deactivated: bones go back to rest, and compiling
    // resets state and parameters.
    if (_resetOnEnable) {
        _resetOnEnable = false;
        _impl->RestoreRestPose();
        _impl->Compile();
    }
    _impl->Ensure();
    if (World* w = World::current()) {
        _world = w;
        AnimatorSystem::Of(*w).Add(this);
    }
}

void Animator::OnDisable() {
    // Uses the world joined in OnEnable, which need not be the current one any more, and looks the
    // list up without creating it.
    if (_world)
        if (AnimatorSystem* s = _world->FindService<AnimatorSystem>()) s->Remove(this);
    _world = nullptr;
    _slot = -1;
    // Switching the component off freezes it; deactivating its object starts it afresh.
    if (!gameObject().activeInHierarchy() && !keepAnimatorStateOnDisable) _resetOnEnable = true;
}

// Stores a copy and compiles it at once, so parameters set before this call are back at their new
// defaults.
void Animator::SetController(const AnimatorController& c) {
    controller = c;
    Rebind();
}

void Animator::Rebind() { _impl->Compile(); }

bool Animator::hasController() const {
    _impl->Ensure();
    return !_impl->states.empty() || !_impl->params.empty();
}

// An unknown name or a wrong type is warned about and ignored, here and in the other setters; the
// getters return 0 or false in that case.
void Animator::SetFloat(std::string_view name, float value) {
    if (Param* p = _impl->ParamFor(name, AnimatorParameterType::Float, "SetFloat")) p->f = value;
}
float Animator::GetFloat(std::string_view name) const {
    Param* p = _impl->ParamFor(name, AnimatorParameterType::Float, "GetFloat");
    return p ? p->f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (Param* p = _impl->ParamFor(name, AnimatorParameterType::Int, "SetInteger")) p->i = value;
}
int Animator::GetInteger(std::string_view name) const {
    Param* p = _impl->ParamFor(name, AnimatorParameterType::Int, "GetInteger");
    return p ? p->i : 0;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (Param* p = _impl->ParamFor(name, AnimatorParameterType::Bool, "SetBool")) p->b = value;
}
bool Animator::GetBool(std::string_view name) const {
    Param* p = _impl->ParamFor(name, AnimatorParameterType::Bool, "GetBool");
    return p ? p->b : false;
}
// Stays set until a transition uses it or ResetTrigger clears it, so a trigger set early waits for
// its transition.
void Animator::SetTrigger(std::string_view name) {
    if (Param* p = _impl->ParamFor(name, AnimatorParameterType::Trigger, "SetTrigger")) p->b = true;
}
void Animator::ResetTrigger(std::string_view name) {
    if (Param* p = _impl->ParamFor(name, AnimatorParameterType::Trigger, "ResetTrigger")) p->b = false;
}
bool Animator::HasParameter(std::string_view name) const {
    _impl->Ensure();
    return _impl->FindParam(name) >= 0;
}

// Cuts to a state at once and abandons any fade. Unlike a transition, it reports the change
// immediately and doesn't queue it.
void Animator::Play(std::string_view state, float normalizedTime) {
    Impl& m = *_impl;
    m.Ensure();
    int s = m.FindState(state);
    if (s < 0) {
        Log::Warning(m.Who() + ": Play: state '" + std::string(state) + "' could not be found");
        return;
    }
    m.inTransition = false;
    m.next = {};
    const std::string from = m.current.state >= 0 ? m.states[static_cast<size_t>(m.current.state)].name : std::string();
    m.current = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.0f, 0};
    // Raised last, so listeners already see the new state and nothing of this object is used after
    // they return.
    stateChanged.Raise(from, m.states[static_cast<size_t>(s)].name);
}

void Animator::CrossFade(std::string_view state, float seconds, float normalizedTimeOffset) {
    Impl& m = *_impl;
    m.Ensure();
    int s = m.FindState(state);
    if (s < 0) {
        Log::Warning(m.Who() + ": CrossFade: state '" + std::string(state) + "' could not be found");
        return;
    }
    // No fade time, or a time that isn't finite, turns the call into a cut.
    if (!(std::isfinite(seconds) && seconds > 0.0f) || m.current.state < 0) {
        Play(state, normalizedTimeOffset);
        return;
    }
    m.Begin(s, std::isfinite(normalizedTimeOffset) ? normalizedTimeOffset : 0.0f, seconds);
    // Sends the change now; otherwise listeners would wait for the next Evaluate.
    m.Flush();
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const {
    Impl& m = *_impl;
    m.Ensure();
    AnimatorStateInfo info;
    if (m.current.state < 0) return info;
    const State& s = m.states[static_cast<size_t>(m.current.state)];
    info.name = s.name;
    info.normalizedTime = m.current.time;
    info.length = s.length;
    info.speed = s.speed;
    info.loop = s.loop;
    return info;
}

// Gives default values unless a fade is running, because next names no state then.
AnimatorStateInfo Animator::GetNextAnimatorStateInfo() const {
    Impl& m = *_impl;
    AnimatorStateInfo info;
    if (!m.inTransition) return info;
    const State& s = m.states[static_cast<size_t>(m.next.state)];
    info.name = s.name;
    info.normalizedTime = m.next.time;
    info.length = s.length;
    info.speed = s.speed;
    info.loop = s.loop;
    return info;
}

bool Animator::IsInTransition() const { return _impl->inTransition; }

// Returns 0 outside a fade, so a finished fade reads as 0 and not as 1; use IsInTransition to tell
// the cases apart.
float Animator::transitionProgress() const {
    const Impl& m = *_impl;
    if (!m.inTransition || m.fadeDuration <= 0) return 0.0f;
    return Mathf::Clamp01(m.fadeElapsed / m.fadeDuration);
}

// One frame of animation. The time before the step is kept alongside the new one, since events and
// exit times are found by what lies between the two.
void Animator::Evaluate(float dt) {
    Impl& m = *_impl;
    m.Ensure();
    _deltaPosition = Vector3::zero();
    if (m.current.state < 0) return;
    // dt and speed must both be finite, or the step becomes 0 and the animation stands still for
    // the frame.
    float d = std::isfinite(dt) && std::isfinite(speed) ? dt * speed : 0.0f;

    float prev = m.current.time;
    // seconds is 0 only until the state has moved, so a paused start still counts as the first
    // step and an event at 0 isn't lost.
    const bool first = m.current.seconds == 0.0f;
    m.Advance(m.current, d);
    m.CollectEvents(m.current, prev, first);
    bool fadeDone = false;
    if (m.inTransition) {
        const float prevNext = m.next.time;
        const bool firstNext = m.next.seconds == 0.0f;
        m.Advance(m.next, d);
        m.CollectEvents(m.next, prevNext, firstNext);
        // The absolute value lets a fade finish when the animator plays backwards too.
        m.fadeElapsed += std::fabs(d);
        if (m.fadeElapsed + kTimeSlack >= m.fadeDuration) {
            fadeDone = true;
            m.fadeElapsed = m.fadeDuration;
            prev = prevNext;  // the destination is the state whose exit times count from here
        }
    }

    // The last step of a fade is written at full weight, so bones only the source moved
    // arrive at their rest pose.
    if (m.anyMotion) {
        Vector3 v = m.WritePose();
        // Velocity times the step, turned from the object's own axes into the world's. It is kept
        // for callers even when applyRootMotion is off and the object isn't moved.
        _deltaPosition = transform().rotation() * (v * d);
        if (applyRootMotion && _deltaPosition.sqrMagnitude() > 0.0f)
            transform().SetPosition(transform().position() + _deltaPosition);
    }
    if (fadeDone) {
        m.current = m.next;
        m.next = {};
        m.inTransition = false;
    }
    // Checked after the pose is written, so a transition that fires here first shows in the next
    // frame.
    m.CheckTransitions(prev);
    // Must stay last: the handlers it calls may destroy this animator or replace its controller.
    m.Flush();
}

}  // namespace hf
