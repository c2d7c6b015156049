#pragma once
// Shared set-up for the account client's tests: a private data directory with the settings
// store open in it, and an account config pointing every host at a local test server.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "account/gaming_api/GamingAPIConfig.h"
#include "account/gaming_api/GamingAPIModels.h"
#include "account/sso/AccountConfig.h"
#include "account/sso/SSODataManager.h"
#include "account/sso/TokenStore.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"
#include "tests/support/TempDir.h"

namespace accounttest {

class DataDir {
public:
    DataDir() {
        hf::Prefs::Open(path);
        hf::Platform::SetPersistentDataPath(path);
    }
    ~DataDir() {
        hf::Prefs::Close();
    }
    hf::test::TempDir scratch{"hf_account"};
    std::filesystem::path path = scratch.path();
};

// Every host at `origin` (no environment word), the redirect page on another local origin.
inline Quarlo::AccountConfig LocalConfig(const std::string& origin) {
    Quarlo::AccountConfig c;
    c.ssoHost = c.gamingApiHost = c.profileApiHost = origin;
    c.leaderboardWebHost = origin + "/lb";
    c.dashboardHost = origin + "/dash";
    c.publicWebHost = origin + "/www";
    c.clientId = "holdfast-test";
    c.gameKey = "game-key-1";
    c.redirectUrl = "http://127.0.0.1:9/redirect/";
    c.browserCommand = "true";
    return c;
}

// Clears every static store the account client keeps.
inline void ResetAccountState() {
    Quarlo::SSO::TokenStore::Reset();
    Quarlo::SSO::SSODataManager::Reset();
    Quarlo::GamingAPIConfig::Reset();
    Quarlo::GameApiDataManager::Reset();
}

}  // namespace accounttest
