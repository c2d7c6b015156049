/*
 * Checks the WebSocket protocol code without a socket: requests go in as text, frames as bytes,
 * and results are compared with expected values. The handshake tests parse a browser-like request,
 * often with one piece swapped by Replace, and look at headers, failure messages and the accept
 * value. The frame tests build input with Frame from the test client, pass it to ParseFrame whole
 * or cut short, and decode the text. The last test compares the request parser with two regular
 * expressions over fixed and pseudo-random inputs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <regex>

#include "account/websocket/WebSocketProtocol.h"
#include "engine/core/Log.h"
#include "tests/account/websocket/WsTestClient.h"

using namespace WebSocketServer;
using hf::test::Frame;

namespace {
// A complete request that passes the handshake checks. Tests derive their variants from it, so a
// failure can be put down to the one piece they changed.
const char* kBrowserRequest =
    "GET /?port=8000 HTTP/1.1\r\n"
    "Host: 127.0.0.1:8000\r\n"
    "Connection: keep-alive, Upgrade\r\n"
    "Upgrade: websocket\r\n"
    "Origin: https://login.example.test\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";

// Changes the first occurrence only. If the text is not found, std::string::replace throws
// out_of_range, so a variant that no longer fits the request fails its test and does not run
// unchanged.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
}
}  // namespace

TEST(WebSocketProtocol, AcceptValueOfTheRfcSampleKey) {
    EXPECT_EQ(WebSocketProtocol::AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // Blanks around the key are removed before hashing, so the result is the same as above.
    EXPECT_EQ(WebSocketProtocol::AcceptValue("  dGhlIHNhbXBsZSBub25jZQ== "), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The request offers permessage-deflate, but the reply names no extension, which under the
    // protocol means that none is in use.
    auto reply = WebSocketProtocol::CreateHandshakeReply(RequestHeader(kBrowserRequest));
    EXPECT_EQ(std::string(reply.begin(), reply.end()),
              "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

TEST(WebSocketProtocol, RequestLineAndHeadersParseAsTheirPatternsSay) {
    RequestHeader r(kBrowserRequest);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.uri, "/?port=8000");
    EXPECT_EQ(r.version, "1.1");
    EXPECT_EQ(*r.Find("Host"), "127.0.0.1:8000");
    EXPECT_EQ(*r.Find("Sec-WebSocket-Extensions"), "permessage-deflate; client_max_window_bits");
    EXPECT_FALSE(r.duplicateHeader);

    // Three empty texts mean that the line did not match at all; a method is not kept when the
    // rest fails. PATCH is not among the accepted methods, and a line break may not stand between
    // the URI and the version.
    struct Line {
        const char* text;
        const char* method;
        const char* uri;
        const char* version;
    } lines[] = {
        {"GET / HTTP/1.1\r\n", "GET", "/", "1.1"},
        {"OPTIONS /a b HTTP/1.0\r\n", "OPTIONS", "/a b", "1.0"},
        {"GET /x HTTP/1.1 HTTP/2\r\n", "GET", "/x HTTP/1.1", "2"},  // the greedy URI takes the first
        {"get / HTTP/1.1\r\n", "", "", ""},
        {"PATCH / HTTP/1.1\r\n", "", "", ""},
        {"GET  HTTP/1.1\r\n", "", "", ""},  // the URI cannot be empty
        {"GET /\r\nHTTP/1.1\r\n", "", "", ""},
        {" GET / HTTP/1.1\r\n", "", "", ""},
        {"", "", "", ""},
    };
    for (auto& l : lines) {
        RequestHeader h(l.text);
        EXPECT_EQ(h.method, l.method) << l.text;
        EXPECT_EQ(h.uri, l.uri) << l.text;
        EXPECT_EQ(h.version, l.version) << l.text;
    }

    // "Empty: " has a blank that serves as its value and is then trimmed to "". "NoValue:" has
    // nothing before the line end, so it is not stored and Find returns null. Callers must tell
    // these two results apart.
    RequestHeader odd("GET / HTTP/1.1\r\nhost: lower\r\nX-A: one^X-B: two\r\nEmpty: \r\nNoValue:\r\nTabbed:\t v \r\n\r\n");
    EXPECT_EQ(*odd.Find("host"), "lower");
    EXPECT_EQ(*odd.Find("X-A"), "one");  // "^" ends a value
    EXPECT_EQ(*odd.Find("X-B"), "two");
    EXPECT_EQ(*odd.Find("Empty"), "");
    EXPECT_EQ(odd.Find("NoValue"), nullptr);
    EXPECT_EQ(*odd.Find("Tabbed"), "v");

    // The repeated name need not follow the first one directly; another header stands between them
    // here.
    RequestHeader dup("GET / HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nHost: b\r\n\r\n");
    ASSERT_TRUE(dup.duplicateHeader);
    EXPECT_EQ(*dup.duplicateHeader, "Host");
}

// HTTP header names carry no letter case: any spelling is found, and a second spelling of a
// name is a duplicate (a lower-case "origin:" must not slip past the Origin check).
TEST(WebSocketProtocol, HeaderNamesMatchInAnyLetterCase) {
    struct Case {
        std::string request;
        const char* name;
        const char* value;       // what Find(name) gives
        const char* duplicate;   // the duplicate reported, or ""
    } cases[] = {
        {Replace(kBrowserRequest, "Origin:", "origin:"), "Origin", "https://login.example.test", ""},
        {Replace(kBrowserRequest, "Origin:", "ORIGIN:"), "origin", "https://login.example.test", ""},
        {Replace(kBrowserRequest, "Sec-WebSocket-Key:", "sec-websocket-key:"), "Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ==", ""},
        {Replace(kBrowserRequest, "Origin: https://login.example.test\r\n",
                 "Origin: https://login.example.test\r\norigin: https://evil.example\r\n"),
         "Origin", "https://login.example.test", "origin"},
        {Replace(kBrowserRequest, "Host:", "HOST: a\r\nhost:"), "Host", "a", "host"},
    };
    // With a repeated name, Find gives the first value, and duplicateHeader holds the later
    // spelling: "HOST: a" followed by "host:" yields "a" and "host".
    for (auto& c : cases) {
        RequestHeader r(c.request);
        ASSERT_TRUE(r.Find(c.name)) << c.request;
        EXPECT_EQ(*r.Find(c.name), c.value) << c.request;
        EXPECT_EQ(r.duplicateHeader.value_or(""), c.duplicate) << c.request;
    }

    // Lower-case names pass the handshake checks, whose values stay as strict as before.
    std::string lower = kBrowserRequest;
    // The colon is part of each name on purpose. Plain "Upgrade" would first be found in the value
    // of the Connection line, and lowering that would make the handshake fail.
    for (const char* name : {"Host:", "Connection:", "Upgrade:", "Sec-WebSocket-Version:", "Sec-WebSocket-Key:"}) {
        std::string l = name;
        for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        lower = Replace(lower, name, l);
    }
    EXPECT_EQ(WebSocketProtocol::HandshakeFailure(RequestHeader(lower)), "");
    // Names ignore letter case but this value does not: "WebSocket" is still refused.
    EXPECT_EQ(WebSocketProtocol::HandshakeFailure(RequestHeader(Replace(lower, "upgrade: websocket", "upgrade: WebSocket"))),
              "Request does not have Upgrade: websocket.");
}

TEST(WebSocketProtocol, HandshakeChecksInOrderWithTheirMessages) {
    struct Case {
        std::string request;
        const char* failure;
    } cases[] = {
        {kBrowserRequest, ""},
        {Replace(kBrowserRequest, "GET /", "POST /"), "Request does not begin with GET."},
        {Replace(kBrowserRequest, "Host:", "X-Host:"), "Request does not have a Host."},
        {Replace(kBrowserRequest, "Upgrade: websocket", "Upgrade: WebSocket"), "Request does not have Upgrade: websocket."},
        {Replace(kBrowserRequest, "Upgrade: websocket", "X-Up: websocket"), "Request does not have Upgrade: websocket."},
        {Replace(kBrowserRequest, "keep-alive, Upgrade", "keep-alive, upgrade"), "Request does not have Connection: Upgrade."},
        {Replace(kBrowserRequest, "Sec-WebSocket-Key:", "Sec-WebSocket-Nope:"), "Request does not have Sec-WebSocket-Key"},
        {Replace(kBrowserRequest, "Version: 13", "Version: 8"), "Request does not have Sec-WebSocket-Version: 13"},
        // With several faults, the first check in the order is the one reported.
        {"POST / HTTP/1.1\r\n\r\n", "Request does not begin with GET."},
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", "Request does not have Upgrade: websocket."},
    };
    // Each request goes through both entry points. HandshakeFailure returns the message, and
    // CheckConnectionHandshake must agree with it, returning true exactly when the message is
    // empty and logging it otherwise. The last row has a Host but lacks everything after it, so
    // the Upgrade message is the one expected.
    for (auto& c : cases) {
        RequestHeader r(c.request);
        EXPECT_EQ(WebSocketProtocol::HandshakeFailure(r), c.failure) << c.request;
        hf::LogCapture log;
        EXPECT_EQ(WebSocketProtocol::CheckConnectionHandshake(r), std::string(c.failure).empty());
        if (*c.failure) {
            EXPECT_TRUE(log.Contains(c.failure));
        }
    }
}

// The payload sizes sit on both sides of each change of length form.
TEST(WebSocketProtocol, FrameLengthsUseTheRightEncoding) {
    struct Case {
        size_t payload;
        int offset;
    } cases[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}};
    // The offset counts the header up to the end of the length and leaves out the mask key. For
    // 126 bytes it is 4, the text starts at 8 and the frame takes 134 bytes in all.
    for (auto& c : cases) {
        std::string text(c.payload, 'a');
        // Cycling letters make position matter: a payload read one byte off, or unmasked with the
        // wrong key byte, would not give this text back. A run of equal letters could hide a
        // shift.
        for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
        auto bytes = Frame(1, text);
        WebSocketDataFrame f;
        size_t consumed = 0, needed = 0;
        // Every prefix asks for more; the whole frame parses.
        for (size_t cut : {size_t{0}, size_t{1}, static_cast<size_t>(c.offset), bytes.size() - 1}) {
            if (cut >= bytes.size()) continue;
            // The cuts fall before the first byte, inside the header, just before the mask key and
            // one byte short of the end.
            EXPECT_EQ(WebSocketProtocol::ParseFrame(std::span(bytes).first(cut), 1 << 20, f, &consumed, &needed),
                      FrameStatus::NeedMore)
                << c.payload << " cut " << cut;
        }
        auto withNext = bytes;
        withNext.push_back(0x81);  // the start of the next frame stays unread
        ASSERT_EQ(WebSocketProtocol::ParseFrame(withNext, 1 << 20, f, &consumed), FrameStatus::Complete) << c.payload;
        // A caller uses consumed to find the next frame, so the extra byte must not be counted.
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(f.offset, c.offset);
        EXPECT_EQ(f.length, static_cast<int>(c.payload));
        EXPECT_TRUE(f.fin);
        EXPECT_TRUE(f.mask);
        EXPECT_EQ(f.opcode, 1);
        // The frame's data keeps the header and key as well as the payload, still masked; offset
        // and length tell DecodeText where to look.
        EXPECT_EQ(f.data, bytes);
        EXPECT_EQ(WebSocketProtocol::DecodeText(f), text);
    }
}

TEST(WebSocketProtocol, LengthsBeyondInt32OrTheCapAreRejected) {
    // Builds just a header: a final text frame, then 0xff for the mask bit with 127, then the
    // length in eight bytes, high byte first. No key or payload follows, so a length must be
    // refused from the header alone.
    auto header64 = [](uint64_t n) {
        std::vector<uint8_t> h{0x81, 0xff};
        for (int i = 7; i >= 0; --i) h.push_back(static_cast<uint8_t>(n >> (8 * i)));
        return h;
    };
    WebSocketDataFrame f;
    size_t consumed = 0;
    // Values that would look harmless if cut to 32 bits: 2^32 would become 0, 2^32 + 5 would
    // become 5, and the largest one -1.
    for (uint64_t n : {uint64_t{INT_MAX} + 1, uint64_t{1} << 32, (uint64_t{1} << 32) + 5, ~uint64_t{0}}) {
        // With SIZE_MAX as the cap, the refusal can come only from the limit of int.
        EXPECT_EQ(WebSocketProtocol::ParseFrame(header64(n), SIZE_MAX, f, &consumed), FrameStatus::TooLarge) << n;
        WebSocketDataFrame head;
        auto h = header64(n);
        WebSocketProtocol::ParseDataFrameHead(std::span(h).first(2), head);
        EXPECT_FALSE(WebSocketProtocol::ParseDataFrameLength(h, head)) << n;
    }
    size_t needed = 0;
    // The largest int is still allowed, so the parser asks for more and reports the whole frame:
    // 10 header bytes, 4 key bytes and 2147483647 of payload make 2147483661.
    EXPECT_EQ(WebSocketProtocol::ParseFrame(header64(INT_MAX), SIZE_MAX, f, &consumed, &needed), FrameStatus::NeedMore);
    EXPECT_EQ(needed, 10u + 4u + static_cast<size_t>(INT_MAX));
    // The cap applies to the payload, not the frame: 1000 bytes pass a cap of 1000 although the
    // frame is 1008 bytes long.
    EXPECT_EQ(WebSocketProtocol::ParseFrame(Frame(1, std::string(1001, 'x')), 1000, f, &consumed), FrameStatus::TooLarge);
    EXPECT_EQ(WebSocketProtocol::ParseFrame(Frame(1, std::string(1000, 'x')), 1000, f, &consumed), FrameStatus::Complete);
}

TEST(WebSocketProtocol, DecodeTextOfUnmaskedEmptyAndBrokenPayloads) {
    WebSocketDataFrame f;
    size_t consumed = 0;
    ASSERT_EQ(WebSocketProtocol::ParseFrame(Frame(1, "hello", true, false), 100, f, &consumed), FrameStatus::Complete);
    EXPECT_FALSE(f.mask);
    EXPECT_EQ(WebSocketProtocol::DecodeText(f), "");  // unmasked text decodes to nothing
    ASSERT_EQ(WebSocketProtocol::ParseFrame(Frame(1, ""), 100, f, &consumed), FrameStatus::Complete);
    EXPECT_EQ(WebSocketProtocol::DecodeText(f), "");
    // The two-byte letter is kept, the single byte FF becomes one replacement character, and the
    // cut-off sequence E2 82 becomes one as well, not two.
    ASSERT_EQ(WebSocketProtocol::ParseFrame(Frame(1, "ok \xC3\xA9 \xFF \xE2\x82"), 100, f, &consumed), FrameStatus::Complete);
    EXPECT_EQ(WebSocketProtocol::DecodeText(f), "ok \xC3\xA9 \xEF\xBF\xBD \xEF\xBF\xBD");
    // Reserved bits are ignored; the opcode is the low nibble.
    std::vector<uint8_t> rsv = Frame(2, "ab");
    // Turns 0x82 into 0xf2, which sets the three reserved bits and leaves the final bit and opcode
    // 2 alone.
    rsv[0] |= 0x70;
    ASSERT_EQ(WebSocketProtocol::ParseFrame(rsv, 100, f, &consumed), FrameStatus::Complete);
    EXPECT_EQ(f.opcode, 2);
}

TEST(WebSocketProtocol, RequestEndIsTheFirstBlankLine) {
    // The result is the position just after the blank line, where the remaining bytes begin: 14 +
    // 2 + 7 + 4 = 27. With bare line feeds it is 14 + 1 + 7 + 2 = 24.
    EXPECT_EQ(WebSocketProtocol::FindRequestEnd("GET / HTTP/1.1\r\nHost: a\r\n\r\nrest"), 27u);
    EXPECT_EQ(WebSocketProtocol::FindRequestEnd("GET / HTTP/1.1\nHost: a\n\n"), 24u);
    // One line end is not enough; npos tells the caller that the request is still incomplete.
    EXPECT_EQ(WebSocketProtocol::FindRequestEnd("GET / HTTP/1.1\r\nHost: a\r\n"), std::string_view::npos);
}

// The parser is written out by hand; these are the two expressions it must agree with.
TEST(WebSocketProtocol, ParserAgreesWithTheRequestPatterns) {
    const std::regex line("^(GET|POST|PUT|DELETE|OPTIONS) (.+) HTTP/([0-9.]+)");
    // Inside the brackets the second "^" is an ordinary character, which is why a value ends there
    // as well as at a line end.
    const std::regex header("([A-Za-z0-9-]+): ?([^\n^\r]+)");
    auto trim = [](std::string v) {
        size_t b = v.find_first_not_of(" \t\r\n\v\f"), e = v.find_last_not_of(" \t\r\n\v\f");
        return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
    };
    std::vector<std::string> inputs = {kBrowserRequest, "GET /a HTTP/1.1 HTTP/2\nHost:\nX-A: one^X-B: two\nE: \n\n",
                                       "GET http://x:1/ HTTP/1.1\r\nA:b\r\nA-: :c\r\n-: d\r\n"};
    // The fixed seed gives the same inputs on each run, so a mismatch can be repeated.
    std::mt19937 rng(1234);
    // Made of letters from the method names, "HTTP/", separators and line ends, so random texts
    // come close to the patterns far more often than arbitrary bytes would.
    const std::string alphabet = "GETPOSH /:.-^ \r\n1Aa9zHTTP/";
    for (int i = 0; i < 3000; ++i) {
        // One text in three starts with "GET ", which carries it past the method and into the URI
        // and version parts.
        std::string s = i % 3 == 0 ? "GET " : "";
        size_t n = rng() % 60;
        for (size_t k = 0; k < n; ++k) s.push_back(alphabet[rng() % alphabet.size()]);
        inputs.push_back(s);
    }
    for (const std::string& in : inputs) {
        RequestHeader mine(in);
        std::smatch m;
        std::string method, uri, version;
        if (std::regex_search(in, m, line)) {
            method = trim(m[1]);
            uri = trim(m[2]);
            version = trim(m[3]);
        }
        HeaderNameMap headers;
        for (std::sregex_iterator it(in.begin(), in.end(), header), end; it != end; ++it)
            headers.emplace(trim((*it)[1]), trim((*it)[2]));
        // Stops at the first difference and prints the input that caused it.
        ASSERT_EQ(mine.method, method) << in;
        ASSERT_EQ(mine.uri, uri) << in;
        ASSERT_EQ(mine.version, version) << in;
        ASSERT_EQ(mine.headers, headers) << in;
    }
}
