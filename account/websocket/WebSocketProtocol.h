#pragma once
// The server side of the RFC 6455 opening handshake and of client frame headers, as pure
// functions: the connection threads, the unit tests and the fuzz targets all call these.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace WebSocketServer {

// Orders header names without regard to ASCII letter case, as HTTP compares them.
struct HeaderNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};
using HeaderNameMap = std::map<std::string, std::string, HeaderNameLess>;

// The parsed HTTP upgrade request. Header names match in any letter case ("origin" is
// "Origin"); each keeps the spelling it first arrived in.
struct RequestHeader {
    std::string method;   // "" when the request line does not match
    std::string uri;
    std::string version;
    HeaderNameMap headers;
    // Set when a header name occurs twice, in any letter case; such a request is refused.
    std::optional<std::string> duplicateHeader;

    RequestHeader() = default;
    explicit RequestHeader(std::string_view text);
    const std::string* Find(std::string_view name) const {
        auto it = headers.find(name);
        return it == headers.end() ? nullptr : &it->second;
    }
};

struct WebSocketDataFrame {
    bool fin = false;
    bool mask = false;
    int opcode = 0;
    int length = 0;  // payload length
    int offset = 0;  // where the masking key starts in data: 2, 4 or 10
    std::vector<uint8_t> data;  // the whole frame as read
};

// How far a buffer that starts at a frame boundary holds a frame.
enum class FrameStatus {
    NeedMore,   // *needed tells how many bytes the frame needs in all, as far as known
    Complete,   // frame filled; *consumed bytes belong to it
    TooLarge,   // a length above INT32_MAX or above the caller's cap
};

// The RFC 6455 GUID appended to the client's key.
inline constexpr std::string_view kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

class WebSocketProtocol {
public:
    // The six checks in order; the first failure logs its message and returns false.
    static bool CheckConnectionHandshake(const RequestHeader& request);
    // Same checks, giving the failure message instead of logging it ("" when they pass).
    static std::string HandshakeFailure(const RequestHeader& request);
    // base64(SHA-1(trimmed key + GUID)).
    static std::string AcceptValue(std::string_view key);
    static std::vector<uint8_t> CreateHandshakeReply(const RequestHeader& request);
    static WebSocketDataFrame CreateDataFrame() { return {}; }

    // Header bits from the first two bytes (reserved bits ignored); data = the bytes.
    static void ParseDataFrameHead(std::span<const uint8_t> bytes, WebSocketDataFrame& frame);
    // Extended lengths (bytes = header plus extension). False for a 64-bit length that does not
    // fit a signed 32-bit int: such frames are outside what this server reads.
    static bool ParseDataFrameLength(std::span<const uint8_t> bytes, WebSocketDataFrame& frame);
    // The unmasked payload as UTF-8 text (invalid sequences become U+FFFD); "" when the
    // length is 0 or the frame is not masked.
    static std::string DecodeText(const WebSocketDataFrame& frame);

    // Whole-frame parse over a buffer that starts at a frame boundary.
    static FrameStatus ParseFrame(std::span<const uint8_t> buffer, size_t maxPayload, WebSocketDataFrame& frame,
                                  size_t* consumed, size_t* needed = nullptr);

    // Where the upgrade request ends: the index just past the first blank line, or npos.
    static size_t FindRequestEnd(std::string_view text);
    // Replaces ill-formed UTF-8 with U+FFFD, as the platform's decoders do.
    static std::string SanitizeUtf8(std::span<const uint8_t> bytes);
};

}  // namespace WebSocketServer
