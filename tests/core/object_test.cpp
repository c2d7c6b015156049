/*
 * Checks the object model through a live World: hook order, activation, deferred destruction,
 * lookups, scene unloading, transforms and typed component queries. Most lifecycle tests follow
 * one path: build objects, clear the shared call log, step the world or switch an object, then
 * compare the log with the exact sequence expected. The fixture's World must exist before objects
 * are made, since GameObject::Create is static and takes no world. Handles of type Ref show
 * whether an object is still there after a step, where a raw pointer could not be asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/core/World.h"

using namespace hf;

namespace {

// Shared by all recorders, so calls from different objects appear in one sequence. Tests clear it
// midway to leave out the hooks that setup caused.
std::vector<std::string> g_calls;

// Records every hook with its owner's name.
struct Recorder : Component {
    // Empty until AddRecorder or the test sets it. A hook that ran before that would log ".Awake"
    // with no owner.
    std::string id;
    void Awake() override { g_calls.push_back(id + ".Awake"); }
    void OnEnable() override { g_calls.push_back(id + ".OnEnable"); }
    void Start() override { g_calls.push_back(id + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(id + ".FixedUpdate"); }
    void Update() override { g_calls.push_back(id + ".Update"); }
    void LateUpdate() override { g_calls.push_back(id + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(id + ".OnDestroy"); }
};

// Overrides a single hook, which lets the mask test expect an exact value. It also serves as a
// plain type to look up, count and destroy.
struct UpdateOnly : Component {
    int updates = 0;
    void Update() override { ++updates; }
};

// Returns the recorder with its id in place before its first hook. Awake and OnEnable have already
// run if the object was active in the hierarchy on entry.
Recorder* AddRecorder(GameObject* g, std::string id) {
    // Set the id before hooks run: build inactive, then activate.
    bool was = g->activeSelf();
    g->SetActive(false);
    auto* r = g->AddComponent<Recorder>();
    r->id = std::move(id);
    // Puts back the earlier state instead of forcing the object on, so a recorder added to an
    // inactive object stays unawakened.
    g->SetActive(was);
    return r;
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    World world{std::make_unique<VirtualClock>(1.0 / 50.0)};  // one fixed step per frame
};

}  // namespace

TEST_F(CoreTest, HookMaskListsOnlyOverriddenHooks) {
    // Compares the whole mask, not one bit, so a hook reported without being overridden fails
    // here.
    EXPECT_EQ(Component::HookMaskOf<UpdateOnly>(), Component::kUpdate);
    uint32_t rec = Component::HookMaskOf<Recorder>();
    EXPECT_TRUE(rec & Component::kAwake);
    EXPECT_FALSE(rec & Component::kOnGUI);
}

// Awake and OnEnable run inside the activation, before any frame. Start waits for the first step,
// comes ahead of FixedUpdate, and is missing from the second frame because it runs once.
TEST_F(CoreTest, LifecycleOrderOverTwoFrames) {
    GameObject* g = GameObject::Create("a");
    AddRecorder(g, "a");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    g_calls.clear();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    g_calls.clear();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

// An object made in the middle of Update wakes at once, but gets no Start, Update or LateUpdate in
// that frame.
TEST_F(CoreTest, ComponentAddedDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
    struct Spawner : Component {
        // Without this flag each frame would spawn another recorder, and the second frame's log
        // would mix two objects.
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            AddRecorder(GameObject::Create("late"), "late");
        }
    };
    GameObject::Create("s")->AddComponent<Spawner>();
    world.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    g_calls.clear();
    world.Step();
    // The first entry is enough: if Start leads the log, it came before the new object's
    // FixedUpdate and Update.
    EXPECT_EQ(g_calls.front(), "late.Start");
}

// The recorder sits on the child while only the parent is switched, so the logged hooks show the
// change travelling down the tree. The child's own flag stays true, which is what lets it come
// back with the parent.
TEST_F(CoreTest, DeactivatingAParentDisablesTheSubtreeAndReactivationEnablesIt) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c", &parent->transform());
    AddRecorder(child, "c");
    g_calls.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable"}));
    world.Step();
    EXPECT_EQ(g_calls.size(), 1u) << "no hooks run while inactive";
    g_calls.clear();
    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnEnable"})) << "Awake runs only once";
}

// Sets the id by hand because the object is already inactive. The empty log shows that
// AddComponent holds back Awake until the first activation.
TEST_F(CoreTest, ObjectCreatedInactiveAwakesOnFirstActivation) {
    GameObject* g = GameObject::Create("g");
    g->SetActive(false);
    auto* r = g->AddComponent<Recorder>();
    r->id = "g";
    EXPECT_TRUE(g_calls.empty());
    g->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"g.Awake", "g.OnEnable"}));
}

// Destroy only schedules the removal. The handle must still read as present inside the hook that
// asked for it, and handles to the object, its child and the child's component must all read
// absent once the step returns.
TEST_F(CoreTest, DestroyIsDeferredToFrameEndAndRefsReadAbsentAfter) {
    GameObject* parent = GameObject::Create("p");
    GameObject* child = GameObject::Create("c", &parent->transform());
    AddRecorder(parent, "p");
    auto* rc = AddRecorder(child, "c");
    Ref<GameObject> refParent(parent), refChild(child);
    Ref<Recorder> refComp(rc);

    struct Killer : Component {
        Ref<GameObject> target;
        bool sawAliveAfterDestroy = false;
        void Update() override {
            if (!target) return;
            Destroy(target.get());
            // Read straight after Destroy in the same hook, as this is the moment at which
            // deferral can be seen.
            sawAliveAfterDestroy = static_cast<bool>(target);
            target.Reset();
        }
    };
    auto* k = GameObject::Create("k")->AddComponent<Killer>();
    k->target = refParent;
    g_calls.clear();
    world.Step();
    EXPECT_TRUE(k->sawAliveAfterDestroy);
    EXPECT_FALSE(refParent);
    EXPECT_FALSE(refChild);
    EXPECT_FALSE(refComp);
    // Disable runs for the whole tree before any OnDestroy.
    std::vector<std::string> tail(g_calls.end() - 4, g_calls.end());
    // Only the last four entries are compared, since the same frame also logged the usual Start
    // and update hooks. Within both sweeps the child comes before its parent.
    EXPECT_EQ(tail, (std::vector<std::string>{"c.OnDisable", "p.OnDisable", "c.OnDestroy", "p.OnDestroy"}));
    EXPECT_EQ(GameObject::Find("c"), nullptr);
}

TEST_F(CoreTest, DelayedDestroyWaitsScaledTime) {
    GameObject* g = GameObject::Create("g");
    Ref<GameObject> r(g);
    Destroy(g, 0.1f);  // five 20 ms frames
    // Four frames make 0.08 s, short of the delay; the fifth brings it to 0.1 s.
    world.Run(4);
    EXPECT_TRUE(r);
    world.Run(1);
    EXPECT_FALSE(r);
}

// Passing a component to Destroy removes that component alone, and its owner must still give a
// valid handle afterwards.
TEST_F(CoreTest, DestroyingAComponentLeavesTheObject) {
    GameObject* g = GameObject::Create("g");
    auto* u = g->AddComponent<UpdateOnly>();
    Ref<UpdateOnly> r(u);
    world.Step();
    Destroy(u);
    world.Step();
    EXPECT_FALSE(r);
    EXPECT_EQ(g->GetComponent<UpdateOnly>(), nullptr);
    EXPECT_TRUE(Ref<GameObject>(g));
}

// Both objects carry the tag but only the active one is counted. The type search finds the
// inactive object's component only when passed true.
TEST_F(CoreTest, FindByTypeTagAndNameSkipInactiveUnlessAsked) {
    GameObject* a = GameObject::Create("alpha");
    a->SetTag("Enemy");
    GameObject* b = GameObject::Create("beta");
    b->SetTag("Enemy");
    b->AddComponent<UpdateOnly>();
    b->SetActive(false);
    EXPECT_EQ(GameObject::Find("alpha"), a);
    EXPECT_EQ(GameObject::Find("beta"), nullptr);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Enemy").size(), 1u);
    EXPECT_EQ(FindObjectOfType<UpdateOnly>(), nullptr);
    EXPECT_NE(FindObjectOfType<UpdateOnly>(true), nullptr);
}

TEST_F(CoreTest, KeptObjectsSurviveSceneUnload) {
    Scene* s = world.CreateScene("one", 1);
    // Made active before the objects are created, because Create takes no scene and the new
    // objects are meant to belong to this one.
    world.SetActiveScene(s);
    GameObject* kept = GameObject::Create("kept");
    GameObject* gone = GameObject::Create("gone");
    DontDestroyOnLoad(kept);
    Ref<GameObject> rk(kept), rg(gone);
    world.UnloadAllScenes();
    EXPECT_TRUE(rk);
    EXPECT_FALSE(rg);
}

// ---- transforms ---------------------------------------------------------------------------

namespace {
// Compares each axis with a tolerance, since rotations leave small rounding errors that an exact
// comparison would reject.
void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

TEST_F(CoreTest, TransformHierarchyComposesAndPointTransformsInvert) {
    GameObject* p = GameObject::Create("p");
    p->transform().SetPosition({10, 0, 0});
    p->transform().SetEulerAngles({0, 90, 0});
    p->transform().SetLocalScale({2, 2, 2});
    GameObject* c = GameObject::Create("c", &p->transform());
    c->transform().SetLocalPosition({0, 0, 1});
    // Yaw 90 turns local forward (+Z) into world +X; scale 2 doubles the offset.
    ExpectNear(c->transform().position(), {12, 0, 0});
    ExpectNear(p->transform().forward(), {1, 0, 0});
    ExpectNear(p->transform().right(), {0, 0, -1});
    // Scale, rotation and offset all take part: (1, 2, 3) doubles to (2, 4, 6), yaw 90 turns that
    // into (6, 4, -2), and the position makes it (16, 4, -2). The inverse has to undo these in the
    // opposite order to get back.
    Vector3 w = p->transform().TransformPoint({1, 2, 3});
    ExpectNear(p->transform().InverseTransformPoint(w), {1, 2, 3});

    // Reparent keeping the world pose, then detach.
    GameObject* q = GameObject::Create("q");
    q->transform().SetPosition({0, 5, 0});
    // The true argument keeps the world position and recomputes the local one. The new parent has
    // no rotation or scale, so local is (12, 0, 0) minus (0, 5, 0), or (12, -5, 0).
    c->transform().SetParent(&q->transform(), true);
    ExpectNear(c->transform().position(), {12, 0, 0});
    ExpectNear(c->transform().localPosition(), {12, -5, 0});
    q->transform().DetachChildren();
    EXPECT_EQ(c->transform().parent(), nullptr);
    ExpectNear(c->transform().position(), {12, 0, 0});
}

TEST_F(CoreTest, EulerAnglesRoundTripIn0To360AndLookAt) {
    struct Case {
        Vector3 euler;
    };
    for (Case k : {Case{{10, 20, 30}}, Case{{350, 0, 0}}, Case{{0, 270, 0}}, Case{{45, 180, 5}}}) {
        Vector3 e = Quaternion::Euler(k.euler).eulerAngles();
        Quaternion back = Quaternion::Euler(e);
        // Compares rotations by the angle between them, as different Euler triples can describe
        // the same rotation.
        EXPECT_LT(Quaternion::Angle(back, Quaternion::Euler(k.euler)), 0.05f) << k.euler.x << "," << k.euler.y;
        // Each angle must lie from 0 up to but not including 360, so a pitch of 350 may not come
        // back as -10.
        for (float v : {e.x, e.y, e.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 360.0f);
        }
    }
    GameObject* g = GameObject::Create("g");
    g->transform().LookAt(Vector3{0, 0, -5});
    ExpectNear(g->transform().forward(), {0, 0, -1});
    // Forward alone would also accept a half turn about X, which faces the same way but upside
    // down.
    ExpectNear(g->transform().up(), {0, 1, 0});
}

TEST_F(CoreTest, StateHashFollowsPosesAndActivity) {
    GameObject* a = GameObject::Create("a");
    world.Step();
    uint64_t h0 = world.StateHash();
    EXPECT_EQ(world.StateHash(), h0);
    // A shift far below the tolerance ExpectNear uses. It must still change the hash, so poses
    // cannot be rounded coarsely before hashing.
    a->transform().SetPosition({0, 0, 1e-6f});
    uint64_t h1 = world.StateHash();
    EXPECT_NE(h1, h0);
    a->SetActive(false);
    EXPECT_NE(world.StateHash(), h1);
}

// Accepting this would close a loop in which each object is the other's ancestor. The call leaves
// the parent as it was, here none, and logs the reason.
TEST_F(CoreTest, ParentingUnderOwnDescendantIsRefused) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b", &a->transform());
    LogCapture log;
    a->transform().SetParent(&b->transform());
    EXPECT_EQ(a->transform().parent(), nullptr);
    EXPECT_TRUE(log.Contains("descendant"));
}

namespace {
// Shapes of class that a cached cast must get right: a base, an interface beside Component
// (a cross-cast with a non-zero offset), and two unrelated leaves sharing both.
struct IHealth {
    virtual ~IHealth() = default;
    virtual int health() const = 0;
};
// Being Medic's first base, its three doubles typically push the Unit and Component parts away
// from the start of the object. A cast that reused the address unchanged would then return a wrong
// pointer.
struct Padding {
    virtual ~Padding() = default;
    double pad[3] = {1, 2, 3};
};
// Medic derives from it and Crate does not, so the same query must hit on one and miss on the
// other.
struct Unit : Component {};
struct Medic : Padding, Unit, IHealth {
    int health() const override { return 7; }
};
struct Crate : Component, IHealth {
    int health() const override { return 3; }
};
}  // namespace

TEST_F(CoreTest, GetComponentAnswersByDynamicTypeForBasesInterfacesAndMisses) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    auto* medic = a->AddComponent<Medic>();
    auto* crate = b->AddComponent<Crate>();
    b->AddComponent<UpdateOnly>();
    // Twice each: the first answer is worked out, the second comes from what was kept.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // The expected pointers come from static_cast, so each answer is checked against the
        // compiler's own offset for that base.
        EXPECT_EQ(a->GetComponent<Unit>(), static_cast<Unit*>(medic));
        EXPECT_EQ(a->GetComponent<IHealth>(), static_cast<IHealth*>(medic));
        EXPECT_EQ(a->GetComponent<IHealth>()->health(), 7);
        // A miss is asked for twice as well, so a null answer has to hold on the second pass too.
        EXPECT_EQ(a->GetComponent<Crate>(), nullptr);
        EXPECT_EQ(b->GetComponent<Unit>(), nullptr);
        EXPECT_EQ(b->GetComponent<IHealth>(), static_cast<IHealth*>(crate));
        EXPECT_EQ(b->GetComponent<IHealth>()->health(), 3);
        // Asking for the base type returns every component on the object, here the Crate and the
        // UpdateOnly.
        EXPECT_EQ(b->GetComponents<Component>().size(), 2u);
        EXPECT_EQ(b->GetComponent<UpdateOnly>(), b->GetComponents<UpdateOnly>().at(0));
    }
    // Many objects of either type, interleaved: each gets its own type's answer.
    std::vector<GameObject*> objs;
    for (int i = 0; i < 40; ++i) objs.push_back(GameObject::Create("o" + std::to_string(i)));
    // Odd objects get a Crate and even ones a Medic. The cast gives both branches the common type
    // Component*, without which the conditional would not compile.
    for (int i = 0; i < 40; ++i) (i % 2 ? static_cast<Component*>(objs[i]->AddComponent<Crate>()) : objs[i]->AddComponent<Medic>());
    // The type changes at every step, so an answer kept for one object's type and wrongly reused
    // for the next shows up as 7 where 3 is due, or as a Unit on a Crate.
    for (int i = 0; i < 40; ++i) {
        ASSERT_NE(objs[i]->GetComponent<IHealth>(), nullptr);
        EXPECT_EQ(objs[i]->GetComponent<IHealth>()->health(), i % 2 ? 3 : 7);
        EXPECT_EQ(objs[i]->GetComponent<Unit>() != nullptr, i % 2 == 0);
    }
}
