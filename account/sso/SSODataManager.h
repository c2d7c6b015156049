#pragma once
// The current sign-in: token record, user info, profile and the PKCE data of the login in
// progress. A static store, main thread only; the records are values, so a caller that keeps
// one keeps a copy.
#include <optional>
#include <string>
#include <string_view>

#include "account/sso/SSOModels.h"

namespace Quarlo::SSO {

class SSODataManager {
public:
    // The current token record; an empty one is created and stored when there is none.
    static AuthToken_Info& TokenInfo();
    // Stores the record (nullopt drops it). A stored record is marked authenticated and the
    // payload of its access token (`token`, else `access_token`) is decoded into tokenParsed.
    static void SetTokenInfo(std::optional<AuthToken_Info> info);
    static bool HasTokenInfo() { return _authtoken.has_value(); }

    static Quarlo::SSO::UserInfo& UserInfo();
    static void SetUserInfo(std::optional<Quarlo::SSO::UserInfo> info);

    static const VerificationData& StandAloneVerfiData();
    // Copies code, state and session_state; the stored verifier and challenge stay.
    static void SetStandAloneVerfiData(const VerificationData& data);
    static void SetCodeChallenge(std::string challenge);
    static void SetCodeVerifier(std::string verifier);

    static bool IsAuthenticated();
    // Access token: `token` if not empty, else `access_token`, else "".
    static std::string AuthToken();
    // Refresh token: `refresh_token` if not empty, else `refreshToken`, else "".
    static std::string RefreshToken();
    // First non-empty of the token's user name, the user info's and the profile's; else "".
    static std::string UserName();
    // The user info's picture address when there is one; else nullopt.
    static OptString Picture();

    // Base64url text to UTF-8 text: "-" -> "+", "_" -> "/", "=" appended up to a multiple of 4.
    // nullopt when the result is not valid base64.
    static std::optional<std::string> DecodeBase64(std::string_view base64String);
    // The second "."-separated part of a compact JWT, decoded and read as TokenParsed.
    // No signature or claim is checked: the record is read for its expiry and user name only.
    static std::optional<TokenParsed> ParseTokenPayload(std::string_view jwt, std::string* error = nullptr);

    // Signs out locally: drops the user info, profile and token record; the PKCE data stays.
    static void ClearState();
    // Back to the start-up state (all four records present and empty); tests and new sessions.
    static void Reset();

private:
    static inline std::optional<Quarlo::SSO::UserProfile> _userProfile = Quarlo::SSO::UserProfile{};
    static inline std::optional<AuthToken_Info> _authtoken = AuthToken_Info{};
    static inline std::optional<Quarlo::SSO::UserInfo> _userInfo = Quarlo::SSO::UserInfo{};
    static inline VerificationData _verificationData{};
};

}  // namespace Quarlo::SSO
