// The stored login at rest: in the Secret Service when a provider runs (GNOME Keyring on a
// private session bus, see with-keyring.sh), with only a marker in the settings store; in the
// owner-only settings store otherwise, with one warning; an older stored login moved over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "account/sso/TokenStore.h"
#include "engine/core/Log.h"
#include "tests/account/sso/AccountTestSupport.h"

using Quarlo::SSO::TokenStore;

namespace {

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
    TokenStore::Reset();
    hf::LogCapture log;
    EXPECT_EQ(TokenStore::Load(), Record("old"));
    EXPECT_TRUE(log.Contains("moved into the Secret Service"));
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
    Restart();
    EXPECT_EQ(TokenStore::Load(), Record("old"));
    EXPECT_EQ(hf::Prefs::GetString(TokenStore::kKey), TokenStore::kMarker);
    EXPECT_EQ(SettingsBytes(data->path).find("eyJ-refresh-old"), std::string::npos);
}

TEST_F(TokenAtRest, EachDataDirectoryKeepsItsOwnLoginAndAMarkerWithoutItsRecordIsDropped) {
    TokenStore::Save(Record("a"));
    TokenStore::Flush();
    auto first = std::move(data);
    data = std::make_unique<accounttest::DataDir>();
    TokenStore::Reset();
    EXPECT_FALSE(TokenStore::Has());

    // The keyring lost the record (reset by the player): the marker goes, the player signs in again.
    hf::Prefs::SetString(TokenStore::kKey, TokenStore::kMarker);
    TokenStore::Reset();
    hf::LogCapture log;
    EXPECT_FALSE(TokenStore::Has());
    EXPECT_FALSE(hf::Prefs::HasKey(TokenStore::kKey));
    EXPECT_TRUE(log.Contains("please sign in again"));

    data.reset();
    data = std::move(first);
    Restart();
    EXPECT_EQ(TokenStore::Load(), Record("a"));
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
