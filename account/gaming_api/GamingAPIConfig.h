#pragma once
// Where the gaming API, the profile API, the identity provider and the platform's web pages
// live for the selected environment. The hosts are settings (AccountConfig); the paths below
// are the API's own. An address whose host is not configured reads "" so callers can refuse
// to send instead of posting to a half-built URL.
#include <string>
#include <string_view>

namespace Quarlo {

enum class ENV { staging = 0, prod = 1 };

class GamingAPIConfig {
public:
    static inline const std::string _initCallUrl = "api/initial-call";
    static inline const std::string _mbEventLogUrl = "api/events/mb";
    static inline const std::string _protoEventLoggingUrl = "api/v3/events";
    static inline const std::string _getRanking = "api/gaming-leaderboard";
    static inline const std::string _gameInfoEndPoint = "api/info";
    static inline const std::string _resourceBucketEndPoint = "api/resource-bucket";
    static inline const std::string _playerGameInfoEndPoint = "api/player-info";
    static inline const std::string _accountDeletionEndPoint = "profile/delete-account";
    static inline const std::string _version = "1.0.1";

    // prod and staging pick their environment word; any other value leaves the current one.
    static void ChangeEnvironment(ENV env);
    // The environment word in use (the production word until changed).
    static const std::string& Environment();

    static std::string SsoBaseUrl();
    static std::string GamingApiBaseUrl();
    static std::string ProfileApiBaseUrl();

    static std::string InitializeCallURL();
    static std::string EventLogURL();
    static std::string EventLogURLProtoBuff();
    static std::string GetRanking();
    static std::string GameInfoUrl();
    static std::string PlayerGameInfoUrl();
    static std::string SetResourceApiLink();
    // The bucket address with "?" and the id as its whole query, not encoded.
    static std::string GetResourceLinkFor(std::string_view resourceId);
    static std::string DeleteAccountAPI();
    static std::string XPLeaderboardLink();
    static std::string DashboardClaimUrl();
    static std::string PrivacyPolicyUrl();

    static const std::string& Version() { return _version; }
    static const std::string& GUID() { return _quarloGuid; }
    static void SetGUID(std::string guid) { _quarloGuid = std::move(guid); }

    // Back to the production environment and no device id (tests, a new session).
    static void Reset();

private:
    static inline std::string _env;
    static inline bool _envChosen = false;
    static inline std::string _quarloGuid;
};

}  // namespace Quarlo
