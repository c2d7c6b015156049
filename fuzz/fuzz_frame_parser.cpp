// libFuzzer target: client frames as the connection thread reads them, one after another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "account/websocket/WebSocketProtocol.h"
#include "engine/core/Log.h"

using namespace WebSocketServer;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hf::Log::SetSink([](hf::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kCap = 1 << 20;
    std::span<const uint8_t> rest(data, size);
    while (!rest.empty()) {
        WebSocketDataFrame frame;
        size_t consumed = 0, needed = 0;
        FrameStatus status = WebSocketProtocol::ParseFrame(rest, kCap, frame, &consumed, &needed);
        if (status == FrameStatus::TooLarge) break;
        if (status == FrameStatus::NeedMore) {
            if (needed <= rest.size()) std::abort();  // it said "more" with enough bytes there
            break;
        }
        if (consumed == 0 || consumed > rest.size() || frame.data.size() != consumed) std::abort();
        if (frame.length < 0 || static_cast<size_t>(frame.length) > kCap) std::abort();
        if (frame.offset != 2 && frame.offset != 4 && frame.offset != 10) std::abort();
        const std::string text = WebSocketProtocol::DecodeText(frame);
        // Whatever arrives, the text handed on is well-formed UTF-8.
        if (WebSocketProtocol::SanitizeUtf8({reinterpret_cast<const uint8_t*>(text.data()), text.size()}) != text)
            std::abort();
        rest = rest.subspan(consumed);
    }
    return 0;
}
