#pragma once
// Desktop sign-in through the system browser: OpenID Connect authorization-code grant with
// PKCE (S256). The code comes back from the platform's redirect page over the local socket
// server; the adapter exchanges it, keeps and persists the tokens ("QuarloTokenInfo"),
// fetches the user info, refreshes a stored login at start and signs out by forgetting it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/http/HeaderMap.h"
#include "account/sso/IAuthService.h"
#include "account/sso/SSOModels.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace Quarlo::SSO {

class AuthManager;

class StandAloneAdapter final : public IAuthService, public std::enable_shared_from_this<StandAloneAdapter> {
public:
    static constexpr const char* kTokenInfoKey = "QuarloTokenInfo";  // see TokenStore
    static constexpr const char* kRealm = "quarlo";

    // Takes the scene's AuthManager, found by type.
    StandAloneAdapter(int port, std::string clientid, std::string ssoBaseUrl, std::string redirectUrl);

    void Init(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void Login(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void LoadUserInfo(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void RegisterEvent(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void GetToken(const std::string& gameObjectName, AuthCallback callback, AuthCallback fallback) override;
    void RefreshToken(const std::string& gameObjectName, AuthCallback callBack, AuthCallback fallback) override;
    void LogOutUser(const std::string& gameObjectName, AuthCallback callBack, AuthCallback fallback) override;
    void OpenUrl(const std::string& url, const std::string& gameObjectName, AuthCallback callBack,
                 AuthCallback fallback) override;

    // Token endpoint (the name is historical) and user-info endpoint of the realm.
    std::string LoginUrl() const;
    std::string UserInfoUrl() const;

    // PKCE: 32 secure random bytes in base64url (43 characters), and SHA-256 of it in base64url.
    static std::string GetCodeVerifier();
    static std::string GetCodeChallenge(std::string_view codeVerifier);
    // The authorization page address, with a new GUID as `state`. No part is URL-encoded.
    static std::string GetLogInUrl(std::string_view port, std::string_view baseUrl, std::string_view realm,
                                   std::string_view client_id, std::string_view codeChallenge,
                                   std::string_view rediectUrl);
    // The same with a given `state`.
    static std::string GetLogInUrl(std::string_view port, std::string_view baseUrl, std::string_view realm,
                                   std::string_view client_id, std::string_view codeChallenge,
                                   std::string_view rediectUrl, std::string_view state);

    // Form fields of the code exchange and of the refresh grant, in the order they are sent.
    HeaderMap AuthorizationCodeForm(const VerificationData& data) const;
    static HeaderMap RefreshTokenForm(std::string_view refresh_token, std::string_view client_id);

    // Asynchronous steps, run as routines on the AuthManager.
    void GetAuthToken(const VerificationData& data);
    void GetAuthWithRefreshToken(const std::string& refresh_token, const std::string& client_id);
    void GetUserInfo(const std::string& authToken);
    // A stored token record at start: accept and refresh, refresh, or forget it when expired.
    void HandleAlreadyLoginFlow(const std::string& data);

    // The `state` of the login in progress; a code message must echo it. Taking it ends the
    // login, so a replayed message is refused too.
    bool IsLoginPending() const { return _pendingState.has_value(); }
    bool MatchesPendingState(const OptString& state) const;
    void EndPendingLogin() { _pendingState.reset(); }

    // The authorization address the last Login opened (for the terminal command).
    const std::string& lastLoginUrl() const { return _lastLoginUrl; }
    // Why the last code exchange failed ("" when it succeeded or none was made).
    const std::string& lastExchangeFailure() const { return _lastExchangeFailure; }
    // Why the last refresh failed ("" when it succeeded or none was made), and whether the
    // provider refused it (a refusal removes the stored login; an unreachable provider does not).
    const std::string& lastRefreshFailure() const { return _lastRefreshFailure; }
    bool lastRefreshRefused() const { return _lastRefreshRefused; }
    const std::string& portStr() const { return _portStr; }
    const std::string& clientId() const { return _client_id; }
    const std::string& redirectUrl() const { return _redirectUrl; }

private:
    hf::Routine ExchangeCode(std::shared_ptr<StandAloneAdapter> self, VerificationData data);
    hf::Routine Refresh(std::shared_ptr<StandAloneAdapter> self, std::string refresh_token, std::string client_id);
    hf::Routine FetchUserInfo(std::shared_ptr<StandAloneAdapter> self, std::string authToken);
    void Run(hf::Routine routine);
    static bool Persist();

    std::string _redirectUrl;
    std::string _client_id;
    std::string _ssoBaseUrl;
    std::string _portStr;
    hf::Ref<AuthManager> _authManager;
    std::optional<std::string> _pendingState;
    std::string _lastLoginUrl;
    std::string _lastExchangeFailure;
    std::string _lastRefreshFailure;
    bool _lastRefreshRefused = false;
};

}  // namespace Quarlo::SSO
