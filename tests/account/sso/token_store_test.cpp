// Token records, their JSON form, JWT payload decoding and the SSO store's preference orders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "account/sso/Base64Url.h"
#include "account/sso/SSODataManager.h"
#include "engine/core/Log.h"
#include "engine/platform/Crypto.h"
#include "TestJwt.h"

using namespace Quarlo;
using namespace Quarlo::SSO;

namespace {

// SSODataManager is used through static calls, so a login set by one test would still be there in
// the next. Resetting on both sides lets each test start signed out, whatever ran before it.
class TokenStore : public ::testing::Test {
protected:
    void SetUp() override { SSODataManager::Reset(); }
    void TearDown() override { SSODataManager::Reset(); }
};

// The braces pick the iterator-range constructor, since a string_view iterator cannot convert to a
// byte. The view's length sets the size, so no terminating zero is added.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

// Covers input lengths of 0, 1 and 2 mod 3, where standard base64 would add no, two or one "="
// sign.
TEST(Base64UrlTest, EncodesWithoutPaddingInTheUrlAlphabet) {
    struct Case {
        std::vector<uint8_t> in;
        std::string out;
    };
    // "f" is 01100110: the groups 011001 and 10 filled up to 100000 give 25 and 32, so "Zg". The
    // bytes fb ff split into 62, 63 and 60, which are "-", "_" and "8"; these reach the two
    // characters where the alphabets differ.
    const Case cases[] = {
        {{}, ""},
        {Bytes("f"), "Zg"},
        {Bytes("fo"), "Zm8"},
        {Bytes("foo"), "Zm9v"},
        {Bytes("foob"), "Zm9vYg"},
        {{0xfb, 0xff}, "-_8"},          // "+/8=" in standard base64
        {{0xff, 0xfe, 0xfd}, "__79"},   // "//79"
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Url::Encode(c.in), c.out);

    // Random bytes have no fixed expected text, so length and alphabet are checked instead. 32
    // bytes are 256 bits, and at 6 bits a character that takes 43; the padded form would have 44.
    auto verifierBytes = hf::Crypto::SecureRandomBytes(32);
    std::string verifier = Base64Url::Encode(verifierBytes);
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(verifier.find_first_of("=+/"), std::string::npos);
}

TEST(JwtPayloadTest, DecodesPayloadsOfEveryLengthModFour) {
    // Payload lengths chosen so the unpadded segment is 0, 2 and 3 mod 4.
    const std::string payloads[] = {
        R"({"exp":1700000000,"username":"ann"})",     // 35 bytes -> 47 chars (3 mod 4: "=")
        R"({"exp":1700000000,"username":"anna"})",    // 36 bytes -> 48 chars
        R"({"exp":1700000000,"username":"annab"})",   // 37 bytes -> 50 chars (2 mod 4: "==")
    };
    const char* names[] = {"ann", "anna", "annab"};
    // In step with payloads and names: 47, 48 and 50 characters leave 3, 0 and 2.
    const size_t mods[] = {3, 0, 2};
    for (int i = 0; i < 3; ++i) {
        std::string jwt = testjwt::Make(payloads[i]);
        // The payload lies between the first two dots. Its length is asserted before parsing, so a
        // change in how the helper writes tokens cannot quietly drop one of the padding cases.
        size_t start = jwt.find('.') + 1;
        ASSERT_EQ((jwt.find('.', start) - start) % 4, mods[i]) << payloads[i];
        auto parsed = SSODataManager::ParseTokenPayload(jwt);
        ASSERT_TRUE(parsed) << payloads[i];
        EXPECT_EQ(parsed->exp, 1700000000);
        EXPECT_EQ(*parsed->username, names[i]);
    }

    // The url alphabet maps back: "?>?" encodes to "Pz4_" in base64url.
    EXPECT_EQ(SSODataManager::DecodeBase64("Pz4_"), "?>?");
    // Three characters give two bytes that are not valid UTF-8, so the decoder has to hand back
    // raw bytes and not repair them as text.
    EXPECT_EQ(SSODataManager::DecodeBase64("-_8"), std::string("\xfb\xff", 2));
}

TEST(JwtPayloadTest, RejectsTokensWithoutAReadablePayload) {
    // The entries fail at successively later steps: splitting at the dots, base64, JSON, the
    // object check, the type of exp and finally its range. The last one holds 99999999999, well
    // above 4294967295.
    const char* bad[] = {
        "no-dots-at-all",
        "header.!!!!.sig",                                              // not base64
        "header.x.sig",                                                 // 1 mod 4 cannot be base64
        "header.bm90IGpzb24.sig",                                       // "not json"
        "header.WzEsMl0.sig",                                           // [1,2]: not an object
        "header.eyJleHAiOiJzb29uIn0.sig",                               // {"exp":"soon"}
        "header.eyJleHAiOjk5OTk5OTk5OTk5fQ.sig",                        // exp beyond 32 bits
    };
    for (const char* token : bad) {
        // A fresh string for each token, so that a message left by an earlier one cannot satisfy
        // the check that this failure was explained.
        std::string error;
        EXPECT_FALSE(SSODataManager::ParseTokenPayload(token, &error)) << token;
        EXPECT_FALSE(error.empty()) << token;
    }
}

TEST_F(TokenStore, SetTokenInfoMarksAuthenticatedAndDecodesTheAccessToken) {
    // token empty, access_token set: the access token is used and decoded.
    AuthToken_Info fromEndpoint;
    fromEndpoint.SetToken("");
    // Assigning access_token decodes nothing by itself. The tokenParsed seen below therefore comes
    // from SetTokenInfo, which has to fill it in while storing the record.
    fromEndpoint.access_token = testjwt::WithClaims("alice", 2000000000);
    fromEndpoint.refresh_token = "r1";
    SSODataManager::SetTokenInfo(fromEndpoint);
    EXPECT_TRUE(SSODataManager::IsAuthenticated());
    EXPECT_EQ(SSODataManager::AuthToken(), *fromEndpoint.access_token);
    ASSERT_TRUE(SSODataManager::TokenInfo().tokenParsed);
    EXPECT_EQ(SSODataManager::TokenInfo().tokenParsed->exp, 2000000000);
    EXPECT_EQ(SSODataManager::UserName(), "alice");

    // Both forms present: `token` wins for the text and for the decoded payload.
    AuthToken_Info both;
    // The two tokens differ in name and expiry, so a mix of one token's text with the other's
    // payload would show up.
    both.SetToken(testjwt::WithClaims("bob", 1900000000));
    both.access_token = testjwt::WithClaims("alice", 2000000000);
    SSODataManager::SetTokenInfo(both);
    EXPECT_EQ(SSODataManager::AuthToken(), *both.token());
    EXPECT_EQ(SSODataManager::UserName(), "bob");

    // Storing no record is a sign-out: the flag drops and the token reads as empty text.
    SSODataManager::SetTokenInfo(std::nullopt);
    EXPECT_FALSE(SSODataManager::IsAuthenticated());
    EXPECT_EQ(SSODataManager::AuthToken(), "");
    // The getter recreates an empty record.
    EXPECT_FALSE(SSODataManager::TokenInfo().authenticated);
}

TEST_F(TokenStore, TokenSetterSkipsEmptyAndNullAndLogsWithoutTheToken) {
    AuthToken_Info info;
    // The four-letter text "null" counts as no token, just like empty text; neither is decoded or
    // leaves a payload behind.
    info.SetToken("null");
    EXPECT_FALSE(info.tokenParsed);
    info.SetToken("");
    EXPECT_FALSE(info.tokenParsed);
    // An expiry of 5 is seconds after the start of 1970, yet the payload is kept: the setter
    // decodes and does not judge whether a token is still valid.
    info.SetToken(testjwt::WithClaims("carol", 5));
    ASSERT_TRUE(info.tokenParsed);
    EXPECT_EQ(*info.tokenParsed->username, "carol");

    // Capturing starts after the good token, so the single line counted below belongs to the
    // failed decode alone.
    hf::LogCapture log;
    const std::string secretish = "eyJhbGciOi.c2VjcmV0LXRva2Vu.zzz";  // payload "secret-token", not JSON
    // A text that cannot be decoded still replaces the token, while the old payload stays. After
    // this call the text and tokenParsed describe different tokens, so a reader of tokenParsed may
    // still see "carol".
    info.SetToken(secretish);
    EXPECT_EQ(*info.token(), secretish);
    EXPECT_EQ(*info.tokenParsed->username, "carol");  // left as it was
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, hf::LogLevel::Error);
    // Looks for the start of the encoded payload, so that even a shortened copy of the token in
    // the log message would fail the test.
    EXPECT_EQ(log.lines()[0].text.find("c2VjcmV0"), std::string::npos);
}

TEST_F(TokenStore, ReadersPreferTheDocumentedForms) {
    // The first four members go into the record and the last two are what the readers must return.
    struct Case {
        OptString token, access, refreshSnake, refreshCamel;
        std::string authToken, refreshToken;
    };
    // Empty and absent forms are passed over alike. In the second row token is "" and access is
    // "a", so AuthToken gives "a"; the refresh side skips "" and gives "rc". With nothing usable
    // the readers return empty text.
    const Case cases[] = {
        {"t", "a", "rs", "rc", "t", "rs"},
        {"", "a", "", "rc", "a", "rc"},
        {std::nullopt, "a", std::nullopt, "rc", "a", "rc"},
        {"t", std::nullopt, "rs", std::nullopt, "t", "rs"},
        {"", "", "", "", "", ""},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", ""},
    };
    for (const auto& c : cases) {
        AuthToken_Info info;
        info.SetToken(c.token);  // plain texts: not JWTs, so nothing is decoded (errors logged)
        info.access_token = c.access;
        info.refresh_token = c.refreshSnake;
        info.refreshToken = c.refreshCamel;
        hf::LogCapture quiet;
        // There is no reset between rows, so this call must replace the whole record: the row of
        // empty texts follows one holding "t" and "rs", and neither may remain.
        SSODataManager::SetTokenInfo(info);
        EXPECT_EQ(SSODataManager::AuthToken(), c.authToken);
        EXPECT_EQ(SSODataManager::RefreshToken(), c.refreshToken);
    }
}

TEST_F(TokenStore, UserNameFallsBackFromTokenToUserInfoToProfileAndPictureNeedsText) {
    EXPECT_EQ(SSODataManager::UserName(), "");
    EXPECT_FALSE(SSODataManager::Picture());

    SSODataManager::SetUserInfo(UserInfo{"from-userinfo", ""});
    EXPECT_EQ(SSODataManager::UserName(), "from-userinfo");
    EXPECT_FALSE(SSODataManager::Picture());  // empty picture counts as none

    // Replaces the whole user info, so the earlier name must be gone: an empty name here reads as
    // "" and not as the previous "from-userinfo".
    SSODataManager::SetUserInfo(UserInfo{"", "https://cdn.example/p.png"});
    EXPECT_EQ(SSODataManager::UserName(), "");
    EXPECT_EQ(*SSODataManager::Picture(), "https://cdn.example/p.png");

    AuthToken_Info info;
    // An expiry of 1 is long past, but the token's name still comes before the one in the user
    // info; UserName does not depend on the token being current.
    info.access_token = testjwt::WithClaims("from-token", 1);
    SSODataManager::SetTokenInfo(info);
    SSODataManager::SetUserInfo(UserInfo{"from-userinfo", std::nullopt});
    EXPECT_EQ(SSODataManager::UserName(), "from-token");
}

TEST_F(TokenStore, ClearStateSignsOutButKeepsThePkceData) {
    SSODataManager::SetCodeVerifier("verifier-1");
    SSODataManager::SetCodeChallenge("challenge-1");
    // The members are code, verifier, challenge, state and session state. Storing them takes the
    // code and both states but keeps the verifier and challenge set before. In PKCE the token
    // request must carry the verifier whose challenge began the login, so values arriving later
    // must not replace it.
    SSODataManager::SetStandAloneVerfiData(VerificationData{"code-1", "other-verifier", "other-challenge", "st", "ss"});
    const auto& v = SSODataManager::StandAloneVerfiData();
    EXPECT_EQ(*v.code, "code-1");
    EXPECT_EQ(*v.state, "st");
    EXPECT_EQ(*v.session_state, "ss");
    EXPECT_EQ(*v.code_verifier, "verifier-1");
    EXPECT_EQ(*v.code_challenge, "challenge-1");

    AuthToken_Info info;
    info.access_token = testjwt::WithClaims("dave", 1);
    SSODataManager::SetTokenInfo(info);
    SSODataManager::SetUserInfo(UserInfo{"dave", "pic"});

    // From here the login, user info and picture must go, while the verifier set at the top must
    // still be readable.
    hf::LogCapture log;
    SSODataManager::ClearState();
    EXPECT_TRUE(log.Contains("AuthManager: Clearing States"));
    EXPECT_FALSE(SSODataManager::IsAuthenticated());
    EXPECT_EQ(SSODataManager::UserName(), "");
    EXPECT_EQ(SSODataManager::AuthToken(), "");
    EXPECT_EQ(SSODataManager::RefreshToken(), "");
    EXPECT_FALSE(SSODataManager::Picture());
    EXPECT_EQ(*SSODataManager::StandAloneVerfiData().code_verifier, "verifier-1");
}

TEST_F(TokenStore, PersistedRecordWritesOnlyPresentMembersAndReadsBack) {
    AuthToken_Info info;
    info.access_token = testjwt::WithClaims("erin", 1800000000);
    info.refresh_token = "refresh-1";
    SSODataManager::SetTokenInfo(info);
    std::string text = ToJsonText(SSODataManager::TokenInfo());

    auto j = nlohmann::json::parse(text);
    // Comparing the complete set of names catches a missing member as well as an extra one, such
    // as an absent token written out as null.
    std::set<std::string> keys;
    for (auto& [k, v] : j.items()) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"authenticated", "tokenParsed", "access_token", "refresh_token"}));
    EXPECT_EQ(j["authenticated"], true);
    EXPECT_EQ(j["tokenParsed"], (nlohmann::json{{"exp", 1800000000}, {"username", "erin"}}));

    auto back = FromJsonText<AuthToken_Info>(text);
    ASSERT_TRUE(back);
    // Full equality also covers authenticated and the decoded payload, so a restored record needs
    // no further step to match the stored one.
    EXPECT_EQ(*back, SSODataManager::TokenInfo());
}

TEST(TokenRecordJson, ReadingSkipsUnknownKeysAndReportsBadInput) {
    // The plug-in's form: token (decoded on read), refreshToken and refreshTokenParsed.
    std::string jwt = testjwt::WithClaims("frank", 1234);
    // Unknown names are skipped at both levels: "typ" inside refreshTokenParsed, and "scope" and
    // "expires_in" outside it.
    std::string text = R"({"token":")" + jwt + R"(","refreshToken":"rt","refreshTokenParsed":{"exp":99,"typ":"Refresh"},"scope":"openid","expires_in":300})";
    auto info = FromJsonText<AuthToken_Info>(text);
    ASSERT_TRUE(info);
    // Reading a record does not sign anyone in: without an "authenticated" member the flag stays
    // false, even though a token is present.
    EXPECT_FALSE(info->authenticated);
    EXPECT_EQ(*info->token(), jwt);
    ASSERT_TRUE(info->tokenParsed);
    EXPECT_EQ(*info->tokenParsed->username, "frank");
    EXPECT_EQ(info->refreshTokenParsed->exp, 99);
    EXPECT_EQ(*info->refreshToken, "rt");
    EXPECT_FALSE(info->access_token);

    // Null records, then inputs that are errors.
    for (const char* nullish : {"", "  ", "null"}) {
        // Starts as "x" to prove that the call clears it. An empty result with an empty error
        // means no record, while an empty result with a message means bad input.
        std::string error = "x";
        EXPECT_FALSE(FromJsonText<AuthToken_Info>(nullish, &error));
        EXPECT_EQ(error, "") << nullish;
    }
    // A page of HTML, an array, and members of the wrong type. One bad member rejects the whole
    // record; it is not read in part.
    for (const char* bad : {"<html>502</html>", "[1]", R"({"authenticated":"yes"})", R"({"access_token":7})",
                            R"({"tokenParsed":"x"})"}) {
        std::string error;
        EXPECT_FALSE(FromJsonText<AuthToken_Info>(bad, &error)) << bad;
        EXPECT_NE(error, "") << bad;
    }
}

TEST(TokenRecordJson, VerificationDataAndUserInfoRoundTrip) {
    auto v = FromJsonText<VerificationData>(R"({"code":"c","state":"s","session_state":"ss","extra":1})");
    ASSERT_TRUE(v);
    // The verifier and challenge are missing from the input and must come back absent, not as
    // empty text.
    EXPECT_EQ(*v, (VerificationData{"c", std::nullopt, std::nullopt, "s", "ss"}));
    // Compares parsed values, so the order in which the members are written does not matter.
    EXPECT_EQ(nlohmann::json::parse(ToJsonText(*v)), nlohmann::json::parse(R"({"code":"c","state":"s","session_state":"ss"})"));

    auto u = FromJsonText<UserInfo>(R"({"sub":"1","username":"gina","picture":"https://p/x.png","email":"g@x"})");
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, (UserInfo{"gina", "https://p/x.png"}));
    EXPECT_EQ(ToJsonText(UserInfo{}), "{}");
}
