#pragma once
// Login state and the token and profile records of the platform's single sign-on.
// Every record reads and writes JSON with its property names as keys; absent (null) members
// are not written, and keys a record does not know are skipped when it is read.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "account/http/JsonText.h"

namespace Quarlo::SSO {

enum class State { Failed = 0, Success = 1 };
const char* ToString(State state);

// The three progress flags of the AuthManager, all Failed until the back end reports otherwise.
struct AuthManagerStates {
    State Intialization = State::Failed;
    State Authentication = State::Failed;
    State UserInformationFetch = State::Failed;
};

// A JSON string member that may be null.
using OptString = std::optional<std::string>;

// Decoded payload of an access token: read for its expiry and user name only, never verified.
struct TokenParsed {
    int32_t exp = 0;  // Unix seconds
    OptString username;
    bool operator==(const TokenParsed&) const = default;
};

struct RefreshTokenParsed {
    int32_t exp = 0;  // Unix seconds
    bool operator==(const RefreshTokenParsed&) const = default;
};

// Token record. The access token arrives either in `token` (Android plug-in) or in
// `access_token` (token endpoint); the refresh token in `refresh_token` or `refreshToken`.
class AuthToken_Info {
public:
    bool authenticated = false;
    OptString refreshToken;
    std::optional<RefreshTokenParsed> refreshTokenParsed;
    std::optional<TokenParsed> tokenParsed;
    OptString access_token;
    OptString refresh_token;

    const OptString& token() const { return _token; }
    // Stores the value and, unless it is empty or the text "null", decodes its payload into
    // tokenParsed (a payload that cannot be read is logged and leaves tokenParsed as it was).
    void SetToken(OptString value);

    bool operator==(const AuthToken_Info&) const = default;

private:
    OptString _token;
};

struct VerificationData {
    OptString code;
    OptString code_verifier;
    OptString code_challenge;
    OptString state;
    OptString session_state;
    bool operator==(const VerificationData&) const = default;
};

struct UserInfo {
    OptString username;
    OptString picture;
    bool operator==(const UserInfo&) const = default;
};

struct UserProfile {
    OptString username;
    bool operator==(const UserProfile&) const = default;
};

// nlohmann-json conversions (found by argument-dependent lookup).
void to_json(nlohmann::json& j, const TokenParsed& v);
void from_json(const nlohmann::json& j, TokenParsed& v);
void to_json(nlohmann::json& j, const RefreshTokenParsed& v);
void from_json(const nlohmann::json& j, RefreshTokenParsed& v);
void to_json(nlohmann::json& j, const AuthToken_Info& v);
void from_json(const nlohmann::json& j, AuthToken_Info& v);
void to_json(nlohmann::json& j, const VerificationData& v);
void from_json(const nlohmann::json& j, VerificationData& v);
void to_json(nlohmann::json& j, const UserInfo& v);
void from_json(const nlohmann::json& j, UserInfo& v);
void to_json(nlohmann::json& j, const UserProfile& v);
void from_json(const nlohmann::json& j, UserProfile& v);

}  // namespace Quarlo::SSO
