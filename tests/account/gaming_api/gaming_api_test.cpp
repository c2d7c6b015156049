// GamingAPIController against a local recording server: start-up, the platform headers, the
// login relays, event and XP posts, the player-data requests and the played-time tracker.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "account/screen/AccountComponents.h"
#include "account/gaming_api/ApplicationFocusTracker.h"
#include "account/gaming_api/GamingAPIController.h"
#include "account/sso/AuthManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/platform/Crypto.h"
#include "gamingsdk/eventuid.pb.h"
#include "tests/account/sso/AccountTestSupport.h"
#include "tests/account/sso/TestJwt.h"
#include "tests/web/TestHttpServer.h"

using namespace Quarlo;
using hf::test::StepUntil;

namespace {

// regex_match must cover the whole string, so text around the GUID fails the match, and so do
// upper-case hex digits.
const std::regex kGuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// Tests run one at a time against process-wide account state (config, token, game info, prefs), so
// the fixture clears that state on both sides of a test. The controller's requests go to the local
// server, and replies are handled only while the test steps the world.
class GamingApi : public ::testing::Test {
protected:
    // The reset comes first because the lines after it fill in the state it clears. The product
    // name matters later: the account deletion test expects it back as the Identifier in the
    // request body.
    void SetUp() override {
        accounttest::ResetAccountState();
        hf::Platform::SetProductName("Holdfast");
        UseHost(api.Url(""));
        api.OnStatus("/api/initial-call", 200, "{}");
        // The id g-1 is what the start-up test waits for after the game info has been fetched.
        // Tests that skip this request set the same id by hand.
        api.OnStatus("/api/info", 200, R"({"payload":{"id":"g-1","xp_generated_type":"XP"},"status":true})");
        api.OnStatus("/api/events/mb", 200, "{}");
        api.OnStatus("/api/v3/events", 200, "{}");
    }
    void TearDown() override {
        // The played-time tests freeze the platform clock. Without this reset the frozen time
        // would carry over into whichever test runs next.
        hf::Platform::ResetClock();
        accounttest::ResetAccountState();
    }
    // May be called again in the middle of a test. A controller that already exists then uses the
    // new origin, since addresses are built from the current config when a request is made.
    void UseHost(const std::string& origin) {
        config = accounttest::LocalConfig(origin);
        AccountConfig::SetCurrent(config);
        config.ApplyToEngine();
    }
    // The controller, with an AuthManager child when the test needs the login back end.
    GamingAPIController* MakeController(bool withAuth) {
        hf::GameObject* root = hf::GameObject::Create("GamingAPI");
        // The child is in place before the controller is added. Without it the controller sends
        // nothing at start, so tests passing false see just the requests they ask for, and auth
        // stays null for them.
        if (withAuth) auth = hf::GameObject::Create("QuarloAuth", &root->transform())->AddComponent<SSO::AuthManager>();
        return root->AddComponent<GamingAPIController>();
    }
    // Returns copies in the order the server recorded them, whatever the method, so a GET and a
    // POST to one path both appear. at(0) is therefore the oldest request of the test.
    std::vector<hf::test::RecordedRequest> To(const std::string& path) const {
        std::vector<hf::test::RecordedRequest> out;
        for (auto& r : api.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // The count runs from the start of the test, so a second call to a path is awaited with 2, not
    // 1. Success means the request has reached the server. The client may still have to handle the
    // reply, which is why several tests step on for the effect.
    bool WaitFor(const std::string& path, size_t count = 1) {
        return StepUntil(world, [&] { return To(path).size() >= count; });
    }
    // Stores the token directly and bypasses the AuthManager, so it works without the login back
    // end and does not exercise the login relay.
    void SignIn(const std::string& user) {
        SSO::AuthToken_Info info;
        info.access_token = testjwt::WithClaims(user, 2000000000);
        SSO::SSODataManager::SetTokenInfo(info);
    }

    hf::World world;
    accounttest::DataDir data;
    hf::test::TestHttpServer api;
    AccountConfig config;
    SSO::AuthManager* auth = nullptr;
};

}  // namespace

TEST_F(GamingApi, StartUpGivesTheDeviceAnIdOnceAndMakesTheInitialCall) {
    hf::LogCapture log;
    GamingAPIController* controller = MakeController(true);
    int inits = 0;
    // Subscribing after the controller has been created is early enough: the initial call needs a
    // reply from the server, and that is handled in a later step.
    hf::Connection c = controller->OnInitSuccess.Subscribe([&] { ++inits; });
    ASSERT_TRUE(WaitFor("/api/info"));
    ASSERT_TRUE(StepUntil(world, [&] { return inits == 1; }));

    std::string id = hf::Prefs::GetString(GamingAPIController::kDeviceIdKey);
    EXPECT_TRUE(std::regex_match(id, kGuid)) << id;
    EXPECT_EQ(GamingAPIConfig::GUID(), id);

    auto init = To("/api/initial-call").at(0);
    EXPECT_EQ(init.method, "POST");
    EXPECT_EQ(init.body, "");
    // Nobody has signed in yet, so the start-up call goes out without a bearer token. The login
    // test below sees the same call repeated with one.
    EXPECT_FALSE(init.HasHeader("Authorization"));
    EXPECT_EQ(init.Header("key"), "game-key-1");
    EXPECT_EQ(init.Header("device_id"), id);
    EXPECT_EQ(init.Header("platform"), "LinuxPlayer");
    EXPECT_EQ(init.Header("version"), "1.0.1");
    EXPECT_EQ(init.Header("Content-Type"), "application/json");
    EXPECT_TRUE(log.Contains("Gaming Api: Init Call Working Good Success"));

    auto info = To("/api/info").at(0);
    EXPECT_EQ(info.method, "GET");
    EXPECT_EQ(info.Header("key"), "game-key-1");
    // The game-info request identifies the game by its key alone and leaves the device out, unlike
    // the initial call.
    EXPECT_FALSE(info.HasHeader("device_id"));
    // The server has recorded the request by now, but the id appears only once the reply has been
    // parsed, hence the second wait.
    ASSERT_TRUE(StepUntil(world, [&] { return GameApiDataManager::GameId() == "g-1"; }));
    EXPECT_EQ(*GameApiDataManager::GameInfo().payload->xp_generated_type, "XP");

    // A later start reuses the stored id.
    hf::Destroy(&controller->gameObject());
    // A frame passes between the destruction and the next controller so that the two do not
    // overlap. The config is then reset, and the id has to come from the stored preference.
    world.Step();
    GamingAPIConfig::Reset();
    MakeController(false);
    EXPECT_EQ(GamingAPIConfig::GUID(), id);
    EXPECT_EQ(hf::Prefs::GetString(GamingAPIController::kDeviceIdKey), id);
}

TEST_F(GamingApi, LoginRelayRepeatsTheInitialCallWithTheTokenAndLogoutIsRelayed) {
    GamingAPIController* controller = MakeController(true);
    int logins = 0, logouts = 0;
    hf::Connection a = controller->OnLoginSuccess.Subscribe([&] { ++logins; });
    hf::Connection b = controller->OnLogoutSuccess.Subscribe([&] { ++logouts; });
    ASSERT_TRUE(WaitFor("/api/info"));
    // The back end is not there as soon as the AuthManager is created. TokenCallBack stands for a
    // report from that back end, so the test waits until it exists.
    ASSERT_TRUE(StepUntil(world, [&] { return auth->Standalone() != nullptr; }));

    std::string jwt = testjwt::WithClaims("rosa", 2000000000);
    auth->TokenCallBack(jwt);  // the back end reports a login
    // There is no world step between the callback and this check, so the relay has to reach
    // subscribers synchronously. The logout relay below is held to the same rule.
    EXPECT_EQ(logins, 1);
    // The start-up call is still in the record, so the call made by the login is the second one,
    // at index 1.
    ASSERT_TRUE(WaitFor("/api/initial-call", 2));
    EXPECT_EQ(To("/api/initial-call").at(1).Header("Authorization"), "Bearer " + jwt);
    ASSERT_TRUE(WaitFor("/api/info", 2));
    EXPECT_EQ(controller->UserName(), "rosa");

    auth->LogoutCallback("");
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(controller->UserName(), "");
}

TEST_F(GamingApi, EventPostsCarryThePlatformHeadersInOrder) {
    // The order of the header lines is under test, so the request is captured as raw text instead
    // of being looked up by header name.
    hf::test::RawRequestCapture raw;
    UseHost(raw.Url(""));
    GamingAPIController* controller = MakeController(false);
    // Keeps the lines whose name is one of the six platform headers and drops those the HTTP
    // library adds. The outer loop runs over the captured lines, so the result is in wire order,
    // not in the order of the name list.
    auto ours = [&] {
        std::vector<std::string> names;
        for (const auto& line : raw.headerLines()) {
            std::string name = line.substr(0, line.find(':'));
            for (const char* n : {"Content-Type", "Authorization", "key", "device_id", "platform", "version"})
                if (name == n) names.push_back(line);
        }
        return names;
    };
    std::string id = GamingAPIConfig::GUID();

    hf::LogCapture log;
    controller->LogUEEvent(GameEventLogData{"UE", 42});
    ASSERT_TRUE(StepUntil(world, [&] { return raw.raw().find("\r\n\r\n") != std::string::npos; }));
    // A missing login is logged but does not stop the event: it is still posted, just without an
    // Authorization header.
    EXPECT_TRUE(log.Contains("Not Authenticated in logging xp"));
    EXPECT_EQ(raw.raw().substr(0, raw.raw().find("\r\n")), "POST /api/events/mb HTTP/1.1");
    EXPECT_EQ(ours(), (std::vector<std::string>{"Content-Type: application/json", "key: game-key-1", "device_id: " + id,
                                                "platform: LinuxPlayer", "version: 1.0.1"}));
    // The body starts four characters after the position found, which is the length of the
    // blank-line separator.
    EXPECT_EQ(nlohmann::json::parse(raw.raw().substr(raw.raw().find("\r\n\r\n") + 4)),
              (nlohmann::json{{"event_type", "UE"}, {"score", 42}}));

    SignIn("sam");
    std::string token = SSO::SSODataManager::AuthToken();
    // The capture still holds the previous request, blank line included. Without comparing against
    // this copy, the next wait would end at once and the checks would read the old headers.
    std::string before = raw.raw();
    controller->LogUEEvent(GameEventLogData{"UE", 1});
    ASSERT_TRUE(StepUntil(world, [&] { return raw.raw() != before && raw.raw().find("\r\n\r\n") != std::string::npos; }));
    EXPECT_EQ(ours(), (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer " + token,
                                                "key: game-key-1", "device_id: " + id, "platform: LinuxPlayer",
                                                "version: 1.0.1"}));

    // Player-data requests: the Bearer header, then the game key.
    before = raw.raw();
    controller->SetResourceData("Coins", "10", nullptr);
    ASSERT_TRUE(StepUntil(world, [&] { return raw.raw() != before && raw.raw().find("\r\n\r\n") != std::string::npos; }));
    EXPECT_EQ(raw.raw().substr(0, raw.raw().find("\r\n")), "POST /api/resource-bucket HTTP/1.1");
    // The device id, platform and version headers belong to the event posts. A resource write must
    // not carry them.
    EXPECT_EQ(ours(), (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer " + token,
                                                "key: game-key-1"}));
}

// Uses no fixture, so it resets the account state itself at both ends. The environment's word
// replaces {env} in the host and a fixed path is appended: with staging, gaming.{env} becomes
// gaming.staging, followed by /api/info for the game info.
TEST(GamingApiConfig, EnvironmentWordsShapeEveryAddress) {
    accounttest::ResetAccountState();
    AccountConfig c;
    c.prodWord = "prod";
    c.stagingWord = "staging";
    c.ssoHost = "https://accounts.{env}.quarlo.gg";
    c.gamingApiHost = "https://gaming.{env}.quarlo.gg";
    c.profileApiHost = "https://profile.{env}.quarlo.gg";
    c.leaderboardWebHost = "https://leaderboard.{env}.quarlo.gg";
    c.dashboardHost = "https://dashboard.{env}.quarlo.gg";
    AccountConfig::SetCurrent(c);

    // No environment has been chosen since the reset, so this also pins prod as the default.
    EXPECT_EQ(GamingAPIConfig::InitializeCallURL(), "https://gaming.prod.quarlo.gg/api/initial-call");
    GamingAPIConfig::ChangeEnvironment(ENV::staging);
    struct Case {
        std::string actual, expected;
    };
    // The rows cover five different hosts, so an address built from the wrong one shows up. In the
    // resource link the id follows the question mark by itself, with no name or equals sign.
    const Case cases[] = {
        {GamingAPIConfig::SsoBaseUrl(), "https://accounts.staging.quarlo.gg"},
        {GamingAPIConfig::InitializeCallURL(), "https://gaming.staging.quarlo.gg/api/initial-call"},
        {GamingAPIConfig::EventLogURL(), "https://gaming.staging.quarlo.gg/api/events/mb"},
        {GamingAPIConfig::EventLogURLProtoBuff(), "https://gaming.staging.quarlo.gg/api/v3/events"},
        {GamingAPIConfig::GetRanking(), "https://gaming.staging.quarlo.gg/api/gaming-leaderboard"},
        {GamingAPIConfig::GameInfoUrl(), "https://gaming.staging.quarlo.gg/api/info"},
        {GamingAPIConfig::PlayerGameInfoUrl(), "https://gaming.staging.quarlo.gg/api/player-info"},
        {GamingAPIConfig::SetResourceApiLink(), "https://gaming.staging.quarlo.gg/api/resource-bucket"},
        {GamingAPIConfig::GetResourceLinkFor("Coins"), "https://gaming.staging.quarlo.gg/api/resource-bucket?Coins"},
        {GamingAPIConfig::DeleteAccountAPI(), "https://profile.staging.quarlo.gg/profile/delete-account"},
        {GamingAPIConfig::XPLeaderboardLink(), "https://leaderboard.staging.quarlo.gg/global-leaderboard"},
        {GamingAPIConfig::DashboardClaimUrl(), "https://dashboard.staging.quarlo.gg/claim"},
    };
    for (const auto& k : cases) EXPECT_EQ(k.actual, k.expected);

    GamingAPIConfig::ChangeEnvironment(static_cast<ENV>(7));  // not an environment: unchanged
    EXPECT_EQ(GamingAPIConfig::Environment(), "staging");
    GamingAPIConfig::ChangeEnvironment(ENV::prod);
    EXPECT_EQ(GamingAPIConfig::DashboardClaimUrl(), "https://dashboard.prod.quarlo.gg/claim");

    // No host configured: no address, and the requests refuse to go out.
    c.gamingApiHost.clear();
    AccountConfig::SetCurrent(c);
    EXPECT_EQ(GamingAPIConfig::InitializeCallURL(), "");
    // Without the fixture there is no world yet, and the controller needs one to live in.
    hf::World world;
    auto* controller = hf::GameObject::Create("GamingAPI")->AddComponent<GamingAPIController>();
    // Capturing starts after the controller has been created, so the message found must come from
    // the InitGame call.
    hf::LogCapture log;
    controller->InitGame();
    EXPECT_TRUE(log.Contains("Gaming API Config is missing important data."));
    accounttest::ResetAccountState();
}

TEST_F(GamingApi, XpTravelsAsBase64ProtobufOnceTheGameInfoIsKnown) {
    GamingAPIController* controller = MakeController(false);
    hf::LogCapture log;
    controller->LogXPLeaderBoard(250);
    // The event type comes from the game info, so without it the XP is dropped with a log line. It
    // is not queued: the later checks find the second call's score in the first post.
    EXPECT_TRUE(log.Contains("XP not logged"));
    world.Run(5);
    EXPECT_TRUE(To("/api/v3/events").empty());

    // XP_GAINED differs from the type the stub server offers, so the check on event_type below
    // shows that the value came from this record.
    GameApiDataManager::SetGameInfo(GameInfo{GameInfoPayload{"g-1", "XP_GAINED"}});
    SignIn("tess");
    bool called = false;
    controller->LogXPLeaderBoard(250, [&] { called = true; });
    ASSERT_TRUE(WaitFor("/api/v3/events"));
    ASSERT_TRUE(StepUntil(world, [&] { return called; }));
    EXPECT_TRUE(log.Contains("Raise event success"));

    auto post = To("/api/v3/events").at(0);
    EXPECT_EQ(post.Header("Authorization"), "Bearer " + SSO::SSODataManager::AuthToken());
    // The body has a single member, data, holding Base64 of the serialized EventData. The test
    // undoes the layers in reverse: JSON, Base64, protobuf. A score of 250 travels as the bytes 10
    // fa 01.
    auto body = nlohmann::json::parse(post.body);
    ASSERT_EQ(body.size(), 1u);
    auto bytes = hf::Crypto::Base64Decode(body["data"].get<std::string>());
    ASSERT_TRUE(bytes);
    EventData event;
    ASSERT_TRUE(event.ParseFromString(hf::Crypto::ToString(*bytes)));
    EXPECT_EQ(event.event_type(), "XP_GAINED");
    EXPECT_EQ(event.score(), 250);
    // A GUID followed by the UTC time as general date-and-time text.
    EXPECT_TRUE(std::regex_match(event.trans_id(),
                                 std::regex("[0-9a-f-]{36}\\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2} [AP]M")))
        << event.trans_id();
    // Two calls in a row normally fall within the same second and so share their time text. The
    // GUID in front is what keeps the ids apart.
    EXPECT_NE(GamingAPIController::GetTransId(), GamingAPIController::GetTransId());
}

TEST_F(GamingApi, FailuresAreLoggedAndTheGameInfoIsStillAskedFor) {
    // These answers replace the ones the fixture set for the same paths. The game-info path keeps
    // its good answer, so that request can still succeed.
    api.OnStatus("/api/initial-call", 500, R"({"error":"down"})");
    api.OnStatus("/api/events/mb", 503, "");
    api.OnStatus("/api/v3/events", 400, "");
    GamingAPIController* controller = MakeController(false);
    hf::LogCapture log;
    std::string outcome;
    // InitGame reports failure through the same callback as success, with a word as the result.
    // The callback then asks for the game info itself, which shows that a failed initial call does
    // not block later requests.
    controller->InitGame([&](const std::string& result) {
        outcome = result;
        controller->GetGameInfo(controller->gameKey);
    });
    ASSERT_TRUE(WaitFor("/api/info"));
    EXPECT_EQ(outcome, "Failed");
    EXPECT_TRUE(log.Contains("Gaming Api: Init Call is not working"));

    controller->LogUEEvent(GameEventLogData{"UE", 3});
    // LogUEEvent takes no callback here, so the log is the sign that the exchange is over.
    ASSERT_TRUE(StepUntil(world, [&] { return log.Contains("Event logging failed"); }));
    EXPECT_TRUE(log.Contains("Event Logging Failed"));
    GameApiDataManager::SetGameInfo(GameInfo{GameInfoPayload{"g-1", "XP"}});
    bool called = false;
    controller->LogXPLeaderBoard(5, [&] { called = true; });
    ASSERT_TRUE(StepUntil(world, [&] { return log.Count("Event Logging Failed ") >= 1; }));
    // A few more frames give a late callback the chance to show up. The XP callback reports
    // success only, so after the 400 it must stay silent.
    world.Run(3);
    EXPECT_FALSE(called);

    // Nobody listening at all: still an outcome, still a callback.
    UseHost("http://127.0.0.1:" + std::to_string(hf::test::ClosedPort()));
    outcome.clear();
    controller->InitGame([&](const std::string& result) { outcome = result; });
    ASSERT_TRUE(StepUntil(world, [&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "Failed");

    controller->GetGameInfo("");
    EXPECT_TRUE(log.Contains("Please enter a valid game key"));
}

TEST_F(GamingApi, PlayerDataRequestsSendWhatEachEndpointExpects) {
    // The local config places the leaderboard host under the /lb prefix of this one server, which
    // keeps its paths apart from those of the gaming API.
    api.OnStatus("/lb/global-leaderboard", 200, R"({"entries":[{"name":"uma","xp":9}]})");
    api.OnStatus("/api/gaming-leaderboard/g-1", 200, R"({"rank":3})");
    api.OnStatus("/api/player-info", 200, R"({"level":4})");
    // One stub answers both the read and the write of this path. The read unwraps
    // payload.resource_bucket and passes on the bare text 1200.
    api.OnStatus("/api/resource-bucket", 200, R"({"payload":{"resource_bucket":"1200"}})");
    api.OnStatus("/profile/delete-account", 200, "{}");
    GamingAPIController* controller = MakeController(false);
    // The id becomes the last segment of the rank request's path, which is why the stub above ends
    // in g-1.
    GameApiDataManager::SetGameInfo(GameInfo{GameInfoPayload{"g-1", "XP"}});
    SignIn("uma");
    std::string token = SSO::SSODataManager::AuthToken();

    // Empty optionals mark callbacks that have not run. A callback that delivers null leaves xp,
    // rank or coins empty as well, so the wait below also demands real answers.
    std::optional<XPLeaderboardData> xp;
    std::optional<Leaderboard> rank;
    std::optional<PlayerGameStats> stats;
    std::optional<std::string> coins;
    std::optional<bool> stored;
    controller->GetXPLeaderboard([&](std::optional<XPLeaderboardData> r) { xp = r; });
    controller->GetUserLeaderboardRank([&](std::optional<Leaderboard> r) { rank = r; });
    controller->GetPlayerGameInfo([&](const PlayerGameStats& r) { stats = r; });
    controller->GetResourceData("Coins", [&](std::optional<std::string> v) { coins = v; });
    controller->SetResourceData("Coins", "1300", [&](bool ok) { stored = ok; });
    hf::LogCapture log;
    // Six requests are now started with no step in between, so they may arrive in any order. The
    // checks below therefore look them up by path and method. Deletion takes no callback, and its
    // success is read from the log.
    controller->RequestAccountDeletion();
    ASSERT_TRUE(StepUntil(world, [&] {
        return xp && rank && stats && coins && stored && log.Contains("Account Deletion Request Initiated Successfully.");
    }));

    EXPECT_EQ(nlohmann::json::parse(xp->json)["entries"][0]["name"], "uma");
    EXPECT_EQ(nlohmann::json::parse(rank->json)["rank"], 3);
    EXPECT_EQ(nlohmann::json::parse(stats->json)["level"], 4);
    EXPECT_EQ(*coins, "1200");
    EXPECT_TRUE(*stored);
    EXPECT_TRUE(GameApiDataManager::_leaderboard && GameApiDataManager::_xpLeaderboardData &&
                GameApiDataManager::_playerGameInfo);

    // The endpoints differ in how they authorize: the XP leaderboard takes the token without the
    // Bearer prefix, the rank takes none, and the others take the Bearer form. The key column says
    // whether the game key header must be present or must be absent.
    struct Expect {
        std::string method, path, authorization;
        bool key;
        std::string body;
    };
    const Expect expected[] = {
        {"GET", "/lb/global-leaderboard", token, false, ""},  // the bare token
        {"GET", "/api/gaming-leaderboard/g-1", "", false, ""},
        {"GET", "/api/player-info", "Bearer " + token, true, ""},
        {"POST", "/api/resource-bucket", "Bearer " + token, true, R"({"content":"1300","event_type":"Coins"})"},
        {"POST", "/profile/delete-account", "Bearer " + token, false, R"({"Identifier":"Holdfast"})"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path + " " + e.method);
        const hf::test::RecordedRequest* found = nullptr;
        // found points into this copy, so the copy has to live until the checks of the row are
        // done.
        auto all = api.requests();
        for (auto& r : all)
            if (r.path == e.path && r.method == e.method) found = &r;
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Header("Authorization"), e.authorization);
        EXPECT_EQ(found->HasHeader("key"), e.key);
        if (e.key) {
            EXPECT_EQ(found->Header("key"), "game-key-1");
        }
        // Bodies are compared as parsed JSON, so member order does not matter. Rows with an empty
        // body column are not checked for their body.
        if (!e.body.empty()) {
            EXPECT_EQ(nlohmann::json::parse(found->body), nlohmann::json::parse(e.body));
        }
        EXPECT_EQ(found->Header("Content-Type"), "application/json");
    }
    auto reads = To("/api/resource-bucket");
    // The table covers the write to this path. The read shares the path and is picked out by its
    // method.
    auto read = std::find_if(reads.begin(), reads.end(), [](auto& r) { return r.method == "GET"; });
    ASSERT_NE(read, reads.end());
    EXPECT_EQ(read->params.size(), 1u);
    EXPECT_TRUE(read->params.count("Coins"));  // the id is the whole query
}

TEST_F(GamingApi, PlayerDataGuardsAndFailuresAnswerWithoutOrAfterARequest) {
    GamingAPIController* controller = MakeController(false);
    hf::LogCapture log;

    // The outer optional tells whether the callback ran, the inner one is its answer. The two
    // refusals below must give a filled outer and an empty inner value before the call returns,
    // with no world step.
    std::optional<std::optional<std::string>> read;
    controller->GetResourceData("", [&](std::optional<std::string> v) { read = v; });
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
    EXPECT_TRUE(log.Contains("Please provid resource id for data reading"));

    read.reset();
    controller->GetResourceData("Coins", [&](std::optional<std::string> v) { read = v; });  // not signed in
    ASSERT_TRUE(read);
    EXPECT_FALSE(*read);
    EXPECT_TRUE(log.Contains("Missing SDK Important Data"));

    std::optional<bool> stored;
    controller->SetResourceData("Coins", "", [&](bool ok) { stored = ok; });
    ASSERT_TRUE(stored);
    EXPECT_FALSE(*stored);
    EXPECT_TRUE(log.Contains("Please provide complete data"));

    // With no game info there is no game id to ask about. This refusal only logs and leaves the
    // callback out, unlike the resource calls above.
    bool rankCalled = false;
    controller->GetUserLeaderboardRank([&](std::optional<Leaderboard>) { rankCalled = true; });
    EXPECT_TRUE(log.Contains("Please enter a valid game key"));
    EXPECT_FALSE(rankCalled);

    controller->RequestAccountDeletion();
    EXPECT_TRUE(log.Contains("Account Deletion Request: You are missing important data"));
    // Frames pass so that a request started by mistake would reach the server. Everything refused
    // above has to end without any traffic.
    world.Run(5);
    EXPECT_TRUE(api.requests().empty());

    // Server failures: the player-info callback is skipped, the bucket read answers "".
    api.OnStatus("/api/player-info", 500, "");
    api.OnStatus("/api/resource-bucket", 500, "");
    api.OnStatus("/lb/global-leaderboard", 401, "");
    SignIn("vic");
    bool statsCalled = false;
    controller->GetPlayerGameInfo([&](const PlayerGameStats&) { statsCalled = true; });
    read.reset();
    controller->GetResourceData("Coins", [&](std::optional<std::string> v) { read = v; });
    std::optional<std::optional<XPLeaderboardData>> xp;
    controller->GetXPLeaderboard([&](std::optional<XPLeaderboardData> r) { xp = r; });
    // The failed player-info request never calls back, so its log line takes the place of a flag
    // in this wait.
    ASSERT_TRUE(StepUntil(world, [&] { return read && xp && log.Contains("Get PlayerInfo api failed "); }));
    // A failed read answers an empty string, whereas a refused one answers null. Callers can tell
    // the two apart.
    EXPECT_EQ(**read, "");
    EXPECT_FALSE(*xp);
    EXPECT_TRUE(log.Contains("Problem in Resource Bucket Fetch Data "));
    EXPECT_TRUE(log.Contains("Get Leader Board Data failed"));
    world.Run(5);
    EXPECT_FALSE(statsCalled);
}

TEST_F(GamingApi, FocusTrackerReportsTheFocusedSecondsAtQuit) {
    using namespace std::chrono_literals;
    // The clock is frozen before the tracker exists, so each time it reads comes from the test
    // clock. Only differences are counted, and the starting instant has no influence on the
    // result.
    hf::Platform::SetClockForTests(std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000)));
    MakeController(false);
    auto* tracker = hf::GameObject::Create("Tracker")->AddComponent<ApplicationFocusTracker>();
    world.Step();  // its first frame counts as gaining focus
    EXPECT_TRUE(tracker->isFocused);

    hf::Platform::AdvanceClockForTests(90s);
    world.SendApplicationFocus(false);
    // These ten seconds pass without focus and must not count, so the total stays at the 90
    // seconds of the first stretch.
    hf::Platform::AdvanceClockForTests(10s);
    EXPECT_EQ(tracker->PlayedSeconds(), 90);
    world.SendApplicationFocus(false);  // a repeated loss changes nothing
    world.SendApplicationFocus(true);
    hf::Platform::AdvanceClockForTests(30s + 900ms);  // the fraction is cut off
    // The total includes the stretch still running: 90 plus 30.9 seconds gives 120.9, reported as
    // 120.
    EXPECT_EQ(tracker->PlayedSeconds(), 120);

    // Quitting posts the total as the score of a UE event. Nobody is signed in here, and the event
    // goes out all the same.
    world.SendApplicationQuit();
    ASSERT_TRUE(WaitFor("/api/events/mb"));
    EXPECT_EQ(nlohmann::json::parse(To("/api/events/mb").at(0).body), (nlohmann::json{{"event_type", "UE"}, {"score", 120}}));
}

TEST_F(GamingApi, QuittingRightAfterStartReportsZeroAndWithoutAControllerNothing) {
    hf::Platform::SetClockForTests(std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'000)));
    auto* tracker = hf::GameObject::Create("Tracker")->AddComponent<ApplicationFocusTracker>();
    world.Step();
    world.SendApplicationQuit();  // no controller in the scene
    world.Run(5);
    EXPECT_TRUE(api.requests().empty());

    // The controller is added after the tracker has already gone through one quit without it, so
    // the tracker has to find it at the time of the second quit. The clock has not moved since the
    // start, hence the score of 0.
    MakeController(false);
    tracker->OnApplicationQuit();
    ASSERT_TRUE(WaitFor("/api/events/mb"));
    EXPECT_EQ(nlohmann::json::parse(To("/api/events/mb").at(0).body)["score"], 0);
}

TEST_F(GamingApi, ScenesConfigureTheAccountComponentsByFieldName) {
    // The prefab names its components by type text, so the types have to be registered before it
    // is read.
    RegisterAccountComponents();
    std::string error;
    hf::Prefab prefab = hf::Prefabs::FromJsonText("GamingAPI", R"({"root": {
        "name": "GamingAPI",
        "components": [
            {"type": "GamingAPIController", "gameKey": "key-from-scene", "clientId": "client-from-scene", "environment": 0},
            {"type": "ApplicationFocusTracker"}
        ],
        "children": [
            {"name": "QuarloAuth", "components": [{"type": "AuthManager", "_redirectUrl": "https://scene.example/redirect/"}]}
        ]
    }})", &error);
    ASSERT_TRUE(prefab) << error;
    hf::GameObject* root = hf::Instantiate(prefab);
    ASSERT_TRUE(root);
    auto* controller = root->GetComponent<GamingAPIController>();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->gameKey, "key-from-scene");
    EXPECT_EQ(controller->clientId, "client-from-scene");
    EXPECT_EQ(controller->environment, ENV::staging);
    // Loading the scene also changes the process-wide environment, not just the controller's
    // field: the value 0 in the scene selects staging.
    EXPECT_EQ(GamingAPIConfig::Environment(), config.stagingWord);
    EXPECT_TRUE(root->GetComponent<ApplicationFocusTracker>());
    ASSERT_TRUE(controller->authManager());
    EXPECT_EQ(controller->authManager()->_redirectUrl, "https://scene.example/redirect/");
    // SocketServer is not part of this scene. It is looked up to show that the same registration
    // call covers it.
    EXPECT_TRUE(hf::Registry::Find("SocketServer"));
}
