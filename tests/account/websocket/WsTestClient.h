/*
 * Builds WebSocket requests and frames as plain bytes and drives a server on the loopback address
 * with them. A test connects by port, sends an UpgradeRequest, waits in ReadReply, then sends
 * Frame output or bytes of its own. What arrives is appended to one buffer that ReadReply and
 * WaitClosed share, so nothing read while waiting is lost. The calls report failure through their
 * results and assert nothing, which leaves the verdict to the test.
 */
#pragma once
// A raw-socket WebSocket client for the server tests: sends exactly the bytes a test asks for.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace hf::test {

// Each line in extraHeaders must bring its own "\r\n", because the blank line that ends the
// request follows it directly.
inline std::string UpgradeRequest(int port, const std::string& extraHeaders = "",
                                  const std::string& key = "dGhlIHNhbXBsZSBub25jZQ==") {
    return "GET /chat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " + key +
           "\r\nSec-WebSocket-Version: 13\r\n" + extraHeaders + "\r\n";
}

// A client frame; masked unless told otherwise (clients must mask).
inline std::vector<uint8_t> Frame(int opcode, const std::string& payload, bool fin = true, bool mask = true) {
    std::vector<uint8_t> f;
    f.push_back(static_cast<uint8_t>((fin ? 0x80 : 0) | (opcode & 0x0f)));
    const uint8_t m = mask ? 0x80 : 0;
    const uint64_t n = payload.size();
    // The shortest length form is used: 125 fits in the second byte, 126 becomes 126, 00, 7e, and
    // 65536 needs 127 with eight bytes, high byte first.
    if (n < 126) {
        f.push_back(static_cast<uint8_t>(m | n));
    } else if (n <= 0xffff) {
        f.push_back(m | 126);
        f.push_back(static_cast<uint8_t>(n >> 8));
        f.push_back(static_cast<uint8_t>(n));
    } else {
        f.push_back(m | 127);
        for (int i = 7; i >= 0; --i) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    // A fixed key keeps the frames identical from run to run. The first payload byte 'a' goes out
    // as 0x61 ^ 0x37 = 0x56.
    const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (mask) f.insert(f.end(), key, key + 4);
    for (size_t i = 0; i < payload.size(); ++i)
        f.push_back(static_cast<uint8_t>(payload[i]) ^ (mask ? key[i % 4] : 0));
    return f;
}

class WsTestClient {
public:
    explicit WsTestClient(int port) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~WsTestClient() { Close(); }
    // A copy would own the same descriptor and close it a second time.
    WsTestClient(const WsTestClient&) = delete;

    bool connected() const { return _connected; }
    bool Send(const std::string& s) { return Send(std::vector<uint8_t>(s.begin(), s.end())); }
    bool Send(const std::vector<uint8_t>& b) {
        size_t sent = 0;
        while (sent < b.size()) {
            // One call may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // closed peer into an error result, where SIGPIPE would end the test process.
            ssize_t n = ::send(_fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads until the end of the HTTP reply; "" if none came in time.
    std::string ReadReply(int timeoutMs = 3000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (_in.find("\r\n\r\n") == std::string::npos) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !ReadSome(left)) return "";
        }
        // The bytes stay in the buffer, so a second call returns the same reply at once, and
        // frames that came along with it remain in received().
        return _in.substr(0, _in.find("\r\n\r\n") + 4);
    }
    // True when the server closed the connection within the time.
    bool WaitClosed(int timeoutMs = 3000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return false;
            char buf[4096];
            ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            // An orderly close gives 0 and a reset gives an error; both count as closed.
            if (n <= 0) return true;
            _in.append(buf, static_cast<size_t>(n));
        }
    }
    const std::string& received() const { return _in; }
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    // Drops the connection with a reset instead of an orderly close.
    void Reset() {
        // Lingering for zero seconds makes close discard unsent data and send a reset.
        linger l{1, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }

private:
    bool ReadSome(int timeoutMs) {
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buf[4096];
        ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        _in.append(buf, static_cast<size_t>(n));
        return true;
    }
    int _fd = -1;
    bool _connected = false;
    std::string _in;
};

}  // namespace hf::test
