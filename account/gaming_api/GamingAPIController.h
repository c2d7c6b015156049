#pragma once
// The game's side of the platform account client: one component, kept across scene loads,
// with the AuthManager on a child object. At start-up it picks the environment, gives the
// device its id, starts the login back end, makes the game's initial call and fetches the
// game info; it relays the AuthManager's events, logs XP and played time, and offers the
// player-data requests (leaderboards, player info, resource bucket, account deletion).
// Every request is a routine on this component: destroying it drops pending callbacks.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "account/gaming_api/GamingAPIConfig.h"
#include "account/gaming_api/GamingAPIModels.h"
#include "account/http/HeaderMap.h"
#include "account/sso/SSOModels.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace Quarlo {

namespace SSO {
class AuthManager;
}

class GamingAPIController : public hf::Component {
public:
    static constexpr const char* kDeviceIdKey = "quarlouid";

    // Set in the scene; the account settings' values when left empty.
    std::string gameKey;
    std::string clientId;
    ENV environment = ENV::prod;

    hf::Event<> OnInitSuccess;
    hf::Event<> OnLoginSuccess;
    hf::Event<> OnLogoutSuccess;
    // The user info was fetched (after OnLoginSuccess): the picture address is known now.
    hf::Event<> OnProfileSuccess;

    // The scene's controller, found on first use and then kept across scene loads.
    static GamingAPIController* instance();

    std::string ClientId() const;
    std::string GameKey() const;
    const SSO::UserInfo& UserInfo() const;
    SSO::OptString PictureURL() const;
    std::string UserName() const;
    SSO::AuthManager* authManager() const { return _authManager.get(); }

    void Login();
    void Logout();

    void LogXPLeaderBoard(int32_t score);
    void LogXPLeaderBoard(int32_t score, std::function<void()> callback);
    // Posts a plain JSON event (the played time at quit).
    void LogUEEvent(const GameEventLogData& data);

    // Player data.
    void GetXPLeaderboard(std::function<void(std::optional<XPLeaderboardData>)> callback);
    void GetUserLeaderboardRank(std::function<void(std::optional<Leaderboard>)> callback);
    void GetPlayerGameInfo(std::function<void(const PlayerGameStats&)> callback);
    // Calls back with nullopt when nothing could be asked, "" when the server failed.
    void GetResourceData(const std::string& id, std::function<void(std::optional<std::string>)> callback);
    void SetResourceData(const std::string& id, const std::string& data, std::function<void(bool)> callback);
    void RequestAccountDeletion();
    void OpenClaimPortal();

    // Headers of the initial call and the event posts, in the order they are sent:
    // Authorization (when signed in), key, device_id, platform, version.
    HeaderMap PlatformHeaders(bool initialCall) const;
    // "Authorization: Bearer <token>" (also with an empty token), then "key" when withKey.
    HeaderMap BearerHeaders(bool withKey) const;

    // Start-up steps, public so a scene without the Android plug-in can choose the desktop
    // flow and tests can run them.
    void InitGame();
    void InitGame(std::function<void(const std::string&)> callback);
    void GetGameInfo(const std::string& key);
    void GetGameInfo(const std::string& key, std::function<void()> callback);
    static std::string GetTransId();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void GenerateGUID();
    void RaiseEventCall(const ProtoBufData& body, std::function<void()> callback);
    void RaiseEventCall(const GameEventLogData& body, std::function<void()> callback, bool withCallback);

    void OnInitActionTrigger();
    void OnLoginActionTrigger();
    void OnProfileActionTrigger();
    void OnLogOutActionTrigger();

    hf::Ref<SSO::AuthManager> _authManager;
    hf::Connection _onInit, _onLogin, _onProfile, _onLogOut;
};

}  // namespace Quarlo
