#pragma once
// Base64url without padding (RFC 4648 section 5), as PKCE verifiers and challenges use it.
#include <cstdint>
#include <span>
#include <string>

namespace Quarlo::SSO {

class Base64Url {
public:
    // Standard base64, trailing "=" removed, "+" -> "-" and "/" -> "_". 32 bytes give 43 characters.
    static std::string Encode(std::span<const uint8_t> data);
};

}  // namespace Quarlo::SSO
