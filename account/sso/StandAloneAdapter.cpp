#include "account/sso/StandAloneAdapter.h"

#include "account/http/HttpClientUtility.h"
#include "account/sso/AuthManager.h"
#include "account/sso/Base64Url.h"
#include "account/sso/SSODataManager.h"
#include "account/sso/TokenStore.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Crypto.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"

namespace Quarlo::SSO {

// The port is only a starting value; Login replaces it with the one the AuthManager's server
// reports.
StandAloneAdapter::StandAloneAdapter(int port, std::string clientid, std::string ssoBaseUrl, std::string redirectUrl)
    : _redirectUrl(std::move(redirectUrl)),
      _client_id(std::move(clientid)),
      _ssoBaseUrl(std::move(ssoBaseUrl)),
      _portStr(std::to_string(port)),
      _authManager(hf::FindObjectOfType<AuthManager>(true)) {}

// The base address must come without a trailing slash, since the path appended to it starts with
// one.
std::string StandAloneAdapter::LoginUrl() const {
    return _ssoBaseUrl + "/realms/" + kRealm + "/protocol/openid-connect/token";
}
std::string StandAloneAdapter::UserInfoUrl() const {
    return _ssoBaseUrl + "/realms/" + kRealm + "/protocol/openid-connect/userinfo";
}

// ---- IAuthService ---------------------------------------------------------------------------

void StandAloneAdapter::Init(const std::string&, AuthCallback callback, AuthCallback) {
    // The refresh started here reports through LoginStateUpdate, not through the callback, which
    // gets the same empty answer with or without a stored login.
    if (TokenStore::Has()) HandleAlreadyLoginFlow(TokenStore::Load());
    else hf::Log::Info("Need To Login");
    // An empty answer: the AuthManager raises OnInitAction once and asks for no token.
    callback("");
}

void StandAloneAdapter::Login(const std::string&, AuthCallback, AuthCallback) {
    std::string verifier = GetCodeVerifier();
    std::string challenge = GetCodeChallenge(verifier);
    // The provider checks the verifier sent with the code against the challenge in the address, so
    // both must come from the same Login. A second Login replaces both.
    SSODataManager::SetCodeChallenge(challenge);
    SSODataManager::SetCodeVerifier(verifier);

    // Read before the address is built, because the port becomes part of redirect_uri. If the
    // manager is gone, the previous port is used.
    if (AuthManager* manager = _authManager.get()) _portStr = manager->ServerRunningPort();
    else hf::Log::Error("Expection in server port reading the AuthManager is gone");

    // The provider echoes `state` to the redirect page; only a message carrying it back is
    // taken as this login's code.
    std::string state = hf::Crypto::NewGuid();
    // Replaces the state of an earlier attempt, so an answer from a browser page that Login opened
    // before no longer matches.
    _pendingState = state;
    _lastLoginUrl = GetLogInUrl(_portStr, _ssoBaseUrl, kRealm, _client_id, challenge, _redirectUrl, state);
    hf::Platform::OpenURL(_lastLoginUrl);
}

void StandAloneAdapter::LoadUserInfo(const std::string&, AuthCallback, AuthCallback) {
    // The result arrives through UserInfoStateUpdate; neither callback is called.
    if (SSODataManager::IsAuthenticated()) GetUserInfo(SSODataManager::AuthToken());
    else hf::Log::Info("Problem in authorization");
}

// This and GetToken do nothing and call neither callback, so a caller must not wait for an answer.
void StandAloneAdapter::RegisterEvent(const std::string&, AuthCallback, AuthCallback) {}
void StandAloneAdapter::GetToken(const std::string&, AuthCallback, AuthCallback) {}

void StandAloneAdapter::RefreshToken(const std::string&, AuthCallback, AuthCallback) {
    GetAuthWithRefreshToken(SSODataManager::RefreshToken(), _client_id);
}

void StandAloneAdapter::LogOutUser(const std::string&, AuthCallback callBack, AuthCallback fallback) {
    try {
        // A login still on disk is no sign-out: the player stays signed in and is told.
        if (!TokenStore::Delete()) {
            hf::Log::Error("SSO: sign-out failed: " + TokenStore::lastError());
            if (fallback) fallback("Logout failed: " + TokenStore::lastError());
            return;
        }
        _pendingState.reset();
        callBack("Logout Success");
        if (AuthManager* manager = _authManager.get()) manager->LoginStateUpdate(State::Failed);
    } catch (const std::exception& e) {
        hf::Log::Error(std::string("Exception in logout ") + e.what());
    }
}

void StandAloneAdapter::OpenUrl(const std::string& url, const std::string&, AuthCallback, AuthCallback) {
    if (url.empty()) {
        hf::Log::Info("URL is empty");
        return;
    }
    hf::Platform::OpenURL(url);
}

// ---- PKCE and addresses ---------------------------------------------------------------------

std::string StandAloneAdapter::GetCodeVerifier() { return Base64Url::Encode(hf::Crypto::SecureRandomBytes(32)); }

// The hash is taken over the verifier's text, not over the 32 random bytes behind it, because the
// text is what the provider receives and hashes.
std::string StandAloneAdapter::GetCodeChallenge(std::string_view codeVerifier) {
    return Base64Url::Encode(hf::Crypto::Sha256(codeVerifier));
}

std::string StandAloneAdapter::GetLogInUrl(std::string_view port, std::string_view baseUrl, std::string_view realm,
                                           std::string_view client_id, std::string_view codeChallenge,
                                           std::string_view rediectUrl) {
    // This GUID is not kept in _pendingState, so an answer to such an address does not pass
    // MatchesPendingState.
    return GetLogInUrl(port, baseUrl, realm, client_id, codeChallenge, rediectUrl, hf::Crypto::NewGuid());
}

std::string StandAloneAdapter::GetLogInUrl(std::string_view port, std::string_view baseUrl, std::string_view realm,
                                           std::string_view client_id, std::string_view codeChallenge,
                                           std::string_view rediectUrl, std::string_view state) {
    std::string url;
    url.append(baseUrl).append("/realms/").append(realm);
    url.append("/protocol/openid-connect/auth?client_id=").append(client_id);
    // With redirect address R and port 5000 this adds "&redirect_uri=R?port=5000". R must have no
    // query of its own, and an '&' inside it would end the parameter early.
    url.append("&redirect_uri=").append(rediectUrl).append("?port=").append(port);
    url.append("&response_type=code&scope=openid&state=").append(state);
    url.append("&code_challenge=").append(codeChallenge);
    url.append("&code_challenge_method=S256");
    return url;
}

HeaderMap StandAloneAdapter::AuthorizationCodeForm(const VerificationData& data) const {
    HeaderMap form;
    form.Set("grant_type", "authorization_code");
    form.Set("client_id", _client_id);
    // Has to be the same text as the redirect_uri in the authorization address, because the
    // provider compares the two. That is why Login stores the port it used.
    form.Set("redirect_uri", _redirectUrl + "?port=" + _portStr);
    form.Set("scope", "openid");
    // A missing code or verifier is sent as an empty field, leaving the refusal to the provider.
    form.Set("code", data.code.value_or(""));
    form.Set("code_verifier", data.code_verifier.value_or(""));
    return form;
}

HeaderMap StandAloneAdapter::RefreshTokenForm(std::string_view refresh_token, std::string_view client_id) {
    HeaderMap form;
    form.Set("grant_type", "refresh_token");
    form.Set("client_id", client_id);
    form.Set("refresh_token", refresh_token);
    return form;
}

// Both sides must be present. Comparing the optionals directly would call two absent states equal
// and accept a message without a state while no login is pending.
bool StandAloneAdapter::MatchesPendingState(const OptString& state) const {
    return _pendingState && state && *state == *_pendingState;
}

// ---- asynchronous steps ---------------------------------------------------------------------

void StandAloneAdapter::Run(hf::Routine routine) {
    // Without a manager the routine is dropped with a log entry, so no state update follows from
    // it.
    AuthManager* manager = _authManager.get();
    if (!manager) {
        hf::Log::Error("SSO: no AuthManager in the scene to run the request on");
        return;
    }
    manager->StartCoroutine(std::move(routine));
}

bool StandAloneAdapter::Persist() {
    return TokenStore::Save(ToJsonText(SSODataManager::TokenInfo()));
}

// shared_from_this throws unless a shared_ptr already owns the adapter, so it must not be created
// on the stack or as a plain member.
void StandAloneAdapter::GetAuthToken(const VerificationData& data) { Run(ExchangeCode(shared_from_this(), data)); }

// `self` keeps the adapter alive while its request is in flight, even if the back end is replaced.
hf::Routine StandAloneAdapter::ExchangeCode([[maybe_unused]] std::shared_ptr<StandAloneAdapter> self, VerificationData data) {
    // The data is a by-value parameter because the caller's object may be gone by the time the
    // routine resumes.
    HeaderMap form = AuthorizationCodeForm(data);
    hf::Log::Info("SSO: exchanging the authorization code at " + LoginUrl());
    HttpClientUtility::FormAnswer answer = co_await HttpClientUtility::PostForm(LoginUrl(), form);
    std::optional<AuthToken_Info> result;
    // Why the exchange failed, in the player's terms: a provider that could not be reached is
    // not one that refused the code.
    _lastExchangeFailure.clear();
    // Success speaks for the request only; the body must still read as a token record.
    if (answer.result == hf::WebRequestResult::Success) {
        std::string why;
        result = FromJsonText<AuthToken_Info>(answer.body, &why);
        // For a blank or null body there is no reason text, and the brackets are left out.
        if (!result) _lastExchangeFailure = "the identity provider's answer holds no token" + (why.empty() ? "" : " (" + why + ")");
    } else if (answer.result == hf::WebRequestResult::ConnectionError) {
        _lastExchangeFailure = "the identity provider could not be reached (" + answer.error + ")";
    } else if (answer.status >= 300 && answer.status < 400) {
        // A 302 ends here, while a 400 goes to the branch below.
        _lastExchangeFailure = "the identity provider's answer was refused (" + answer.error + ")";
    } else {
        _lastExchangeFailure = "the identity provider did not accept the code (" + answer.error + ")";
    }
    // Looked up after the wait, not before it, because the manager can disappear while the request
    // is in flight.
    AuthManager* manager = _authManager.get();
    if (result) {
        // The order matters: SetTokenInfo decodes the payload that Persist then writes, and it
        // takes over the result, so the token for the user info request is read back from the
        // store.
        SSODataManager::SetTokenInfo(std::move(result));
        Persist();
        if (manager) manager->LoginStateUpdate(State::Success);
        GetUserInfo(SSODataManager::AuthToken());
    } else {
        hf::Log::Warning("SSO: the authorization code exchange failed: " + _lastExchangeFailure);
        if (manager) manager->LoginStateUpdate(State::Failed);
    }
}

void StandAloneAdapter::GetAuthWithRefreshToken(const std::string& refresh_token, const std::string& client_id) {
    Run(Refresh(shared_from_this(), refresh_token, client_id));
}

hf::Routine StandAloneAdapter::Refresh([[maybe_unused]] std::shared_ptr<StandAloneAdapter> self, std::string refresh_token,
                                       std::string client_id) {
    HeaderMap form = RefreshTokenForm(refresh_token, client_id);
    hf::Log::Info("SSO: refreshing the login at " + LoginUrl());
    HttpClientUtility::FormAnswer answer = co_await HttpClientUtility::PostForm(LoginUrl(), form);
    std::optional<AuthToken_Info> result;
    _lastRefreshFailure.clear();
    _lastRefreshRefused = false;
    if (answer.result == hf::WebRequestResult::Success) {
        std::string why;
        result = FromJsonText<AuthToken_Info>(answer.body, &why);
        if (!result) _lastRefreshFailure = "the identity provider's answer holds no token" + (why.empty() ? "" : " (" + why + ")");
    } else if (answer.result == hf::WebRequestResult::ProtocolError && answer.status >= 400 && answer.status < 500) {
        // The provider turned the refresh token down (expired, revoked): the login is over.
        _lastRefreshRefused = true;
        _lastRefreshFailure = "the identity provider refused the stored login (" + answer.error + ")";
    } else if (answer.result == hf::WebRequestResult::ConnectionError) {
        _lastRefreshFailure = "the identity provider could not be reached (" + answer.error + ")";
    } else {
        _lastRefreshFailure = "the identity provider did not answer the refresh (" + answer.error + ")";
    }
    AuthManager* manager = _authManager.get();
    if (result) {
        // A provider that does not rotate refresh tokens answers without one; the one just
        // used stays valid and must not be lost from the stored record.
        bool answeredWithRefreshToken = (result->refresh_token && !result->refresh_token->empty()) ||
                                        (result->refreshToken && !result->refreshToken->empty());
        if (!answeredWithRefreshToken && !refresh_token.empty()) result->refresh_token = refresh_token;
        SSODataManager::SetTokenInfo(std::move(result));
        Persist();
        if (manager) manager->LoginStateUpdate(State::Success);
        GetUserInfo(SSODataManager::AuthToken());
    } else {
        hf::Log::Info("Request is not working good for grant type refresh");
        hf::Log::Warning("SSO: the stored login could not be refreshed: " + _lastRefreshFailure);
        // Only a refusal ends the stored login; a provider out of reach leaves it for the next start.
        if (_lastRefreshRefused) TokenStore::Delete();
        if (manager) manager->LoginStateUpdate(State::Failed);
    }
}

void StandAloneAdapter::GetUserInfo(const std::string& authToken) { Run(FetchUserInfo(shared_from_this(), authToken)); }

hf::Routine StandAloneAdapter::FetchUserInfo([[maybe_unused]] std::shared_ptr<StandAloneAdapter> self, std::string authToken) {
    HeaderMap headers;
    headers.Set("Authorization", "Bearer " + authToken);
    // Read the outcome too: a 401 answer with a JSON error body is no profile.
    std::optional<UserInfo> result;
    std::string endpoint = UserInfoUrl();
    // The lambda refers to locals of this routine, so it must run before the routine ends; the
    // co_await below keeps them alive until then.
    auto onAnswer = [&result, &endpoint](hf::WebRequest& r) {
        if (r.result() != hf::WebRequestResult::Success) {
            hf::Log::Warning("SSO: user info request failed: " + r.error());
            return;
        }
        std::string error;
        result = FromJsonText<UserInfo>(r.downloadHandler().text(), &error);
        // A blank or null body gives neither a result nor an error text, so it passes without a
        // warning here and is reported as Failed below.
        if (!error.empty()) hf::Log::Warning("SSO: the user info from " + endpoint + " is not a JSON object (" + error + ")");
    };
    co_await HttpClientUtility::GetCallbackWithHeaders(endpoint, headers, onAnswer);
    AuthManager* manager = _authManager.get();
    if (result) {
        // Stored before the log line, since UserName() may have to take the name from this record.
        SSODataManager::SetUserInfo(std::move(result));
        hf::Log::Info("Authorization is working good " + SSODataManager::UserName());
        if (manager) manager->UserInfoStateUpdate(State::Success);
    } else {
        hf::Log::Info("User Information API is not working");
        // Only the user info counts as failed: the login state and any user info stored earlier
        // are not changed here.
        if (manager) manager->UserInfoStateUpdate(State::Failed);
    }
}

void StandAloneAdapter::HandleAlreadyLoginFlow(const std::string& data) {
    if (data.empty()) return;
    std::string error;
    std::optional<AuthToken_Info> record = FromJsonText<AuthToken_Info>(data, &error);
    if (!record) {
        // Stored text that is blank or null carries no error and is skipped silently.
        if (!error.empty()) hf::Log::Warning("SSO: the stored login could not be read (" + error + "); ignoring it");
        return;
    }
    // With an access expiry of 1000 and a refresh expiry of 5000, a time of 1000 accepts the
    // record and refreshes it, 1001 to 4999 only refreshes, and from 5000 on the login is
    // forgotten.
    int64_t now = hf::Platform::UtcNowUnixSeconds();
    // Without a decoded expiry the access token counts as expired; without a refresh-token
    // expiry the refresh grant is tried, and the provider decides.
    if (record->tokenParsed && now <= record->tokenParsed->exp) {
        // The access token is still valid, so the session counts as authenticated while the
        // refresh is under way.
        SSODataManager::SetTokenInfo(*record);
        GetAuthWithRefreshToken(SSODataManager::RefreshToken(), _client_id);
    } else if (record->refreshTokenParsed && now >= record->refreshTokenParsed->exp) {
        // Both copies go, the persisted one and the one in memory; otherwise the next start would
        // meet the same expired record.
        TokenStore::Delete();
        SSODataManager::ClearState();
    } else {
        // The record is not passed to SetTokenInfo, so it does not mark the session authenticated;
        // that waits for the provider's answer.
        GetAuthWithRefreshToken(record->refresh_token.value_or(""), _client_id);
    }
}

}  // namespace Quarlo::SSO
