/*
 * Turns received bytes into an upgrade request and then into frames, and builds the handshake
 * reply. A caller finds the end of the request, cleans the text with SanitizeUtf8, constructs a
 * RequestHeader from it, runs the handshake checks and sends the reply. After that it calls
 * ParseFrame on its buffer again and again, removes the consumed bytes and passes text frames to
 * DecodeText. Nothing is kept between calls, so the caller owns the buffer and the order of steps.
 */
#include "account/websocket/WebSocketProtocol.h"

#include <algorithm>
#include <climits>

#include "engine/core/Log.h"
#include "engine/platform/Crypto.h"

namespace WebSocketServer {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return std::string(s);
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}
// The caret ends a value just as a line end does, because the pattern's excluded set contains it:
// "a^b" yields "a".
bool IsValueChar(char c) { return c != '\n' && c != '\r' && c != '^'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// "^(GET|POST|PUT|DELETE|OPTIONS) (.+) HTTP/([0-9.]+)", written out by hand: the greedy
// middle group makes the last " HTTP/<digits>" of the first line the version.
void ParseRequestLine(std::string_view text, RequestHeader& r) {
    static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "DELETE", "OPTIONS"};
    for (std::string_view m : kMethods) {
        // The length test comes first so that the character after the method can be read. The
        // space is required, so "GETX" is not taken for "GET". If no method fits, the request's
        // fields stay empty.
        if (text.size() <= m.size() || text.substr(0, m.size()) != m || text[m.size()] != ' ') continue;
        std::string_view rest = text.substr(m.size() + 1);
        size_t lineEnd = 0;
        while (lineEnd < rest.size() && !IsLineEnd(rest[lineEnd])) ++lineEnd;
        std::string_view line = rest.substr(0, lineEnd);
        constexpr std::string_view kMark = " HTTP/";
        // Searches backwards from the last mark. Requiring pos to be at least 1 keeps the URI from
        // being empty.
        for (size_t pos = line.rfind(kMark); pos != std::string_view::npos && pos >= 1;
             pos = pos == 0 ? std::string_view::npos : line.rfind(kMark, pos - 1)) {
            size_t v = pos + kMark.size();
            size_t vEnd = v;
            while (vEnd < line.size() && ((line[vEnd] >= '0' && line[vEnd] <= '9') || line[vEnd] == '.')) ++vEnd;
            // A mark without digits or dots after it is no version, so an earlier one is tried:
            // "/a HTTP/1.1 HTTP/x" gives the URI "/a" and the version "1.1".
            if (vEnd == v) continue;
            r.method = Trim(m);
            r.uri = Trim(line.substr(0, pos));
            r.version = Trim(line.substr(v, vEnd - v));
            return;
        }
        return;
    }
}

// Every match of "([A-Za-z0-9-]+): ?([^\n^\r]+)" anywhere in the text, left to right.
template <typename OnHeader>
void ScanHeaders(std::string_view text, OnHeader onHeader) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        if (!IsNameChar(text[i])) {
            ++i;
            continue;
        }
        size_t nameEnd = i;
        while (nameEnd < n && IsNameChar(text[nameEnd])) ++nameEnd;
        // The colon must follow the name directly; "Host : x" does not make a header called Host.
        if (nameEnd < n && text[nameEnd] == ':') {
            size_t v = nameEnd + 1;
            // The optional space is taken when a value character follows it; otherwise the
            // space itself is the value (which trims to "").
            if (v < n && text[v] == ' ' && v + 1 < n && IsValueChar(text[v + 1])) ++v;
            size_t vEnd = v;
            while (vEnd < n && IsValueChar(text[vEnd])) ++vEnd;
            // A colon directly followed by the line end has no value, so no header is reported for
            // it.
            if (vEnd > v) {
                onHeader(text.substr(i, nameEnd - i), text.substr(v, vEnd - v));
                // Continuing after the value keeps a colon inside it from starting another header:
                // "Host: a:80" is one header with the value "a:80".
                i = vEnd;
                continue;
            }
        }
        // No match starts anywhere inside this run of name characters.
        i = nameEnd;
    }
}

}  // namespace

// Two names that differ only in ASCII case are neither less nor greater, so the map treats them as
// one key. The folding is done by hand and does not depend on the locale.
bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        // Compared as unsigned so that bytes from 0x80 up sort after ASCII whether or not char is
        // signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

RequestHeader::RequestHeader(std::string_view text) {
    ParseRequestLine(text, *this);
    ScanHeaders(text, [this](std::string_view name, std::string_view value) {
        std::string key = Trim(name);
        // emplace does not overwrite, so the first value stays in the map. Only the first repeated
        // name is remembered.
        if (!headers.emplace(key, Trim(value)).second && !duplicateHeader) duplicateHeader = key;
    });
}

std::string WebSocketProtocol::HandshakeFailure(const RequestHeader& request) {
    if (request.method != "GET") return "Request does not begin with GET.";
    if (!request.Find("Host")) return "Request does not have a Host.";
    const std::string* upgrade = request.Find("Upgrade");
    if (!upgrade || *upgrade != "websocket") return "Request does not have Upgrade: websocket.";
    const std::string* connection = request.Find("Connection");
    // A substring test, since the header may list several options, as in "keep-alive, Upgrade".
    if (!connection || connection->find("Upgrade") == std::string::npos) return "Request does not have Connection: Upgrade.";
    if (!request.Find("Sec-WebSocket-Key")) return "Request does not have Sec-WebSocket-Key";
    const std::string* version = request.Find("Sec-WebSocket-Version");
    if (!version || *version != "13") return "Request does not have Sec-WebSocket-Version: 13";
    return "";
}

bool WebSocketProtocol::CheckConnectionHandshake(const RequestHeader& request) {
    std::string failure = HandshakeFailure(request);
    if (failure.empty()) return true;
    hf::Log::Warning(failure);
    return false;
}

std::string WebSocketProtocol::AcceptValue(std::string_view key) {
    std::string input = Trim(key);
    input += kHandshakeGuid;
    // The hash covers the key's text as sent, not its decoded bytes. A SHA-1 digest has 20 bytes,
    // which makes 28 Base64 characters.
    return hf::Crypto::Base64Encode(hf::Crypto::Sha1(input));
}

std::vector<uint8_t> WebSocketProtocol::CreateHandshakeReply(const RequestHeader& request) {
    // A request that passed the handshake checks has this header. The fallback below merely avoids
    // following a null pointer for other callers.
    const std::string* key = request.Find("Sec-WebSocket-Key");
    std::string reply = "HTTP/1.1 101 Switching Protocols\r\n"
                        "Connection: Upgrade\r\n"
                        "Upgrade: websocket\r\n"
                        "Sec-WebSocket-Accept: " +
                        AcceptValue(key ? *key : std::string()) + "\r\n\r\n";
    return {reply.begin(), reply.end()};
}

void WebSocketProtocol::ParseDataFrameHead(std::span<const uint8_t> bytes, WebSocketDataFrame& frame) {
    frame.offset = 2;
    frame.data.assign(bytes.begin(), bytes.end());
    if (bytes.size() < 2) return;
    frame.fin = (bytes[0] & 0x80) != 0;
    frame.mask = (bytes[1] & 0x80) != 0;
    frame.opcode = bytes[0] & 0x0f;
    // For example, the bytes 0x81 0x85 mean a final, masked frame with opcode 1 and length 5. The
    // values 126 and 127 are not lengths yet; ParseDataFrameLength replaces them.
    frame.length = bytes[1] & 0x7f;
}

bool WebSocketProtocol::ParseDataFrameLength(std::span<const uint8_t> bytes, WebSocketDataFrame& frame) {
    // Needs frame.length as ParseDataFrameHead left it. If the extension bytes are not there, the
    // 126 or 127 stays and the result is still true, so ParseFrame first makes sure that the
    // header is complete.
    if (frame.length == 126 && bytes.size() >= 4) {
        // The high byte comes first: 0x01 0x2C is 256 + 44 = 300.
        frame.length = (bytes[2] << 8) | bytes[3];
        frame.offset = 4;
    } else if (frame.length == 127 && bytes.size() >= 10) {
        uint64_t v = 0;
        for (int i = 2; i < 10; ++i) v = (v << 8) | bytes[static_cast<size_t>(i)];
        frame.offset = 10;
        // Must be tested before the cast below, which could otherwise turn a huge length into a
        // small or negative one.
        if (v > static_cast<uint64_t>(INT_MAX)) return false;
        frame.length = static_cast<int>(v);
    }
    return true;
}

std::string WebSocketProtocol::DecodeText(const WebSocketDataFrame& frame) {
    if (frame.length <= 0 || !frame.mask) return "";
    const size_t keyAt = static_cast<size_t>(frame.offset);
    const size_t len = static_cast<size_t>(frame.length);
    // Keeps the loop below inside the data: a frame with offset 2 and length 5 needs 2 + 4 + 5 =
    // 11 bytes.
    if (frame.data.size() < keyAt + 4 + len) return "";  // not a whole frame
    std::vector<uint8_t> payload(len);
    // The four key bytes repeat over the payload, so payload byte 5 is combined with key byte 1.
    for (size_t i = 0; i < len; ++i) payload[i] = frame.data[keyAt + 4 + i] ^ frame.data[keyAt + (i % 4)];
    return SanitizeUtf8(payload);
}

// frame and *consumed are written only when a whole frame is present, so a caller can append more
// bytes and call again with the same buffer.
FrameStatus WebSocketProtocol::ParseFrame(std::span<const uint8_t> buffer, size_t maxPayload, WebSocketDataFrame& frame,
                                          size_t* consumed, size_t* needed) {
    auto needMore = [&](size_t total) {
        if (needed) *needed = total;
        return FrameStatus::NeedMore;
    };
    if (buffer.size() < 2) return needMore(2);
    const int shortLength = buffer[1] & 0x7f;
    const size_t headerLen = shortLength == 126 ? 4 : shortLength == 127 ? 10 : 2;
    if (buffer.size() < headerLen) return needMore(headerLen);
    WebSocketDataFrame f;
    ParseDataFrameHead(buffer.first(2), f);
    if (!ParseDataFrameLength(buffer.first(headerLen), f)) return FrameStatus::TooLarge;
    // The announced length is judged from the header alone, so an oversized frame is turned down
    // before its payload has been collected.
    if (static_cast<size_t>(f.length) > maxPayload) return FrameStatus::TooLarge;
    // A masked frame with 300 payload bytes takes 4 + 4 + 300 = 308 bytes.
    const size_t total = headerLen + (f.mask ? 4 : 0) + static_cast<size_t>(f.length);
    if (buffer.size() < total) return needMore(total);
    f.data.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(total));
    frame = std::move(f);
    if (consumed) *consumed = total;
    if (needed) *needed = total;
    return FrameStatus::Complete;
}

size_t WebSocketProtocol::FindRequestEnd(std::string_view text) {
    size_t crlf = text.find("\r\n\r\n");
    size_t lf = text.find("\n\n");
    size_t end = std::string_view::npos;
    if (crlf != std::string_view::npos) end = crlf + 4;
    // Either style of blank line ends the request, and the earlier one wins: in "A\n\nB\r\n\r\n"
    // the ends are 3 and 8, so 3 is returned.
    if (lf != std::string_view::npos && (end == std::string_view::npos || lf + 2 < end)) end = lf + 2;
    return end;
}

std::string WebSocketProtocol::SanitizeUtf8(std::span<const uint8_t> b) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(b.size());
    size_t i = 0;
    while (i < b.size()) {
        uint8_t c = b[i];
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // The lead bytes 0xC0 and 0xC1 are left out because they could only encode ASCII in a
            // longer form than needed.
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        size_t j = 1;
        if (len) {
            // Stops at the first byte that is no continuation, so j counts the bytes that belong
            // together. For C3 A9, cp goes from 3 to 3 * 64 + 41 = 233, which is U+00E9.
            for (; j < len && i + j < b.size() && (b[i + j] & 0xC0) == 0x80; ++j) cp = (cp << 6) | (b[i + j] & 0x3F);
        }
        // Besides a full sequence, this demands the shortest form, no surrogate and nothing above
        // U+10FFFF. Two-byte sequences need no range test, since their smallest lead byte already
        // gives 0x80.
        bool ok = len && j == len && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                  !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (ok) {
            out.append(reinterpret_cast<const char*>(&b[i]), len);
            i += len;
        } else {
            // For E2 82 41, j stops at 2: one replacement stands for the first two bytes and the
            // 41 is then read as "A".
            out += kReplacement;
            // A broken sequence is replaced as far as it went, then decoding resumes.
            i += len ? std::max<size_t>(1, j) : 1;
        }
    }
    return out;
}

}  // namespace WebSocketServer
