#pragma once
// Unsigned compact JWTs for tests: the client reads the payload only.
#include <string>
#include <string_view>

#include "account/sso/Base64Url.h"
#include "engine/platform/Crypto.h"

namespace testjwt {

inline std::string Make(std::string_view payloadJson) {
    return Quarlo::SSO::Base64Url::Encode(hf::Crypto::AsBytes(R"({"alg":"RS256","typ":"JWT"})")) + "." +
           Quarlo::SSO::Base64Url::Encode(hf::Crypto::AsBytes(payloadJson)) + ".c2lnbmF0dXJl";
}

inline std::string WithClaims(std::string_view username, long long exp) {
    return Make("{\"exp\":" + std::to_string(exp) + ",\"username\":\"" + std::string(username) + "\"}");
}

}  // namespace testjwt
