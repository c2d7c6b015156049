/*
 * Exercises coroutines, delayed calls, events, time and random numbers, for the most part by
 * stepping a World frame by frame. Routines write what they did into the log of a Host component,
 * in some cases with the frame number, and the tests compare that log with frames worked out by
 * hand. A routine runs up to its first wait inside StartCoroutine and goes on from there in later
 * frames; its handle, its owner or an exception can end it earlier.
 */
#include <gtest/gtest.h>

#include "engine/core/Event.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"

using namespace hf;

namespace {

struct Host : Component {
    std::vector<std::string> log;
    bool flag = false;
};

Routine WaitScaled(Host* h, double s) {
    co_await Wait(s);
    h->log.push_back("scaled@" + std::to_string(Time::frameCount()));
}
Routine WaitReal(Host* h, double s) {
    co_await WaitRealtime(s);
    h->log.push_back("real@" + std::to_string(Time::frameCount()));
}

// Returns the frame from the first entry with the prefix, so "scaled@20" gives 20, and -1 when
// there is none. The prefix must take in all text before the digits, or stoi throws.
int FrameOf(const Host* h, const std::string& prefix) {
    for (auto& l : h->log)
        if (l.rfind(prefix, 0) == 0) return std::stoi(l.substr(prefix.size()));
    return -1;
}

}  // namespace

// 1/10 s frames: a 1 s wait is 10 frames at scale 1, 20 at 0.5, never at 0; real waits ignore scale.
TEST(Routines, ScaledAndRealWaitsUnderTimeScales) {
    struct Case {
        float scale;
        int scaledFrame;  // -1: never within the run
        int realFrame;
    };
    for (Case c : {Case{1.0f, 10, 10}, Case{0.5f, 20, 10}, Case{0.0f, -1, 10}}) {
        World world(std::make_unique<VirtualClock>(0.1));
        Time::SetTimeScale(c.scale);
        auto* h = GameObject::Create("h")->AddComponent<Host>();
        h->StartCoroutine(WaitScaled(h, 1.0));
        h->StartCoroutine(WaitReal(h, 1.0));
        // 40 frames are 4 s of real time, twice what the slowest finishing case needs (2 s at half
        // speed).
        world.Run(40);
        EXPECT_EQ(FrameOf(h, "scaled@"), c.scaledFrame) << "scale " << c.scale;
        EXPECT_EQ(FrameOf(h, "real@"), c.realFrame) << "scale " << c.scale;
    }
}

TEST(Routines, RunsSynchronouslyToFirstWaitThenNextFrameAndConditions) {
    World world;
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    // h comes in as a parameter, which the coroutine keeps for itself; a capture would live in the
    // lambda object.
    auto body = [](Host* h) -> Routine {
        h->log.push_back("start");
        co_await NextFrame();
        h->log.push_back("frame" + std::to_string(Time::frameCount()));
        co_await WaitUntil([h] { return h->flag; });
        h->log.push_back("flag" + std::to_string(Time::frameCount()));
    };
    h->StartCoroutine(body(h));
    EXPECT_EQ(h->log, (std::vector<std::string>{"start"}));
    world.Run(3);
    // The routine resumed in frame 1 and has been held by the condition since. The flag set after
    // frame 3 is noticed in frame 4.
    EXPECT_EQ(h->log.size(), 2u);
    EXPECT_EQ(h->log[1], "frame1");
    h->flag = true;
    world.Step();
    EXPECT_EQ(h->log.back(), "flag4");
}

TEST(Routines, NestedRoutinesRunToTheirEndInsideTheParent) {
    World world(std::make_unique<VirtualClock>(0.5));
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    auto inner = [](Host* h, int n) -> Routine {
        co_await Wait(1.0);
        h->log.push_back("inner" + std::to_string(n));
    };
    // inner is read from this lambda object while the routine runs, so outer has to outlive the
    // run; being a local, it does.
    auto outer = [inner](Host* h) -> Routine {
        co_await inner(h, 1);
        co_await inner(h, 2);
        h->log.push_back("outer");
    };
    h->StartCoroutine(outer(h));
    // Each inner wait takes two 0.5 s frames, and the second starts after the first has ended, so
    // ten frames leave room.
    world.Run(10);
    EXPECT_EQ(h->log, (std::vector<std::string>{"inner1", "inner2", "outer"}));
}

TEST(Routines, StopWithOwnerDestructionDeactivationAndStopAll) {
    World world;
    // Lives inside the routine's frame, so its destructor counts how many frames were really
    // released, even for a loop that never returns.
    struct Tracker {
        int* destroyed;
        ~Tracker() { ++*destroyed; }
    };
    int frames = 0, destroyed = 0;
    auto forever = [](int* frames, int* destroyed) -> Routine {
        Tracker t{destroyed};
        for (;;) {
            ++*frames;
            co_await NextFrame();
        }
    };
    auto* a = GameObject::Create("a")->AddComponent<Host>();
    auto* b = GameObject::Create("b")->AddComponent<Host>();
    auto* c = GameObject::Create("c")->AddComponent<Host>();
    a->StartCoroutine(forever(&frames, &destroyed));
    b->StartCoroutine(forever(&frames, &destroyed));
    c->StartCoroutine(forever(&frames, &destroyed));
    world.Run(2);
    // Three routines, each counting once at its start and once in each of two frames: 3 x 3.
    EXPECT_EQ(frames, 9);
    Destroy(&a->gameObject());
    b->gameObject().SetActive(false);
    c->StopAllCoroutines();
    // b and c are stopped at once; a runs once more before its object goes at the frame's end,
    // giving 9 + 1 = 10.
    world.Run(3);
    EXPECT_EQ(destroyed, 3) << "every routine frame is released";
    EXPECT_EQ(world.liveRoutineCount(), 0u);
    EXPECT_EQ(frames, 10) << "a destroyed object's routine still runs in the frame of the request";
}

TEST(Routines, AnExceptionEndsTheRoutineAndIsLogged) {
    World world;
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    LogCapture log;
    auto bad = [](Host* h) -> Routine {
        // Waits first so that the throw happens in a frame driven by the World, not inside
        // StartCoroutine.
        co_await NextFrame();
        h->log.push_back("before");
        throw std::runtime_error("boom");
    };
    h->StartCoroutine(bad(h));
    world.Run(3);
    EXPECT_EQ(h->log, (std::vector<std::string>{"before"}));
    EXPECT_TRUE(log.Contains("boom"));
    EXPECT_EQ(world.liveRoutineCount(), 0u);
}

TEST(DelayedCalls, FireOnScaledTimeAndCanBeCancelled) {
    World world(std::make_unique<VirtualClock>(0.1));
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    int fired = 0, repeats = 0;
    h->Invoke("Fire", 0.5f, [&] { ++fired; });
    // Adds 100, so a cancelled call that fired anyway would stand out from the 1 of the other.
    h->Invoke("Cancelled", 0.5f, [&] { fired += 100; });
    h->InvokeRepeating("Tick", 0.0f, 0.3f, [&] { ++repeats; });
    EXPECT_TRUE(h->IsInvoking("Cancelled"));
    h->CancelInvoke("Cancelled");
    EXPECT_FALSE(h->IsInvoking("Cancelled"));
    // Four frames bring scaled time to 0.4 s, one frame short of the 0.5 s call. The ten frozen
    // frames add nothing, so the next frame at scale 1 fires it.
    world.Run(4);
    EXPECT_EQ(fired, 0);
    Time::SetTimeScale(0);
    world.Run(10);
    EXPECT_EQ(fired, 0) << "frozen while the time scale is 0";
    Time::SetTimeScale(1);
    world.Run(1);
    EXPECT_EQ(fired, 1);
    world.Run(5);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(repeats, 4);  // t = 0.1, 0.3(+), 0.6, 0.9 (scaled time stops at 0.4 for ten frames)
}

TEST(DelayedCalls, DieWithTheirOwner) {
    World world;
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    bool fired = false;
    h->Invoke("Later", 0.1f, [&] { fired = true; });
    Destroy(&h->gameObject());
    world.Run(30);
    EXPECT_FALSE(fired);
}

TEST(Events, RaiseOverSnapshotWithChangesDuringRaise) {
    Event<int> ev;
    std::vector<std::string> calls;
    Connection a, b, c, late;
    a = ev.Subscribe([&](int v) {
        calls.push_back("a" + std::to_string(v));
        // b comes after a in the snapshot but is skipped, so a disconnect counts at once, while a
        // new subscriber waits for the next raise.
        b.Disconnect();  // removes another listener during the raise
        if (!late.connected()) late = ev.Subscribe([&](int v2) { calls.push_back("late" + std::to_string(v2)); });
    });
    b = ev.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    c = ev.Subscribe([&](int v) {
        calls.push_back("c" + std::to_string(v));
        c.Disconnect();  // removes itself
    });
    ev.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "c1"}));
    calls.clear();
    ev.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "late2"}));

    Event<> empty;
    empty.Raise();  // no listeners: nothing happens

    Connection outlives;
    {
        Event<> shortLived;
        outlives = shortLived.Subscribe([] {});
    }
    outlives.Disconnect();  // the event is gone; safe
    EXPECT_FALSE(outlives.connected());
}

TEST(Events, ScopedConnectionUnsubscribesOnDestruction) {
    Event<> ev;
    int n = 0;
    {
        // Letting a Connection go ends the subscription, so a caller has to store it for as long
        // as it wants to listen.
        Connection c = ev.Subscribe([&] { ++n; });
        ev.Raise();
    }
    ev.Raise();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ev.listenerCount(), 0u);
}

TEST(TimeAndRandom, VirtualClockTimeAndSeededRandomRepeat) {
    World world(std::make_unique<VirtualClock>(0.25));
    world.Run(4);
    // 0.25 is exact in binary, so four steps sum to 1.0 without error.
    EXPECT_DOUBLE_EQ(Time::timeAsDouble(), 1.0);
    EXPECT_EQ(Time::frameCount(), 4);
    EXPECT_FLOAT_EQ(Time::realtimeSinceStartup(), 1.0f);
    Time::SetTimeScale(0.5f);
    world.Step();
    EXPECT_FLOAT_EQ(Time::deltaTime(), 0.125f);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.25f);

    auto draw = [] {
        std::vector<float> v;
        for (int i = 0; i < 5; ++i) v.push_back(Random::Range(0.0f, 10.0f));
        v.push_back(static_cast<float>(Random::Range(0, 3)));
        return v;
    };
    Random::InitState(42);
    auto first = draw();
    Random::InitState(42);
    EXPECT_EQ(first, draw());
    for (int i = 0; i < 1000; ++i) {
        // The upper bound is excluded for ints; an empty range gives back its lower bound, as the
        // last check shows.
        int r = Random::Range(2, 5);
        EXPECT_GE(r, 2);
        EXPECT_LT(r, 5);
    }
    EXPECT_EQ(Random::Range(3, 3), 3);
}

TEST(Routines, HandleStopsOneRoutineAndReportsWhetherItRuns) {
    World world;
    auto* h = GameObject::Create("h")->AddComponent<Host>();
    // name is taken by value: the routine keeps its own copy across waits, where a reference to
    // the temporary would dangle.
    auto ticker = [](Host* h, std::string name) -> Routine {
        for (;;) {
            h->log.push_back(name);
            co_await NextFrame();
        }
    };
    RoutineHandle a = h->StartCoroutine(ticker(h, "a"));
    RoutineHandle b = h->StartCoroutine(ticker(h, "b"));
    RoutineHandle done = h->StartCoroutine([](Host* h) -> Routine {
        h->flag = true;
        co_return;
    }(h));
    EXPECT_TRUE(a.running());
    EXPECT_FALSE(done.running()) << "ended before its first wait";
    EXPECT_FALSE(RoutineHandle().running());
    world.Step();
    a.Stop();
    EXPECT_FALSE(a.running());
    EXPECT_TRUE(b.running());
    h->log.clear();
    world.Run(2);
    EXPECT_EQ(h->log, (std::vector<std::string>{"b", "b"}));

    // Stopping itself from inside: nothing after its next wait runs.
    RoutineHandle self;
    self = h->StartCoroutine([](Host* h, RoutineHandle* me) -> Routine {
        // The handle is assigned after StartCoroutine returns. This wait puts the Stop call into a
        // later frame, when self is filled in.
        co_await NextFrame();
        // Stop doesn't break off the running code: the routine goes on to its next wait and isn't
        // resumed after it.
        me->Stop();
        h->log.push_back("stopping");
        co_await NextFrame();
        h->log.push_back("after stop");
    }(h, &self));
    h->log.clear();
    world.Run(3);
    // Routine "b" still writes to this log, so the entries are counted by name instead of
    // comparing the whole list.
    EXPECT_EQ(std::count(h->log.begin(), h->log.end(), "stopping"), 1);
    EXPECT_EQ(std::count(h->log.begin(), h->log.end(), "after stop"), 0);
    EXPECT_FALSE(self.running());

    Destroy(&h->gameObject());
    world.Step();
    EXPECT_FALSE(b.running()) << "stops with its owner";
}

TEST(DelayedCalls, RepeatingTypedCallsCancelFromInsideAndIsInvokingWithoutAName) {
    struct Pulse : Component {
        int beats = 0;
        void Beat() {
            // The third beat cancels its own repetition from inside the call. The ten frames run
            // below would otherwise allow far more beats.
            if (++beats == 3) CancelInvoke("Beat");
        }
    };
    World world(std::make_unique<VirtualClock>(0.1));
    auto* p = GameObject::Create("p")->AddComponent<Pulse>();
    EXPECT_FALSE(p->IsInvoking());
    p->InvokeRepeating("Beat", 0.0f, 0.1f, &Pulse::Beat);
    EXPECT_TRUE(p->IsInvoking());
    EXPECT_TRUE(p->IsInvoking("Beat"));
    EXPECT_FALSE(p->IsInvoking("Other"));
    world.Run(10);
    EXPECT_EQ(p->beats, 3);
    EXPECT_FALSE(p->IsInvoking());
}
