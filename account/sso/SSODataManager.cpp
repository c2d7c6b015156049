/*
 * Keeps the current sign-in in static records and answers questions about it. A token record
 * enters through SetTokenInfo, which marks it authenticated and decodes the payload of its access
 * token, so the expiry and user name can be read from the record. The getters pick the first
 * non-empty source and otherwise return an empty answer. Callers share the records and nothing
 * here locks them. The base64url encoder sits here too, as the reverse of DecodeBase64.
 */
#include "account/sso/SSODataManager.h"

#include <algorithm>

#include "account/sso/Base64Url.h"
#include "engine/core/Log.h"
#include "engine/platform/Crypto.h"

namespace Quarlo::SSO {

namespace {
// Absent and empty count alike, so a member that is present but empty does not hide the next
// source in a fallback chain.
bool Empty(const OptString& s) { return !s || s->empty(); }
}  // namespace

// Drops the padding and swaps the two characters that have a meaning in URLs: the bytes FB FF give
// "+/8=" in base64 and "-_8" here.
std::string Base64Url::Encode(std::span<const uint8_t> data) {
    std::string s = hf::Crypto::Base64Encode(data);
    while (!s.empty() && s.back() == '=') s.pop_back();
    std::replace(s.begin(), s.end(), '+', '-');
    std::replace(s.begin(), s.end(), '/', '_');
    return s;
}

// After ClearState this creates an unauthenticated record, so HasTokenInfo turns true as a side
// effect.
AuthToken_Info& SSODataManager::TokenInfo() {
    if (!_authtoken) _authtoken.emplace();
    return *_authtoken;
}

void SSODataManager::SetTokenInfo(std::optional<AuthToken_Info> info) {
    _authtoken = std::move(info);
    if (!_authtoken) return;
    // Set before decoding and whatever the incoming record said, so an unreadable payload does not
    // change the flag.
    _authtoken->authenticated = true;
    const OptString& text = !Empty(_authtoken->token()) ? _authtoken->token() : _authtoken->access_token;
    if (Empty(text)) return;
    std::string error;
    if (auto parsed = ParseTokenPayload(*text, &error)) _authtoken->tokenParsed = std::move(parsed);
    else hf::Log::Error("SSO: the access token's payload could not be read: " + error);
}

Quarlo::SSO::UserInfo& SSODataManager::UserInfo() {
    if (!_userInfo) _userInfo.emplace();
    return *_userInfo;
}

void SSODataManager::SetUserInfo(std::optional<Quarlo::SSO::UserInfo> info) { _userInfo = std::move(info); }

const VerificationData& SSODataManager::StandAloneVerfiData() { return _verificationData; }

void SSODataManager::SetStandAloneVerfiData(const VerificationData& data) {
    // Copied member by member: assigning the whole struct would replace the verifier that the code
    // exchange has to send.
    _verificationData.code = data.code;
    _verificationData.session_state = data.session_state;
    _verificationData.state = data.state;
}

void SSODataManager::SetCodeChallenge(std::string challenge) { _verificationData.code_challenge = std::move(challenge); }
void SSODataManager::SetCodeVerifier(std::string verifier) { _verificationData.code_verifier = std::move(verifier); }

bool SSODataManager::IsAuthenticated() { return _authtoken && _authtoken->authenticated; }

std::string SSODataManager::AuthToken() {
    if (!_authtoken) return "";
    if (!Empty(_authtoken->token())) return *_authtoken->token();
    if (!Empty(_authtoken->access_token)) return *_authtoken->access_token;
    return "";
}

std::string SSODataManager::RefreshToken() {
    if (!_authtoken) return "";
    if (!Empty(_authtoken->refresh_token)) return *_authtoken->refresh_token;
    if (!Empty(_authtoken->refreshToken)) return *_authtoken->refreshToken;
    return "";
}

std::string SSODataManager::UserName() {
    if (_authtoken && _authtoken->tokenParsed && !Empty(_authtoken->tokenParsed->username))
        return *_authtoken->tokenParsed->username;
    if (_userInfo && !Empty(_userInfo->username)) return *_userInfo->username;
    if (_userProfile && !Empty(_userProfile->username)) return *_userProfile->username;
    return "";
}

OptString SSODataManager::Picture() {
    if (_userInfo && !Empty(_userInfo->picture)) return _userInfo->picture;
    return std::nullopt;
}

std::optional<std::string> SSODataManager::DecodeBase64(std::string_view base64String) {
    std::string s(base64String);
    std::replace(s.begin(), s.end(), '-', '+');
    std::replace(s.begin(), s.end(), '_', '/');
    while (s.size() % 4 != 0) s.push_back('=');
    auto bytes = hf::Crypto::Base64Decode(s);
    if (!bytes) return std::nullopt;
    return hf::Crypto::ToString(*bytes);
}

std::optional<TokenParsed> SSODataManager::ParseTokenPayload(std::string_view jwt, std::string* error) {
    size_t first = jwt.find('.');
    if (first == std::string_view::npos) {
        if (error) *error = "the token has no payload part";
        return std::nullopt;
    }
    // In "aa.bbbb.cc" the dots are at 2 and 7, so the payload is the 4 characters from 3. Without
    // a second dot the payload runs to the end.
    size_t second = jwt.find('.', first + 1);
    std::string_view payload = jwt.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    auto text = DecodeBase64(payload);
    if (!text) {
        if (error) *error = "the payload is not base64url";
        return std::nullopt;
    }
    std::string readError;
    auto parsed = FromJsonText<TokenParsed>(*text, &readError);
    if (!parsed) {
        // A blank or null payload leaves readError empty, which is how it is told apart from
        // malformed JSON.
        if (error) *error = readError.empty() ? "the payload is empty" : "the payload is not a JSON object: " + readError;
        return std::nullopt;
    }
    return parsed;
}

void SSODataManager::ClearState() {
    hf::Log::Info("AuthManager: Clearing States");
    _userInfo.reset();
    _userProfile.reset();
    _authtoken.reset();
}

// Unlike ClearState, this leaves empty records in place of absent ones and also wipes the PKCE
// data; IsAuthenticated is false after either.
void SSODataManager::Reset() {
    _userProfile.emplace();
    _authtoken.emplace();
    _userInfo.emplace();
    _verificationData = {};
}

}  // namespace Quarlo::SSO
