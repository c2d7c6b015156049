// The stored login at rest: in the Secret Service when a provider runs (GNOME Keyring on a
// private session bus, see with-keyring.sh), with only a marker in the settings store; in the
// owner-only settings store otherwise, with one warning; an older stored login moved over.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "account/cli/AccountCommand.h"
#include "account/sso/TokenStore.h"
#include "engine/core/Log.h"
#include "tests/account/sso/AccountTestSupport.h"
#include "tests/account/sso/TestJwt.h"
#include "tests/web/TestHttpServer.h"

using Quarlo::SSO::TokenStore;

namespace {

// ---- the keyring daemon on the private bus (see with-keyring.sh) ----------------------------

std::string Run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

const char* kBusCall =
    "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.";

bool KeyringOnBus() {
    return Run(std::string(kBusCall) + "NameHasOwner string:org.freedesktop.secrets 2>/dev/null").find("boolean true") !=
           std::string::npos;
}

// Waits for the daemon to come or go; it answers within a fraction of a second.
bool AwaitKeyring(bool present) {
    for (int i = 0; i < 500; ++i) {
        if (KeyringOnBus() == present) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Stops whichever daemon owns the Secret Service name (the wrapper's, one of ours, or one the
// bus activated), found by the process id the bus gives for it.
void StopKeyring() {
    if (!KeyringOnBus()) return;
    std::string reply = Run(std::string(kBusCall) + "GetConnectionUnixProcessID string:org.freedesktop.secrets");
    auto at = reply.find("uint32 ");
    ASSERT_NE(at, std::string::npos) << reply;
    pid_t pid = static_cast<pid_t>(std::stol(reply.substr(at + 7)));
    ASSERT_GT(pid, 1);
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(AwaitKeyring(false));
}

// A daemon as a desktop session starts it: unlocked with the password, or locked.
void StartKeyring(bool unlocked) {
    StopKeyring();
    std::string cmd = unlocked ? "printf %s \"$HF_KEYRING_PASSWORD\" | gnome-keyring-daemon --foreground --unlock "
                                 "--components=secrets >/dev/null 2>&1 &"
                               : "gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(AwaitKeyring(true));
}

// A daemon started by D-Bus activation on first use: no `login` collection.
void KeyringWithoutLoginCollection() {
    StopKeyring();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "keyrings", ec);
}

// A record as the desktop flow writes it, with tokens that are easy to look for.
std::string Record(const std::string& tag) {
    return R"({"access_token":"eyJ-access-)" + tag + R"(","authenticated":true,"refresh_token":"eyJ-refresh-)" + tag +
           R"(","tokenParsed":{"exp":2000000000,"username":"mira"}})";
}

// Every byte the settings store keeps on disk.
std::string SettingsBytes(const std::filesystem::path& dir) {
    std::string all;
    for (const char* f : {"settings.db", "settings.db-wal", "settings.db-shm"}) {
        std::ifstream in(dir / f, std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

class TokenAtRest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("HF_NO_KEYRING")) {
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
                FAIL() << "dbus-run-session or gnome-keyring-daemon is missing; CI must run this test";
            GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is missing";
        }
        TokenStore::SetSecretServiceDisabled(false);
    }
    void TearDown() override {
        TokenStore::Delete();
        TokenStore::Flush();
        TokenStore::Reset();
    }
    // A new start of the game on the same data directory.
    void Restart() {
        TokenStore::Reset();
        hf::Prefs::Close();
        ASSERT_TRUE(hf::Prefs::Open(data->path));
        hf::Platform::SetPersistentDataPath(data->path);
    }
    std::unique_ptr<accounttest::DataDir> data = std::make_unique<accounttest::DataDir>();
};

}  // namespace

TEST_F(TokenAtRest, ALoginGoesToTheSecretServiceAndNeverIntoTheSettingsDatabase) {
    hf::LogCapture log;
    ASSERT_EQ(TokenStore::backend(), TokenStore::Backend::SecretService);
    EXPECT_FALSE(TokenStore::Has());
    TokenStore::Save(Record("1"));
    TokenStore::Save(Record("2"));  // a refresh right after: the newer record wins
    TokenStore::Flush();
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
    for (const char* secret : {"eyJ-access-", "eyJ-refresh-"})
        EXPECT_EQ(SettingsBytes(data->path).find(secret), std::string::npos) << secret;
    EXPECT_FALSE(log.Contains("no Secret Service"));

    Restart();
    EXPECT_TRUE(TokenStore::Has());
    EXPECT_EQ(TokenStore::Load(), Record("2"));

    TokenStore::Delete();
    TokenStore::Flush();
    EXPECT_FALSE(hf::Prefs::HasKey(TokenStore::kKey));
    Restart();
    EXPECT_FALSE(TokenStore::Has());
    EXPECT_EQ(TokenStore::Load(), "");
}

TEST_F(TokenAtRest, AnOlderStoredLoginIsMovedIntoTheSecretServiceOnFirstStart) {
    hf::Prefs::SetString(TokenStore::kKey, Record("old"));
    // A system SQLite built to leave deleted bytes in free pages (its default varies): the
    // move must not leave the old record there.
    ASSERT_TRUE(hf::Prefs::SetSecureDelete(false));
    TokenStore::Reset();
    hf::LogCapture log;
    EXPECT_EQ(TokenStore::Load(), Record("old"));
    EXPECT_TRUE(log.Contains("moved into the Secret Service"));
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
    // Not only once the store is closed: while the game runs, its log file must not hold it either.
    EXPECT_EQ(SettingsBytes(data->path).find("eyJ-refresh-old"), std::string::npos) << "with the store open";
    Restart();
    EXPECT_EQ(TokenStore::Load(), Record("old"));
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
    EXPECT_EQ(SettingsBytes(data->path).find("eyJ-refresh-old"), std::string::npos);
}

TEST_F(TokenAtRest, EachDataDirectoryKeepsItsOwnLoginAndAMarkerWithoutItsRecordStays) {
    ASSERT_TRUE(TokenStore::Save(Record("a")));
    ASSERT_TRUE(TokenStore::Flush());
    auto first = std::move(data);
    data = std::make_unique<accounttest::DataDir>();
    Restart();
    EXPECT_FALSE(TokenStore::Has());

    // A marker whose record this keyring does not hold (reset, or another machine's copy of
    // the settings): nothing readable, nothing deleted.
    hf::Prefs::SetString(TokenStore::kKey, TokenStore::kMarker);
    Restart();
    hf::LogCapture log;
    EXPECT_FALSE(TokenStore::Has());
    EXPECT_TRUE(TokenStore::HeldElsewhere());
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
    EXPECT_TRUE(log.Contains("it is kept for the next start"));
    EXPECT_FALSE(TokenStore::notice().empty());

    data = std::move(first);
    Restart();
    EXPECT_EQ(TokenStore::Load(), Record("a"));
}

// The keyring unavailable in each way a desktop can have it, at the login or at the start
// after it: the login is kept (in the keyring, else the settings store, said once), nothing is
// deleted, and once the keyring is back `account status` signs in with it.
TEST_F(TokenAtRest, ALoginSurvivesEveryKeyringOutage) {
    hf::test::TestHttpServer provider;
    const std::string tokenPath = "/realms/quarlo/protocol/openid-connect/token";
    provider.OnStatus(tokenPath, 200,
                      nlohmann::json{{"access_token", testjwt::WithClaims("alice", 2000000000)}, {"refresh_token", "r2"}}.dump());
    provider.OnStatus("/realms/quarlo/protocol/openid-connect/userinfo", 200, R"({"username":"alice"})");

    struct Case {
        const char* name;
        std::function<void()> beforeLogin;  // the keyring as it is when the login is saved
        bool keptInSettings;                // ... so the record falls back to the settings store
        std::function<void()> badStart;     // a start after the login that cannot read it
        std::function<void()> afterBadStart;
    };
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus);
    const std::string busAddress = bus;
    const Case cases[] = {
        {"a running daemon without a login collection", KeyringWithoutLoginCollection, true, nullptr, nullptr},
        {"a keyring locked when the login is saved", [] { StartKeyring(false); }, true, nullptr, nullptr},
        {"a keyring locked at the next start", nullptr, false, [] { StartKeyring(false); }, nullptr},
        {"one start without the session bus", nullptr, false, [] { ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); },
         [&] { ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartKeyring(true);
        data = std::make_unique<accounttest::DataDir>();
        std::ofstream(data->path / "account.json")
            << nlohmann::json{{"clientId", "holdfast-test"}, {"hosts", {{"sso", provider.Url("")}}}}.dump();
        if (c.beforeLogin) c.beforeLogin();
        Restart();

        // The login as `account login` saves it after the code exchange.
        hf::LogCapture log;
        EXPECT_TRUE(TokenStore::Save(Record("1")));
        EXPECT_TRUE(TokenStore::Flush()) << TokenStore::lastError();
        EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), c.keptInSettings ? Record("1") : TokenStore::kMarker);
        EXPECT_EQ(TokenStore::notice().empty(), !c.keptInSettings);

        if (c.badStart) {
            c.badStart();
            Restart();
            EXPECT_FALSE(TokenStore::Has());
            EXPECT_TRUE(TokenStore::HeldElsewhere());
            std::ostringstream out, err;
            EXPECT_EQ(Quarlo::RunAccountCommand({"status"}, data->path, out, err), 0) << err.str();
            EXPECT_EQ(out.str().rfind("Not signed in now", 0), 0u) << out.str();
            EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
            if (c.afterBadStart) c.afterBadStart();
        }

        // The keyring is back.
        StartKeyring(true);
        Restart();
        std::ostringstream out, err;
        EXPECT_EQ(Quarlo::RunAccountCommand({"status"}, data->path, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), "Signed in as alice\n") << err.str();
        // ... and the record is in the keyring now, not in the settings database.
        EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
        Restart();  // the write-ahead log is folded into the database
        EXPECT_EQ(SettingsBytes(data->path).find("eyJ-refresh-"), std::string::npos);
        TokenStore::Delete();
        EXPECT_TRUE(TokenStore::Flush());
    }
}

TEST(TokenAtRestWithoutProvider, TheSettingsStoreKeepsTheLoginWithOneWarning) {
    accounttest::DataDir data;
    TokenStore::SetSecretServiceDisabled(true);
    hf::LogCapture log;
    EXPECT_EQ(TokenStore::backend(), TokenStore::Backend::SettingsStore);
    TokenStore::Save(Record("x"));
    TokenStore::Save(Record("y"));
    EXPECT_TRUE(TokenStore::Has());
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), Record("y"));
    EXPECT_EQ(log.Count("no Secret Service is available"), 1);
    TokenStore::Delete();
    EXPECT_FALSE(hf::Prefs::HasKey(TokenStore::kKey));
    TokenStore::SetSecretServiceDisabled(false);
}
