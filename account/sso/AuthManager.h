#pragma once
// Owns the login back end (desktop browser flow or Android plug-in), calls it, receives its
// callbacks, keeps the three progress states and raises the events the gaming API client and
// the account screen listen to. Lives on a child object of the GamingAPIController.
//
// The callback methods keep the names the Android plug-in calls by message ("InitCallback",
// "ToeknFallBack", ...); RegisterAuthManager() makes them reachable by name.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "account/sso/IAuthService.h"
#include "account/sso/SSOModels.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/data/Registry.h"

class SocketServer;

namespace Quarlo::SSO {

class StandAloneAdapter;

class AuthManager : public hf::Component {
public:
    using ServiceFactory = std::function<std::shared_ptr<IAuthService>(const std::string& clientId,
                                                                       const std::string& ssoBaseUrl)>;

    // Template of the local socket-server object (desktop flow); without one a bare object
    // carrying a SocketServer is made.
    hf::Prefab socketServerPref;
    // The platform's login redirect page; the account settings' value when left empty.
    std::string _redirectUrl;

    hf::Ref<SocketServer> socketServer;

    hf::Event<> OnInitAction;
    hf::Event<> OnLoginAction;
    hf::Event<> OnProfileAction;
    hf::Event<> OnLogOutAction;

    // Mobile path: the Android adapter, made by the factory the Android bridge registers.
    void InitializeAuthObjects(const std::string& clientId, const std::string& ssoBaseUrl);
    // Desktop path: starts the socket server, waits until it is ready, creates the browser
    // flow and runs UserInit (asynchronous, on this component).
    void InitializeStandalone(const std::string& clientId, const std::string& ssoBaseUrl);

    void UserInit();
    void Login();
    void LoadUserInfo();
    void RefreshToken();
    void EventInitialize();
    void LogOut();
    void OpenUrl(const std::string& url);

    IAuthService* AuthService() const { return _authService.get(); }
    const std::shared_ptr<IAuthService>& AuthServicePtr() const { return _authService; }
    // Any back end (tests, tools).
    void SetAuthService(std::shared_ptr<IAuthService> service) { _authService = std::move(service); }
    // The desktop flow, when that is the current back end.
    StandAloneAdapter* Standalone() const;

    // Starts a socket server (desktop flow) unless one is live.
    void EnsureSocketServer();

    // The socket server's port as decimal text once it is ready; else "".
    std::string ServerRunningPort() const;
    const AuthManagerStates& States() const { return _authManagerState; }

    void InitStateUpdate(State state);
    void LoginStateUpdate(State state);
    void UserInfoStateUpdate(State state);

    // A text a page sent to the local socket server: the authorization code of the login.
    void OnMessageFromServer(const std::string& message);

    // Callbacks of the back ends (names are the plug-in contract).
    void InitCallback(const std::string& info);
    void InitFallback(const std::string& info);
    void TokenCallBack(const std::string& info);
    void ToeknFallBack(const std::string& info);
    void UserLoginCallback(const std::string& info);
    void UserLoginFallback(const std::string& info);
    void UserInfoCallback(const std::string& info);
    void UserInfoFallback(const std::string& info);
    void TokenRefreshCallback(const std::string& info);
    void TokenRefreshFallback(const std::string& info);
    void RegisterEventCallback(const std::string& info);
    void RegisterEventFallback(const std::string& info);
    void LogoutCallback(const std::string& info);
    void LogoutFallback(const std::string& info);
    void OpenUrlCallback(const std::string& obj);
    void OpenUrlFallback(const std::string& obj);

    static void SetAndroidAdapterFactory(ServiceFactory factory);

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    AuthCallback Bind(const char* method, void (AuthManager::*fn)(const std::string&));
    hf::Routine InitializeStandaloneRoutine(std::string clientId, std::string ssoBaseUrl);
    SocketServer* CreateSocketServer();
    void AdoptSocketServer(SocketServer* server);
    bool SocketServerLive() const;
    void DestroySocketServer();

    std::shared_ptr<IAuthService> _authService;
    AuthManagerStates _authManagerState;
    hf::Connection _serverMessages;
    std::optional<std::pair<std::string, std::string>> _pendingStandalone;  // client id, SSO base URL
    static inline ServiceFactory _androidFactory;
};

// Registers the component: its fields, and the Android plug-in's messages to its callbacks.
void RegisterAuthManager();
// Older name of RegisterAuthManager.
void RegisterAuthManagerMessages();

}  // namespace Quarlo::SSO
