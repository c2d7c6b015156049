/*
 * Wraps OpenSSL's random generator, digests and base64 block coder, and adds hex and GUID text on
 * top. Failures come in two kinds: a failing generator or digest throws, while malformed text to
 * decode gives nullopt. The base64url pair only swaps characters and padding around the standard
 * pair, and NewGuid formats random bytes through ToHex. No state is kept between calls.
 */
#include "engine/platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace hf::Crypto {

namespace {

// The buffer is sized for the chosen algorithm first, then cut to the length OpenSSL reports.
Bytes Digest(const EVP_MD* md, std::span<const uint8_t> data) {
    Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    out.resize(len);
    return out;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Bytes SecureRandomBytes(size_t count) {
    Bytes out(count);
    // A count of 0 skips the generator and gives an empty result.
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw std::runtime_error("secure random generator failed");
    return out;
}

Bytes Sha256(std::span<const uint8_t> data) { return Digest(EVP_sha256(), data); }
Bytes Sha256(std::string_view text) { return Sha256(AsBytes(text)); }
Bytes Sha1(std::span<const uint8_t> data) { return Digest(EVP_sha1(), data); }
Bytes Sha1(std::string_view text) { return Sha1(AsBytes(text)); }

std::string Base64Encode(std::span<const uint8_t> data) {
    if (data.empty()) return {};
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes. For 4 bytes that is 4 * 2 + 1 = 9, cut back to 8 below.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}
std::string Base64Encode(std::string_view text) { return Base64Encode(AsBytes(text)); }

std::optional<Bytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return Bytes{};
    // At most two "=" count as padding; a third one fails the alphabet check below.
    size_t pad = 0;
    while (pad < 2 && text[text.size() - 1 - pad] == '=') ++pad;
    // EVP_DecodeBlock skips whitespace and treats stray "=" loosely, so validate first.
    for (size_t i = 0; i < text.size() - pad; ++i)
        if (Base64Value(text[i]) < 0) return std::nullopt;
    Bytes out(3 * (text.size() / 4));
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes. "QQ==" decodes to n = 3, and taking off pad =
    // 2 leaves the single byte 0x41.
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}

std::string Base64UrlEncode(std::span<const uint8_t> data) {
    std::string s = Base64Encode(data);
    while (!s.empty() && s.back() == '=') s.pop_back();
    for (char& c : s) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return s;
}

// Characters other than "-" and "_" pass through, so standard base64 is accepted too. "QQ" is
// padded to "QQ=="; a length such as 5 would need three "=", which Base64Decode refuses.
std::optional<Bytes> Base64UrlDecode(std::string_view text) {
    std::string s(text);
    for (char& c : s) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (s.size() % 4 != 0) s.push_back('=');
    return Base64Decode(s);
}

std::string NewGuid() {
    Bytes b = SecureRandomBytes(16);
    b[6] = static_cast<uint8_t>((b[6] & 0x0f) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to 10, so 0xff becomes 0xbf and the digit is one
    // of 8, 9, a or b.
    b[8] = static_cast<uint8_t>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
    std::string hex = ToHex(b);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

std::string ToHex(std::span<const uint8_t> data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t v : data) {
        out.push_back(kDigits[v >> 4]);
        out.push_back(kDigits[v & 0x0f]);
    }
    return out;
}

std::optional<Bytes> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "a7" gives 10 << 4 | 7 = 167.
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

}  // namespace hf::Crypto
