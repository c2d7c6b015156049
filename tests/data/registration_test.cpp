// Messages and enum names registered on a type's builder, next to its fields.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Messages.h"
#include "engine/data/Content.h"

using namespace hf;

namespace {

// Checks what a type's builder registers: message handlers, enum names and numeric fields. The
// message tests put a component on an object, send it messages by name and compare the text its
// handlers wrote down, or the lines that reached the log. The loading tests wrap a fragment of
// JSON in a one-object scene, load it, and look either at the component's fields or at the error
// text. Each test makes its World first and registers the types it needs itself, because a later
// registration of a type replaces the earlier one.
struct Radio : Component {
    std::vector<std::string> heard;
    void Ping() { heard.push_back("ping"); }
    void Pong() { heard.push_back("pong"); }
    void Count(int n) { heard.push_back("count " + std::to_string(n)); }
    void Damage(float d) { heard.push_back("damage " + std::to_string(d)); }
    void Say(const std::string& s) { heard.push_back("say " + s); }
    void Pick(GameObject* g) { heard.push_back(std::string("pick ") + (g ? g->name() : "null")); }
    void Hold(Ref<GameObject> g) { heard.push_back(std::string("hold ") + (g ? g->name() : "null")); }
    // Writes each element as a letter for its type plus its value, in list order. Floats are cut
    // to whole numbers, so 1.5f is written as "f1".
    void Hit(const MessageList& values) {
        std::string s = "hit";
        for (const MessageValue& v : values) {
            if (auto* i = std::get_if<int>(&v)) s += " i" + std::to_string(*i);
            else if (auto* f = std::get_if<float>(&v)) s += " f" + std::to_string(static_cast<int>(*f));
            else if (auto* t = std::get_if<std::string>(&v)) s += " s" + *t;
            else if (auto* r = std::get_if<Ref<GameObject>>(&v)) s += " o" + ((*r) ? (*r)->name() : std::string("null"));
        }
        heard.push_back(s);
    }
    // Takes the argument unconverted and records only which alternative it holds. The expected 3
    // for a string and 5 for a list therefore depend on the order of the alternatives in
    // MessageArg.
    void Any(const MessageArg& a) { heard.push_back("any " + std::to_string(a.index())); }
};

// Adds nothing of its own, so whatever it hears comes through a handler registered for Radio or
// for this type.
struct LoudRadio : Radio {};

enum class Siren { Off = 0, Wail = 1, Yelp = 2 };
// Never registered with RegisterEnum, unlike Siren, so that a field of this type shows what
// loading accepts without names.
enum class Unnamed { A = 0, B = 1 };

struct Beacon : Component {
    Siren siren = Siren::Off;
    Unnamed plain = Unnamed::A;
    std::vector<Siren> pattern;
};

// Pong is left out on purpose of this set; the replacement test registers it under the name
// "Ping". Tune has no member function behind it: the lambda receives the component as its first
// parameter and the message's argument as its second.
void RegisterRadio() {
    Registry::Register<Radio>("Radio")
        .Method("Ping", &Radio::Ping)
        .Method("Count", &Radio::Count)
        .Method("Damage", &Radio::Damage)
        .Method("Say", &Radio::Say)
        .Method("Pick", &Radio::Pick)
        .Method("Hold", &Radio::Hold)
        .Method("Hit", &Radio::Hit)
        .Method("Any", &Radio::Any)
        .Method("Tune", [](Radio& r, int channel) { r.heard.push_back("tune " + std::to_string(channel)); });
}

}  // namespace

TEST(Messages, HandlersTakeEveryArgumentKind) {
    World world;
    RegisterRadio();
    GameObject* g = GameObject::Create("Radio");
    GameObject* crate = GameObject::Create("Crate");
    Radio* r = g->AddComponent<Radio>();
    struct Case {
        const char* message;
        MessageArg arg;
        const char* heard;
    };
    // Each row gives a message, the argument sent and the one line the handler must write. An
    // empty argument becomes the parameter's zero value: 0 for Count, an empty string for Say, an
    // empty list for Hit.
    const Case cases[] = {
        {"Ping", {}, "ping"},
        {"Ping", 5, "ping"},  // a handler without a parameter ignores the argument
        {"Count", 3, "count 3"},
        {"Count", {}, "count 0"},
        {"Count", 2.0f, "count 2"},  // a whole float where an int is expected
        {"Count", std::string("12"), "count 12"},  // text, as a button's argument is written
        {"Count", std::string("-7"), "count -7"},
        {"Damage", 2.5f, "damage 2.500000"},
        {"Damage", 4, "damage 4.000000"},  // an int where a float is expected
        {"Damage", std::string("0.25"), "damage 0.250000"},
        {"Damage", std::string("3"), "damage 3.000000"},
        {"Tune", std::string("5"), "tune 5"},  // a handler written in place converts alike
        {"Say", std::string("hello"), "say hello"},
        {"Say", {}, "say "},
        {"Pick", Ref<GameObject>(crate), "pick Crate"},
        {"Pick", Ref<GameObject>(), "pick null"},
        {"Hold", Ref<GameObject>(crate), "hold Crate"},
        {"Hit", MessageList{7, 1.5f, std::string("head"), Ref<GameObject>(crate)}, "hit i7 f1 shead oCrate"},
        {"Hit", {}, "hit"},
        {"Any", std::string("x"), "any 3"},
        {"Any", MessageList{}, "any 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + " " + c.heard);
        // The same component serves every row, so without this the second "Ping" would be compared
        // against two lines.
        r->heard.clear();
        g->SendMessage(c.message, c.arg);
        // Comparing the whole vector also catches a message delivered twice, not just a wrong
        // conversion.
        EXPECT_EQ(r->heard, std::vector<std::string>{c.heard});
    }
}

TEST(Messages, ReachEveryComponentWithTheHandlerAndUpwards) {
    World world;
    struct Dier : Component {
        int died = 0;
        std::string last;
        void Die() { ++died; }
        void Named(const std::string& s) { last = s; }
    };
    Registry::Register<Dier>("Dier").Method("Die", &Dier::Die).Method("Named", &Dier::Named);
    GameObject* root = GameObject::Create("root");
    GameObject* child = GameObject::Create("child", &root->transform());
    auto* d1 = root->AddComponent<Dier>();
    auto* d2 = child->AddComponent<Dier>();
    auto* d3 = child->AddComponent<Dier>();
    child->SendMessage("Die");
    // SendMessage stays on the object it is called on: the parent's count remains 0 while the two
    // components on the child add up to 2.
    EXPECT_EQ(d1->died, 0);
    EXPECT_EQ(d2->died + d3->died, 2);
    // The same kind of component sits on the parent, and the upward send has to get there from the
    // child.
    child->SendMessageUpwards("Named", std::string("hello"));
    EXPECT_EQ(d1->last, "hello");
    EXPECT_TRUE(Messages::Reaches(*child, "Named"));
    EXPECT_FALSE(Messages::Reaches(*GameObject::Create("empty"), "Named"));
    LogCapture log;
    child->SendMessage("Nobody");  // no receiver is not an error
    EXPECT_TRUE(log.lines().empty());
    // The option is what turns a message nobody handles from silence into a log line.
    child->SendMessage("Nobody", {}, SendMessageOptions::RequireReceiver);
    EXPECT_TRUE(log.Contains("no receiver"));
}

TEST(Messages, AMismatchedArgumentIsReportedOnceAndNotDelivered) {
    World world;
    RegisterRadio();
    GameObject* g = GameObject::Create("Radio");
    Radio* r = g->AddComponent<Radio>();
    struct Case {
        const char* message;
        MessageArg arg;
        const char* says;
    };
    // The text must be a number from end to end and fit the parameter: a trailing letter, a
    // leading space, an empty string, 99999999999 for an int and 1e99 for a float are all refused.
    // A float carrying a fraction is refused for an int as well, though 2.0f is accepted in the
    // test above.
    const Case cases[] = {
        {"Damage", std::string("lots"), "Message 'Damage' to 'Radio': 'lots' is not a number; not delivered"},
        {"Count", std::string("12x"), "Message 'Count' to 'Radio': '12x' is not a whole number; not delivered"},
        {"Count", std::string("1.5"), "'1.5' is not a whole number"},
        {"Count", std::string(" 3"), "' 3' is not a whole number"},
        {"Count", std::string("99999999999"), "'99999999999' is not a whole number"},
        {"Tune", std::string(""), "'' is not a whole number"},
        {"Damage", std::string("nan"), "'nan' is not a number"},
        {"Damage", std::string("1e99"), "'1e99' is not a number"},
        {"Count", 1.5f, "the handler takes an int, the message carries a float"},
        {"Pick", 3, "the handler takes an object, the message carries an int"},
        {"Hit", std::string("x"), "the handler takes a list, the message carries a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        LogCapture log;
        // Sent twice, yet the count below must be 1, so the repeat is swallowed. The first send
        // asks for a receiver to show that a refused argument is not mistaken for a missing
        // handler.
        g->SendMessage(c.message, c.arg, SendMessageOptions::RequireReceiver);
        g->SendMessage(c.message, c.arg);
        EXPECT_TRUE(r->heard.empty());
        EXPECT_EQ(log.Count(c.says), 1);
        EXPECT_EQ(log.Count("has no receiver"), 0) << "the receiver is there, only the argument is wrong";
    }
    // Another bad text is news; the same one again is not.
    LogCapture log;
    // What has been reported is remembered beyond one LogCapture: "12x" was already logged by the
    // table above, so of these two sends only "seven" adds a line, and "not delivered" appears
    // once.
    g->SendMessage("Count", std::string("seven"));
    g->SendMessage("Count", std::string("12x"));
    EXPECT_EQ(log.Count("'seven' is not a whole number"), 1);
    EXPECT_EQ(log.Count("not delivered"), 1);
    EXPECT_TRUE(r->heard.empty());
}

TEST(Messages, RegisteringATypeAgainReplacesItsHandlers) {
    World world;
    // Both components exist before this test registers anything, so the checks below also show
    // that a new registration takes effect on live components.
    GameObject* g = GameObject::Create("Radio");
    Radio* plain = g->AddComponent<Radio>();
    LoudRadio* loud = g->AddComponent<LoudRadio>();

    RegisterRadio();
    // Ping is named twice within one registration, and the second handler, Pong, is the one that
    // stays. The methods list checked below still holds the name once.
    Registry::Register<Radio>("Radio").Method("Ping", &Radio::Ping).Method("Ping", &Radio::Pong);
    g->SendMessage("Ping");
    EXPECT_EQ(plain->heard, std::vector<std::string>{"pong"}) << "one handler per name and type, the last";
    EXPECT_EQ(loud->heard, std::vector<std::string>{"pong"}) << "a subclass is served by its base's handler";
    EXPECT_EQ(Registry::Find("Radio")->methods, std::vector<std::string>{"Ping"});
    plain->heard.clear();
    loud->heard.clear();
    LogCapture dropped;
    // Three messages with no handler left, each asking for a receiver, must give three log lines.
    for (const char* gone : {"Count", "Tune", "Any"}) g->SendMessage(gone, 1, SendMessageOptions::RequireReceiver);
    EXPECT_TRUE(plain->heard.empty()) << "the handlers the new registration leaves out are gone, in-place ones too";
    EXPECT_EQ(dropped.Count("has no receiver"), 3);
    plain->heard.clear();
    // Puts Ping back on its own handler so that the base writes "ping" and the subclass "pong";
    // with both on Pong the next check could not tell whose handler ran.
    Registry::Register<Radio>("Radio").Method("Ping", &Radio::Ping);

    // A subclass's own handler serves it; the base's still serves the base.
    Registry::Register<LoudRadio>("LoudRadio").Base<Radio>().Method("Ping", &LoudRadio::Pong);
    plain->heard.clear();
    loud->heard.clear();
    g->SendMessage("Ping");
    EXPECT_EQ(plain->heard, std::vector<std::string>{"ping"});
    EXPECT_EQ(loud->heard, std::vector<std::string>{"pong"});

    // A registration that no longer names a message drops it.
    Registry::Register<Radio>("Radio");
    // The subclass's own handler has to be dropped too, or it would still receive the Ping below
    // and no missing receiver would be logged.
    Registry::Register<LoudRadio>("LoudRadio");
    plain->heard.clear();
    loud->heard.clear();
    LogCapture log;
    g->SendMessage("Ping", {}, SendMessageOptions::RequireReceiver);
    EXPECT_TRUE(plain->heard.empty());
    EXPECT_TRUE(log.Contains("has no receiver"));
    EXPECT_EQ(Registry::Find("Radio")->methods.size(), 0u);
}

TEST(EnumNames, EnumsReadByNameOrNumber) {
    World world;
    Registry::RegisterEnum<Siren>("Siren", {{"Off", Siren::Off}, {"Wail", Siren::Wail}, {"Yelp", Siren::Yelp}});
    Registry::Register<Beacon>("Beacon")
        .Field("siren", &Beacon::siren)
        .Field("plain", &Beacon::plain)
        .Field("pattern", &Beacon::pattern);
    struct Case {
        const char* fields;
        const char* error;  // null: loads
        Siren siren;
    };
    // Names are matched with their case, so "yelp" fails where "Yelp" loads, and a boolean is not
    // taken for a number. In the list, the index in the error counts from zero: "Hoot" is the
    // third element, pattern[2]. The siren column is not looked at in rows that expect an error.
    const Case cases[] = {
        {R"("siren": "Yelp")", nullptr, Siren::Yelp},
        {R"("siren": 1)", nullptr, Siren::Wail},
        {R"("siren": "Wail", "plain": 1)", nullptr, Siren::Wail},
        {R"("siren": "yelp")", "field 'siren': unknown Siren 'yelp'; expected one of Off, Wail, Yelp or its number", Siren::Off},
        {R"("siren": true)", "field 'siren': expected a Siren (Off, Wail, Yelp) or its number, got true", Siren::Off},
        {R"("plain": "B")", "field 'plain': expected an integer", Siren::Off},
        {R"("pattern": ["Wail", 2, "Hoot"])", "field 'pattern[2]': unknown Siren 'Hoot'", Siren::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        // The fragment lands inside the component's braces after its type, so it must be one or
        // more complete "key": value pairs without a trailing comma.
        std::string text = std::string(R"({"objects": [{"name": "B", "components": [{"type": "Beacon", )") + c.fields + "}]}]}";
        std::string err;
        Scene* s = SceneManager::LoadSceneText(text, "beacon.json", -1, LoadSceneMode::Single, &err);
        if (c.error) {
            EXPECT_EQ(s, nullptr);
            // A substring search, which lets a row give only the part of the message it cares
            // about.
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
            continue;
        }
        ASSERT_NE(s, nullptr) << err;
        EXPECT_EQ(GameObject::Find("B")->GetComponent<Beacon>()->siren, c.siren);
    }
    std::string err;
    // Names and numbers may be mixed within one list: 0 becomes Off between two named values.
    ASSERT_NE(SceneManager::LoadSceneText(R"({"objects": [{"name": "P", "components": [{"type": "Beacon", "pattern": ["Wail", 0, "Yelp"]}]}]})",
                                          "pattern.json", -1, LoadSceneMode::Single, &err),
              nullptr)
        << err;
    EXPECT_EQ(GameObject::Find("P")->GetComponent<Beacon>()->pattern, (std::vector<Siren>{Siren::Wail, Siren::Off, Siren::Yelp}));
}

TEST(FieldRanges, NumbersPastAFieldsRangeAreRefusedAndTinyOnesKept) {
    World world;
    struct Gauge : Component {
        int count = 0;
        float level = 0;
        Vector3 at;
    };
    Registry::Register<Gauge>("Gauge").Field("count", &Gauge::count).Field("level", &Gauge::level).Field("at", &Gauge::at);
    struct Case {
        const char* fields;
        const char* error;
    };
    // The int rows go past 2147483647 and one below -2147483648; the float rows exceed the largest
    // float, about 3.4e38. The last row must load: it holds the lowest int, a float just under the
    // maximum, and 1e-40 and 1e-45, which are too small for a normal float but survive as
    // subnormal ones.
    const Case cases[] = {
        {R"("count": 3000000000)", "field 'count': integer 3000000000 is out of range"},
        {R"("count": -2147483649)", "integer -2147483649 is out of range"},
        {R"("count": 18446744073709551615)", "is out of range"},
        {R"("level": 1e39)", "field 'level': number 1e+39 is out of range"},
        {R"("at": [0, -1e300, 0])", "field 'at': number -1e+300 is out of range"},
        {R"("count": -2147483648, "level": 1e-40, "at": [1e-45, 3.4e38, 0])", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        std::string text = std::string(R"({"objects": [{"name": "G", "components": [{"type": "Gauge", )") + c.fields + "}]}]}";
        std::string err;
        Scene* s = SceneManager::LoadSceneText(text, "gauge.json", -1, LoadSceneMode::Single, &err);
        if (c.error) {
            EXPECT_EQ(s, nullptr);
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
        } else {
            ASSERT_NE(s, nullptr) << err;
            Gauge* g = GameObject::Find("G")->GetComponent<Gauge>();
            // Written as a subtraction because 2147483648 by itself does not fit an int, so the
            // plain literal would have another type.
            EXPECT_EQ(g->count, -2147483647 - 1);
            EXPECT_GT(g->level, 0.0f) << "a subnormal value is a value";
            // 1e-45 is close to the smallest value a float can hold, so rounding it down to zero
            // would fail here.
            EXPECT_GT(g->at.x, 0.0f);
        }
    }
}
