/*
 * Loads scenes and templates from JSON written to a scratch folder and checks the objects that
 * come out, or the error when a file is refused. The fixture writes a small default set of files,
 * and a test that needs its own content overwrites one before loading it. Scenes are loaded by
 * their index in the build list, at once, deferred to a Step of the world, or asynchronously,
 * while templates are loaded by name and then instantiated. Door and Hinge are the components the
 * files describe, and must be registered before a file that names them is loaded. A failed load is
 * expected to leave the world as it was.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "tests/support/TempDir.h"

using namespace hf;

namespace {

// Has one field for each kind of value the tests load: numbers, flag, text, vector, colour, list,
// object reference, component reference and template. The initial values matter too, because a
// field the file leaves out keeps them, as speed does for the Door on Back.
struct Door : Component {
    float speed = 1;
    int code = 0;
    bool locked = false;
    std::string label;
    Vector3 offset;
    Color tint;
    std::vector<float> stops;
    Ref<GameObject> frame;
    Ref<Door> partner;
    Prefab spawn;
    void Awake() override {
        // References resolve before any Awake runs.
        seenFrameAtAwake = static_cast<bool>(frame);
    }
    // Not registered as a field, so a file cannot set it; it turns true only if frame was already
    // resolved when Awake ran.
    bool seenFrameAtAwake = false;
};

// Sits on a child and points back at a Door, so references are tested up the tree as well as down.
// The file gives the path of an object, and the loader has to find the Door on it.
struct Hinge : Component {
    Ref<Door> door;
};

// The strings are the names the JSON uses, and a key that is not listed here is an unknown field
// to the loader. SetUp calls this before each test, so registering the same type again has to be
// harmless.
void RegisterTypes() {
    Registry::Register<Door>("Door")
        .Field("speed", &Door::speed)
        .Field("code", &Door::code)
        .Field("locked", &Door::locked)
        .Field("label", &Door::label)
        .Field("offset", &Door::offset)
        .Field("tint", &Door::tint)
        .Field("stops", &Door::stops)
        .Field("frame", &Door::frame)
        .Field("partner", &Door::partner)
        .Field("spawn", &Door::spawn);
    Registry::Register<Hinge>("Hinge").Field("door", &Hinge::door);
}

// GoogleTest builds a new fixture for each test, so every test gets its own folder and its own
// World, already made when SetUp runs.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTypes();
        dir = scratch / "data";
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
        Content::SetRoot(dir);
        // Templates are cached by name, so one loaded earlier under the same name must not stand
        // in for the file written below.
        Prefabs::ClearCache();
        // The position in this list is the build index: zero.json is 0, one.json is 1 and two.json
        // is 2.
        Write("scenes/build.json", R"({"scenes": ["zero.json", "one.json", "two.json"]})");
        Write("scenes/zero.json", R"({"name": "Zero", "objects": [{"name": "A"}]})");
        // Front refers to Back, which comes later in the file, and Back refers to Front, so
        // references can only be resolved once all the objects exist. Scene paths start at a
        // top-level object, as in House/Frame.
        Write("scenes/one.json", R"({"name": "One", "objects": [
            {"name": "House", "position": [1, 2, 3], "children": [
                {"name": "Frame"},
                {"name": "Front", "components": [{"type": "Door", "speed": 2.5, "code": 7, "locked": true,
                  "label": "front", "offset": [0, 1, 0], "tint": [1, 0, 0], "stops": [0.5, 1],
                  "frame": "House/Frame", "partner": "House/Back", "spawn": "Guard"}]},
                {"name": "Back", "components": [{"type": "Door", "frame": "House/Frame", "partner": "House/Front"}]}
            ]}]})");
        // Tests that need a scene of their own overwrite this file and load index 2.
        Write("scenes/two.json", R"({"name": "Two", "objects": [{"name": "Extra", "active": false}]})");
        // Paths inside a template start from its root, without the root's name: Body is the child,
        // and the dot used by the Hinge on Body means the Guard root, not Body itself.
        Write("templates/Guard.json", R"({"root": {"name": "Guard", "components": [{"type": "Door", "frame": "Body"}],
            "children": [{"name": "Body", "components": [{"type": "Hinge", "door": "."}]}]}})");
    }
    // The content root and the template cache are set through static calls, not held by the
    // fixture, so they are put back by hand. World is a member and is still alive here.
    void TearDown() override {
        Content::SetRoot({});
        Prefabs::ClearCache();
        std::filesystem::remove_all(dir);
    }
    // Replaces the file if it exists, and the temporary stream closes before the call returns, so
    // a load may follow at once. The folder must already exist, because opening a stream does not
    // create it.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }

    hf::test::TempDir scratch{"hf_loader"};
    std::filesystem::path dir;
    // Declared last, so it is destroyed first, while the path members are still there.
    World world;
};

// Puts the captured lines into one string for failure messages, so a failed Contains shows what
// was logged instead.
std::string Joined(const LogCapture& log) {
    std::string all;
    for (auto& l : log.lines()) all += l.text + "\n";
    return all;
}

}  // namespace

TEST_F(LoaderTest, SceneFieldsAndReferencesLoad) {
    std::string err;
    Scene* s = SceneManager::LoadSceneNow(1, LoadSceneMode::Single, &err);
    ASSERT_NE(s, nullptr) << err;
    EXPECT_EQ(s->name(), "One");
    EXPECT_EQ(s->buildIndex(), 1);
    GameObject* front = GameObject::Find("Front");
    ASSERT_NE(front, nullptr);
    Door* d = front->GetComponent<Door>();
    EXPECT_FLOAT_EQ(d->speed, 2.5f);
    EXPECT_EQ(d->code, 7);
    EXPECT_TRUE(d->locked);
    EXPECT_EQ(d->label, "front");
    EXPECT_EQ(d->offset, Vector3(0, 1, 0));
    // The file gives three numbers for the tint, and the alpha comes out as 1.
    EXPECT_EQ(d->tint, Color(1, 0, 0, 1));
    // The outer parentheses keep the macro from taking the comma inside the braces as one between
    // its arguments.
    EXPECT_EQ(d->stops, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(d->frame.get(), GameObject::Find("Frame"));
    EXPECT_EQ(d->partner.get(), GameObject::Find("Back")->GetComponent<Door>());
    EXPECT_TRUE(d->seenFrameAtAwake);
    EXPECT_EQ(d->spawn.name(), "Guard");
    // Front has no position of its own, so its world position is that of House, (1, 2, 3).
    EXPECT_EQ(front->transform().position(), Vector3(1, 2, 3));
}

TEST_F(LoaderTest, SingleLoadReplacesAllButKeptObjects) {
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneNow(0, LoadSceneMode::Single, &err), nullptr) << err;
    GameObject* kept = GameObject::Create("Kept");
    DontDestroyOnLoad(kept);
    // A Ref turns false once its object is destroyed, so it can be tested after the load, where a
    // raw pointer would dangle.
    Ref<GameObject> a(GameObject::Find("A")), k(kept);
    SceneManager::LoadScene(1);  // deferred to the end of the frame
    EXPECT_TRUE(a);
    world.Step();
    EXPECT_FALSE(a);
    EXPECT_TRUE(k);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "One");
    // Kept is still alive but does not make a second entry in the scene list.
    EXPECT_EQ(world.scenes().size(), 1u);
}

TEST_F(LoaderTest, AdditiveAsyncLoadReportsProgressAndHoldsActivation) {
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneNow(0, LoadSceneMode::Single, &err), nullptr) << err;
    int loadedEvents = 0;
    // Subscribed after scene zero has loaded, so the count covers only the additive load.
    Connection c = SceneManager::sceneLoaded().Subscribe([&](Scene*, LoadSceneMode m) {
        EXPECT_EQ(m, LoadSceneMode::Additive);
        ++loadedEvents;
    });
    auto op = SceneManager::LoadSceneAsync(1, LoadSceneMode::Additive);
    // Set before the first Step, so the load cannot activate in any of the five frames below.
    op->allowSceneActivation = false;
    std::vector<float> progress;
    for (int i = 0; i < 5; ++i) {
        world.Step();
        progress.push_back(op->progress());
    }
    EXPECT_FALSE(op->isDone());
    // With activation held back, progress stops at 0.9; the rest comes with the activation itself.
    EXPECT_FLOAT_EQ(progress.back(), 0.9f);
    // Equal neighbours count as sorted, so standing still at 0.9 passes while a step backwards
    // fails.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(GameObject::Find("Front"), nullptr) << "objects stay dormant until activation";
    op->allowSceneActivation = true;
    // By now only the activation is left, so a single Step has to finish the load.
    world.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_NE(GameObject::Find("Front"), nullptr);
    EXPECT_NE(GameObject::Find("A"), nullptr) << "additive keeps the first scene";
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_EQ(world.scenes().size(), 2u);
}

TEST_F(LoaderTest, TemplateInstancesRemapInternalReferences) {
    std::string err;
    Prefab p = Prefabs::Load("Guard", &err);
    ASSERT_TRUE(p) << err;
    GameObject* g1 = Instantiate(p, Vector3{5, 0, 0}, Quaternion::identity());
    GameObject* g2 = Instantiate(p, Vector3{9, 0, 0}, Quaternion::identity());
    ASSERT_NE(g1, nullptr);
    Door* d1 = g1->GetComponent<Door>();
    // The template holds paths, and each instance must resolve them among its own objects. The
    // second instance is there to show that its Hinge leads to its own Door and not to that of the
    // first.
    EXPECT_EQ(d1->frame.get(), &g1->transform().Find("Body")->gameObject());
    EXPECT_EQ(g1->transform().Find("Body")->gameObject().GetComponent<Hinge>()->door.get(), d1);
    EXPECT_EQ(g2->transform().Find("Body")->gameObject().GetComponent<Hinge>()->door.get(), g2->GetComponent<Door>());
    EXPECT_EQ(g1->transform().position(), Vector3(5, 0, 0));

    // Cloning a live object remaps references inside the copy and keeps those outside it.
    GameObject* outside = GameObject::Create("Outside");
    d1->partner = Ref<Door>(outside->AddComponent<Door>());
    // Changed after the instance was made, so a clone with speed 9 must have been copied from the
    // live object and not built from the template, which leaves speed at 1.
    d1->speed = 9;
    GameObject* clone = Instantiate(g1);
    ASSERT_NE(clone, nullptr);
    Door* dc = clone->GetComponent<Door>();
    EXPECT_FLOAT_EQ(dc->speed, 9);
    EXPECT_EQ(dc->frame.get(), &clone->transform().Find("Body")->gameObject());
    EXPECT_EQ(clone->transform().Find("Body")->gameObject().GetComponent<Hinge>()->door.get(), dc);
    // Outside is not part of the cloned tree, so the copy shares this reference with the original.
    EXPECT_EQ(dc->partner.get(), outside->GetComponent<Door>());
}

// Each text is written over two.json and must fail with an error that holds the file name and the
// expected words, and leave no object or scene in the world.
TEST_F(LoaderTest, BadFilesFailWithFileObjectAndField) {
    struct Case {
        std::string text;
        const char* expect;
    };
    std::string deepChildren;  // a tree 16,000 objects deep
    // Each object opens two levels, its own brace and the children list, so 16,000 of them nest
    // 32,000 deep and the 257th already passes 512. The parser has to stop there without running
    // out of stack.
    for (int i = 0; i < 16000; ++i) deepChildren += R"({"name": "X", "children": [)";
    for (int i = 0; i < 16000; ++i) deepChildren += "]}";
    // The place is named as exactly as the text allows: stops[1] is the second list element, Y/Z
    // is a child by path, and column 41 is where 1e400 begins, counting from 1. The Hinge case
    // finds object X but no Door on it, which is a different error from a dangling path. The
    // values 3e9 and -1e20 are valid JSON numbers, so only the range check on the transform can
    // refuse them.
    const Case cases[] = {
        {R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})", "object 'X', component 'Nope': unknown component type"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Door", "sped": 1}]}]})", "component 'Door', field 'sped': unknown field"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Door", "speed": "fast"}]}]})", "field 'speed': expected a number"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Door", "stops": [1, "b"]}]}]})", "field 'stops[1]': expected a number"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Door", "frame": "Y"}]}]})", "field 'frame': dangling reference 'Y'"},
        {R"({"objects": [{"name": "X", "children": [{"name": "C", "components": [{"type": "Hinge", "door": "X"}]}]}]})", "object 'X' has no Door"},
        {R"({"objects": [{"name": "X", "components": [{"type": "Door", "spawn": "Missing"}]}]})", "template 'Missing'"},
        {R"({"objects": [{"name": "X", "colour": 1}]})", "unknown key 'colour'"},
        {R"({"objects": [{"name": "X",)", "not valid JSON"},
        {R"({"objects": [{"name": "X", "position": [1e400, 0, 0]}]})", "not valid JSON: line 1, column 41: number overflow"},
        {R"({"objects": [{"name": "X"}, {"name": "Y", "children": [{"name": "Z", "colour": 1}]}]})", "object 'Y/Z': unknown key 'colour'"},
        {R"({"objects": [{"name": "X"}, {"name": "Y", "sacle": [1, 1, 1]}]})", "object 'Y': unknown key 'sacle'"},
        {R"({"objects": [{"name": "X"}, 7]})", "object 'GameObject': an object must be a JSON object"},
        {R"({"objects": [{"name": "X", "template": "../templates/Guard"}]})", "not a valid template name"},
        {R"({"name": 3, "objects": [{"name": "X"}]})", "\"name\" must be a string"},
        {R"({"objects": [{"name": "X", "overrides": {"A": {}}}]})", "this object has none"},
        {R"({"objects": [{"name": "X", "template": "Guard", "overrides": {"Bdy": {"active": false}}}]})",
         "object 'X': override of 'Bdy': the template has no object at that path"},
        {R"({"objects": [{"name": "X", "template": "Guard", "overrides": {"Body": {"name": "B"}}}]})",
         "object 'X/Body': key 'name' cannot be overridden"},
        {R"({"objects": [{"name": "X", "template": "Guard", "overrides": {"Body": {"components": [{"type": "Hinge", "door": 4}]}}}]})",
         "object 'X/Body', component 'Hinge', field 'door': expected an object path"},
        {deepChildren, "nested deeper than 512 levels"},
        {R"({"objects": [{"name": "X", "position": [0, 3e9, 0]}]})",
         "object 'X', component 'Transform', field 'position': each value must be within +-1000000"},
        {R"({"objects": [{"name": "X", "scale": [1, 1, -1e20]}]})",
         "object 'X', component 'Transform', field 'scale': each value must be within +-100000"},
    };
    for (const Case& c : cases) {
        Write("scenes/two.json", c.text);
        std::string err;
        // The deep text is about 464,000 characters long, so a failure prints only its start.
        EXPECT_EQ(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err), nullptr) << c.text.substr(0, 200);
        EXPECT_NE(err.find("two.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << "got: " << err;
        EXPECT_EQ(GameObject::Find("X"), nullptr) << "a failed load leaves nothing behind";
        // No scene was loaded before the loop, so even one half-built scene would show here.
        EXPECT_TRUE(world.scenes().empty());
    }
    std::string err;
    // The build list has only the indices 0 to 2.
    EXPECT_EQ(SceneManager::LoadSceneNow(7, LoadSceneMode::Single, &err), nullptr);
    EXPECT_NE(err.find("not in the build list"), std::string::npos);
}

TEST_F(LoaderTest, AFailedSingleLoadLeavesTheRunningSceneInPlace) {
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneNow(1, LoadSceneMode::Single, &err), nullptr) << err;
    Ref<GameObject> front(GameObject::Find("Front"));
    int destroyed = 0;
    // Counts through a pointer to the test's own variable, because the component is gone by the
    // time the count is read. It is added from code, not named in a file, so it needs no
    // registration.
    struct Watch : Component {
        int* destroyed = nullptr;
        void OnDestroy() override { ++*destroyed; }
    };
    front->AddComponent<Watch>()->destroyed = &destroyed;
    // Fine comes before Bad, so a loader that left behind what it had built before the error would
    // be caught by the search for Fine.
    Write("scenes/two.json", R"({"name": "Two", "objects": [{"name": "Fine"}, {"name": "Bad", "components": [{"type": "Door", "speed": "x"}]}]})");

    EXPECT_EQ(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err), nullptr);
    // LoadScene has no error argument, so a deferred failure must reach the log. The capture
    // starts after the immediate attempt and holds only what the deferred one reports.
    LogCapture log;
    SceneManager::LoadScene(2);
    world.Step();
    EXPECT_TRUE(front) << "the running scene survives a bad file";
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "One");
    EXPECT_EQ(world.scenes().size(), 1u);
    EXPECT_EQ(GameObject::Find("Fine"), nullptr);
    EXPECT_TRUE(log.Contains("two.json': object 'Bad', component 'Door', field 'speed': expected a number")) << Joined(log);

    // A good file then replaces it as before.
    ASSERT_NE(SceneManager::LoadSceneNow(0, LoadSceneMode::Single, &err), nullptr) << err;
    EXPECT_FALSE(front);
    // Exactly one call in all: none from the two failed loads, one from the load that replaced the
    // scene.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Zero");
}

TEST_F(LoaderTest, OverridesReachObjectsInsideATemplateByPath) {
    // Post includes Guard as a child, so an override has to reach through two templates to get to
    // Guard/Body.
    Write("templates/Post.json", R"({"root": {"name": "Post", "children": [
        {"name": "Guard", "template": "Guard"},
        {"name": "Lamp", "active": true, "components": [{"type": "Door", "speed": 1, "label": "lamp"}]}]}})");
    // Override keys are paths from the instance's root, with the dot for North itself. References
    // inside an override are scene paths instead, which is why the Door on Body names North/Guard
    // and Marker. South has no overrides and shows what the template gives by itself.
    Write("scenes/two.json", R"({"name": "Two", "objects": [
        {"name": "Marker"},
        {"name": "North", "template": "Post", "position": [0, 0, 10], "overrides": {
            "Lamp": {"active": false, "position": [0, 3, 0], "components": [{"type": "Door", "speed": 4}]},
            "Guard/Body": {"tag": "Enemy", "components": [{"type": "Door", "partner": "North/Guard", "frame": "Marker"}]},
            ".": {"layer": 5}}},
        {"name": "South", "template": "Post"}]})");
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err), nullptr) << err;
    GameObject* north = GameObject::Find("North");
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->layer(), 5);
    // The search through the transform finds Lamp although the override made it inactive.
    GameObject& lamp = north->transform().Find("Lamp")->gameObject();
    EXPECT_FALSE(lamp.activeSelf());
    EXPECT_EQ(lamp.transform().localPosition(), Vector3(0, 3, 0));
    Door* lampDoor = lamp.GetComponent<Door>();
    EXPECT_FLOAT_EQ(lampDoor->speed, 4);
    EXPECT_EQ(lampDoor->label, "lamp") << "fields not overridden keep the template's values";
    EXPECT_EQ(lamp.GetComponents<Door>().size(), 1u) << "an override sets the existing component";

    GameObject& body = north->transform().Find("Guard/Body")->gameObject();
    EXPECT_EQ(body.tag(), "Enemy");
    // In Guard.json, Body has only a Hinge, so this Door can come only from the override.
    Door* added = body.GetComponent<Door>();
    ASSERT_NE(added, nullptr) << "a component the object lacks is added";
    EXPECT_EQ(added->partner.get(), north->transform().Find("Guard")->gameObject().GetComponent<Door>());
    EXPECT_EQ(added->frame.get(), GameObject::Find("Marker"));

    // The other instance and the template itself are untouched.
    GameObject* south = GameObject::Find("South");
    ASSERT_NE(south, nullptr);
    EXPECT_TRUE(south->transform().Find("Lamp")->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(south->transform().Find("Lamp")->gameObject().GetComponent<Door>()->speed, 1);
    EXPECT_EQ(south->transform().Find("Guard/Body")->gameObject().GetComponent<Door>(), nullptr);
}

// In an override, a component entry sets the one already there. In an ordinary list each entry
// makes a new one, even of the same type, and GetComponents returns them in file order.
TEST_F(LoaderTest, TwoComponentsOfOneTypeInAListAreTwo) {
    Write("scenes/two.json", R"({"objects": [{"name": "X", "components": [
        {"type": "Door", "speed": 1}, {"type": "Door", "speed": 2}]}]})");
    std::string err;
    ASSERT_NE(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err), nullptr) << err;
    auto doors = GameObject::Find("X")->GetComponents<Door>();
    ASSERT_EQ(doors.size(), 2u);
    EXPECT_FLOAT_EQ(doors[0]->speed, 1);
    EXPECT_FLOAT_EQ(doors[1]->speed, 2);
}

// Such templates load without complaint, since each file is sound by itself; the cycle shows when
// the includes are followed to build objects. The message has to list the whole chain.
TEST_F(LoaderTest, TemplatesThatIncludeThemselvesAreRefusedWithTheCycle) {
    struct Case {
        const char* name;
        const char* expect;
    };
    Write("templates/Self.json", R"({"root": {"name": "S", "children": [{"template": "Self"}]}})");
    Write("templates/A.json", R"({"root": {"name": "A", "children": [{"template": "B"}]}})");
    // C is included two objects down, but the chain lists templates only, so Deep does not appear
    // in it.
    Write("templates/B.json", R"({"root": {"name": "B", "children": [{"name": "Deep", "children": [{"template": "C"}]}]}})");
    // The root itself is the include here, not a child of it, so both forms have to be followed.
    Write("templates/C.json", R"({"root": {"name": "C", "template": "A"}})");
    // The chain starts at the template asked for, so the one loop through A, B and C reads
    // differently from A and from B.
    const Case cases[] = {
        {"Self", "template 'Self' includes itself: 'Self' -> 'Self'"},
        {"A", "template 'A' includes itself: 'A' -> 'B' -> 'C' -> 'A'"},
        {"B", "template 'B' includes itself: 'B' -> 'C' -> 'A' -> 'B'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefab p = Prefabs::Load(c.name);
        ASSERT_TRUE(p);
        LogCapture log;
        EXPECT_EQ(Instantiate(p), nullptr);
        EXPECT_TRUE(log.Contains(c.expect)) << Joined(log);
        // The same template is now included from a scene, where the error comes back in err and
        // not through the log.
        Write("scenes/two.json", std::string(R"({"objects": [{"name": "X", "template": ")") + c.name + "\"}]}");
        std::string err;
        EXPECT_EQ(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err), nullptr);
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_EQ(GameObject::Find("X"), nullptr);
    }
    // Including one template twice side by side is no cycle.
    Write("templates/Pair.json", R"({"root": {"name": "P", "children": [{"template": "Guard"}, {"template": "Guard"}]}})");
    // The check therefore has to go by the includes still open on the way down, not by every
    // template met so far.
    EXPECT_NE(Instantiate(Prefabs::Load("Pair")), nullptr);
}

// One file's nesting is bounded when it is parsed, but templates that include each other are
// not: a long chain overflowed the stack and a fan-out of two copies a level made millions of
// objects. Both limits count across the includes, and a refused build leaves nothing behind.
TEST_F(LoaderTest, DepthAndObjectCountAreBoundedAcrossTemplateIncludes) {
    // Chain0 includes Chain1 includes ... Chain299; Fan0 has two Fan1s, each two Fan2s, ... Fan18.
    for (int i = 0; i < 300; ++i)
        Write("templates/Chain" + std::to_string(i) + ".json",
              i < 299 ? R"({"root": {"name": "C", "template": "Chain)" + std::to_string(i + 1) + R"("}})"
                      : std::string(R"({"root": {"name": "End"}})"));
    // Each level doubles the objects: levels 0 to 18 hold 1 + 2 + 4 and so on up to 262,144, which
    // makes 524,287 in all from 19 small files.
    for (int i = 0; i <= 18; ++i) {
        const std::string next = "Fan" + std::to_string(i + 1);
        Write("templates/Fan" + std::to_string(i) + ".json",
              i < 18 ? R"({"root": {"name": "F", "children": [{"template": ")" + next + R"("}, {"template": ")" + next +
                           R"("}]}})"
                     : std::string(R"({"root": {"name": "Leaf"}})"));
    }
    struct Case {
        const char* name;
        const char* expect;
    };
    // Chain0 runs through 300 templates, past the depth limit of 256 though it never branches.
    // Fan0 is only 19 levels deep but passes 200,000 objects. Each case therefore meets just one
    // of the limits.
    const Case cases[] = {
        {"Chain0", "objects nested more than 256 deep, counting the templates they include"},
        {"Fan0", "more than 200000 objects in one build, counting the templates they include"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefab p = Prefabs::Load(c.name);
        // Loading reads a shallow file and succeeds; the limits apply when the objects are built.
        ASSERT_TRUE(p);
        LogCapture log;
        EXPECT_EQ(Instantiate(p), nullptr);
        EXPECT_TRUE(log.Contains(c.expect)) << Joined(log);
        Write("scenes/two.json", std::string(R"({"objects": [{"name": "X", "template": ")") + c.name + "\"}]}");
        std::string err;
        EXPECT_EQ(SceneManager::LoadSceneNow(2, LoadSceneMode::Single, &err), nullptr);
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        EXPECT_EQ(GameObject::Find("X"), nullptr);
        EXPECT_EQ(GameObject::Find("Leaf"), nullptr) << "the objects made before the limit are gone";
        EXPECT_EQ(GameObject::Find("End"), nullptr);
    }
    // Within the limits the same templates build: the count starts afresh with each build.
    EXPECT_NE(Instantiate(Prefabs::Load("Chain250")), nullptr);
    // Levels 3 to 18 make 65,535 objects, well under the limit. A count carried over from the
    // refused Fan0 builds would already be past it.
    EXPECT_NE(Instantiate(Prefabs::Load("Fan3")), nullptr);
    EXPECT_NE(Instantiate(Prefabs::Load("Fan3")), nullptr);
}

TEST_F(LoaderTest, TemplateNamesStayInsideTheTemplatesFolder) {
    std::filesystem::create_directories(dir / "templates/Props");
    Write("templates/Props/Crate.json", R"({"root": {"name": "Crate"}})");
    // A real file just outside the templates folder, so a refusal below cannot be explained by the
    // file not being there.
    Write("outside.json", R"({"root": {"name": "Outside"}})");
    EXPECT_TRUE(Prefabs::Load("Props/Crate"));
    // The rule is about how a name is written, not only where it leads: ./Guard would reach an
    // existing template and is refused all the same, while a plain subfolder as in Props/Crate is
    // allowed.
    const std::string refused[] = {"../outside", "Props/../../outside", "/etc/passwd", "", "Props/", "./Guard",
                                   "Props\\Crate", (dir / "outside").string()};
    for (const std::string& name : refused) {
        std::string err;
        EXPECT_FALSE(Prefabs::Load(name, &err)) << name;
        EXPECT_NE(err.find("not a valid template name"), std::string::npos) << name << ": " << err;
    }
}

TEST_F(LoaderTest, BadTemplateFilesAreClearErrors) {
    std::string deep = R"({"root": {"name": "D", "components": [{"type": "Door", "stops": )";
    // The closing brackets match, so the nesting depth is the only thing wrong with this text.
    deep += std::string(100000, '[') + std::string(100000, ']') + "}]}}";
    struct Case {
        std::string text;
        const char* expect;
    };
    const Case cases[] = {
        {R"({"root": {"name": "T", "position": [0, 1e400, 0]}})", "number overflow"},
        {R"({"root": {"name": "T", "position": [0, -1e999, 0]}})", "number overflow"},
        {deep, "nested deeper than 512 levels"},
        {R"({"root": {"name": "T"})", "unexpected end of input"},
    };
    for (const Case& c : cases) {
        Write("templates/Bad.json", c.text);
        // All cases use the name Bad, so the cache is emptied to make Load read the text just
        // written.
        Prefabs::ClearCache();
        std::string err;
        EXPECT_FALSE(Prefabs::Load("Bad", &err));
        EXPECT_NE(err.find("Bad.json': not valid JSON: line 1, column "), std::string::npos) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        // The same text is refused when it is handed over directly, without a file.
        EXPECT_FALSE(Prefabs::FromJsonText("Bad", c.text, &err));
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
    }
}
