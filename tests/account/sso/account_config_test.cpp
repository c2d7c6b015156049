// The account settings file, its data-directory override, and the terminal commands' checks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AccountTestSupport.h"
#include "account/cli/AccountCommand.h"
#include "account/sso/AccountConfig.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"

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
    struct Case {
        std::vector<std::string> args;
        int rc;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{}, 2, "", "usage:"},
        {{"signin"}, 2, "", "unexpected 'signin'"},
        {{"login", "--timeout"}, 2, "", "--timeout needs a value"},
        {{"login", "--timeout", "soon"}, 2, "", "--timeout needs seconds"},
        {{"status"}, 0, "Not signed in\n", ""},
        {{"logout"}, 0, "Not signed in\n", ""},
        {{"--help"}, 0, "usage:", ""},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        hf::LogCapture quiet;
        EXPECT_EQ(RunAccountCommand(c.args, dir.path, out, err), c.rc) << err.str();
        EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    }

    // Without a client id in the settings there is nothing to sign in to.
    Write(dir.path / "account.json", R"({"clientId":""})");
    std::ostringstream out, err;
    hf::LogCapture quiet;
    EXPECT_EQ(RunAccountCommand({"login"}, dir.path, out, err), 1);
    EXPECT_NE(err.str().find("no client id"), std::string::npos) << err.str();
    AccountConfig::SetCurrent(AccountConfig{});
}
