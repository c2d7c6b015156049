/*
 * Checks the hashing, text encodings and random values against fixed expected strings where the
 * result is known, and against shape and uniqueness where it is random. Decoders are tried both
 * ways: good text must give back the original bytes, bad text must give no value. The tests share
 * no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/platform/Crypto.h"

using namespace hf;
using namespace hf::Crypto;

TEST(Crypto, DigestsMatchKnownVectors) {
    EXPECT_EQ(ToHex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ToHex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ToHex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(ToHex(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Crypto, Base64RoundTripsTheRfcVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(Base64Encode(std::string_view(plain)), encoded);
        auto back = Base64Decode(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(ToString(*back), plain);
    }
}

TEST(Crypto, Base64DecodeRejectsMalformedText) {
    // Covers a length that isn't a multiple of 4, padding before the end, whitespace and a
    // character outside the alphabet.
    for (const char* bad : {"Zm9", "Zm=v", "Zm9v\n", "Z===", "Zm9v!A==", "====", "Zm 9"})
        EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(Crypto, Base64UrlUsesTheUrlAlphabetWithoutPadding) {
    // The bits 11111011 11111111 split into 62, 63 and a padded 60, which are +, / and 8; the URL
    // alphabet changes the first two.
    const Bytes b{0xfb, 0xff};
    EXPECT_EQ(Base64Encode(b), "+/8=");
    EXPECT_EQ(Base64UrlEncode(b), "-_8");
    EXPECT_EQ(*Base64UrlDecode("-_8"), b);
    EXPECT_EQ(*Base64UrlDecode("-_8="), b);
    EXPECT_FALSE(Base64UrlDecode("abcde"));  // 1 mod 4 can never be valid

    std::string s = Base64UrlEncode(SecureRandomBytes(32));
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
    EXPECT_EQ(s.size(), 43u);
    EXPECT_EQ(s.find_first_of("=+/"), std::string::npos);
}

TEST(Crypto, PkceChallengeOfTheRfc7636Sample) {
    EXPECT_EQ(Base64UrlEncode(Sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, GuidsAreVersion4TextAndDistinct) {
    const std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string g = NewGuid();
        ASSERT_TRUE(std::regex_match(g, shape)) << g;
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Crypto, HexRoundTripAndRejects) {
    EXPECT_EQ(*FromHex("00ff10Ab"), (Bytes{0x00, 0xff, 0x10, 0xab}));
    EXPECT_FALSE(FromHex("abc"));
    EXPECT_FALSE(FromHex("zz"));
    EXPECT_EQ(SecureRandomBytes(0).size(), 0u);
    EXPECT_NE(SecureRandomBytes(16), SecureRandomBytes(16));
}
