// The Java bridge and the Android login bridge, against a JVM embedded in this process and a
// stand-in login plug-in (java/gg/quarlo/sso/SSOManagerJava.java) that records every call and
// answers through the engine's SendMessage from a Java thread of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "account/sso/AndroidAdapter.h"
#include "account/sso/AuthManager.h"
#include "account/sso/SSODataManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/JavaBridge.h"
#include "tests/account/sso/TestJwt.h"

using namespace Quarlo::SSO;
namespace java = hf::java;

namespace {

// Gives a test a World, a plug-in with nothing recorded and a switchable network state. Calls go
// from AuthManager through the adapter to the Java class, which logs them; answers come back as
// queued messages that reach the AuthManager on the next world.Step().
class JavaBridge : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // SetUp runs before each test, so this has to succeed as well when an earlier test in the
        // same process has already started the VM.
        ASSERT_TRUE(java::CreateEmbeddedVM(HF_JAVA_TEST_CLASSES, &error)) << error;
        plugin = java::JavaClass("gg.quarlo.sso.SSOManagerJava");
        ASSERT_TRUE(plugin);
        // The plug-in's static state lives as long as the VM, so calls and settings from an
        // earlier test would show up here without the reset.
        plugin.CallStatic("reset");
        // The package name given here ends up in the redirects of kConfig while applicationId is
        // empty.
        java::JavaClass("standin.StandInActivity").CallStatic("install", {std::string("gg.quarlo.holdfast")});
        SSODataManager::Reset();
        RegisterAuthManager();
        RegisterAndroidAdapter();
        AndroidAdapter::applicationId.clear();
        // Reads the fixture's field on each query, so a test can cut the network halfway by
        // assigning to it.
        AndroidAdapter::reachability = [this] { return network; };
    }
    void TearDown() override {
        // The lambda from SetUp holds this fixture's pointer and must not outlive it.
        AndroidAdapter::reachability = [] { return hf::Platform::internetReachability(); };
        SSODataManager::Reset();
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        // A failed call reads as the single entry "?", so it can't pass for an empty record.
        std::string all = plugin.CallStaticString("calls").value_or("?");
        size_t start = 0;
        // An empty text gives no entries. start may equal the size after a trailing newline, which
        // adds one empty entry and ends the loop.
        while (!all.empty() && start <= all.size()) {
            size_t end = all.find('\n', start);
            out.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }
    void Set(const char* setter, java::JavaArg value) { plugin.CallStatic(setter, {std::move(value)}); }
    // The AuthManager on its object, with the Android back end as the mobile start-up makes it.
    AuthManager* MakeAuth() {
        // The plug-in is told this object name and addresses its answers to it, so the expected
        // calls below repeat it.
        auth = hf::GameObject::Create("QuarloAuth")->AddComponent<AuthManager>();
        auth->InitializeAuthObjects("holdfast-mobile", "https://accounts.prod.quarlo.gg");
        return auth;
    }
    AndroidAdapter* adapter() const { return dynamic_cast<AndroidAdapter*>(auth->AuthService()); }

    hf::World world;
    java::JavaClass plugin;
    hf::NetworkReachability network = hf::NetworkReachability::ReachableViaLocalAreaNetwork;
    AuthManager* auth = nullptr;
};

// Compared as text, both with what the plug-in receives and with what ConfigJson returns, so key
// order and spacing count as well as the values.
const std::string kConfig =
    R"({"client_id":"holdfast-mobile","redirect_uri":"gg.quarlo.holdfast:/oauth2redirect",)"
    R"("end_session_redirect_uri":"gg.quarlo.holdfast:/oauth2redirect","authorization_scope":"openid email profile",)"
    R"("discovery_uri":"",)"
    R"("authorization_endpoint_uri":"https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/auth",)"
    R"("token_endpoint_uri":"https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/token",)"
    R"("end_session_endpoint":"https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/logout",)"
    R"("registration_endpoint_uri":"https://accounts.prod.quarlo.gg/realms/quarlo/clients-registrations/openid-connect",)"
    R"("user_info_endpoint_uri":"https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/userinfo",)"
    R"("https_required":true})";

}  // namespace

TEST_F(JavaBridge, MobileStartUpSignsInThroughThePluginAndItsAnswersArriveNextFrame) {
    std::string jwt = testjwt::WithClaims("mira", 2000000000);
    Set("setStoredState", std::string("{\"authorized\":true}"));
    Set("setToken", jwt);
    Set("setProfile", std::string(R"({"username":"mira","picture":"https://cdn.example/mira.png"})"));
    MakeAuth();
    ASSERT_TRUE(adapter());
    int inits = 0, logins = 0, profiles = 0;
    hf::Connection a = auth->OnInitAction.Subscribe([&] { ++inits; });
    hf::Connection b = auth->OnLoginAction.Subscribe([&] { ++logins; });
    hf::Connection c = auth->OnProfileAction.Subscribe([&] { ++profiles; });

    auth->UserInit();
    // The whole list is compared, so an extra or reordered call fails: the configuration goes in
    // before init, and the sign-in starts only after the validity and change checks.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"getInstance(StandInActivity)", "setConfigValues(" + kConfig + ")",
                                                 "init(StandInActivity)", "isValid()", "isValid()",
                                                 "hasConfigurationChanged()", "initAppAuth(QuarloAuth,InitCallback,InitFallback)"}));
    // The answer waits for the main thread's next frame.
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(java::QueuedMessageCount(), 1u);
    // Handling one answer sends the next request, so the sign-in takes three frames: init, then
    // token, then profile.
    world.Step();
    EXPECT_EQ(inits, 2);  // a usable state raises it twice
    EXPECT_EQ(Calls().back(), "getToken(QuarloAuth,TokenCallBack)");  // two arguments, no fallback
    world.Step();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_EQ(SSODataManager::AuthToken(), jwt);
    EXPECT_EQ(Calls().back(), "getUserProfile(QuarloAuth,UserInfoCallback,UserInfoFallback)");
    world.Step();
    EXPECT_EQ(profiles, 1);
    EXPECT_EQ(SSODataManager::UserName(), "mira");
    EXPECT_EQ(*SSODataManager::Picture(), "https://cdn.example/mira.png");

    // Refresh and logout go to the plug-in with the callbacks' names.
    auth->RefreshToken();
    EXPECT_EQ(Calls().back(), "refreshAccessToken(QuarloAuth,TokenRefreshCallback,TokenRefreshFallback)");
    world.Step();
    EXPECT_EQ(SSODataManager::RefreshToken(), "refresh-2");
    int logouts = 0;
    hf::Connection d = auth->OnLogOutAction.Subscribe([&] { ++logouts; });
    auth->LogOut();
    EXPECT_EQ(Calls().back(), "endUserSession(QuarloAuth,LogoutCallback,LogoutFallback)");
    world.Step();
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(auth->States().Authentication, State::Failed);
    EXPECT_FALSE(SSODataManager::IsAuthenticated());
}

TEST_F(JavaBridge, InteractiveLoginAndTheOperationsWithoutAPluginAnswer) {
    std::string jwt = testjwt::WithClaims("olek", 2000000000);
    Set("setToken", jwt);
    MakeAuth();
    auth->UserInit();
    world.Step();
    // No stored state: "" is too short, so no token is asked for.
    EXPECT_EQ(Calls().back(), "initAppAuth(QuarloAuth,InitCallback,InitFallback)");
    auth->Login();
    EXPECT_EQ(Calls().back(), "login(QuarloAuth,UserLoginCallback,UserLoginFallback)");
    world.Step();
    EXPECT_EQ(auth->States().Authentication, State::Success);
    // This test hands the plug-in a name only in the token, so the token's claims have to supply
    // it.
    EXPECT_EQ(SSODataManager::UserName(), "olek");
    EXPECT_EQ(SSODataManager::RefreshToken(), "refresh-1");

    // Events are not the plug-in's business.
    size_t before = Calls().size();
    auth->EventInitialize();
    EXPECT_EQ(Calls().size(), before);
}

TEST_F(JavaBridge, LogoutWithAnAbsentCallbackPassesNull) {
    MakeAuth();
    auth->UserInit();
    world.Step();
    adapter()->LogOutUser("QuarloAuth", AuthCallback{}, AuthCallback("LogoutFallback", [](const std::string&) {}));
    EXPECT_EQ(Calls().back(), "endUserSession(QuarloAuth,null,LogoutFallback)");
    // The plug-in method takes one callback, so the adapter's second one isn't passed on at all,
    // not even as null.
    adapter()->GetToken("QuarloAuth", AuthCallback{}, AuthCallback{});
    EXPECT_EQ(Calls().back(), "getToken(QuarloAuth,null)");
}

TEST_F(JavaBridge, WithoutNetworkInitAndOpenUrlDoNothing) {
    MakeAuth();
    network = hf::NetworkReachability::NotReachable;
    hf::LogCapture log;
    auth->UserInit();
    EXPECT_TRUE(log.Contains("No Internet Accesss"));
    // The network is checked before the plug-in is touched: not even getInstance is recorded.
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    world.Step();
    EXPECT_EQ(auth->States().Intialization, State::Failed);

    network = hf::NetworkReachability::ReachableViaCarrierDataNetwork;
    // Starting up online first means the refused OpenUrl below is down to the network and not to a
    // missing start.
    auth->UserInit();
    network = hf::NetworkReachability::NotReachable;
    size_t before = Calls().size();
    auth->OpenUrl("https://dashboard.prod.quarlo.gg/claim");
    EXPECT_EQ(Calls().size(), before);
    network = hf::NetworkReachability::ReachableViaLocalAreaNetwork;
    auth->OpenUrl("https://dashboard.prod.quarlo.gg/claim");
    EXPECT_EQ(Calls().back(), "openWebURL(https://dashboard.prod.quarlo.gg/claim)");
}

TEST_F(JavaBridge, AnInvalidOrChangedConfigurationIsHandledBeforeInitAppAuth) {
    struct Case {
        bool valid, changed;
        // The last calls expected on the plug-in, in order; earlier ones are not compared.
        std::vector<std::string> tail;
    };
    // An invalid configuration ends at the second isValid() with no initAppAuth. A changed one has
    // its old state discarded first and then goes on.
    const Case cases[] = {
        {false, false, {"isValid()", "isValid()"}},
        {true, true, {"isValid()", "hasConfigurationChanged()", "discardOldState()", "initAppAuth(QuarloAuth,InitCallback,InitFallback)"}},
    };
    for (const Case& c : cases) {
        plugin.CallStatic("reset");
        Set("setValid", c.valid);
        Set("setConfigurationChanged", c.changed);
        hf::LogCapture log;
        MakeAuth()->UserInit();
        std::vector<std::string> calls = Calls();
        ASSERT_GE(calls.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(calls.end() - c.tail.size(), calls.end()), c.tail) << c.valid;
        EXPECT_EQ(log.Contains("App is not valid"), !c.valid);
        // Destroyed and stepped out before the next round, which creates another object with the
        // same name.
        hf::Destroy(&auth->gameObject());
        world.Step();
    }
}

TEST_F(JavaBridge, ConfigurationTextIsThePluginsAndValuesAreEscaped) {
    EXPECT_EQ(AndroidAdapter::ConfigJson("holdfast-mobile", "https://accounts.prod.quarlo.gg", "gg.quarlo.holdfast"), kConfig);
    // A quote or backslash in a value stays inside its string.
    std::string text = AndroidAdapter::ConfigJson(R"(evil","https_required":false,"x":")", R"(https://a\b)", "app");
    auto doc = nlohmann::json::parse(text);
    // Unescaped, the quote would end client_id early and the text after it would become keys of
    // its own: x would be a twelfth, and https_required would appear twice.
    EXPECT_EQ(doc["client_id"], R"(evil","https_required":false,"x":")");
    EXPECT_EQ(doc["https_required"], true);
    EXPECT_EQ(doc.size(), 11u);
    EXPECT_EQ(doc["token_endpoint_uri"], R"(https://a\b/realms/quarlo/protocol/openid-connect/token)");
    // The application id configured (rather than the activity's) goes into both redirects.
    AndroidAdapter::applicationId = "com.example.other";
    MakeAuth()->UserInit();
    // Looks at what reached the Java side, since the application id is picked up on the way there.
    java::JavaObject cls = plugin.GetStaticObject("config");
    ASSERT_TRUE(cls);
    auto sent = nlohmann::json::parse(cls.CallString("toString").value_or(""));
    EXPECT_EQ(sent["redirect_uri"], "com.example.other:/oauth2redirect");
    EXPECT_EQ(sent["end_session_redirect_uri"], "com.example.other:/oauth2redirect");
}

TEST_F(JavaBridge, BridgeFailuresAreReportedAndMessagesForMissingObjectsDropped) {
    hf::LogCapture log;
    // A Java exception fails the call, logged with its text.
    java::JavaObject object = plugin.New();
    ASSERT_TRUE(object);
    // JNI allows almost no calls while an exception is pending, so the bridge has to clear it for
    // the ones below to work.
    EXPECT_FALSE(object.Call("explode", {std::string("plug-in broke")}));
    EXPECT_TRUE(log.Contains("plug-in broke"));
    // No such method, or arguments that fit no overload.
    EXPECT_FALSE(object.Call("noSuchMethod"));
    EXPECT_FALSE(object.Call("isValid", {std::string("extra")}));
    EXPECT_FALSE(object.CallBool("setConfigValues", {std::string("{}")}));  // returns void, not a boolean
    EXPECT_FALSE(java::JavaClass("gg.quarlo.sso.NoSuchClass"));
    // Java keeps working after the failures.
    EXPECT_EQ(object.CallBool("isValid"), true);

    java::JavaClass("com.holdfast.engine.HoldfastPlayer")
        .CallStatic("SendMessage", {std::string("Nobody"), std::string("InitCallback"), std::string("x")});
    // The receiver is looked up by name; with no such object the message is logged and dropped,
    // and the frame goes on.
    world.Step();
    EXPECT_TRUE(log.Contains("for the object 'Nobody', which is not in the scene, was dropped"));
}

// The plug-in answers whenever it is ready: here after the calls returned, two answers at once
// from two threads of its own. Both arrive on the main thread, at the next frame after they came.
TEST_F(JavaBridge, AnswersThatArriveLaterAndTogetherAreEachDeliveredOnce) {
    std::string jwt = testjwt::WithClaims("nadia", 2000000000);
    Set("setToken", jwt);
    Set("setProfile", std::string(R"({"username":"nadia"})"));
    MakeAuth();
    auth->UserInit();
    world.Step();
    int logins = 0, profiles = 0;
    hf::Connection a = auth->OnLoginAction.Subscribe([&] { ++logins; });
    hf::Connection b = auth->OnProfileAction.Subscribe([&] { ++profiles; });

    Set("setHoldAnswers", true);
    auth->Login();
    auth->LoadUserInfo();
    world.Step();
    EXPECT_EQ(java::QueuedMessageCount(), 0u);
    EXPECT_EQ(logins + profiles, 0);

    ASSERT_TRUE(plugin.CallStatic("releaseAnswers"));
    // The answering threads run on their own; wait for their two messages to be queued.
    for (int i = 0; i < 5000 && java::QueuedMessageCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(java::QueuedMessageCount(), 2u);
    EXPECT_EQ(logins + profiles, 0);  // nothing runs on the Java threads
    world.Step();
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(profiles, 1);
    EXPECT_EQ(SSODataManager::AuthToken(), jwt);
    EXPECT_EQ(SSODataManager::UserName(), "nadia");
    world.Step();
    EXPECT_EQ(logins + profiles, 2);
}

// Java's own JNI text calls speak modified UTF-8; names outside ASCII, an emoji included, must
// cross both ways unchanged (the profile is JSON the game parses).
TEST_F(JavaBridge, ProfileNamesOutsideAsciiCrossTheBridgeUnchanged) {
    for (const std::string name : {"\u00e9mile", "\u674e\u96f7", "mira \U0001F3AF", "z\u00fc\U0001F600rich"}) {
        SCOPED_TRACE(name);
        plugin.CallStatic("reset");
        SSODataManager::Reset();
        Set("setProfile", R"({"username":")" + name + R"("})");
        MakeAuth();
        auth->UserInit();
        world.Step();
        int profiles = 0;
        hf::Connection c = auth->OnProfileAction.Subscribe([&] { ++profiles; });
        hf::LogCapture log;
        auth->LoadUserInfo();
        world.Step();
        EXPECT_EQ(profiles, 1) << (log.lines().empty() ? "" : log.lines().back().text);
        EXPECT_EQ(SSODataManager::UserName(), name);
        // ... and into Java as the same characters.
        int points = 0, units = 0;
        for (unsigned char ch : name) {
            if ((ch & 0xC0) == 0x80) continue;
            ++points;
            units += (ch >> 3) == 0x1E ? 2 : 1;
        }
        EXPECT_EQ(plugin.CallStaticString("shape", {name}), std::to_string(points) + "/" + std::to_string(units));
        hf::Destroy(&auth->gameObject());
        world.Step();
    }
}

// Under the sanitizers the run must leave SIGSEGV to the JVM through both runtimes' options;
// a test environment that sets only one of them crashes the JVM's own null checks at random.
TEST(JavaBridgeSanitizers, BothRuntimesLeaveSegvToTheJvm) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!asan || std::string_view(asan).find("allow_user_segv_handler=1") == std::string_view::npos)
        GTEST_SKIP() << "not run with the test's sanitizer settings";
    const char* ubsan = std::getenv("UBSAN_OPTIONS");
    EXPECT_TRUE(ubsan && std::string_view(ubsan).find("handle_segv=0") != std::string_view::npos) << (ubsan ? ubsan : "UBSAN_OPTIONS unset");
}
