#include "account/sso/SSOModels.h"

#include "account/http/JsonTextImpl.h"
#include "account/sso/SSODataManager.h"
#include "engine/core/Log.h"

namespace Quarlo::SSO {

using detail::Put;
using detail::Take;

const char* ToString(State state) { return state == State::Success ? "Success" : "Failed"; }

void AuthToken_Info::SetToken(OptString value) {
    _token = std::move(value);
    // The value is already stored at this point, so token() returns even the text "null" as given;
    // only the decoding is skipped.
    if (!_token || _token->empty() || *_token == "null") return;
    std::string error;
    if (auto parsed = SSODataManager::ParseTokenPayload(*_token, &error)) tokenParsed = std::move(parsed);
    else hf::Log::Error("SSO: the access token's payload could not be read: " + error);
}

void to_json(nlohmann::json& j, const TokenParsed& v) {
    j = nlohmann::json::object();
    // Not optional, so it is written even when unknown, as 0.
    j["exp"] = v.exp;
    Put(j, "username", v.username);
}
void from_json(const nlohmann::json& j, TokenParsed& v) {
    // An expiry above 2147483647 or one with a fraction throws, which makes the whole payload
    // unreadable instead of wrapping to a negative time.
    Take(j, "exp", v.exp);
    Take(j, "username", v.username);
}

void to_json(nlohmann::json& j, const RefreshTokenParsed& v) {
    j = nlohmann::json::object();
    j["exp"] = v.exp;
}
void from_json(const nlohmann::json& j, RefreshTokenParsed& v) { Take(j, "exp", v.exp); }

void to_json(nlohmann::json& j, const AuthToken_Info& v) {
    j = nlohmann::json::object();
    j["authenticated"] = v.authenticated;
    Put(j, "refreshToken", v.refreshToken);
    Put(j, "refreshTokenParsed", v.refreshTokenParsed);
    Put(j, "token", v.token());
    Put(j, "tokenParsed", v.tokenParsed);
    Put(j, "access_token", v.access_token);
    Put(j, "refresh_token", v.refresh_token);
}
void from_json(const nlohmann::json& j, AuthToken_Info& v) {
    Take(j, "authenticated", v.authenticated);
    Take(j, "refreshToken", v.refreshToken);
    Take(j, "refreshTokenParsed", v.refreshTokenParsed);
    OptString token;
    Take(j, "token", token);
    // Must come before tokenParsed is read: SetToken fills that member from the token, and in the
    // reverse order it would overwrite the written payload. If tokenParsed is missing or null, the
    // decoded one stays.
    if (token) v.SetToken(std::move(token));
    // A decoded payload written alongside the token is taken as written.
    Take(j, "tokenParsed", v.tokenParsed);
    Take(j, "access_token", v.access_token);
    Take(j, "refresh_token", v.refresh_token);
}

void to_json(nlohmann::json& j, const VerificationData& v) {
    // Starting from an object makes a record with no member set come out as {}, whatever j held
    // before.
    j = nlohmann::json::object();
    Put(j, "code", v.code);
    Put(j, "code_verifier", v.code_verifier);
    Put(j, "code_challenge", v.code_challenge);
    Put(j, "state", v.state);
    Put(j, "session_state", v.session_state);
}
void from_json(const nlohmann::json& j, VerificationData& v) {
    Take(j, "code", v.code);
    Take(j, "code_verifier", v.code_verifier);
    Take(j, "code_challenge", v.code_challenge);
    Take(j, "state", v.state);
    Take(j, "session_state", v.session_state);
}

void to_json(nlohmann::json& j, const UserInfo& v) {
    j = nlohmann::json::object();
    Put(j, "username", v.username);
    Put(j, "picture", v.picture);
}
void from_json(const nlohmann::json& j, UserInfo& v) {
    Take(j, "username", v.username);
    Take(j, "picture", v.picture);
}

void to_json(nlohmann::json& j, const UserProfile& v) {
    j = nlohmann::json::object();
    Put(j, "username", v.username);
}
void from_json(const nlohmann::json& j, UserProfile& v) { Take(j, "username", v.username); }

}  // namespace Quarlo::SSO

namespace Quarlo {
// The template bodies are in a private header, so other source files link against these
// instantiations. A new record needs a line below, or its callers fail to link.
#define HF_JSON_RECORD(T)                         \
    template std::string ToJsonText<T>(const T&); \
    template std::optional<T> FromJsonText<T>(std::string_view, std::string*);
HF_JSON_RECORD(SSO::TokenParsed)
HF_JSON_RECORD(SSO::RefreshTokenParsed)
HF_JSON_RECORD(SSO::AuthToken_Info)
HF_JSON_RECORD(SSO::VerificationData)
HF_JSON_RECORD(SSO::UserInfo)
HF_JSON_RECORD(SSO::UserProfile)
#undef HF_JSON_RECORD
}  // namespace Quarlo
