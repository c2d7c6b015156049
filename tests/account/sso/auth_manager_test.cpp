// AuthManager: the callbacks every back end answers through, the progress states and events,
// and the routing of its operations to the back end.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FakeAuthService.h"
#include "TestJwt.h"
#include "account/sso/AuthManager.h"
#include "account/sso/SSODataManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

using namespace Quarlo::SSO;

namespace {

// Puts an AuthManager with the fake back end on an object named QuarloAuth; that object name is
// what the recorded calls must carry. The manager's four events only raise counters, so a test can
// check how often an event fired and not just that it did.
class AuthManagerTest : public ::testing::Test {
protected:
    // The login store is static and outlives a test, so it is emptied before the manager exists
    // and again in TearDown.
    void SetUp() override {
        SSODataManager::Reset();
        root = hf::GameObject::Create("GamingAPI");
        hf::GameObject* child = hf::GameObject::Create("QuarloAuth", &root->transform());
        auth = child->AddComponent<AuthManager>();
        service = std::make_shared<FakeAuthService>();
        auth->SetAuthService(service);
        inits = auth->OnInitAction.Subscribe([this] { ++initRaised; });
        logins = auth->OnLoginAction.Subscribe([this] { ++loginRaised; });
        profiles = auth->OnProfileAction.Subscribe([this] { ++profileRaised; });
        logouts = auth->OnLogOutAction.Subscribe([this] { ++logoutRaised; });
    }
    void TearDown() override { SSODataManager::Reset(); }

    // Declared first and therefore destroyed last, after the connections and the service that were
    // set up against objects living in it.
    hf::World world;
    hf::GameObject* root = nullptr;
    AuthManager* auth = nullptr;
    std::shared_ptr<FakeAuthService> service;
    // The counters only go up; tests that loop over cases set them back to zero themselves.
    int initRaised = 0, loginRaised = 0, profileRaised = 0, logoutRaised = 0;
    hf::Connection inits, logins, profiles, logouts;
};

}  // namespace

// Usability is judged by length here, not by content: the six characters of "sixsix" are refused
// while the seven of "sevens7" pass although they are not JSON. An unusable state raises the init
// event once, a usable one twice.
TEST_F(AuthManagerTest, InitCallbackAsksForTheTokenOnlyForAUsableState) {
    struct Case {
        std::string info;
        bool getToken;
        int raised;
    };
    const Case cases[] = {{"", false, 1}, {"null", false, 1}, {"sixsix", false, 1}, {"sevens7", true, 2},
                          {R"({"isAuthorized":true})", true, 2}};
    for (const auto& c : cases) {
        // Without this, Last would find the GetToken call of an earlier usable case, and a refused
        // text after it would look as if it had asked for the token.
        service->calls.clear();
        initRaised = 0;
        hf::LogCapture log;
        auth->InitCallback(c.info);
        EXPECT_TRUE(log.Contains("Info on init")) << c.info;
        EXPECT_EQ(log.Contains("Null string or empty data"), !c.getToken) << c.info;
        EXPECT_EQ(initRaised, c.raised) << c.info;
        const auto* call = service->Last("GetToken");
        ASSERT_EQ(call != nullptr, c.getToken) << c.info;
        if (call) {
            EXPECT_EQ(call->objectName, "QuarloAuth");
            EXPECT_EQ(call->callback.methodName, "TokenCallBack");
            // The names are compared letter by letter with the manager's own method names, so this
            // spelling has to stay the same in both places.
            EXPECT_EQ(call->fallback.methodName, "ToeknFallBack");
        }
        EXPECT_EQ(auth->States().Intialization, c.getToken ? State::Success : State::Failed) << c.info;
    }
}

// Every handler in the table must stay silent for both an empty text and the word "null".
// ToeknFallBack is listed twice because one call writes two lines, and RegisterEventCallback is
// included because it follows the same rule although it reports a success.
TEST_F(AuthManagerTest, FallbacksLogOnlyWhenGivenAText) {
    struct Case {
        std::function<void(const std::string&)> fn;
        const char* line;
    };
    // A local copy of the pointer lets the lambdas capture just that value instead of the whole
    // fixture.
    AuthManager* a = auth;
    const Case cases[] = {
        {[a](const std::string& s) { a->InitFallback(s); }, "Init Fallback: oops"},
        {[a](const std::string& s) { a->ToeknFallBack(s); }, "My Token fall back error"},
        {[a](const std::string& s) { a->ToeknFallBack(s); }, "Need to login first"},
        {[a](const std::string& s) { a->UserLoginFallback(s); }, "Login Fail: "},
        {[a](const std::string& s) { a->UserInfoFallback(s); }, "Get User Info Fallback:"},
        {[a](const std::string& s) { a->RegisterEventCallback(s); }, "Events Registered Successfully"},
        {[a](const std::string& s) { a->RegisterEventFallback(s); }, "Failed to register events"},
    };
    for (const auto& c : cases) {
        for (const char* nothing : {"", "null"}) {
            hf::LogCapture log;
            c.fn(nothing);
            EXPECT_TRUE(log.lines().empty()) << c.line << " with '" << nothing << "'";
        }
        // A fresh capture for each handler, so a line written by an earlier one cannot satisfy the
        // check.
        hf::LogCapture log;
        c.fn("oops");
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
    // The login failure text is not appended: it may carry what the provider said about the player.
    hf::LogCapture log;
    auth->UserLoginFallback("invalid_grant for user x");
    EXPECT_FALSE(log.Contains("invalid_grant"));
}

// Runs the refused texts first, while nothing is signed in, so the single login event at the end
// can only come from the real token.
TEST_F(AuthManagerTest, TokenCallBackSignsInFromAnAccessToken) {
    for (const char* nothing : {"", "null"}) {
        auth->TokenCallBack(nothing);
        EXPECT_EQ(auth->States().Authentication, State::Failed);
        EXPECT_FALSE(SSODataManager::IsAuthenticated());
        EXPECT_EQ(loginRaised, 0);
        EXPECT_EQ(service->Count("LoadUserInfo"), 0);
    }

    // JWT expiries count seconds since 1970, so 2000000000 lies in May 2033. It is also below
    // 2147483647, the largest value of the 32-bit expiry kept in the token record.
    std::string jwt = testjwt::WithClaims("hana", 2000000000);
    hf::LogCapture log;
    auth->TokenCallBack(jwt);
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_TRUE(SSODataManager::IsAuthenticated());
    EXPECT_EQ(SSODataManager::AuthToken(), jwt);
    // The fake never answers LoadUserInfo, so the name can only have been read from the payload of
    // the token itself.
    EXPECT_EQ(SSODataManager::UserName(), "hana");
    EXPECT_EQ(loginRaised, 1);
    const auto* load = service->Last("LoadUserInfo");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->callback.methodName, "UserInfoCallback");
    EXPECT_EQ(load->fallback.methodName, "UserInfoFallback");
    // An access token is enough to act as the player, so no log line may contain it, not even
    // inside a longer text.
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(jwt), std::string::npos) << line.text;
}

// Two checks stand before the store: "short" fails for its length, while the HTML page is long
// enough but fails as JSON. Both end as a failed fetch without a profile event.
TEST_F(AuthManagerTest, UserInfoCallbackStoresAFullProfileOnly) {
    struct Case {
        std::string info;
        bool stored;
        const char* extraLine;
    };
    const Case cases[] = {
        {"", false, nullptr},
        {"null", false, nullptr},
        {"short", false, "Null string or empty data"},
        {"<html>bad gateway</html>", false, "not a JSON object"},
        {R"({"username":"ivy","picture":"https://p/ivy.png"})", true, "Information available"},
    };
    for (const auto& c : cases) {
        // Store and counter start empty in each round, so a profile kept from another case cannot
        // hide a wrong result.
        SSODataManager::Reset();
        profileRaised = 0;
        hf::LogCapture log;
        auth->UserInfoCallback(c.info);
        EXPECT_TRUE(log.Contains("UserInfo Callback ")) << c.info;
        if (c.extraLine) {
            EXPECT_TRUE(log.Contains(c.extraLine)) << c.info;
        }
        EXPECT_EQ(profileRaised, c.stored ? 1 : 0) << c.info;
        EXPECT_EQ(auth->States().UserInformationFetch, c.stored ? State::Success : State::Failed) << c.info;
        if (c.stored) {
            EXPECT_EQ(SSODataManager::UserName(), "ivy");
            // The picture is optional and is dereferenced only in the branch where a profile was
            // stored.
            EXPECT_EQ(*SSODataManager::Picture(), "https://p/ivy.png");
        }
    }
}

// Goes through the refresh answers in order: nothing, too short, a full record, then a failure.
// The last step needs the record stored by the one before it, otherwise there would be nothing to
// drop.
TEST_F(AuthManagerTest, RefreshCallbacksReplaceOrDropTheTokenRecord) {
    // Nothing at all for empty answers.
    for (const char* nothing : {"", "null"}) {
        hf::LogCapture log;
        auth->TokenRefreshCallback(nothing);
        auth->TokenRefreshFallback(nothing);
        EXPECT_TRUE(log.lines().empty()) << nothing;
    }
    {
        hf::LogCapture log;
        // Five characters, so it is turned down as too short before its broken JSON could matter.
        auth->TokenRefreshCallback("{\"x\"}");
        EXPECT_TRUE(log.Contains("Get Refresh Token Callback:"));
        EXPECT_TRUE(log.Contains("Null string or empty data"));
        EXPECT_EQ(auth->States().Authentication, State::Failed);
    }

    std::string jwt = testjwt::WithClaims("jo", 2000000000);
    // The answer holds no user name, so "jo" below has to come from decoding the access token.
    auth->TokenRefreshCallback(R"({"access_token":")" + jwt + R"(","refresh_token":"r2"})");
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_EQ(loginRaised, 1);
    EXPECT_EQ(SSODataManager::AuthToken(), jwt);
    EXPECT_EQ(SSODataManager::RefreshToken(), "r2");
    EXPECT_EQ(SSODataManager::UserName(), "jo");

    hf::LogCapture log;
    // A refused refresh removes the whole token record and not just the signed-in flag, so the old
    // tokens cannot be read back afterwards.
    auth->TokenRefreshFallback("expired");
    EXPECT_TRUE(log.Contains("Get Refresh Token Fallback: "));
    EXPECT_FALSE(SSODataManager::HasTokenInfo());
    EXPECT_FALSE(SSODataManager::IsAuthenticated());
}

TEST_F(AuthManagerTest, UserLoginCallbackNeedsATokenRecord) {
    // Answers that hold no token are failed logins: no success, no event, the store untouched.
    const char* noToken[] = {"", "null", "Login OK", "{}", "[1]", R"({"token":"null"})", R"({"authenticated":true})"};
    // Each text fails in its own way: nothing, plain words, an object without members, JSON that
    // is not an object, a token that is the word "null", and a record that claims to be
    // authenticated but carries no token.
    for (const char* answer : noToken) {
        hf::LogCapture log;
        auth->UserLoginCallback(answer);
        EXPECT_EQ(auth->States().Authentication, State::Failed) << answer;
        EXPECT_EQ(loginRaised, 0) << answer;
        EXPECT_FALSE(SSODataManager::IsAuthenticated()) << answer;
        EXPECT_TRUE(log.Contains("the login failed")) << answer;
    }

    std::string jwt = testjwt::WithClaims("kim", 2000000000);
    // This record spells its keys token and refreshToken, while the refresh answer in the test
    // above used access_token and refresh_token. RefreshToken() has to return the value for either
    // spelling.
    auth->UserLoginCallback(R"({"token":")" + jwt + R"(","refreshToken":"rt"})");
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_EQ(loginRaised, 1);
    EXPECT_TRUE(SSODataManager::IsAuthenticated());
    EXPECT_EQ(SSODataManager::RefreshToken(), "rt");
    EXPECT_EQ(SSODataManager::UserName(), "kim");
}

// The verifier has to outlive a logout because the code exchange sends the one whose challenge
// went into the login address; a login under way could not be completed without it.
TEST_F(AuthManagerTest, LogoutClearsTheStoreButKeepsThePkceVerifier) {
    SSODataManager::SetCodeVerifier("v-1");
    // Signs in and stores a profile first, so the empty values checked after the logout prove that
    // something was removed.
    auth->TokenCallBack(testjwt::WithClaims("lee", 2000000000));
    SSODataManager::SetUserInfo(UserInfo{"lee", "pic"});
    ASSERT_EQ(SSODataManager::UserName(), "lee");

    hf::LogCapture log;
    auth->LogoutCallback("Logout Success");
    EXPECT_TRUE(log.Contains("AuthManager: Logout callback"));
    EXPECT_EQ(auth->States().Authentication, State::Failed);
    EXPECT_EQ(logoutRaised, 1);
    EXPECT_EQ(SSODataManager::UserName(), "");
    EXPECT_FALSE(SSODataManager::IsAuthenticated());
    EXPECT_FALSE(SSODataManager::Picture());
    EXPECT_EQ(*SSODataManager::StandAloneVerfiData().code_verifier, "v-1");

    // Unlike the fallbacks that stay silent without a text, this one logs even for an empty
    // string.
    auth->LogoutFallback("");
    EXPECT_TRUE(log.Contains("AuthManager: Logout fallback"));
}

// A back end finds its way back to the manager by object name and method name, so a wrong name
// here would mean an answer that never arrives. The fake answers none of these calls, so Login is
// not stopped by a signed-in state.
TEST_F(AuthManagerTest, OperationsReachTheBackEndWithTheirCallbackNames) {
    struct Case {
        std::function<void()> op;
        const char* serviceOp;
        const char* callback;
        const char* fallback;
    };
    AuthManager* a = auth;
    const Case cases[] = {
        {[a] { a->UserInit(); }, "Init", "InitCallback", "InitFallback"},
        {[a] { a->Login(); }, "Login", "UserLoginCallback", "UserLoginFallback"},
        {[a] { a->LoadUserInfo(); }, "LoadUserInfo", "UserInfoCallback", "UserInfoFallback"},
        {[a] { a->RefreshToken(); }, "RefreshToken", "TokenRefreshCallback", "TokenRefreshFallback"},
        {[a] { a->EventInitialize(); }, "RegisterEvent", "RegisterEventCallback", "RegisterEventFallback"},
        {[a] { a->LogOut(); }, "LogOutUser", "LogoutCallback", "LogoutFallback"},
    };
    for (const auto& c : cases) {
        c.op();
        const auto* call = service->Last(c.serviceOp);
        ASSERT_TRUE(call) << c.serviceOp;
        EXPECT_EQ(call->objectName, "QuarloAuth");
        EXPECT_EQ(call->callback.methodName, c.callback);
        EXPECT_EQ(call->fallback.methodName, c.fallback);
    }
    auth->OpenUrl("https://dash/claim");
    ASSERT_TRUE(service->Last("OpenUrl"));
    EXPECT_EQ(service->Last("OpenUrl")->url, "https://dash/claim");
    EXPECT_EQ(service->Last("OpenUrl")->callback.methodName, "OpenUrlCallback");

    // A callback kept by the back end reaches the manager when invoked.
    service->Last("Init")->callback("sevens7");
    // The kept callback ran InitCallback with seven characters, the shortest length that counts as
    // a usable state.
    EXPECT_EQ(auth->States().Intialization, State::Success);

    // Signed in: Login goes no further.
    auth->LoginStateUpdate(State::Success);
    // The loop above already recorded one Login, so the check compares with the count taken now
    // instead of expecting zero.
    int logins = service->Count("Login");
    hf::LogCapture log;
    auth->Login();
    EXPECT_TRUE(log.Contains("Login Action in Auth Manager"));
    EXPECT_TRUE(log.Contains("User in login state"));
    EXPECT_EQ(service->Count("Login"), logins);
}

// Covers a manager with no back end, a back end built by the registered factory, and a callback
// that outlives its manager.
TEST_F(AuthManagerTest, MissingBackEndIsLoggedAndAnswersAfterDestructionAreDropped) {
    auth->UserInit();
    // Copied out of the record, so it stays valid on its own once the manager has let go of the
    // back end and is later destroyed.
    AuthCallback callback = service->Last("Init")->callback;

    auth->SetAuthService(nullptr);
    hf::LogCapture log;
    auth->UserInit();
    EXPECT_TRUE(log.Contains("Auth Service Object is null"));

    // With no factory registered, initializing logs the problem and leaves the manager without a
    // service instead of failing.
    AuthManager::SetAndroidAdapterFactory(nullptr);
    auth->InitializeAuthObjects("client", "https://sso");
    EXPECT_TRUE(log.Contains("Creating android object"));
    EXPECT_TRUE(log.Contains("Auth object is null in intializing"));
    EXPECT_EQ(auth->AuthService(), nullptr);

    auto android = std::make_shared<FakeAuthService>();
    std::string seenClient;
    // The factory is static but this lambda refers to two locals of the test, so it has to be
    // unregistered before they go out of scope.
    AuthManager::SetAndroidAdapterFactory([&](const std::string& clientId, const std::string&) {
        seenClient = clientId;
        return android;
    });
    auth->InitializeAuthObjects("client", "https://sso");
    EXPECT_TRUE(log.Contains("Auth object is type of android and not null"));
    EXPECT_EQ(auth->AuthService(), android.get());
    EXPECT_EQ(seenClient, "client");
    AuthManager::SetAndroidAdapterFactory(nullptr);

    // The plug-in answering after the manager went away must not reach it.
    hf::Destroy(root);
    // Gives the requested destruction a step to complete before the old callback is tried.
    world.Step();
    callback("sevens7");  // no crash, nothing raised
    EXPECT_EQ(initRaised, 0);
}

TEST_F(AuthManagerTest, PluginMessagesReachTheCallbacksByNameOnce) {
    // Registering twice must not deliver a message twice; the counters of exactly one below would
    // show it.
    RegisterAuthManagerMessages();
    RegisterAuthManagerMessages();
    std::string jwt = testjwt::WithClaims("mo", 2000000000);
    // Addresses the callback by its name as text, the way a plug-in answers, and has to have the
    // same effect as calling the method directly.
    auth->gameObject().SendMessage("TokenCallBack", jwt);
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_EQ(SSODataManager::UserName(), "mo");
    EXPECT_EQ(loginRaised, 1);
    auth->gameObject().SendMessage("LogoutCallback", std::string("bye"));
    EXPECT_EQ(auth->States().Authentication, State::Failed);
    EXPECT_EQ(logoutRaised, 1);
}
