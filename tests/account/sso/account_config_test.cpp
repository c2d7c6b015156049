// The account settings file, its data-directory override, and the terminal commands' checks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "AccountTestSupport.h"
#include "account/cli/AccountCommand.h"
#include "account/sso/AccountConfig.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "TestJwt.h"
#include "tests/web/TestHttpServer.h"

using namespace Quarlo;

namespace {
void Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}
}  // namespace

TEST(AccountConfigTest, ShippedFileNamesEveryHostAndNoSecret) {
    AccountConfig c = AccountConfig::Load(hf::Content::Path("config") / AccountConfig::kFileName, "");
    EXPECT_EQ(c.environment, "prod");
    for (const std::string* host : {&c.ssoHost, &c.gamingApiHost, &c.profileApiHost, &c.leaderboardWebHost, &c.dashboardHost})
        EXPECT_EQ(host->rfind("https://", 0), 0u) << *host;
    EXPECT_NE(c.ssoHost.find("{env}"), std::string::npos);
    EXPECT_FALSE(c.clientId.empty());
    EXPECT_TRUE(c.gameKey.empty());  // issued per game by the platform; set in the data directory
    EXPECT_EQ(c.redirectUrl.back(), '/');
    EXPECT_GT(c.requestTimeoutSeconds, 0);
}

TEST(AccountConfigTest, DataDirectoryFileOverridesMemberByMember) {
    accounttest::DataDir dir;
    Write(dir.path / "content.json", R"({"clientId":"shipped","hosts":{"sso":"https://a.{env}.x","gamingApi":"https://g.{env}.x"},
                                         "http":{"connectTimeoutSeconds":10,"requestTimeoutSeconds":30}})");
    Write(dir.path / "account.json", R"({"hosts":{"sso":"http://127.0.0.1:9"},"gameKey":"mine","http":{"requestTimeoutSeconds":5}})");
    AccountConfig c = AccountConfig::Load(dir.path / "content.json", dir.path / "account.json");
    EXPECT_EQ(c.clientId, "shipped");
    EXPECT_EQ(c.gameKey, "mine");
    EXPECT_EQ(c.ssoHost, "http://127.0.0.1:9");
    EXPECT_EQ(c.gamingApiHost, "https://g.{env}.x");
    EXPECT_EQ(c.connectTimeoutSeconds, 10);
    EXPECT_EQ(c.requestTimeoutSeconds, 5);

    // A broken override is reported and ignored; a wrong type in it as well.
    for (const char* bad : {"{not json", R"({"gameKey":5})", R"({"http":{"requestTimeoutSeconds":-1}})"}) {
        Write(dir.path / "account.json", bad);
        hf::LogCapture log;
        std::string error;
        AccountConfig d = AccountConfig::Load(dir.path / "content.json", dir.path / "account.json", &error);
        EXPECT_FALSE(error.empty()) << bad;
        EXPECT_FALSE(log.lines().empty()) << bad;
        EXPECT_EQ(d.clientId, "shipped") << bad;
    }
}

// Hosts go to libcurl and to the browser, and the redirect page's origin is the only one the
// login socket accepts: anything but https, or http to this machine, is refused naming the key.
TEST(AccountConfigTest, RefusesHostsThatAreNotHttpsOrLoopbackHttp) {
    accounttest::DataDir dir;
    Write(dir.path / "content.json", R"({"clientId":"shipped","hosts":{"sso":"https://a.{env}.x"},"redirectUrl":"https://r.x/"})");
    struct Case {
        const char* json;
        const char* key;  // nullptr: accepted
    };
    const Case cases[] = {
        {R"({"hosts":{"sso":"file:///etc/passwd"}})", "hosts.sso"},
        {R"j({"hosts":{"sso":"javascript:alert(1)"}})j", "hosts.sso"},
        {R"({"hosts":{"sso":"gopher://a.x"}})", "hosts.sso"},
        {R"({"hosts":{"sso":"http://accounts.example"}})", "hosts.sso"},
        {R"({"hosts":{"sso":"http://10.0.0.1:8080"}})", "hosts.sso"},
        {R"({"hosts":{"sso":"http://127.0.0.1.evil.example"}})", "hosts.sso"},
        {R"({"hosts":{"gamingApi":"ftp://g.x"}})", "hosts.gamingApi"},
        {R"({"hosts":{"publicWeb":"accounts.example"}})", "hosts.publicWeb"},
        {R"({"redirectUrl":"login.quarlo.gg/redirect/"})", "redirectUrl"},
        {R"({"redirectUrl":"http://login.quarlo.gg/redirect/"})", "redirectUrl"},
        {R"({"environmentWords":{"staging":"x@evil"},"hosts":{"sso":"http://127.0.0.{env}"}})", "hosts.sso"},
        {R"({"hosts":{"sso":"http://127.0.0.1:9"}})", nullptr},
        {R"({"hosts":{"sso":"http://[::1]:9"}})", nullptr},
        {R"({"hosts":{"sso":"http://localhost:9"}})", nullptr},
        {R"({"hosts":{"sso":"HTTPS://Accounts.Example"}})", nullptr},
        {R"({"redirectUrl":"http://127.0.0.1:5000/r/"})", nullptr},
    };
    for (const auto& c : cases) {
        Write(dir.path / "account.json", c.json);
        hf::LogCapture log;
        std::string error;
        AccountConfig d = AccountConfig::Load(dir.path / "content.json", dir.path / "account.json", &error);
        if (!c.key) {
            EXPECT_EQ(error, "") << c.json;
            continue;
        }
        EXPECT_NE(error.find(std::string("'") + c.key + "'"), std::string::npos) << c.json << " -> " << error;
        EXPECT_TRUE(log.Contains(c.key)) << c.json;
        // The refused override is not applied: the shipped hosts stay.
        EXPECT_EQ(d.ssoHost, "https://a.{env}.x") << c.json;
        EXPECT_EQ(d.redirectUrl, "https://r.x/") << c.json;

        // The terminal commands stop on it instead of signing in elsewhere.
        std::ostringstream out, err;
        EXPECT_EQ(RunAccountCommand({"status"}, dir.path, out, err), 1) << c.json;
        EXPECT_NE(err.str().find(c.key), std::string::npos) << err.str();
    }
    AccountConfig::SetCurrent(AccountConfig{});
}

TEST(AccountConfigTest, HostTemplatesAndOrigins) {
    EXPECT_EQ(AccountConfig::Expand("https://gaming.{env}.quarlo.gg", "staging"), "https://gaming.staging.quarlo.gg");
    EXPECT_EQ(AccountConfig::Expand("https://{env}-{env}.x", "p"), "https://p-p.x");
    EXPECT_EQ(AccountConfig::Expand("http://127.0.0.1:9", "prod"), "http://127.0.0.1:9");
    EXPECT_EQ(AccountConfig::OriginOf("https://login.quarlo.gg/redirect/"), "https://login.quarlo.gg");
    EXPECT_EQ(AccountConfig::OriginOf("http://127.0.0.1:5000/r/?port=1"), "http://127.0.0.1:5000");
    EXPECT_EQ(AccountConfig::OriginOf("http://127.0.0.1:5000"), "http://127.0.0.1:5000");
    EXPECT_EQ(AccountConfig::OriginOf("no scheme"), "");
}

TEST(AccountCommandTest, RefusesBadArgumentsAndAnswersWithoutAStoredLogin) {
    accounttest::DataDir dir;
    // out and err: the exact text, or with a trailing "..." the text it starts with; "" means
    // nothing at all was printed there.
    struct Case {
        std::vector<std::string> args;
        int rc;
        std::string out;
        std::string err;
    };
    auto matches = [](const std::string& got, const std::string& want) {
        if (want.ends_with("...")) return got.starts_with(want.substr(0, want.size() - 3));
        return got == want;
    };
    const std::string usage = AccountCommandUsage();
    const Case cases[] = {
        {{}, 2, "", usage},
        {{"signin"}, 2, "", "holdfast account: unexpected 'signin'\n" + usage},
        {{"login", "--timeout"}, 2, "", "holdfast account: --timeout needs a value\n" + usage},
        {{"login", "--timeout", "soon"}, 2, "", "holdfast account: --timeout needs seconds >= 0, got 'soon'\n"},
        {{"status"}, 0, "Not signed in\n", ""},
        {{"logout"}, 0, "Not signed in\n", ""},
        {{"--help"}, 0, usage, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        hf::LogCapture log;
        EXPECT_EQ(RunAccountCommand(c.args, dir.path, out, err), c.rc) << err.str();
        EXPECT_TRUE(matches(out.str(), c.out)) << "stdout: " << out.str();
        EXPECT_TRUE(matches(err.str(), c.err)) << "stderr: " << err.str();
        // Not being signed in is one line of answer, not the sign-in machinery's log.
        if (c.args == std::vector<std::string>{"logout"}) {
            EXPECT_EQ(log.lines().size(), 0u) << log.lines().front().text;
        }
    }

    // Without a client id in the settings there is nothing to sign in to.
    Write(dir.path / "account.json", R"({"clientId":""})");
    std::ostringstream out, err;
    hf::LogCapture quiet;
    EXPECT_EQ(RunAccountCommand({"login"}, dir.path, out, err), 1);
    EXPECT_NE(err.str().find("no client id"), std::string::npos) << err.str();
    AccountConfig::SetCurrent(AccountConfig{});
}

// A stored login and a settings store that another program holds locked for writing: the
// token the refresh brings cannot be kept, and the stored login cannot be removed. Neither
// command may report success then, and the stored login stays as it was.
TEST(AccountCommandTest, LoginAndLogoutFailWhenTheStoreCannotTakeTheChange) {
    hf::test::TestHttpServer provider;
    provider.OnStatus("/realms/quarlo/protocol/openid-connect/token", 200,
                      R"({"access_token":")" + testjwt::WithClaims("alice", 2000000000) + R"(","refresh_token":"fresh"})");
    provider.OnStatus("/realms/quarlo/protocol/openid-connect/userinfo", 200, R"({"username":"alice"})");
    struct Case {
        std::vector<std::string> args;
        std::string err;  // what stderr starts with
    };
    const Case cases[] = {
        {{"login"}, "holdfast account: sign-in failed: the login could not be saved"},
        {{"status"}, "holdfast account: sign-in failed: the login could not be saved"},
        {{"logout"}, "holdfast account: sign-out failed: the stored login could not be removed"},
    };
    const std::string stored = R"({"access_token":"old","authenticated":true,"refresh_token":"old-refresh"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        accounttest::ResetAccountState();
        Quarlo::SSO::TokenStore::SetSecretServiceDisabled(true);
        accounttest::DataDir dir;
        Write(dir.path / "account.json", R"({"clientId":"holdfast-test","hosts":{"sso":")" + provider.Url("") + R"("}})");
        ASSERT_TRUE(hf::Prefs::SetString(Quarlo::SSO::TokenStore::kKey, stored));
        hf::Prefs::Close();

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path / "settings.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 0, 1);", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        std::ostringstream out, err;
        hf::LogCapture log;
        EXPECT_EQ(RunAccountCommand(c.args, dir.path, out, err), 1) << out.str();
        EXPECT_EQ(err.str().rfind(c.err, 0), 0u) << err.str();
        EXPECT_EQ(out.str().find("Signed "), std::string::npos) << out.str();
        sqlite3_close(other);

        hf::Prefs::Close();
        ASSERT_TRUE(hf::Prefs::Open(dir.path));
        EXPECT_EQ(hf::Prefs::GetString(Quarlo::SSO::TokenStore::kKey), stored);
        Quarlo::SSO::TokenStore::SetSecretServiceDisabled(false);
    }
    accounttest::ResetAccountState();
    AccountConfig::SetCurrent(AccountConfig{});
}
