// The desktop sign-in against local peers: a recording HTTP server in the identity
// provider's place and a raw WebSocket client in the redirect page's.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "AccountTestSupport.h"
#include "TestJwt.h"
#include "account/sso/AuthManager.h"
#include "account/sso/SSODataManager.h"
#include "account/sso/StandAloneAdapter.h"
#include "account/websocket/WebSocketServer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Crypto.h"
#include "tests/account/websocket/WsTestClient.h"
#include "tests/web/TestHttpServer.h"

using namespace Quarlo;
using namespace Quarlo::SSO;
using hf::test::StepUntil;

namespace {

// The stubs and RequestsTo both match on these exact paths. StandaloneAddresses pins the adapter
// to the same two suffixes, so a change on one side has to be made on the other.
constexpr const char* kTokenPath = "/realms/quarlo/protocol/openid-connect/token";
constexpr const char* kUserInfoPath = "/realms/quarlo/protocol/openid-connect/userinfo";
// The moment the clock is set to; every expiry in the fixture's tests is an offset from it. Even
// kNow + 7200 stays below 2147483647, so the casts to int32_t further down lose nothing.
constexpr int64_t kNow = 1'750'000'000;

// Returns the raw text up to the next '&', without percent-decoding, or "" when the key is absent.
// The leading [?&] keeps "state" from matching inside "session_state", and the '=' keeps
// "code_challenge" from matching "code_challenge_method". The key goes into the pattern unescaped,
// so pass plain names.
std::string QueryValue(const std::string& url, const std::string& key) {
    std::smatch m;
    if (std::regex_search(url, m, std::regex("[?&]" + key + "=([^&]*)"))) return m[1];
    return "";
}

// Drives a real AuthManager inside a world that moves when the test steps it, with the HTTP server
// answering as the provider. Tests start the desktop flow, play the redirect page through
// SendFromRedirectPage, then step until one of the raised counters changes.
class StandaloneLogin : public ::testing::Test {
protected:
    // Static stores outlive a test, so they are cleared before anything reads them. The config is
    // made current before the manager is created, and the subscriptions are in place before any
    // test initialises it, so the events of start-up are counted too.
    void SetUp() override {
        accounttest::ResetAccountState();
        hf::Platform::SetClockForTests(std::chrono::system_clock::time_point(std::chrono::seconds(kNow)));
        config = accounttest::LocalConfig(provider.Url(""));
        AccountConfig::SetCurrent(config);
        config.ApplyToEngine();
        hf::GameObject* root = hf::GameObject::Create("GamingAPI");
        auth = hf::GameObject::Create("QuarloAuth", &root->transform())->AddComponent<AuthManager>();
        conns.push_back(auth->OnInitAction.Subscribe([this] { ++initRaised; }));
        conns.push_back(auth->OnLoginAction.Subscribe([this] { ++loginRaised; }));
        conns.push_back(auth->OnProfileAction.Subscribe([this] { ++profileRaised; }));
        conns.push_back(auth->OnLogOutAction.Subscribe([this] { ++logoutRaised; }));
    }
    // Clock and stores belong to the process, not to the fixture, so they are put back here for
    // whatever test runs next. The members, world included, still exist at this point.
    void TearDown() override {
        hf::Platform::ResetClock();
        accounttest::ResetAccountState();
    }

    void StartDesktop() {
        StartDesktopWithoutWaitingForTheListener();
        EnsureListening();
    }
    // A stored login refreshed at start-up may already have closed the listener; waiting for
    // it to listen then would start a new one behind the test's back.
    void StartDesktopWithoutWaitingForTheListener() {
        // The adapter may not exist yet when this returns, hence the stepping until Standalone()
        // is set. Callers that go on to use it rely on that wait.
        auth->InitializeStandalone(config.clientId, provider.Url(""));
        ASSERT_TRUE(StepUntil(world, [&] { return auth->Standalone() != nullptr; }));
    }
    // Other test processes search the same port range: one may take the port between our
    // search and our bind. Start a fresh server then, as a player would by trying again.
    void EnsureListening() {
        // Each attempt gets a short limit, since a server that lost its port will not recover by
        // waiting. With no server at all, as after a received code, the body skips the destroy and
        // just asks for one.
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (StepUntil(world, [&] { return auth->socketServer && auth->socketServer->IsListening(); }, 1.0)) return;
            if (auth->socketServer) hf::Destroy(&auth->socketServer->gameObject());
            // Lets the destruction take effect before a replacement is asked for.
            world.Step();
            auth->EnsureSocketServer();
        }
        // A fatal failure returns from this helper, not from the test that called it; the test
        // body carries on with its next line.
        FAIL() << "the login socket never started listening";
    }
    // The access token the provider hands out, valid for an hour from kNow.
    std::string IssueTokens(const std::string& user, const std::string& refresh) {
        // The exp claim and the expires_in below describe the same hour, so it does not matter
        // which of them a reader of the answer goes by.
        std::string jwt = testjwt::WithClaims(user, kNow + 3600);
        provider.OnStatus(kTokenPath, 200,
                          nlohmann::json{{"access_token", jwt}, {"refresh_token", refresh}, {"token_type", "Bearer"},
                                         {"expires_in", 3600}, {"scope", "openid"}}
                              .dump());
        provider.OnStatus(kUserInfoPath, 200, nlohmann::json{{"sub", "1"}, {"username", user}, {"picture", "https://p/" + user}}.dump());
        return jwt;
    }
    // Sends one text message to the login socket as the redirect page does.
    void SendFromRedirectPage(const std::string& text) {
        // Needs a live listener: the pointer is dereferenced unchecked, so call EnsureListening
        // first if an earlier code may have closed it. Each message uses a connection of its own.
        int port = auth->socketServer->port;
        hf::test::WsTestClient client(port);
        ASSERT_TRUE(client.connected());
        client.Send(hf::test::UpgradeRequest(port, "Origin: " + AccountConfig::OriginOf(config.redirectUrl) + "\r\n"));
        std::string reply;
        ASSERT_TRUE(StepUntil(world, [&] {
            // Short reads alternate with world steps, because one long blocking read would stop
            // the world from stepping while the handshake is pending.
            reply = client.ReadReply(5);
            return !reply.empty();
        }));
        // 101 is the HTTP status for a completed WebSocket upgrade; a frame sent without it would
        // not be read as a message.
        ASSERT_NE(reply.find("101"), std::string::npos) << reply;
        // Opcode 1 marks a text frame.
        client.Send(hf::test::Frame(1, text));
        // Give the reading thread and the per-frame drain time to deliver it.
        for (int i = 0; i < 30; ++i) {
            // A fixed wait of at least 60 ms, since a refused or ignored message leaves no common
            // signal to wait for. Tests that expect success step further with StepUntil.
            world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Counts from the start of the test, not since the last call, so loops take a count beforehand
    // and compare against it.
    size_t RequestsTo(const std::string& path) const {
        size_t n = 0;
        for (auto& r : provider.requests()) n += r.path == path;
        return n;
    }

    // Members are destroyed in reverse order, so conns goes first and the world last. auth is a
    // borrowed pointer to a component in that world; nothing here deletes it.
    hf::World world;
    accounttest::DataDir data;
    hf::test::TestHttpServer provider;
    AccountConfig config;
    AuthManager* auth = nullptr;
    int initRaised = 0, loginRaised = 0, profileRaised = 0, logoutRaised = 0;
    std::vector<hf::Connection> conns;
};

}  // namespace

// OAuth requires the redirect_uri of the code exchange to equal the one sent in the login address.
// Both must therefore carry the same "?port=8000" suffix.
TEST(StandaloneAddresses, LoginUrlAndExchangeShareTheRedirectAddress) {
    hf::World world;
    StandAloneAdapter adapter(8000, "holdfast", "https://accounts.prod.quarlo.gg", "https://login.quarlo.gg/redirect/");
    EXPECT_EQ(adapter.LoginUrl(), "https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/token");
    EXPECT_EQ(adapter.UserInfoUrl(), "https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/userinfo");

    std::string url = StandAloneAdapter::GetLogInUrl("8000", "https://accounts.prod.quarlo.gg", "quarlo", "holdfast",
                                                     "CHALLENGE", "https://login.quarlo.gg/redirect/", "STATE");
    // The redirect address goes in unescaped, its own '?' included. The '&' after the port ends
    // its value, which is why QueryValue can read it back whole.
    EXPECT_EQ(url,
              "https://accounts.prod.quarlo.gg/realms/quarlo/protocol/openid-connect/auth?client_id=holdfast"
              "&redirect_uri=https://login.quarlo.gg/redirect/?port=8000&response_type=code&scope=openid"
              "&state=STATE&code_challenge=CHALLENGE&code_challenge_method=S256");
    // Without a state argument one is generated: lower-case hex in 8-4-4-4-12 groups. The closing
    // '&' in the pattern rules out extra characters.
    std::string generated = StandAloneAdapter::GetLogInUrl("8000", "b", "quarlo", "c", "x", "r/");
    EXPECT_TRUE(std::regex_search(generated, std::regex("&state=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}&")))
        << generated;

    // The challenge and the last two values must not reach the form; the exchange proves itself
    // with the verifier alone.
    VerificationData data{"the-code", "the-verifier", "the-challenge", "s", "ss"};
    std::vector<std::pair<std::string, std::string>> expected = {
        {"grant_type", "authorization_code"}, {"client_id", "holdfast"},
        {"redirect_uri", "https://login.quarlo.gg/redirect/?port=8000"}, {"scope", "openid"},
        {"code", "the-code"}, {"code_verifier", "the-verifier"}};
    // Entries are compared as a vector, so their order counts as well as their content.
    EXPECT_EQ(adapter.AuthorizationCodeForm(data).entries(), expected);
    expected = {{"grant_type", "refresh_token"}, {"client_id", "holdfast"}, {"refresh_token", "rt-1"}};
    EXPECT_EQ(StandAloneAdapter::RefreshTokenForm("rt-1", "holdfast").entries(), expected);
}

TEST(StandalonePkce, VerifierAndChallengeFollowS256) {
    // RFC 7636 appendix B.
    EXPECT_EQ(StandAloneAdapter::GetCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    std::string a = StandAloneAdapter::GetCodeVerifier(), b = StandAloneAdapter::GetCodeVerifier();
    // 32 bytes are 256 bits, which at 6 bits a character take 43 base64url characters without
    // padding. The challenge has the same length because a SHA-256 digest is also 32 bytes.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_TRUE(std::regex_match(a, std::regex("[A-Za-z0-9_-]{43}")));
    EXPECT_NE(a, b);
    EXPECT_EQ(StandAloneAdapter::GetCodeChallenge(a).size(), 43u);
}

// Walks one listener through a code that comes too early, a forged state and a message without a
// code before the real one arrives. No token request may go out until that last message.
TEST_F(StandaloneLogin, BrowserLoginReceivesTheCodeExchangesItAndFetchesTheProfile) {
    hf::LogCapture log;
    StartDesktop();
    EXPECT_TRUE(log.Contains("Need To Login"));
    EXPECT_TRUE(log.Contains("Null string or empty data"));
    EXPECT_EQ(initRaised, 1);
    ASSERT_TRUE(auth->socketServer);
    std::string port = std::to_string(auth->socketServer->port);
    EXPECT_EQ(auth->ServerRunningPort(), port);

    // A code before any login was started is not taken.
    SendFromRedirectPage(R"({"code":"early","state":"x","session_state":"y"})");
    EXPECT_TRUE(log.Contains("no login was in progress"));
    EXPECT_EQ(RequestsTo(kTokenPath), 0u);

    // The answers are registered before Login, so they are ready however soon the exchange follows
    // the code.
    std::string jwt = IssueTokens("nina", "refresh-1");
    auth->Login();
    std::string url = auth->Standalone()->lastLoginUrl();
    EXPECT_EQ(QueryValue(url, "redirect_uri"), config.redirectUrl + "?port=" + port);
    EXPECT_NE(url.find("?port=" + port + "&response_type=code"), std::string::npos) << url;
    std::string state = QueryValue(url, "state");
    // Read after Login because the verifier belongs to that attempt. The browser address carries
    // the challenge derived from it, and the exchange later sends the verifier itself.
    std::string verifier = *SSODataManager::StandAloneVerfiData().code_verifier;
    EXPECT_EQ(QueryValue(url, "code_challenge"), StandAloneAdapter::GetCodeChallenge(verifier));

    // Login CSRF: a message carrying another state is refused and the server keeps listening.
    SendFromRedirectPage(R"({"code":"forged","state":"not-the-state","session_state":"y"})");
    EXPECT_TRUE(log.Contains("state that does not match"));
    EXPECT_EQ(RequestsTo(kTokenPath), 0u);
    ASSERT_TRUE(auth->socketServer);
    SendFromRedirectPage(R"({"message":"hello"})");  // no code at all: ignored

    SendFromRedirectPage(R"({"code":"code-1","state":")" + state + R"(","session_state":"ss-1"})");
    // The profile comes last in the chain of code, token exchange and user info, so once it is
    // raised both requests have been answered.
    ASSERT_TRUE(StepUntil(world, [&] { return profileRaised == 1; }));
    EXPECT_FALSE(auth->socketServer);  // destroyed once the code arrived

    auto token = provider.requests();
    // No token request had been made up to the forged message, so the first one found is the
    // exchange for code-1.
    auto exchange = std::find_if(token.begin(), token.end(), [](auto& r) { return r.path == kTokenPath; });
    ASSERT_NE(exchange, token.end());
    EXPECT_EQ(exchange->method, "POST");
    EXPECT_EQ(exchange->Header("Content-Type"), "application/x-www-form-urlencoded");
    auto form = [&](const char* k) { return exchange->params.count(k) ? exchange->params.find(k)->second : "<none>"; };
    EXPECT_EQ(form("grant_type"), "authorization_code");
    EXPECT_EQ(form("client_id"), "holdfast-test");
    // The same string that was checked in the login address above, port included.
    EXPECT_EQ(form("redirect_uri"), config.redirectUrl + "?port=" + port);
    EXPECT_EQ(form("code"), "code-1");
    EXPECT_EQ(form("code_verifier"), verifier);
    EXPECT_EQ(*SSODataManager::StandAloneVerfiData().session_state, "ss-1");

    EXPECT_EQ(provider.last().path, kUserInfoPath);
    EXPECT_EQ(provider.last().Header("Authorization"), "Bearer " + jwt);
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_EQ(auth->States().UserInformationFetch, State::Success);
    EXPECT_EQ(loginRaised, 1);
    EXPECT_EQ(SSODataManager::UserName(), "nina");
    EXPECT_EQ(*SSODataManager::Picture(), "https://p/nina");

    auto stored = nlohmann::json::parse(hf::Prefs::GetString(StandAloneAdapter::kTokenInfoKey));
    EXPECT_EQ(stored["authenticated"], true);
    EXPECT_EQ(stored["access_token"], jwt);
    EXPECT_EQ(stored["refresh_token"], "refresh-1");
    EXPECT_EQ(stored["tokenParsed"]["username"], "nina");
    // contains() is also true for a key holding null, so these two require absent members to be
    // left out of the record altogether.
    EXPECT_FALSE(stored.contains("token"));
    EXPECT_FALSE(stored.contains("refreshTokenParsed"));

    // The capture has run since before start-up, so this covers the refused messages as well as
    // the successful login.
    for (const auto& line : log.lines())
        for (const std::string& secret : {jwt, std::string("refresh-1"), std::string("code-1"), verifier})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

TEST_F(StandaloneLogin, FailedExchangeLeavesANewServerListeningForTheNextAttempt) {
    struct Case {
        int status;
        const char* body;
    };
    StartDesktop();
    // An error answer, then an answer that is not JSON (a proxy's page): both end the attempt
    // as a failed login, and each next attempt runs on a fresh listener.
    for (const Case c : {Case{400, R"({"error":"invalid_grant"})"}, Case{200, "<html>maintenance</html>"}}) {
        SCOPED_TRACE(c.body);
        // The content type follows the body, so the second case arrives as a proxy's page would:
        // status 200, but HTML.
        provider.OnStatus(kTokenPath, c.status, c.body, c.status == 200 ? "text/html" : "application/json");
        // A received code closes the listener, so the second round must wait for the one the
        // failed first round leaves behind.
        EnsureListening();
        auth->Login();
        std::string state = QueryValue(auth->Standalone()->lastLoginUrl(), "state");
        EXPECT_NE(state, "");
        // Cleared just before sending, so the wait below sees this round's failure and not the
        // previous one's.
        logoutRaised = 0;
        SendFromRedirectPage(R"({"code":"c","state":")" + state + R"("})");
        // A failed exchange is reported through the log-out event; there is no separate failure
        // event among those the fixture subscribes to.
        ASSERT_TRUE(StepUntil(world, [&] { return logoutRaised == 1; }));
        EXPECT_EQ(auth->States().Authentication, State::Failed);
        EXPECT_FALSE(hf::Prefs::HasKey(StandAloneAdapter::kTokenInfoKey));
    }
    EnsureListening();
    EXPECT_EQ(hf::FindObjectsOfType<SocketServer>(true).size(), 1u);
}

TEST_F(StandaloneLogin, StoredLoginIsAcceptedRefreshedOrForgotten) {
    struct Case {
        const char* name;
        // An empty optional means the stored record holds no decoded expiry for that token.
        std::optional<int64_t> accessExp, refreshExp;
        bool refreshSent;
        bool acceptedAtOnce;
    };
    // The boundary differs by token: an access token expiring exactly at kNow is still accepted,
    // while a refresh token expiring at kNow is not sent. An unknown access expiry is not accepted
    // at once; an unknown refresh expiry is still worth trying.
    const Case cases[] = {
        {"valid access token", kNow + 60, kNow + 7200, true, true},
        {"valid exactly now", kNow, std::nullopt, true, true},
        {"access expired", kNow - 1, kNow + 7200, true, false},
        {"access expired, refresh expiry unknown", kNow - 1, std::nullopt, true, false},
        {"no decoded expiry", std::nullopt, kNow + 7200, true, false},
        {"both expired", kNow - 100, kNow, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        accounttest::ResetAccountState();
        // Every refresh is made to fail with a server error, so the accepted state can come from
        // the stored record alone and the record's survival can be checked.
        provider.OnStatus(kTokenPath, 500, "");
        size_t before = RequestsTo(kTokenPath);

        AuthToken_Info record;
        record.authenticated = true;
        record.access_token = "stored-access";
        record.refresh_token = "stored-refresh";
        if (c.accessExp) record.tokenParsed = TokenParsed{static_cast<int32_t>(*c.accessExp), "olga"};
        if (c.refreshExp) record.refreshTokenParsed = RefreshTokenParsed{static_cast<int32_t>(*c.refreshExp)};
        hf::Prefs::SetString(StandAloneAdapter::kTokenInfoKey, ToJsonText(record));

        auto adapter = std::make_shared<StandAloneAdapter>(8000, "holdfast-test", provider.Url(""), config.redirectUrl);
        auth->SetAuthService(adapter);
        hf::LogCapture log;
        adapter->HandleAlreadyLoginFlow(hf::Prefs::GetString(StandAloneAdapter::kTokenInfoKey));
        // Checked before the world is stepped, so it shows what the stored record alone decided,
        // ahead of any refresh answer.
        EXPECT_EQ(SSODataManager::IsAuthenticated(), c.acceptedAtOnce);
        EXPECT_EQ(SSODataManager::UserName(), c.acceptedAtOnce ? "olga" : "");

        if (c.refreshSent) {
            ASSERT_TRUE(StepUntil(world, [&] { return RequestsTo(kTokenPath) == before + 1; }));
            auto r = provider.last();
            EXPECT_EQ(r.params.find("grant_type")->second, "refresh_token");
            EXPECT_EQ(r.params.find("refresh_token")->second, "stored-refresh");
            // The refresh fails: logged, signed out, and the stored record kept for the next start.
            ASSERT_TRUE(StepUntil(world, [&] { return log.Contains("Request is not working good for grant type refresh"); }));
            EXPECT_TRUE(hf::Prefs::HasKey(StandAloneAdapter::kTokenInfoKey));
            // Holds for the accepted rows too: a login taken from the stored record ends when its
            // refresh fails.
            EXPECT_FALSE(SSODataManager::IsAuthenticated());
        } else {
            // Nothing signals a request that is not sent, so a few frames are run to give a stray
            // one the chance to appear.
            world.Run(10);
            EXPECT_EQ(RequestsTo(kTokenPath), before);
            // With both tokens expired the record is of no further use, so it goes from the
            // settings and from memory.
            EXPECT_FALSE(hf::Prefs::HasKey(StandAloneAdapter::kTokenInfoKey));
            EXPECT_FALSE(SSODataManager::HasTokenInfo());
        }
        while (auth->socketServer) {  // a failed refresh starts a listener for the next login
            hf::Destroy(&auth->socketServer->gameObject());
            world.Step();
        }
    }

    // Unreadable or empty stored text changes nothing and sends nothing.
    size_t before = RequestsTo(kTokenPath);
    auto adapter = std::make_shared<StandAloneAdapter>(8000, "holdfast-test", provider.Url(""), config.redirectUrl);
    auth->SetAuthService(adapter);
    adapter->HandleAlreadyLoginFlow("");
    adapter->HandleAlreadyLoginFlow("{not json");
    world.Run(5);
    EXPECT_EQ(RequestsTo(kTokenPath), before);
}

// Only the provider's refusal ends a stored login; one it could not be asked about (out of
// reach, in trouble) stays for the next start.
TEST_F(StandaloneLogin, OnlyARefusedRefreshDeletesTheStoredLogin) {
    struct Case {
        const char* name;
        int status;  // 0: nothing listens at the provider's address
        bool deleted;
    };
    // Every answering case sends the same invalid_grant body, so the status decides: 400 and 401
    // delete the record, while 503 keeps it despite that body.
    const Case cases[] = {
        {"refused: invalid_grant", 400, true},
        {"refused: unauthorised client", 401, true},
        {"provider in trouble", 503, false},
        {"provider out of reach", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accounttest::ResetAccountState();
        provider.OnStatus(kTokenPath, c.status, R"({"error":"invalid_grant"})");
        AuthToken_Info record;
        // No tokenParsed is set, so the expiry is unknown and the flow has to refresh instead of
        // accepting the stored token.
        record.access_token = "stored-access";
        record.refresh_token = "stored-refresh";
        hf::Prefs::SetString(StandAloneAdapter::kTokenInfoKey, ToJsonText(record));

        std::string base = c.status ? provider.Url("") : "http://127.0.0.1:9";
        auto adapter = std::make_shared<StandAloneAdapter>(8000, "holdfast-test", base, config.redirectUrl);
        auth->SetAuthService(adapter);
        // The counter keeps growing across cases, so each one waits for a rise above its own
        // starting value.
        int failures = logoutRaised;
        adapter->HandleAlreadyLoginFlow(hf::Prefs::GetString(StandAloneAdapter::kTokenInfoKey));
        ASSERT_TRUE(StepUntil(world, [&] { return logoutRaised > failures; }, 30.0));
        EXPECT_EQ(adapter->lastRefreshRefused(), c.deleted);
        EXPECT_FALSE(adapter->lastRefreshFailure().empty());
        EXPECT_EQ(hf::Prefs::HasKey(StandAloneAdapter::kTokenInfoKey), !c.deleted);
        // Signed out in every case; the cases differ in whether the record is left for the next
        // start.
        EXPECT_FALSE(SSODataManager::IsAuthenticated());
        // Clears the listener a failed refresh starts, so the next case begins without one.
        while (auth->socketServer) {
            hf::Destroy(&auth->socketServer->gameObject());
            world.Step();
        }
    }
}

TEST_F(StandaloneLogin, RefreshPersistsTheNewRecordAndKeepsAnUnrotatedRefreshToken) {
    std::string jwt = testjwt::WithClaims("pia", kNow + 3600);
    // The answer has no refresh_token, which OAuth allows: the client then goes on using the one
    // it has. Dropping it here would leave the next start with nothing to refresh.
    provider.OnStatus(kTokenPath, 200, nlohmann::json{{"access_token", jwt}, {"expires_in", 3600}}.dump());
    provider.OnStatus(kUserInfoPath, 200, R"({"username":"pia"})");

    AuthToken_Info record;
    record.access_token = "old-access";
    record.refresh_token = "long-lived-refresh";
    // Expired five seconds before kNow, so this token cannot be accepted as it stands and the new
    // one has to come from the provider.
    record.tokenParsed = TokenParsed{static_cast<int32_t>(kNow - 5), "pia"};
    hf::Prefs::SetString(StandAloneAdapter::kTokenInfoKey, ToJsonText(record));

    StartDesktopWithoutWaitingForTheListener();  // Init finds the stored record and refreshes it
    ASSERT_TRUE(StepUntil(world, [&] { return profileRaised == 1; }));
    EXPECT_EQ(auth->States().Authentication, State::Success);
    EXPECT_EQ(SSODataManager::AuthToken(), jwt);
    EXPECT_EQ(SSODataManager::RefreshToken(), "long-lived-refresh");
    auto stored = nlohmann::json::parse(hf::Prefs::GetString(StandAloneAdapter::kTokenInfoKey));
    EXPECT_EQ(stored["access_token"], jwt);
    EXPECT_EQ(stored["refresh_token"], "long-lived-refresh");
    // The parsed claims must come from the new token. The old exp of kNow - 5 beside the new
    // access token would make the next start treat it as expired.
    EXPECT_EQ(stored["tokenParsed"]["exp"], kNow + 3600);
    EXPECT_FALSE(auth->socketServer);  // a successful login needs no listener
}

TEST_F(StandaloneLogin, LogoutForgetsTheLoginRaisesTwiceAndStartsOneListener) {
    StartDesktop();
    std::string jwt = IssueTokens("quinn", "r");
    auth->Login();
    std::string state = QueryValue(auth->Standalone()->lastLoginUrl(), "state");
    SendFromRedirectPage(R"({"code":"c","state":")" + state + R"("})");
    ASSERT_TRUE(StepUntil(world, [&] { return profileRaised == 1; }));
    ASSERT_TRUE(hf::Prefs::HasKey(StandAloneAdapter::kTokenInfoKey));

    hf::LogCapture log;
    auth->LogOut();
    EXPECT_TRUE(log.Contains("AuthManager: Logout function call"));
    EXPECT_FALSE(hf::Prefs::HasKey(StandAloneAdapter::kTokenInfoKey));
    // One LogOut raises the event twice, counted from zero because the login before it succeeded.
    // Subscribers must therefore cope with a repeat.
    EXPECT_EQ(logoutRaised, 2);
    EXPECT_EQ(auth->States().Authentication, State::Failed);
    EXPECT_EQ(SSODataManager::UserName(), "");
    // A frame passes before counting, so servers created or destroyed by the log-out have settled.
    // The listener used for the login was already closed by its code.
    world.Step();
    EXPECT_EQ(hf::FindObjectsOfType<SocketServer>(true).size(), 1u);

    // Opening a page: an empty address is refused, the callbacks are never called.
    auth->OpenUrl("");
    EXPECT_TRUE(log.Contains("URL is empty"));
}
