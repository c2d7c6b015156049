#pragma once
// Secure random bytes, digests, base64 and GUIDs (OpenSSL underneath; no OpenSSL header here).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

using Bytes = std::vector<uint8_t>;

namespace Crypto {

// Bytes from the operating system's secure generator. Throws std::runtime_error if the
// generator fails: a login must never go ahead on predictable bytes.
Bytes SecureRandomBytes(size_t count);

// Digests (32 and 20 bytes).
Bytes Sha256(std::span<const uint8_t> data);
Bytes Sha256(std::string_view text);
Bytes Sha1(std::span<const uint8_t> data);
Bytes Sha1(std::string_view text);

// Standard base64 (RFC 4648 section 4) with "=" padding.
std::string Base64Encode(std::span<const uint8_t> data);
std::string Base64Encode(std::string_view text);
// Strict: the length must be a multiple of 4 and only the alphabet and trailing "=" are allowed.
std::optional<Bytes> Base64Decode(std::string_view text);

// Base64url (RFC 4648 section 5) without padding: what PKCE and JWTs use.
std::string Base64UrlEncode(std::span<const uint8_t> data);
// Accepts padded or unpadded input; "-" and "_" stand for "+" and "/".
std::optional<Bytes> Base64UrlDecode(std::string_view text);

// Random (version 4) GUID as 36 lower-case characters, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string NewGuid();

// Lower-case hex of the bytes, and back (nullopt on odd length or a non-hex digit).
std::string ToHex(std::span<const uint8_t> data);
std::optional<Bytes> FromHex(std::string_view hex);

inline std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}
inline std::string ToString(std::span<const uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace Crypto
}  // namespace hf
