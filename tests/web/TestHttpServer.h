/*
 * Gives tests something real to talk to over loopback, with the port chosen by the system so that
 * runs do not collide. Both servers work on a thread of their own while the test thread steps the
 * world, so what they record is kept behind a mutex and handed out as copies. A request is stored
 * before its answer goes out, so a client that has its answer will find the record. StepUntil ties
 * the two sides together: it keeps the world running until a condition on the client side holds or
 * time runs out.
 */
#pragma once
// Real HTTP peers for the web tests: a cpp-httplib server on 127.0.0.1 that records every
// request and answers by path, and a raw socket listener that keeps the request bytes as
// sent (header order included, which cpp-httplib does not keep).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "engine/core/World.h"

namespace hf::test {

// A copy of what the handler saw, as the httplib request does not outlive the handler call.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers;
    httplib::Params params;  // query and URL-encoded form fields
    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // Names match without regard to case, as httplib::Headers compares them that way. A missing
    // header and an empty one both give an empty string; HasHeader tells them apart.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class TestHttpServer {
public:
    using Responder = std::function<void(const httplib::Request&, httplib::Response&)>;

    TestHttpServer() {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
        // The patterns match every path, so that Handle also records requests for paths that have
        // no route.
        _server.Get(".*", handler);
        _server.Post(".*", handler);
        _server.Put(".*", handler);
        _server.Delete(".*", handler);
        // One request per connection: a client's idle keep-alive would hold up stop().
        _server.set_keep_alive_max_count(1);
        // Binding comes before the thread starts, so the port is known to Url() from the start.
        // The constructor then waits until the server runs, so a test can send at once.
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestHttpServer() {
        // stop() makes listen_after_bind() return. Joining first would wait forever.
        _server.stop();
        if (_thread.joinable()) _thread.join();
    }

    int port() const { return _port; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }

    // Answers `path` (any method) with the responder; unknown paths answer 404.
    void On(const std::string& path, Responder r) {
        // Routes may be added while the server thread is looking one up. A second call for the
        // same path replaces the first responder.
        std::lock_guard lock(_mutex);
        _routes[path] = std::move(r);
    }
    void OnStatus(const std::string& path, int status, std::string body, std::string type = "application/json") {
        // Captures by value, because the responder runs long after the arguments of this call are
        // gone.
        On(path, [=](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, type);
        });
    }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    // With no request so far this gives an empty record, whose method is "".
    RecordedRequest last() const {
        std::lock_guard lock(_mutex);
        return _requests.empty() ? RecordedRequest{} : _requests.back();
    }

private:
    void Handle(const httplib::Request& req, httplib::Response& res) {
        // The responder is copied out under the lock and called after it is released. Several
        // tests use responders that sleep, and holding the lock meanwhile would block requests(),
        // last() and On().
        Responder r;
        {
            std::lock_guard lock(_mutex);
            _requests.push_back({req.method, req.path, req.body, req.headers, req.params});
            auto it = _routes.find(req.path);
            if (it != _routes.end()) r = it->second;
        }
        if (r) r(req, res);
        else res.status = 404;
    }

    httplib::Server _server;
    int _port = 0;
    std::thread _thread;
    // Guards _routes and _requests; mutable so that the const readers can lock it.
    mutable std::mutex _mutex;
    std::map<std::string, Responder> _routes;
    std::vector<RecordedRequest> _requests;
};

// Accepts one connection, keeps the request exactly as it arrived and answers 200 "{}".
class RawRequestCapture {
public:
    explicit RawRequestCapture(std::string answerBody = "{}") : _answer(std::move(answerBody)) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks the system for a free one.
        // getsockname() then reads back which it was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &len);
        _port = ntohs(a.sin_port);
        // Started last, as Serve() uses the socket and also members declared after _thread, which
        // all exist by the time the constructor body runs.
        _thread = std::thread([this] { Serve(); });
    }
    ~RawRequestCapture() {
        // An idle Serve() sees the flag within its 50 ms poll. The listening socket is closed only
        // after the join, because the thread polls it until then.
        _stop = true;
        if (_thread.joinable()) _thread.join();
        ::close(_fd);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
    // Empty until a request has been read; a later connection replaces the text.
    std::string raw() const {
        std::lock_guard lock(_mutex);
        return _raw;
    }
    // Header lines in the order sent, without the request line.
    std::vector<std::string> headerLines() const {
        std::string r = raw();
        std::vector<std::string> out;
        // Starts at the end of the request line and takes the text between one line break and the
        // next. Two line breaks in a row mark the end of the headers, so the body is never read as
        // a header.
        size_t pos = r.find("\r\n");
        while (pos != std::string::npos) {
            size_t next = r.find("\r\n", pos + 2);
            if (next == std::string::npos || next == pos + 2) break;
            out.push_back(r.substr(pos + 2, next - pos - 2));
            pos = next;
        }
        return out;
    }

private:
    void Serve() {
        pollfd p{_fd, POLLIN, 0};
        while (!_stop) {
            // The short wait lets the loop look at _stop regularly.
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept(_fd, nullptr, nullptr);
            if (c < 0) continue;
            std::string got;
            char buf[4096];
            // The full length of the request, unknown until the blank line after the headers has
            // arrived.
            size_t need = std::string::npos;
            for (;;) {
                pollfd q{c, POLLIN, 0};
                // A client that sends nothing for two seconds ends the read, and what came so far
                // is kept.
                if (::poll(&q, 1, 2000) <= 0) break;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
                size_t end = got.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    size_t body = 0;
                    auto cl = got.find("Content-Length: ");
                    // 16 is the length of "Content-Length: ". The match must lie before the end of
                    // the headers, so the same words in a body do not count. With a length of 2,
                    // the request is complete at end + 4 + 2 bytes.
                    if (cl != std::string::npos && cl < end) body = std::stoul(got.substr(cl + 16));
                    need = end + 4 + body;
                }
                if (need != std::string::npos && got.size() >= need) break;
            }
            {
                std::lock_guard lock(_mutex);
                _raw = got;
            }
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                std::to_string(_answer.size()) + "\r\nConnection: close\r\n\r\n" + _answer;
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int _fd = -1;
    int _port = 0;
    std::string _answer;
    std::atomic<bool> _stop{false};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::string _raw;
};

// A port on which nothing listens (bound, then closed).
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 again lets the system pick. listen() is never called, so a connection to this port is
    // refused.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Steps the world until the condition holds; false after `seconds` of real time.
template <typename Pred>
bool StepUntil(World& world, Pred pred, double seconds = 10) {
    // A steady clock, so that a change of the system time cannot shorten or stretch the wait. The
    // condition is tested before the first step, so one that already holds costs no frame.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        world.Step();
        // Leaves the network and server threads some time between frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace hf::test
