// The frame's order: hook batches by type and execution order, joining and leaving batches
// during a pass, handles that outlive their slot, systems by phase and order, and the systems
// a real headless mission runs, in the order it runs them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"
#include "mission/GameController.h"
#include "mission/GameTypes.h"
#include "mission/MissionStats.h"
#include "mission/PlayJournal.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Filled by Tagged::Update in call order; being global, it has to be emptied before each test,
// which SetUp does.
std::vector<std::string> g_log;

// The letter is a template argument so that each one makes a separate component type, with its own
// execution order and batch. An entry such as "b2" reads as type b, index 2.
template <char Name>
struct Tagged : Component {
    int index = 0;
    void Update() override { g_log.push_back(std::string(1, Name) + std::to_string(index)); }
};

// Builds the object inactive so that index is set before the component can run, then activates it.
// The order of these calls is thereby the enable order within a type.
template <typename T>
T* AddTagged(int index) {
    GameObject* g = GameObject::Create("t");
    g->SetActive(false);
    T* t = g->AddComponent<T>();
    t->index = index;
    g->SetActive(true);
    return t;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    World world{std::make_unique<VirtualClock>(1.0 / 50.0)};  // one fixed step per frame
};

}  // namespace

TEST_F(FrameTest, UpdateRunsByTypeOrderThenRegistrationThenEnableOrder) {
    using A = Tagged<'a'>;
    using B = Tagged<'b'>;
    using C = Tagged<'c'>;
    using D = Tagged<'d'>;
    // Registration order a, b, c, d; orders: d first, a and c tie at 0 (a registered first), b last.
    Component::HookMaskOf<A>();
    // The returned masks are dropped; the calls are here to register the types. C is added before
    // A below, so the tie at 0 shows that registration decides, not creation.
    Component::HookMaskOf<B>();
    Component::HookMaskOf<C>();
    Component::HookMaskOf<D>();
    Component::SetExecutionOrder<B>(10);
    Component::SetExecutionOrder<D>(-5);
    AddTagged<B>(1);
    AddTagged<C>(1);
    AddTagged<A>(1);
    AddTagged<D>(1);
    AddTagged<B>(2);
    AddTagged<A>(2);
    world.Step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"d1", "a1", "a2", "c1", "b1", "b2"}));

    // A new order takes effect at the next pass.
    Component::SetExecutionOrder<B>(-10);
    EXPECT_EQ(Component::ExecutionOrderOf<B>(), -10);
    g_log.clear();
    world.Step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b1", "b2", "d1", "a1", "a2", "c1"}));
    // Orders are set by static calls on the type, not on the World, so the test puts back 0.
    Component::SetExecutionOrder<B>(0);
    Component::SetExecutionOrder<D>(0);
}

TEST_F(FrameTest, DisablingKeepsTheRestInEnableOrder) {
    using E = Tagged<'e'>;
    std::vector<E*> e;
    for (int i = 0; i < 5; ++i) e.push_back(AddTagged<E>(i));
    world.Step();
    // Leaves the list as e0, gap, e2, gap, e4, and then e1 at the end; e3 stays out.
    e[1]->SetEnabled(false);
    e[3]->SetEnabled(false);
    e[1]->SetEnabled(true);  // re-enabled: goes to the back
    g_log.clear();
    world.Step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"e0", "e2", "e4", "e1"}));
    g_log.clear();
    world.Step();  // after the holes closed
    EXPECT_EQ(g_log, (std::vector<std::string>{"e0", "e2", "e4", "e1"}));
}

// Components of one type made one after another are walked as one stretch of memory; one of
// them switching another of its own type during the pass must keep the same guarantees,
// wherever the other lies in the stretch (and whichever way the pool handed cells out).
TEST_F(FrameTest, ChangesWithinOneTypeDuringAPassTakeEffectAfterIt) {
    struct Peer : Component {
        int index = 0;
        Peer* target = nullptr;
        bool reenable = false;
        void Update() override {
            g_log.push_back("p" + std::to_string(index));
            if (!target) return;
            target->SetEnabled(false);
            if (reenable) target->SetEnabled(true);
            target = nullptr;
        }
    };
    struct Case {
        const char* name;
        int target;
        bool reenable;
        std::vector<std::string> pass, next;
    };
    const Case cases[] = {
        {"ahead", 4, false, {"p0", "p1", "p2", "p3", "p5"}, {"p0", "p1", "p2", "p3", "p5"}},
        {"right after", 3, false, {"p0", "p1", "p2", "p4", "p5"}, {"p0", "p1", "p2", "p4", "p5"}},
        {"the last", 5, false, {"p0", "p1", "p2", "p3", "p4"}, {"p0", "p1", "p2", "p3", "p4"}},
        {"behind", 0, false, {"p0", "p1", "p2", "p3", "p4", "p5"}, {"p1", "p2", "p3", "p4", "p5"}},
        {"itself", 2, false, {"p0", "p1", "p2", "p3", "p4", "p5"}, {"p0", "p1", "p3", "p4", "p5"}},
        {"ahead, back on", 4, true, {"p0", "p1", "p2", "p3", "p5"}, {"p0", "p1", "p2", "p3", "p5", "p4"}},
        {"behind, back on", 1, true, {"p0", "p1", "p2", "p3", "p4", "p5"}, {"p0", "p2", "p3", "p4", "p5", "p1"}},
    };
    for (bool downwards : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (downwards ? ", cells handed out downwards" : ""));
            World w{std::make_unique<VirtualClock>(1.0 / 50.0)};
            std::vector<Peer*> peers(6);
            std::vector<GameObject*> objects(6);
            // Made in reverse and enabled in order: each cell lies below the one before it.
            for (int k = 0; k < 6; ++k) {
                const int i = downwards ? 5 - k : k;
                objects[static_cast<size_t>(i)] = GameObject::Create("p");
                objects[static_cast<size_t>(i)]->SetActive(false);
                peers[static_cast<size_t>(i)] = objects[static_cast<size_t>(i)]->AddComponent<Peer>();
                peers[static_cast<size_t>(i)]->index = i;
            }
            for (GameObject* g : objects) g->SetActive(true);
            w.Step();
            peers[2]->target = peers[static_cast<size_t>(c.target)];
            peers[2]->reenable = c.reenable;
            g_log.clear();
            w.Step();
            EXPECT_EQ(g_log, c.pass);
            g_log.clear();
            w.Step();
            EXPECT_EQ(g_log, c.next);
        }
    }
}

TEST_F(FrameTest, ChangesDuringAPassTakeEffectAfterIt) {
    struct Late : Component {
        int updates = 0, lates = 0;
        void Update() override { ++updates; }
        void LateUpdate() override { ++lates; }
    };
    // Makes its changes once: the pointers are cleared after use, so the first step, with none
    // set, and the third change nothing.
    struct Switcher : Component {
        Late* enableMe = nullptr;
        Late* disableMe = nullptr;
        Late* flickerMe = nullptr;
        void Update() override {
            if (enableMe) enableMe->SetEnabled(true);
            if (disableMe) disableMe->SetEnabled(false);
            if (flickerMe) {
                flickerMe->SetEnabled(false);
                flickerMe->SetEnabled(true);
            }
            enableMe = disableMe = flickerMe = nullptr;
        }
    };
    Component::SetExecutionOrder<Switcher>(-1);  // runs before the Late components
    auto* sw = GameObject::Create("s")->AddComponent<Switcher>();
    auto* enabled = GameObject::Create("a")->AddComponent<Late>();
    auto* disabled = GameObject::Create("b")->AddComponent<Late>();
    auto* flickered = GameObject::Create("c")->AddComponent<Late>();
    world.Step();
    // After one step each count is 1. This component is switched off between passes, so that its
    // return happens during Update.
    enabled->SetEnabled(false);
    sw->enableMe = enabled;
    sw->disableMe = disabled;
    sw->flickerMe = flickered;
    world.Step();
    // LateUpdate is a separate pass that starts after Update has ended, so a component enabled in
    // Update misses that frame's Update and still gets its LateUpdate.
    EXPECT_EQ(enabled->updates, 1) << "enabled during Update: joins after the pass";
    EXPECT_EQ(enabled->lates, 2) << "...and is in for LateUpdate";
    EXPECT_EQ(disabled->updates, 1) << "disabled ahead of its turn: not called";
    EXPECT_EQ(flickered->updates, 1) << "re-enabled in the pass: once, after it";
    EXPECT_EQ(flickered->lates, 2);
    world.Step();
    EXPECT_EQ(enabled->updates, 2);
    EXPECT_EQ(flickered->updates, 2);
    EXPECT_EQ(flickered->lates, 3) << "listed once, not twice";
    Component::SetExecutionOrder<Switcher>(0);
}

TEST_F(FrameTest, ComponentsBuiltByAFactoryRunTheirHooksUnderTheirRegisteredName) {
    // The data loader's path: a factory that hands over the component and its hook mask.
    struct Hidden : Component {
        int fixed = 0, updates = 0;
        void FixedUpdate() override { ++fixed; }
        void Update() override { ++updates; }
    };
    GameObject* g = GameObject::Create("g");
    // The unique_ptr hands ownership to the object. The mask is worked out here, where the
    // concrete type is known, and the returned pointer is cast back to that type.
    auto* h = static_cast<Hidden*>(g->AttachComponent(std::make_unique<Hidden>(), Component::HookMaskOf<Hidden>(), "Hidden"));
    auto* plain = g->AddComponent<Hidden>();
    world.Run(3);
    EXPECT_EQ(h->updates, 3);
    EXPECT_EQ(h->fixed, 3);
    EXPECT_EQ(plain->updates, 3);
    EXPECT_EQ(h->typeName(), "Hidden");
    EXPECT_EQ(plain->typeName(), "") << "added in code, not by the registry";
}

TEST_F(FrameTest, DeltaTimeFollowsThePhase) {
    struct Probe : Component {
        float fixedDt = -1, updateDt = -1;
        // The same Time::deltaTime() call answers with the fixed step inside FixedUpdate and with
        // the frame's length inside Update.
        void FixedUpdate() override { fixedDt = Time::deltaTime(); }
        void Update() override { updateDt = Time::deltaTime(); }
    };
    Time::SetFixedDeltaTime(0.01f);  // two fixed steps per 20 ms frame
    auto* p = GameObject::Create("p")->AddComponent<Probe>();
    world.Run(2);
    EXPECT_FLOAT_EQ(p->fixedDt, 0.01f);
    EXPECT_FLOAT_EQ(p->updateDt, 0.02f);
}

TEST_F(FrameTest, RefsStayAbsentWhenTheirSlotIsReused) {
    GameObject* first = GameObject::Create("first");
    Ref<GameObject> old(first);
    // Copied out now, since first dangles once the object is destroyed.
    const uint64_t oldId = first->instanceId();
    world.DestroyImmediate(first);
    EXPECT_FALSE(old);
    // The freed slot is handed out again; the old handle's generation no longer matches.
    std::vector<Ref<GameObject>> fresh;
    // Several objects are made so that one of them lands in the freed slot; a handle that compared
    // slots alone would come back to life here.
    for (int i = 0; i < 4; ++i) fresh.emplace_back(GameObject::Create("n"));
    EXPECT_FALSE(old);
    for (auto& r : fresh) {
        EXPECT_TRUE(r);
        EXPECT_NE(r->instanceId(), oldId);
    }
    Ref<Component> none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FrameTest, SystemsRunByPhaseThenOrderWithTheFrameTimes) {
    std::vector<std::string> ran;
    std::vector<FrameTimes> seen;
    auto add = [&](SystemPhase phase, std::string name, int order) {
        world.AddSystem(
            phase, name,
            [&ran, &seen, name](const FrameTimes& t) {
                ran.push_back(name);
                seen.push_back(t);
            },
            order);
    };
    add(SystemPhase::FrameEnd, "end", 0);
    add(SystemPhase::Late, "late+5", 5);
    add(SystemPhase::Late, "late-5", -5);
    add(SystemPhase::Late, "late0", 0);
    add(SystemPhase::FixedStep, "fixed", 0);
    add(SystemPhase::FrameStart, "start", 0);
    add(SystemPhase::Input, "input", 0);
    add(SystemPhase::Pump, "pump", 0);
    world.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"pump", "input", "start", "fixed", "late-5", "late0", "late+5", "end"}));
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_FALSE(seen[0].fixedStep);
    EXPECT_FLOAT_EQ(seen[0].deltaTime, 0.02f);
    EXPECT_EQ(seen[0].frameCount, 1);
    EXPECT_TRUE(seen[3].fixedStep);
    EXPECT_FLOAT_EQ(seen[3].deltaTime, Time::fixedDeltaTime());
    EXPECT_DOUBLE_EQ(seen[3].time, Time::fixedTime());
    // At half speed a 20 ms frame is 10 ms of game time, and no fixed step is due yet.
    Time::SetTimeScale(0.5f);
    ran.clear();
    seen.clear();
    world.Step();
    EXPECT_EQ(ran, (std::vector<std::string>{"pump", "input", "start", "late-5", "late0", "late+5", "end"}));
    EXPECT_FLOAT_EQ(seen[0].deltaTime, 0.01f);
    EXPECT_FLOAT_EQ(seen[0].unscaledDeltaTime, 0.02f);
    EXPECT_FLOAT_EQ(seen[0].timeScale, 0.5f);
    EXPECT_EQ(seen[0].frameCount, 2);
    Time::SetTimeScale(1.0f);
}

TEST_F(FrameTest, SystemsAddedOrRemovedDuringATickAreSafe) {
    int selfRemoving = 0, added = 0, after = 0;
    int selfId = 0;
    selfId = world.AddSystem(SystemPhase::Late, "once", [&](const FrameTimes&) {
        ++selfRemoving;
        world.RemoveSystem(selfId);
        world.AddSystem(SystemPhase::Late, "added", [&](const FrameTimes&) { ++added; }, -100);
    });
    world.AddSystem(SystemPhase::Late, "after", [&](const FrameTimes&) { ++after; });
    world.Step();
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(added, 0) << "joins at the phase's next turn";
    EXPECT_EQ(after, 1);
    world.Run(2);
    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(added, 2);
    EXPECT_EQ(after, 3);
}

namespace {

const char* PhaseName(SystemPhase p) {
    switch (p) {
        case SystemPhase::Pump: return "Pump";
        case SystemPhase::Input: return "Input";
        case SystemPhase::FrameStart: return "FrameStart";
        case SystemPhase::FixedStep: return "FixedStep";
        case SystemPhase::Late: return "Late";
        case SystemPhase::Render: return "Render";
        case SystemPhase::FrameEnd: return "FrameEnd";
    }
    return "?";
}

}  // namespace

// The order production runs, not one built for the test: campaign level 3 set up as the
// headless runner does (app/MissionRun.cpp) and played by the bot for a while, so every
// service the mission uses has installed its system. Each engine system sits in its stated
// phase at its own order value: none of them runs where it does because of when its service
// happened to be made.
TEST(MissionFrame, AHeadlessMissionRunsItsSystemsInTheStatedOrder) {
    hf::test::TempDir scratch{"hf_frame_mission"};
    ASSERT_TRUE(Prefs::Open(scratch.path()));
    app::RegisterAllComponents();
    AudioSystem::UseSilentDevice(true);
    std::vector<std::string> order;
    std::map<std::pair<int, int>, std::string> byPlace;
    {
        World world{std::make_unique<VirtualClock>(1.0 / 60.0)};
        Random::InitState(1);
        MissionStats::Reset();
        PlayJournal::Reset();
        GameController::_gameStatus = GameStatus::INGAME;
        app::Options o;
        o.headless = true;
        o.autoplay = true;
        o.mode = 0;
        o.level = 2;
        o.seed = 1;
        app::ApplyMissionSelection(o);
        std::string err;
        ASSERT_TRUE(SceneManager::LoadSceneNow(static_cast<int>(Scenes::Gameplay), LoadSceneMode::Single, &err)) << err;
        app::PrepareMission(o);
        world.Run(600);
        for (const SystemInfo& s : world.systems()) {
            order.push_back(std::string(PhaseName(s.phase)) + ":" + s.name);
            auto [it, fresh] = byPlace.emplace(std::make_pair(static_cast<int>(s.phase), s.order), s.name);
            EXPECT_TRUE(fresh) << s.name << " and " << it->second << " share one place in " << PhaseName(s.phase)
                               << ": their order would be that of their making";
        }
    }
    Prefs::Close();
    EXPECT_EQ(order, (std::vector<std::string>{
                         "Pump:window events",
                         "Input:input snapshot",
                         "FrameStart:navigation",
                         "FrameStart:tweens",
                         "FixedStep:physics",
                         "Late:animators",
                         "Late:particles",
                         "Late:ui events",
                         "Late:audio",
                         "Render:render",
                         "FrameEnd:scene loads",
                     }));
}
