// The upgrade-request parser against the two regular expressions it replaces, on a typical
// browser request, and the frame parser on a login-sized message.
#include <benchmark/benchmark.h>

#include <map>
#include <regex>
#include <string>

#include "account/websocket/WebSocketProtocol.h"

using namespace WebSocketServer;

namespace {

// Built once and shared by both request benchmarks, so they parse exactly the same bytes.
const std::string kRequest =
    "GET /?port=8000 HTTP/1.1\r\n"
    "Host: 127.0.0.1:8000\r\n"
    "Connection: Upgrade\r\n"
    "Pragma: no-cache\r\n"
    "Cache-Control: no-cache\r\n"
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n"
    "Upgrade: websocket\r\n"
    "Origin: https://login.example.test\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Accept-Language: en-US,en;q=0.9\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n\r\n";

// A string of nothing but whitespace returns empty. Otherwise b and e are both inclusive indexes,
// hence the + 1: for " a " both are 1 and the length is 1.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

void BM_RequestHeader_HandWritten(benchmark::State& state) {
    for (auto _ : state) {
        RequestHeader r(kRequest);
        benchmark::DoNotOptimize(r.headers.size());
    }
}
BENCHMARK(BM_RequestHeader_HandWritten);

void BM_RequestHeader_StdRegex(benchmark::State& state) {
    // Both patterns are built before the loop, so the timings cover matching and not regex
    // compilation.
    static const std::regex line("^(GET|POST|PUT|DELETE|OPTIONS) (.+) HTTP/([0-9.]+)");
    static const std::regex header("([A-Za-z0-9-]+): ?([^\n^\r]+)");
    for (auto _ : state) {
        std::smatch m;
        std::string method, uri, version;
        if (std::regex_search(kRequest, m, line)) {
            method = Trim(m[1]);
            uri = Trim(m[2]);
            version = Trim(m[3]);
        }
        std::map<std::string, std::string> headers;
        // The pattern runs over the whole request, but the request line has no colon, so the first
        // match is Host. The map keeps the first value of a repeated name.
        for (std::sregex_iterator it(kRequest.begin(), kRequest.end(), header), end; it != end; ++it)
            headers.emplace(Trim((*it)[1]), Trim((*it)[2]));
        benchmark::DoNotOptimize(headers.size());
    }
}
BENCHMARK(BM_RequestHeader_StdRegex);

void BM_ParseAndDecodeLoginMessage(benchmark::State& state) {
    std::string payload = R"({"code":"8c1f2a9e-77b1-4c55-a4c1-2f7e0b9d3c11.5d2e","state":"0b6f3c1e-2d4a-4f8e-9c7b-1a2b3c4d5e6f","session_state":"9a8b7c6d-5e4f-3a2b-1c0d-e9f8a7b6c5d4"})";
    // 0x81 is a final text frame; 0xfe is the mask bit plus 126, which announces a 16-bit
    // big-endian length. The payload has 154 bytes, so the length bytes are 0x00 and 0x9a,
    // followed by the mask 1, 2, 3, 4.
    std::vector<uint8_t> frame{0x81, 0xfe, static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size()),
                               1, 2, 3, 4};
    // Masking uses key byte i % 4, which equals 1 + i % 4 here: the opening brace becomes 0x7b ^ 1
    // = 0x7a.
    for (size_t i = 0; i < payload.size(); ++i) frame.push_back(static_cast<uint8_t>(payload[i]) ^ (1 + i % 4));
    for (auto _ : state) {
        WebSocketDataFrame f;
        size_t consumed = 0;
        WebSocketProtocol::ParseFrame(frame, 1 << 20, f, &consumed);
        benchmark::DoNotOptimize(WebSocketProtocol::DecodeText(f));
    }
}
BENCHMARK(BM_ParseAndDecodeLoginMessage);

}  // namespace

BENCHMARK_MAIN();
