// libFuzzer target: the upgrade-request parser and the handshake checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "account/websocket/WebSocketProtocol.h"
#include "engine/core/Log.h"

using namespace WebSocketServer;

// The sink that does nothing drops log output, so repeated runs are not slowed or flooded by
// messages about malformed input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hf::Log::SetSink([](hf::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The server decodes the bytes up to the blank line as UTF-8 first.
    const std::string text = WebSocketProtocol::SanitizeUtf8({data, size});
    // The offset counts into the sanitised text, not the raw input, whose length can differ.
    const size_t end = WebSocketProtocol::FindRequestEnd(text);
    if (end != std::string::npos && end > text.size()) std::abort();

    // With no end found the whole text is parsed, so cut-off requests reach the parser too.
    RequestHeader request(end == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, end));
    if (!request.method.empty() && request.method != "GET" && request.method != "POST" && request.method != "PUT" &&
        request.method != "DELETE" && request.method != "OPTIONS")
        std::abort();
    // An empty method stands for a request line that was not accepted, so no URI or version may be
    // left half filled.
    if (request.method.empty() && (!request.uri.empty() || !request.version.empty())) std::abort();
    for (auto& [name, value] : request.headers) {
        if (name.empty()) std::abort();
        if (value.find_first_of("\r\n^") != std::string::npos) std::abort();
    }

    const std::string failure = WebSocketProtocol::HandshakeFailure(request);
    // An empty failure string means the handshake is accepted; only then is a reply built.
    if (failure.empty()) {
        auto reply = WebSocketProtocol::CreateHandshakeReply(request);
        static const std::string kStart = "HTTP/1.1 101 Switching Protocols\r\n";
        // The size test comes first, as the range copied below it would otherwise run past the
        // reply's end.
        if (reply.size() < kStart.size() || std::string(reply.begin(), reply.begin() + kStart.size()) != kStart)
            std::abort();
    }
    return 0;
}
