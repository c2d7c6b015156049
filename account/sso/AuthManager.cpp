/*
 * Runs the sign-in state machine over an exchangeable back end, either the desktop adapter or one
 * from the Android factory. Each operation passes the service a success and a failure callback
 * built by Bind; the success callbacks parse the answer, store it in SSODataManager, update the
 * state and raise the matching action. The desktop path also needs a local socket server: it must
 * be ready before the adapter is made, receives the browser's login code, and is closed once that
 * code is used or the login succeeds. Signing out opens a new one for the next login.
 */
#include "account/sso/AuthManager.h"

#include "account/sso/AccountConfig.h"
#include "account/sso/SSODataManager.h"
#include "account/sso/StandAloneAdapter.h"
#include "account/sso/TokenStore.h"
#include "account/websocket/WebSocketServer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/data/Registry.h"

namespace Quarlo::SSO {

namespace {
// Answers arrive as plain strings, so a missing value may come as the four letters "null" as well
// as empty text.
bool EmptyOrNull(const std::string& s) { return s.empty() || s == "null"; }
}  // namespace

// Must be called before InitializeAuthObjects, which otherwise ends up with no service.
void AuthManager::SetAndroidAdapterFactory(ServiceFactory factory) { _androidFactory = std::move(factory); }

void AuthManager::Awake() {
    // A redirect address set in the scene data wins; the account settings fill in only an empty
    // one.
    if (_redirectUrl.empty()) _redirectUrl = AccountConfig::Current().redirectUrl;
}

AuthCallback AuthManager::Bind(const char* method, void (AuthManager::*fn)(const std::string&)) {
    // Answers may arrive after this component is gone (a request in flight); they are dropped then.
    hf::Ref<AuthManager> self(this);
    // The method name travels with the closure because a platform plug-in answers by name, while
    // an in-process back end can call the function directly. The name must therefore match an
    // entry in RegisterAuthManager.
    return AuthCallback(method, [self, fn](const std::string& info) {
        if (AuthManager* m = self.get()) (m->*fn)(info);
    });
}

// Null when there is no service yet or when another back end is in use, so it doubles as the test
// for desktop-only steps.
StandAloneAdapter* AuthManager::Standalone() const { return dynamic_cast<StandAloneAdapter*>(_authService.get()); }

// ---- back-end set-up ------------------------------------------------------------------------

void AuthManager::InitializeAuthObjects(const std::string& clientId, const std::string& ssoBaseUrl) {
    hf::Log::Info("Creating android object");
    // Creates the service without starting it: unlike the desktop routine, this path does not call
    // UserInit, so the caller has to. Without a factory the service is null and later operations
    // return early.
    _authService = _androidFactory ? _androidFactory(clientId, ssoBaseUrl) : nullptr;
    if (_authService) hf::Log::Info("Auth object is type of android and not null");
    else hf::Log::Info("Auth object is null in intializing");
}

void AuthManager::InitializeStandalone(const std::string& clientId, const std::string& ssoBaseUrl) {
    // A controller made from a template wakes before its children are active; the routine
    // then starts when this object comes alive.
    if (!gameObject().activeInHierarchy()) {
        // OnEnable picks this up. A second call while still inactive replaces the first pair, so
        // only the latest arguments are used.
        _pendingStandalone = std::make_pair(clientId, ssoBaseUrl);
        return;
    }
    StartCoroutine(InitializeStandaloneRoutine(clientId, ssoBaseUrl));
}

// A keyring write finished on the store's worker is applied here, on the main thread (a
// refused one falls back to the settings store).
void AuthManager::Update() {
    // The desktop test keeps the token store untouched when another back end is in use.
    if (Standalone()) TokenStore::Pump();
}

// Nothing handed to the keyring is left unconfirmed when the game ends.
void AuthManager::OnApplicationQuit() {
    if (Standalone()) TokenStore::Flush();
}

// Covers a component that is removed while the game goes on, where OnApplicationQuit would not
// run.
void AuthManager::OnDestroy() {
    if (Standalone()) TokenStore::Flush();
}

void AuthManager::OnEnable() {
    if (!_pendingStandalone) return;
    // The pair is moved into locals and the pending value reset before the routine starts, so a
    // later disable and enable does not start it a second time.
    auto [clientId, ssoBaseUrl] = std::move(*_pendingStandalone);
    _pendingStandalone.reset();
    StartCoroutine(InitializeStandaloneRoutine(clientId, ssoBaseUrl));
}

// Waits for a ready socket server, then builds the adapter with its port and starts it. The
// arguments are taken by value because they are used after the wait, when the caller's strings may
// be gone.
hf::Routine AuthManager::InitializeStandaloneRoutine(std::string clientId, std::string ssoBaseUrl) {
    SocketServer* server = nullptr;
    if (!socketServer) {
        server = CreateSocketServer();
    } else {
        // A server is already known, so it is looked up, inactive objects included, and switched
        // on instead of opening a second listener.
        server = hf::FindObjectOfType<SocketServer>(true);
        if (server) server->gameObject().SetActive(true);
    }
    if (!server) {
        hf::Log::Error("SSO: no socket server could be started; the desktop login cannot receive its code");
        co_return;
    }
    // The server can be destroyed during the wait. The condition below also turns true when the
    // reference is empty, so the routine wakes up and stops at the check after it instead of
    // waiting forever.
    hf::Ref<SocketServer> ref(server);
    // Named, not a temporary in the co_await: GCC 12 destroys such closure temporaries twice.
    auto ready = [ref] { return !ref || ref->IsReady(); };
    co_await hf::WaitUntil(ready);
    if (!ref) co_return;

    // The port is read after the wait, once the server reports ready. The service has to be in
    // place before UserInit, which does nothing without one.
    _authService = std::make_shared<StandAloneAdapter>(ref->port, clientId, ssoBaseUrl, _redirectUrl);
    UserInit();
    AdoptSocketServer(ref.get());
}

// Uses the template when one is set, otherwise a bare object with the component. A template
// lacking a SocketServer is logged and gives null, which callers must expect.
SocketServer* AuthManager::CreateSocketServer() {
    SocketServer* server = nullptr;
    if (socketServerPref) {
        if (hf::GameObject* obj = hf::Instantiate(socketServerPref)) server = obj->GetComponentInChildren<SocketServer>(true);
        if (!server) hf::Log::Error("SSO: the socket server template '" + socketServerPref.name() + "' has no SocketServer");
    } else {
        server = hf::GameObject::Create("SocketServer")->AddComponent<SocketServer>();
    }
    // Adopting at once sets the allowed origin and the message handler before the caller begins to
    // wait for the server.
    if (server) AdoptSocketServer(server);
    return server;
}

void AuthManager::AdoptSocketServer(SocketServer* server) {
    socketServer = hf::Ref<SocketServer>(server);
    // Only the redirect page may hand us a code: a handshake from any other origin is refused.
    // A redirect address with no origin must not turn the check off: then no page is accepted.
    std::string origin = AccountConfig::OriginOf(_redirectUrl);
    if (origin.empty()) {
        hf::Log::Error("SSO: the login redirect page '" + _redirectUrl + "' has no origin; browser logins are refused");
        origin = "-";  // matches no Origin a browser sends
    }
    // Only scheme, host and port are compared, since a browser's Origin header carries no path.
    server->allowedOrigin = origin;
    hf::Ref<AuthManager> self(this);
    _serverMessages = server->onMessage.Subscribe([self](const WebSocketServer::WebSocketMessage& message) {
        if (AuthManager* m = self.get()) m->OnMessageFromServer(message.data);
    });
}

// An object already marked for destruction can still be reached through its Ref. Counting it as
// gone makes EnsureSocketServer create a replacement instead of relying on a dying listener.
bool AuthManager::SocketServerLive() const {
    SocketServer* server = socketServer.get();
    return server && !server->gameObject().destroyRequested();
}

// Removes the server's whole game object and drops the subscription, so a message still queued on
// the old server is not handled here.
void AuthManager::DestroySocketServer() {
    if (SocketServer* server = socketServer.get()) hf::Destroy(&server->gameObject());
    _serverMessages.Disconnect();
}

// Does nothing while a live server exists, so repeated sign-outs do not pile up listeners.
void AuthManager::EnsureSocketServer() {
    if (!SocketServerLive()) CreateSocketServer();
}

// Empty until the server is ready, so callers never receive a port that is not yet listening.
std::string AuthManager::ServerRunningPort() const {
    SocketServer* server = socketServer.get();
    if (!server || !server->IsReady()) return "";
    return std::to_string(server->port);
}

// ---- operations -----------------------------------------------------------------------------

void AuthManager::UserInit() {
    // Starts the sign-in chain: Init answers InitCallback, which asks for the token, and
    // TokenCallBack then sets the login state and loads the user info.
    if (!_authService) {
        hf::Log::Info("Auth Service Object is null");
        return;
    }
    _authService->Init(name(), Bind("InitCallback", &AuthManager::InitCallback),
                       Bind("InitFallback", &AuthManager::InitFallback));
}

void AuthManager::Login() {
    hf::Log::Info("Login Action in Auth Manager");
    // A second login is refused while the state is Success; it becomes possible again after
    // LogoutCallback sets Failed.
    if (_authManagerState.Authentication == State::Success) {
        hf::Log::Info("User in login state");
        return;
    }
    if (!_authService) {
        hf::Log::Info("Auth Service Object is null");
        return;
    }
    _authService->Login(name(), Bind("UserLoginCallback", &AuthManager::UserLoginCallback),
                        Bind("UserLoginFallback", &AuthManager::UserLoginFallback));
}

void AuthManager::LoadUserInfo() {
    if (!_authService) return;
    _authService->LoadUserInfo(name(), Bind("UserInfoCallback", &AuthManager::UserInfoCallback),
                               Bind("UserInfoFallback", &AuthManager::UserInfoFallback));
}

void AuthManager::RefreshToken() {
    if (!_authService) return;
    _authService->RefreshToken(name(), Bind("TokenRefreshCallback", &AuthManager::TokenRefreshCallback),
                               Bind("TokenRefreshFallback", &AuthManager::TokenRefreshFallback));
}

void AuthManager::EventInitialize() {
    if (!_authService) return;
    _authService->RegisterEvent(name(), Bind("RegisterEventCallback", &AuthManager::RegisterEventCallback),
                                Bind("RegisterEventFallback", &AuthManager::RegisterEventFallback));
}

// Only asks the back end. The stored data is cleared in LogoutCallback, so a refused logout leaves
// the player signed in.
void AuthManager::LogOut() {
    hf::Log::Info("AuthManager: Logout function call");
    if (!_authService) return;
    _authService->LogOutUser(name(), Bind("LogoutCallback", &AuthManager::LogoutCallback),
                             Bind("LogoutFallback", &AuthManager::LogoutFallback));
}

void AuthManager::OpenUrl(const std::string& url) {
    if (!_authService) return;
    _authService->OpenUrl(url, name(), Bind("OpenUrlCallback", &AuthManager::OpenUrlCallback),
                          Bind("OpenUrlFallback", &AuthManager::OpenUrlFallback));
}

// ---- states ---------------------------------------------------------------------------------

void AuthManager::InitStateUpdate(State state) {
    // The state is stored before the action is raised, so a handler that reads it sees the new
    // value.
    _authManagerState.Intialization = state;
    if (state == State::Success) OnInitAction.Raise();
}

// The shared end of login, token, refresh and logout answers. Success closes the desktop listener
// and raises OnLoginAction; every other state is treated as signed out.
void AuthManager::LoginStateUpdate(State state) {
    _authManagerState.Authentication = state;
    if (state == State::Success) {
        if (Standalone() && SocketServerLive()) DestroySocketServer();
        // Ending the pending login means that a redirect arriving late is refused by
        // OnMessageFromServer.
        if (StandAloneAdapter* adapter = Standalone()) adapter->EndPendingLogin();
        hf::Log::Info("Login State is Success");
        OnLoginAction.Raise();
        return;
    }
    // Cleared before the action is raised, so logout handlers do not run with the old login data
    // still held.
    SSODataManager::ClearState();
    OnLogOutAction.Raise();
    // The next login needs a listener for its code.
    if (Standalone()) EnsureSocketServer();
    hf::Log::Info("Login State is Failed");
}

void AuthManager::UserInfoStateUpdate(State state) {
    _authManagerState.UserInformationFetch = state;
    if (state == State::Success) OnProfileAction.Raise();
}

void AuthManager::OnMessageFromServer(const std::string& message) {
    // A cheap filter before parsing: a message without the text "code" cannot hold a login code
    // and is dropped without a warning.
    if (message.empty() || message.find("code") == std::string::npos) return;
    StandAloneAdapter* adapter = Standalone();
    if (!adapter) return;

    std::string error;
    // Blank text or a JSON null also gives no record, so the test is on the result and not on the
    // error text.
    std::optional<VerificationData> data = FromJsonText<VerificationData>(message, &error);
    if (!data) {
        hf::Log::Warning("SSO: a login message that is not a JSON object was ignored");
        return;
    }
    // Login CSRF: only the redirect of the login this game started may hand it a code.
    if (!adapter->IsLoginPending()) {
        hf::Log::Warning("SSO: a login code arrived while no login was in progress; refused");
        return;
    }
    if (!adapter->MatchesPendingState(data->state)) {
        hf::Log::Warning("SSO: a login code with a state that does not match this login was refused");
        return;
    }
    // Ended before the exchange starts, so each login accepts one code; a repeated message fails
    // the pending test above.
    adapter->EndPendingLogin();
    SSODataManager::SetStandAloneVerfiData(*data);
    // Starts exchanging the code for a token. The listener has then done its work and is closed.
    adapter->GetAuthToken(SSODataManager::StandAloneVerfiData());
    DestroySocketServer();
}

// ---- callbacks ------------------------------------------------------------------------------

void AuthManager::InitCallback(const std::string& info) {
    hf::Log::Info("Info on init");
    // Very short answers count as no data: "{}" has 2 characters and "null" has 4, while 7 or more
    // pass.
    if (info.size() < 7) {
        hf::Log::Info("Null string or empty data");
    } else {
        hf::Log::Info("invoking get token");
        // Asks for the token the back end already holds. A good answer signs the player in through
        // TokenCallBack without a browser.
        if (_authService)
            _authService->GetToken(name(), Bind("TokenCallBack", &AuthManager::TokenCallBack),
                                   Bind("ToeknFallBack", &AuthManager::ToeknFallBack));
        _authManagerState.Intialization = State::Success;
        OnInitAction.Raise();
    }
    OnInitAction.Raise();
}

// Changes no state; an empty or "null" reason is not worth a log line.
void AuthManager::InitFallback(const std::string& info) {
    if (!EmptyOrNull(info)) hf::Log::Info("Init Fallback: " + info);
}

// The whole answer goes to SetToken as it is, not parsed as JSON, unlike the login and refresh
// answers.
void AuthManager::TokenCallBack(const std::string& info) {
    hf::Log::Info("Token Callback: ");
    if (EmptyOrNull(info)) return;
    AuthToken_Info record;
    record.SetToken(info);
    SSODataManager::SetTokenInfo(std::move(record));
    // The record is stored first, so handlers of OnLoginAction can already use it; the user info
    // is requested last, when the login stands.
    LoginStateUpdate(State::Success);
    LoadUserInfo();
}

// No token could be supplied at start-up. The login state is left alone and the player has to use
// Login.
void AuthManager::ToeknFallBack(const std::string& info) {
    if (EmptyOrNull(info)) return;
    hf::Log::Info("My Token fall back error");
    hf::Log::Info("Need to login first");
}

void AuthManager::UserLoginCallback(const std::string& info) {
    // Reporting a login on an answer that holds no token would be a failure shown as success:
    // an empty or "null" answer, one that is not a record, and a record without an access
    // token are all failed logins, and the current sign-in (if any) is left as it was.
    std::string error;
    std::optional<AuthToken_Info> record = FromJsonText<AuthToken_Info>(info, &error);
    // A token member can be absent, empty or the text "null"; each counts as not filled. A record
    // whose token is "null" still passes when its access_token is filled.
    auto filled = [](const OptString& s) { return s && !s->empty() && *s != "null"; };
    if (!record || !(filled(record->token()) || filled(record->access_token))) {
        // The error is empty when the text parsed but held no token, or was blank or null;
        // otherwise it gives the parser's reason.
        hf::Log::Warning(error.empty() ? std::string("SSO: the login answer holds no token; the login failed")
                                       : "SSO: the login answer is not a token record (" + error + "); the login failed");
        return;
    }
    SSODataManager::SetTokenInfo(std::move(record));
    // The user info is not requested here, unlike in TokenCallBack.
    LoginStateUpdate(State::Success);
}

// Logs the failure without the answer's text and leaves the current state unchanged.
void AuthManager::UserLoginFallback(const std::string& info) {
    if (!EmptyOrNull(info)) hf::Log::Info("Login Fail: ");
}

void AuthManager::UserInfoCallback(const std::string& info) {
    hf::Log::Info("UserInfo Callback ");
    if (EmptyOrNull(info)) return;
    // The same length rule as in InitCallback: "{}" is dropped here, although it would parse as an
    // empty record.
    if (info.size() < 7) {
        hf::Log::Info("Null string or empty data");
        return;
    }
    std::string error;
    std::optional<Quarlo::SSO::UserInfo> user = FromJsonText<Quarlo::SSO::UserInfo>(info, &error);
    if (!user) {
        hf::Log::Warning("SSO: the user info answer is not a JSON object" + (error.empty() ? "" : " (" + error + ")"));
        return;
    }
    hf::Log::Info("Information available");
    // Stored before the action is raised, so a handler can read the new profile straight away.
    SSODataManager::SetUserInfo(std::move(user));
    _authManagerState.UserInformationFetch = State::Success;
    OnProfileAction.Raise();
}

void AuthManager::UserInfoFallback(const std::string& info) {
    if (!EmptyOrNull(info)) hf::Log::Info("Get User Info Fallback:");
}

void AuthManager::TokenRefreshCallback(const std::string& info) {
    if (EmptyOrNull(info)) return;
    hf::Log::Info("Get Refresh Token Callback:");
    if (info.size() < 7) {
        hf::Log::Info("Null string or empty data");
        return;
    }
    std::string error;
    // A member of the wrong type makes the whole record fail, and the tokens already held are
    // kept.
    std::optional<AuthToken_Info> record = FromJsonText<AuthToken_Info>(info, &error);
    if (!record) {
        hf::Log::Warning("SSO: the refresh answer is not a token record" + (error.empty() ? "" : " (" + error + ")"));
        return;
    }
    SSODataManager::SetTokenInfo(std::move(record));
    // This raises OnLoginAction again after a refresh, so its handlers must cope with being called
    // more than once per sign-in.
    LoginStateUpdate(State::Success);
}

// A failure with a real message replaces the stored token record with none; an empty or "null"
// message leaves it in place.
void AuthManager::TokenRefreshFallback(const std::string& info) {
    if (EmptyOrNull(info)) return;
    hf::Log::Info("Get Refresh Token Fallback: ");
    SSODataManager::SetTokenInfo(std::nullopt);
}

void AuthManager::RegisterEventCallback(const std::string& info) {
    if (!EmptyOrNull(info)) hf::Log::Info("Events Registered Successfully");
}

void AuthManager::RegisterEventFallback(const std::string& info) {
    if (!EmptyOrNull(info)) hf::Log::Info("Failed to register events");
}

// State::Failed stands for signed out here: it clears the data, raises OnLogOutAction and, on the
// desktop, makes sure a listener exists for the next login.
void AuthManager::LogoutCallback(const std::string&) {
    hf::Log::Info("AuthManager: Logout callback");
    LoginStateUpdate(State::Failed);
}

void AuthManager::LogoutFallback(const std::string&) { hf::Log::Info("AuthManager: Logout fallback"); }

// These two do nothing, but OpenUrl binds them by name and a back end may answer to them, so they
// must exist and stay registered.
void AuthManager::OpenUrlCallback(const std::string&) {}
void AuthManager::OpenUrlFallback(const std::string&) {}

void RegisterAuthManager() {
    using M = AuthManager;
    // Each method string must equal the one given to Bind, odd spellings such as "ToeknFallBack"
    // included. Changing just one side leaves a plug-in's answer with no method to reach.
    hf::Registry::Register<M>("AuthManager")
        .Field("socketServerPref", &M::socketServerPref)
        .Field("_redirectUrl", &M::_redirectUrl)
        // The platform plug-ins answer by these names.
        .Method("InitCallback", &M::InitCallback)
        .Method("InitFallback", &M::InitFallback)
        .Method("TokenCallBack", &M::TokenCallBack)
        .Method("ToeknFallBack", &M::ToeknFallBack)
        .Method("UserLoginCallback", &M::UserLoginCallback)
        .Method("UserLoginFallback", &M::UserLoginFallback)
        .Method("UserInfoCallback", &M::UserInfoCallback)
        .Method("UserInfoFallback", &M::UserInfoFallback)
        .Method("TokenRefreshCallback", &M::TokenRefreshCallback)
        .Method("TokenRefreshFallback", &M::TokenRefreshFallback)
        .Method("RegisterEventCallback", &M::RegisterEventCallback)
        .Method("RegisterEventFallback", &M::RegisterEventFallback)
        .Method("LogoutCallback", &M::LogoutCallback)
        .Method("LogoutFallback", &M::LogoutFallback)
        .Method("OpenUrlCallback", &M::OpenUrlCallback)
        .Method("OpenUrlFallback", &M::OpenUrlFallback);
}

void RegisterAuthManagerMessages() { RegisterAuthManager(); }

}  // namespace Quarlo::SSO
