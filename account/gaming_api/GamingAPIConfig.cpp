/*
 * Builds addresses on demand: a host template comes from the current AccountConfig, Origin expands
 * it with the environment word and Join adds the path. An empty host stays empty through each
 * step. Hosts are read again on every call and so follow a reloaded configuration, while the
 * environment word is a copy that stays until ChangeEnvironment or Reset.
 */
#include "account/gaming_api/GamingAPIConfig.h"

#include "account/sso/AccountConfig.h"

namespace Quarlo {

namespace {
std::string Origin(const std::string& hostTemplate) {
    if (hostTemplate.empty()) return "";
    return AccountConfig::Expand(hostTemplate, GamingAPIConfig::Environment());
}
std::string Join(const std::string& base, std::string_view path) {
    // The slash is added here, so the paths are written without a leading one: base "B" and path
    // "api/info" give "B/api/info".
    if (base.empty()) return "";
    return base + "/" + std::string(path);
}
}  // namespace

void GamingAPIConfig::ChangeEnvironment(ENV env) {
    const AccountConfig& config = AccountConfig::Current();
    switch (env) {
        case ENV::prod: _env = config.prodWord; break;
        case ENV::staging: _env = config.stagingWord; break;
        default: return;
    }
    _envChosen = true;
}

const std::string& GamingAPIConfig::Environment() {
    // A flag, not an empty word, marks that no choice was made, so a configured word that happens
    // to be empty is kept as a valid choice.
    if (!_envChosen) {
        _env = AccountConfig::Current().prodWord;
        _envChosen = true;
    }
    return _env;
}

std::string GamingAPIConfig::SsoBaseUrl() { return Origin(AccountConfig::Current().ssoHost); }
std::string GamingAPIConfig::GamingApiBaseUrl() { return Origin(AccountConfig::Current().gamingApiHost); }
std::string GamingAPIConfig::ProfileApiBaseUrl() { return Origin(AccountConfig::Current().profileApiHost); }

std::string GamingAPIConfig::InitializeCallURL() { return Join(GamingApiBaseUrl(), _initCallUrl); }
std::string GamingAPIConfig::EventLogURL() { return Join(GamingApiBaseUrl(), _mbEventLogUrl); }
std::string GamingAPIConfig::EventLogURLProtoBuff() { return Join(GamingApiBaseUrl(), _protoEventLoggingUrl); }
std::string GamingAPIConfig::GetRanking() { return Join(GamingApiBaseUrl(), _getRanking); }
std::string GamingAPIConfig::GameInfoUrl() { return Join(GamingApiBaseUrl(), _gameInfoEndPoint); }
std::string GamingAPIConfig::PlayerGameInfoUrl() { return Join(GamingApiBaseUrl(), _playerGameInfoEndPoint); }
std::string GamingAPIConfig::SetResourceApiLink() { return Join(GamingApiBaseUrl(), _resourceBucketEndPoint); }

std::string GamingAPIConfig::GetResourceLinkFor(std::string_view resourceId) {
    // Tested again before the query is added; otherwise a missing host would give "?" plus the id,
    // which no longer looks empty to callers.
    std::string link = SetResourceApiLink();
    if (link.empty()) return "";
    return link + "?" + std::string(resourceId);
}

std::string GamingAPIConfig::DeleteAccountAPI() { return Join(ProfileApiBaseUrl(), _accountDeletionEndPoint); }
std::string GamingAPIConfig::XPLeaderboardLink() {
    return Join(Origin(AccountConfig::Current().leaderboardWebHost), "global-leaderboard");
}
std::string GamingAPIConfig::DashboardClaimUrl() { return Join(Origin(AccountConfig::Current().dashboardHost), "claim"); }
std::string GamingAPIConfig::PrivacyPolicyUrl() { return Join(Origin(AccountConfig::Current().publicWebHost), "privacy-policy"); }

// Clearing the flag makes the next Environment call read the production word afresh from the
// configuration then current.
void GamingAPIConfig::Reset() {
    _env.clear();
    _envChosen = false;
    _quarloGuid.clear();
}

}  // namespace Quarlo
