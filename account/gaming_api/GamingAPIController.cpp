/*
 * Connects a game to the gaming API: it signs in and out through an AuthManager, passes that
 * manager's events on as its own and sends the HTTP calls. The calls share one path: check the
 * input, take an address from GamingAPIConfig, stop if it is empty, then start a coroutine whose
 * callback reads the answer. Game info, ranks and player stats are kept in GameApiDataManager,
 * where later calls find them. Awake has to run before OnEnable, which subscribes to the manager
 * that Awake found, and XP can be logged only after the game info has arrived.
 */
#include "account/gaming_api/GamingAPIController.h"

#include "account/gaming_api/EventRecords.h"
#include "account/http/HttpClientUtility.h"
#include "account/sso/AccountConfig.h"
#include "account/sso/AuthManager.h"
#include "account/sso/SSODataManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"

namespace Quarlo {

using SSO::SSODataManager;
using Result = hf::WebRequestResult;

namespace {
// Logged when GamingAPIConfig returns an empty address, which means that the host behind it is not
// configured.
constexpr const char* kMissingConfig =
    "Gaming API Config is missing important data. Please create the config or use different overload.";

bool Succeeded(const hf::WebRequest& r) { return r.result() == Result::Success; }
}  // namespace

// ---- instance and start-up ------------------------------------------------------------------

GamingAPIController* GamingAPIController::instance() {
    // The scene is searched only while no instance is registered. The result can be null when the
    // scene has no controller, so callers have to check it.
    if (GamingAPIController* cached = hf::SceneSingleton<GamingAPIController>::Registered()) return cached;
    GamingAPIController* found = hf::FindObjectOfType<GamingAPIController>(true);
    if (found) {
        // The object is kept across scene loads because the registration outlasts a single scene.
        hf::DontDestroyOnLoad(&found->gameObject());
        hf::SceneSingleton<GamingAPIController>::Register(found);
    }
    return found;
}

void GamingAPIController::Awake() {
    const AccountConfig& config = AccountConfig::Current();
    // Values already set on the component win; the settings only fill in what is empty.
    if (gameKey.empty()) gameKey = config.gameKey;
    if (clientId.empty()) clientId = config.clientId;

    // Has to come before the sign-in and the initial call below, since both ask GamingAPIConfig
    // for addresses of the chosen environment.
    GamingAPIConfig::ChangeEnvironment(environment);

    // The device id is created once and then read back at each start, so the server sees the same
    // device_id from this installation as long as the preferences last.
    std::string stored = hf::Prefs::GetString(kDeviceIdKey);
    if (stored.empty()) GenerateGUID();
    else GamingAPIConfig::SetGUID(stored);

    hf::Log::Info("AuthManager Reference");
    _authManager = hf::Ref<SSO::AuthManager>(GetComponentInChildren<SSO::AuthManager>(true));
    // Leaving here also skips the initial call and the game info, and OnEnable then finds no
    // manager to subscribe to.
    if (!_authManager) {
        hf::Log::Info("Missing AuthManager in the child of GameApiController.");
        return;
    }
    // Mobile builds sign in through the Android plug-in; desktop builds through the browser
    // and the local socket server (which runs UserInit once the server is up).
    if (hf::Platform::platform() == hf::RuntimePlatform::Android) {
        _authManager->InitializeAuthObjects(ClientId(), GamingAPIConfig::SsoBaseUrl());
        _authManager->UserInit();
    } else {
        _authManager->InitializeStandalone(ClientId(), GamingAPIConfig::SsoBaseUrl());
    }
    // At start-up nobody has asked for the account yet: a build without a game key is
    // information, not an error (a sign-in asks again, and then it is one).
    InitGame([this](const std::string&) {
        // The argument, "Success" or "Failed", is ignored: the game info is requested even when
        // the initial call failed.
        if (gameKey.empty()) hf::Log::Info("Please enter a valid game key");
        else GetGameInfo(gameKey);
    });
}

// Without a manager nothing is subscribed and none of the relayed events will be raised. Each
// connection is kept in a member so that OnDisable can end it; the callbacks capture this and must
// not outlive the controller.
void GamingAPIController::OnEnable() {
    SSO::AuthManager* auth = _authManager.get();
    if (!auth) return;
    _onInit = auth->OnInitAction.Subscribe([this] { OnInitActionTrigger(); });
    _onLogin = auth->OnLoginAction.Subscribe([this] { OnLoginActionTrigger(); });
    _onProfile = auth->OnProfileAction.Subscribe([this] { OnProfileActionTrigger(); });
    _onLogOut = auth->OnLogOutAction.Subscribe([this] { OnLogOutActionTrigger(); });
}

void GamingAPIController::OnDisable() {
    _onInit.Disconnect();
    _onLogin.Disconnect();
    _onProfile.Disconnect();
    _onLogOut.Disconnect();
}

// OnDisable may already have run by now, and without a manager the connections were never made, so
// Disconnect has to accept both cases.
void GamingAPIController::OnDestroy() { OnDisable(); }

// Replaces whatever id is stored, so Awake calls it only when there is none. The id goes to the
// preferences for the next start and to GamingAPIConfig for the requests of this one.
void GamingAPIController::GenerateGUID() {
    std::string guid = hf::Crypto::NewGuid();
    hf::Prefs::SetString(kDeviceIdKey, guid);
    GamingAPIConfig::SetGUID(guid);
}

// A new GUID followed directly by the current UTC time. Each call gives a different id, so sending
// the same event again through LogXPLeaderBoard makes it a new transaction.
std::string GamingAPIController::GetTransId() { return hf::Crypto::NewGuid() + hf::Platform::UtcNow().ToGeneralString(); }

// ---- accessors ------------------------------------------------------------------------------

std::string GamingAPIController::ClientId() const {
    // A missing id is logged but does not stop the caller, who gets an empty string and has to
    // deal with it.
    if (clientId.empty()) {
        hf::Log::Info("Please enter a valid quarlo client id.");
        return "";
    }
    return clientId;
}

std::string GamingAPIController::GameKey() const {
    // Used where a missing key should leave a line in the log. The header builders read the field
    // directly and stay silent.
    if (gameKey.empty()) {
        hf::Log::Info("Please enter a valid quarlo Game Key.");
        return "";
    }
    return gameKey;
}

const SSO::UserInfo& GamingAPIController::UserInfo() const { return SSODataManager::UserInfo(); }
SSO::OptString GamingAPIController::PictureURL() const { return SSODataManager::Picture(); }
std::string GamingAPIController::UserName() const { return SSODataManager::UserName(); }

// Nothing is returned: the result of a sign-in arrives later through OnLoginSuccess, and without a
// manager there is just the log line.
void GamingAPIController::Login() {
    if (SSO::AuthManager* auth = _authManager.get()) auth->Login();
    else hf::Log::Info("Auth Manager is mull in Gaming API Controller");
}

void GamingAPIController::Logout() {
    SSO::AuthManager* auth = _authManager.get();
    if (!auth) {
        hf::Log::Info("Auth Manager is null");
        return;
    }
    hf::Log::Info("GamingSDK: Logout function call");
    auth->LogOut();
}

// ---- headers --------------------------------------------------------------------------------

HeaderMap GamingAPIController::PlatformHeaders(bool initialCall) const {
    HeaderMap headers;
    std::string token = SSODataManager::AuthToken();
    // The initial call goes by the authenticated flag, the event calls by whether a token is
    // present. In neither case does a missing sign-in stop the request: it goes out without
    // Authorization but still carries key, device_id, platform and version.
    bool withToken = initialCall ? SSODataManager::TokenInfo().authenticated : !token.empty();
    if (withToken) headers.Set("Authorization", "Bearer " + token);
    else if (!initialCall) hf::Log::Info("Not Authenticated in logging xp");
    headers.Set("key", gameKey);
    headers.Set("device_id", GamingAPIConfig::GUID());
    headers.Set("platform", hf::Platform::platformName());
    headers.Set("version", GamingAPIConfig::Version());
    return headers;
}

// The token is not checked here; with none, the header would read "Bearer " and nothing more. A
// caller that needs a signed-in user has to test AuthToken() first, as GetResourceData does.
HeaderMap GamingAPIController::BearerHeaders(bool withKey) const {
    HeaderMap headers;
    headers.Set("Authorization", "Bearer " + SSODataManager::AuthToken());
    if (withKey) headers.Set("key", gameKey);
    return headers;
}

// ---- initial call and game info ---------------------------------------------------------------

void GamingAPIController::InitGame() {
    std::string url = GamingAPIConfig::InitializeCallURL();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    // This overload only logs the outcome; use the one with a callback when something has to
    // follow the call.
    StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(url, PlatformHeaders(true), [](hf::WebRequest& r) {
        if (Succeeded(r)) hf::Log::Info(std::string("Gaming Api: Init Call Working Good") + hf::WebRequestResultName(r.result()));
        else hf::Log::Info("Gaming Api: Init Call is not working" + r.error());
    }));
}

void GamingAPIController::InitGame(std::function<void(const std::string&)> callback) {
    std::string url = GamingAPIConfig::InitializeCallURL();
    // With no address the callback is not run at all, not even with "Failed", so whatever the
    // caller chained to it does not happen either.
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(
        url, PlatformHeaders(true), [callback = std::move(callback)](hf::WebRequest& r) {
            if (Succeeded(r)) {
                hf::Log::Info(std::string("Gaming Api: Init Call Working Good ") + hf::WebRequestResultName(r.result()));
                if (callback) callback("Success");
            } else {
                hf::Log::Info("Gaming Api: Init Call is not working" + r.error());
                if (callback) callback("Failed");
            }
        }));
}

void GamingAPIController::GetGameInfo(const std::string& key) { GetGameInfo(key, nullptr); }

void GamingAPIController::GetGameInfo(const std::string& key, std::function<void()> callback) {
    // An empty key is an error here, which is why Awake tests the key itself and logs plain
    // information instead.
    if (key.empty()) {
        hf::Log::Error("Please enter a valid game key");
        return;
    }
    std::string url = GamingAPIConfig::GameInfoUrl();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    HeaderMap headers;
    headers.Set("key", key);
    StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(
        url, headers, [callback = std::move(callback)](hf::WebRequest& r) {
            // On a failed request or an unreadable answer the callback is not run and the game
            // info stored earlier stays in place.
            if (!Succeeded(r)) {
                hf::Log::Info("Get game info api failed");
                return;
            }
            std::string error;
            auto info = FromJsonText<GameInfo>(r.downloadHandler().text(), &error);
            // The error text, not the returned value, decides whether the answer was usable.
            if (!error.empty()) {
                hf::Log::Warning("Get game info api failed: the answer is not a JSON object (" + error + ")");
                return;
            }
            // Stored before the callback runs, so the callback can already read the new info from
            // GameApiDataManager.
            GameApiDataManager::SetGameInfo(std::move(info));
            if (callback) callback();
        }));
}

// ---- events ---------------------------------------------------------------------------------

void GamingAPIController::RaiseEventCall(const ProtoBufData& body, std::function<void()> callback) {
    HeaderMap headers = PlatformHeaders(false);
    std::string url = GamingAPIConfig::EventLogURLProtoBuff();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(
        url, headers,
        [callback = std::move(callback)](hf::WebRequest& r) {
            // The callback means that the server accepted the event. A failure is only logged, and
            // the event is not sent again.
            if (Succeeded(r)) {
                hf::Log::Info("Raise event success");
                if (callback) callback();
            } else {
                hf::Log::Error("Event Logging Failed " + r.error());
            }
        },
        body));
}

// withCallback changes nothing but the wording of the failure log; whether the callback runs
// depends on the callback itself and on success. This body goes to a different address than the
// protobuf one.
void GamingAPIController::RaiseEventCall(const GameEventLogData& body, std::function<void()> callback,
                                         bool withCallback) {
    HeaderMap headers = PlatformHeaders(false);
    std::string url = GamingAPIConfig::EventLogURL();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(
        url, headers,
        [callback = std::move(callback), withCallback](hf::WebRequest& r) {
            if (Succeeded(r)) {
                hf::Log::Info("Raise event success");
                if (callback) callback();
            } else if (withCallback) {
                hf::Log::Error("Event Logging Failed " + r.error());
            } else {
                hf::Log::Error("Event Logging Failed" + r.error());
                hf::Log::Error("Event logging failed");
            }
        },
        body));
}

void GamingAPIController::LogXPLeaderBoard(int32_t score) { LogXPLeaderBoard(score, nullptr); }

void GamingAPIController::LogXPLeaderBoard(int32_t score, std::function<void()> callback) {
    const GameInfo& info = GameApiDataManager::GameInfo();
    // The event type comes from the game info; without it the server could not file the XP.
    if (!info.payload || !info.payload->xp_generated_type || info.payload->xp_generated_type->empty()) {
        // The score is dropped, not queued: the caller has to log it again once the game info is
        // there. A missing payload, a missing type and an empty type all end here.
        hf::Log::Warning("XP not logged: the game info has not been fetched yet");
        return;
    }
    // A fresh transaction id is made for each score. The callback is handed on and runs only on
    // success.
    RaiseEventCall(MakeProtoBufData(*info.payload->xp_generated_type, score, GetTransId()), std::move(callback));
}

void GamingAPIController::LogUEEvent(const GameEventLogData& data) { RaiseEventCall(data, nullptr, false); }

// ---- relays ---------------------------------------------------------------------------------

void GamingAPIController::OnInitActionTrigger() {
    hf::Log::Info("GamingSDK: Init Action Triggered ");
    OnInitSuccess.Raise();
}

void GamingAPIController::OnLoginActionTrigger() {
    hf::Log::Info("GamingSDK: Login Action Triggered");
    // The initial call is repeated after a sign-in because its headers can now carry the token,
    // and the game info is fetched again after it, whether it succeeds or fails.
    InitGame([this](const std::string&) { GetGameInfo(gameKey); });
    // Raised without waiting for the two requests above, so a listener cannot count on fresh game
    // info yet.
    OnLoginSuccess.Raise();
}

void GamingAPIController::OnProfileActionTrigger() {
    hf::Log::Info("GamingSDK: Profile Action Triggered");
    // The user info (with the picture address) arrives after the login event; the account
    // screen waits for it to show the picture.
    OnProfileSuccess.Raise();
}

void GamingAPIController::OnLogOutActionTrigger() {
    hf::Log::Info("GamingSDK: Logout Action Triggered");
    OnLogoutSuccess.Raise();
}

// ---- player data ----------------------------------------------------------------------------

void GamingAPIController::GetXPLeaderboard(std::function<void(std::optional<XPLeaderboardData>)> callback) {
    std::string url = GamingAPIConfig::XPLeaderboardLink();
    // The one failure the callback does not hear about: with no address nothing is sent and it is
    // not run.
    if (url.empty()) {
        hf::Log::Info("Leaderboard url is empty");
        return;
    }
    HeaderMap headers;
    std::string token = SSODataManager::AuthToken();
    if (!token.empty()) headers.Set("Authorization", token);  // this endpoint takes the bare token
    StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(url, headers, [callback = std::move(callback)](hf::WebRequest& r) {
        std::optional<XPLeaderboardData> record;
        // A failed request and an answer that cannot be decoded both leave the record empty, so
        // the callback cannot tell them apart.
        if (Succeeded(r)) record = FromJsonText<XPLeaderboardData>(r.downloadHandler().text());
        // Copied, because the record itself is moved into the callback below. After a failure the
        // board stored last stays, while the callback gets an empty value.
        if (record) GameApiDataManager::_xpLeaderboardData = record;
        else hf::Log::Info("Get Leader Board Data failed");
        if (callback) callback(std::move(record));
    }));
}

void GamingAPIController::GetUserLeaderboardRank(std::function<void(std::optional<Leaderboard>)> callback) {
    // The id comes from GameApiDataManager and not from gameKey, so a key alone is not enough to
    // ask for a rank.
    std::string gameId = GameApiDataManager::GameId();
    if (gameId.empty()) {
        hf::Log::Error("Please enter a valid game key");
        return;
    }
    std::string url = GamingAPIConfig::GetRanking();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    // The game id becomes the last part of the path: an id of "abc" asks for the ranking address
    // followed by "/abc". The header map is empty, so neither token nor key is sent.
    StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(
        url + "/" + gameId, HeaderMap{}, [callback = std::move(callback)](hf::WebRequest& r) {
            std::optional<Leaderboard> record;
            if (Succeeded(r)) record = FromJsonText<Leaderboard>(r.downloadHandler().text());
            if (record) GameApiDataManager::_leaderboard = record;
            else hf::Log::Info("Get Leader Board Data failed");
            if (callback) callback(std::move(record));
        }));
}

// The callback runs only with a decoded record; a missing key or address, a failed request and an
// unreadable answer are logged and nothing more.
void GamingAPIController::GetPlayerGameInfo(std::function<void(const PlayerGameStats&)> callback) {
    if (gameKey.empty()) {
        hf::Log::Error("Please enter a valid game key");
        return;
    }
    std::string url = GamingAPIConfig::PlayerGameInfoUrl();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(url, BearerHeaders(true), [callback = std::move(callback)](hf::WebRequest& r) {
        if (!Succeeded(r)) {
            hf::Log::Info("Get PlayerInfo api failed " + r.error());
            return;
        }
        std::optional<PlayerGameStats> record = FromJsonText<PlayerGameStats>(r.downloadHandler().text());
        if (!record) {
            hf::Log::Info("Get PlayerInfo api failed the answer is not a JSON object");
            return;
        }
        GameApiDataManager::_playerGameInfo = record;
        // The callback gets a reference to a local value, so it has to copy whatever it wants to
        // keep.
        if (callback) callback(*record);
    }));
}

void GamingAPIController::GetResourceData(const std::string& id, std::function<void(std::optional<std::string>)> callback) {
    // Holds callback by reference, so it may be used only before callback is moved into the
    // request below. It answers at once, before this method returns.
    auto answer = [&callback](std::optional<std::string> value) {
        if (callback) callback(std::move(value));
    };
    if (id.empty()) {
        hf::Log::Info("Please provid resource id for data reading");
        answer(std::nullopt);
        return;
    }
    // GameKey() is used instead of the field so that a missing key is logged by name; without a
    // token it is not even asked.
    if (SSODataManager::AuthToken().empty() || GameKey().empty()) {
        hf::Log::Info("Missing SDK Important Data");
        answer(std::nullopt);
        return;
    }
    std::string url = GamingAPIConfig::GetResourceLinkFor(id);
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        answer(std::nullopt);
        return;
    }
    StartCoroutine(HttpClientUtility::GetCallbackWithHeaders(url, BearerHeaders(true), [callback = std::move(callback)](hf::WebRequest& r) {
        std::string value;
        if (Succeeded(r)) {
            auto data = FromJsonText<GetResourceBucketData>(r.downloadHandler().text());
            hf::Log::Info("Working Good: Fetched data from Resource Bucket");
            // Each level of the answer is optional, and a gap at any of them leaves the value
            // empty.
            if (data && data->payload && data->payload->resource_bucket) value = *data->payload->resource_bucket;
        } else {
            hf::Log::Info("Problem in Resource Bucket Fetch Data " + r.error());
        }
        // Once a request has been sent the callback gets a string, which is empty after a failure
        // as well as when nothing was stored. An empty optional therefore means that the request
        // was not sent.
        if (callback) callback(std::move(value));
    }));
}

void GamingAPIController::SetResourceData(const std::string& id, const std::string& data, std::function<void(bool)> callback) {
    // The same early answer as in GetResourceData, and it too must not be used after callback has
    // been moved.
    auto answer = [&callback](bool ok) {
        if (callback) callback(ok);
    };
    // Empty data is refused, so a stored value cannot be cleared by writing an empty text over it.
    if (id.empty() || data.empty()) {
        hf::Log::Info("Please provide complete data");
        answer(false);
        return;
    }
    if (SSODataManager::AuthToken().empty() || GameKey().empty()) {
        hf::Log::Info("Missing SDK Important Data");
        answer(false);
        return;
    }
    std::string url = GamingAPIConfig::SetResourceApiLink();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        answer(false);
        return;
    }
    StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(
        url, BearerHeaders(true),
        [callback = std::move(callback)](hf::WebRequest& r) {
            bool ok = Succeeded(r);
            if (ok) hf::Log::Info("Resource Bucket Data logged Successfully");
            else hf::Log::Info("Problem in Resource Bucket Data Log " + r.error());
            // False covers both a request that failed and, through the early answers above, one
            // that was not sent; only the log tells them apart.
            if (callback) callback(ok);
        },
        ResourceBucketData{id, data}));
}

void GamingAPIController::RequestAccountDeletion() {
    const std::string& identifier = hf::Platform::productName();
    // The product name is what tells the server which game the request concerns, and the token
    // tells it which user, so neither may be missing.
    if (identifier.empty() || SSODataManager::AuthToken().empty()) {
        hf::Log::Info("Account Deletion Request: You are missing important data to precessed your request.");
        return;
    }
    std::string url = GamingAPIConfig::DeleteAccountAPI();
    if (url.empty()) {
        hf::Log::Error(kMissingConfig);
        return;
    }
    // The outcome is only logged, and the user stays signed in here: a caller that wants the
    // session ended has to call Logout itself. The game key is left out of the headers.
    StartCoroutine(HttpClientUtility::PostCallbackWithHeaders(
        url, BearerHeaders(false),
        [](hf::WebRequest& r) {
            if (Succeeded(r)) hf::Log::Info("Account Deletion Request Initiated Successfully.");
            else hf::Log::Info("Account Deletion api failed " + r.error());
        },
        DeleteIdentifier{identifier}));
}

// Needs the manager to open the address, but does not check that anybody is signed in.
void GamingAPIController::OpenClaimPortal() {
    if (SSO::AuthManager* auth = _authManager.get()) auth->OpenUrl(GamingAPIConfig::DashboardClaimUrl());
    else hf::Log::Info("Auth Manager is null");
}

}  // namespace Quarlo
