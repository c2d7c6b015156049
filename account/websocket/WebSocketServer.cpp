/*
 * Runs a small WebSocket server beside a frame loop. One listener thread accepts clients and reads
 * all unfinished handshakes side by side; each established connection then gets its own reading
 * thread. These threads queue Open, Message and Close events in a shared state block, and Update()
 * takes them out and calls the handlers on its caller's thread. Start() copies the settings into
 * that block, so a port must be reserved before it. StopServer() raises the stop flag, wakes every
 * poll, joins the listener and then the readers, and drops events still queued.
 */
#include "account/websocket/WebSocketServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Crypto.h"

namespace WebSocketServer {

// What the socket threads share with the component. It outlives neither: StopServer joins
// every thread before the component lets go of it.
struct ServerShared {
    ConcurrentQueue<WebSocketEvent> events;
    // Written once by StopServer and not read by the threads that poll it, so it stays readable:
    // one write wakes the listener and every reading thread, however many there are.
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> stopping{false};
    std::atomic<bool> listening{false};
    std::string address;
    int port = 0;
    // Owned here until the listener thread takes it and sets this back to -1; the destructor
    // closes it only if that did not happen.
    int listenFd = -1;  // a listener reserved before Start, or -1 to open one
    std::string allowedOrigin;
    ServerLimits limits;

    // Guards the list below, which the listener thread fills and reaps and StopServer empties.
    std::mutex connectionsMutex;
    std::vector<std::shared_ptr<WebSocketConnection>> connections;  // established
    // Goes up when a client is accepted and down when its handshake is refused or dropped, or when
    // its reading thread ends. A connection that becomes established keeps the place it already
    // had.
    std::atomic<size_t> openCount{0};                                 // handshaking + established

    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string error;

    // Each connection holds a shared pointer to this block, so the wake descriptor stays open as
    // long as some connection could still poll it.
    ~ServerShared() {
        if (wakeFd >= 0) ::close(wakeFd);
        if (listenFd >= 0) ::close(listenFd);  // a reservation the listener never took over
    }
    // The text is stored before the flag is set, so ListenerError(), which looks at the flag
    // first, finds the text in place once it sees the flag.
    void Fail(const std::string& why) {
        hf::Log::Error(why);
        std::lock_guard lock(errorMutex);
        error = why;
        failed = true;
    }
    void Enqueue(WebSocketEventType type, std::shared_ptr<WebSocketConnection> c, std::optional<std::string> data = {}) {
        events.Enqueue({hf::Crypto::NewGuid(), type, std::move(c), std::move(data)});
    }
};

namespace {

// Compares two origins without regard to ASCII letter case or trailing slashes: "ABC//" and "abc"
// match, "abc" and "abcd" differ in length and do not.
bool SameOrigin(std::string_view a, std::string_view b) {
    auto strip = [](std::string_view s) {
        while (!s.empty() && s.back() == '/') s.remove_suffix(1);
        return s;
    };
    a = strip(a);
    b = strip(b);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Repeats send() until everything is out, since one call may take only part: of 130 bytes it may
// take 100, and the next call starts at byte 100. MSG_NOSIGNAL turns a vanished peer into an error
// return instead of a SIGPIPE that would end the process. The send timeout set in the constructor
// also ends up here as false.
bool SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Parses an IPv4 or IPv6 address text into a socket address; false when it is no address.
// "localhost" is the IPv4 loopback address, the one the port search probes.
bool MakeAddress(const std::string& text, int port, sockaddr_storage& out, socklen_t& len) {
    // Clears the whole storage, so the fields that are not set below, such as the IPv6 scope and
    // flow label, are zero.
    std::memset(&out, 0, sizeof out);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (::inet_pton(AF_INET, text == "localhost" ? "127.0.0.1" : text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

}  // namespace

// ---- connection ---------------------------------------------------------------------------

WebSocketConnection::WebSocketConnection(int client, std::shared_ptr<ServerShared> server)
    : id(hf::Crypto::NewGuid()), _client(client), _server(std::move(server)) {
    // A stalled peer must not hold the handshake reply forever.
    timeval tv{2, 0};
    ::setsockopt(_client, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Joins before closing, so the reading thread cannot lose its descriptor halfway. The last
// reference must therefore not be dropped on the reading thread, which cannot join itself. A
// connection whose handshake did not finish has no thread to join.
WebSocketConnection::~WebSocketConnection() {
    if (_thread.joinable()) _thread.join();
    CloseSocket();
}

void WebSocketConnection::CloseSocket() {
    // The lock keeps RequestClose() from calling shutdown on a descriptor number that was closed
    // here and may already belong to something else. Setting -1 makes a second call do nothing.
    std::lock_guard lock(_socketMutex);
    if (_client >= 0) {
        ::close(_client);
        _client = -1;
    }
}

// Callable from another thread than the reader: it only shuts the socket down and leaves closing
// the descriptor to the reading thread, which still uses it.
void WebSocketConnection::RequestClose() {
    std::lock_guard lock(_socketMutex);
    // The reading thread's poll wakes with the peer "gone" and ends the connection as usual.
    if (_client >= 0) ::shutdown(_client, SHUT_RDWR);
}

WebSocketConnection::Wait WebSocketConnection::WaitReadable(int timeoutMs) {
    if (_client < 0) return Wait::Closed;
    pollfd fds[2] = {{_client, POLLIN, 0}, {_server->wakeFd, POLLIN, 0}};
    int r = ::poll(fds, 2, timeoutMs);
    // Stopping is tested before the poll result, so a stop wins even when data arrived at the same
    // moment or the poll failed.
    if (_server->stopping) return Wait::Stopped;
    // An interrupted poll counts as a timeout, which makes ReadDataFrame() simply wait again.
    if (r < 0) return errno == EINTR ? Wait::TimedOut : Wait::Closed;
    if (r == 0) return Wait::TimedOut;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) return Wait::Ready;
    return Wait::TimedOut;
}

// Appends at most 64 KiB to the buffer. False means the peer closed (recv gives 0) or a real error
// occurred; an interrupted or empty read returns true with nothing added, and the caller goes back
// to waiting.
bool WebSocketConnection::Receive() {
    uint8_t chunk[64 * 1024];
    ssize_t n = ::recv(_client, chunk, sizeof chunk, 0);
    if (n > 0) {
        _buffer.insert(_buffer.end(), chunk, chunk + n);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    return false;
}

// An empty reason closes without a log line, for callers whose failure is already logged or needs
// no mention.
void WebSocketConnection::RefuseHandshake(const std::string& why) {
    if (!why.empty()) hf::Log::Warning(why);
    CloseSocket();
}

// Called by the listener thread each time poll reports this client readable. It does one read and
// looks for the end of the request in all bytes so far, so a request may arrive in many pieces
// without holding up the other clients.
WebSocketConnection::Handshake WebSocketConnection::ContinueHandshake() {
    const ServerLimits& lim = _server->limits;
    auto refuse = [this](const std::string& why) {
        RefuseHandshake(why);
        return Handshake::Refused;
    };
    // The client is readable: one read never blocks, whatever it sent.
    if (!Receive()) return refuse("Client closed the connection before the handshake.");
    std::string_view seen(reinterpret_cast<const char*>(_buffer.data()), _buffer.size());
    size_t end = WebSocketProtocol::FindRequestEnd(seen);
    // The size limit covers the request alone. With a limit of 100, a buffer of 100 bytes without
    // a blank line is refused, while 130 bytes whose request ends at 90 go on, and the other 40
    // stay as the start of the frames.
    if (end == std::string_view::npos) {
        if (_buffer.size() >= lim.maxRequestBytes)
            return refuse("Request is larger than " + std::to_string(lim.maxRequestBytes) + " bytes.");
        return Handshake::Pending;
    }
    if (end > lim.maxRequestBytes) return refuse("Request is larger than " + std::to_string(lim.maxRequestBytes) + " bytes.");
    return CompleteHandshake(end);
}

// Checks the request, sends the reply and starts the reading thread. Whatever fails before the
// Open event closes the socket, so a refused client produces no events at all.
WebSocketConnection::Handshake WebSocketConnection::CompleteHandshake(size_t end) {
    auto refuse = [this](const std::string& why) {
        RefuseHandshake(why);
        return Handshake::Refused;
    };
    const std::string text = WebSocketProtocol::SanitizeUtf8(std::span<const uint8_t>(_buffer.data(), end));
    // Bytes behind the request must stay in the buffer: ReadDataFrame() parses it before it waits,
    // and they will not arrive on the socket again.
    _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(end));  // frames sent right behind it
    RequestHeader request(text);
    // Tested first, because the header map holds one value per name and the checks below would see
    // just one of the two.
    if (request.duplicateHeader) return refuse("Request has a duplicate header: " + *request.duplicateHeader);
    if (!WebSocketProtocol::CheckConnectionHandshake(request)) return refuse("");
    if (!_server->allowedOrigin.empty()) {
        // Only the login page may talk to this server from a browser.
        const std::string* origin = request.Find("Origin");
        // A request without an Origin header passes this test; browsers send one with a WebSocket
        // handshake, other clients need not.
        if (origin && !SameOrigin(*origin, _server->allowedOrigin))
            return refuse("Request Origin is not allowed: " + *origin);
    }
    if (!SendAll(_client, WebSocketProtocol::CreateHandshakeReply(request)))
        return refuse("Could not send the handshake reply.");
    hf::Log::Info("WebSocket client connected.");
    // Open is queued before the reading thread can queue a message.
    _server->Enqueue(WebSocketEventType::Open, shared_from_this());
    // The thread captures a bare pointer. The listener's list keeps the object alive until the
    // thread is finished and joined.
    _thread = std::thread([this] { HandleConnection(); });
    return Handshake::Established;
}

// Returns the next whole frame, or nullopt when the connection should end: stop, peer gone, read
// error or an oversized frame. It parses before waiting, since one read may bring several frames.
// A 30-byte buffer with frames of 10 and 20 bytes gives both, one per call, without touching the
// socket.
std::optional<WebSocketDataFrame> WebSocketConnection::ReadDataFrame() {
    const ServerLimits& lim = _server->limits;
    for (;;) {
        WebSocketDataFrame frame;
        size_t consumed = 0;
        switch (WebSocketProtocol::ParseFrame(_buffer, lim.maxMessageBytes, frame, &consumed)) {
            case FrameStatus::Complete:
                _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(consumed));
                return frame;
            case FrameStatus::TooLarge:
                hf::Log::Warning("WebSocket frame is larger than " + std::to_string(lim.maxMessageBytes) +
                                 " bytes; closing the connection.");
                return std::nullopt;
            case FrameStatus::NeedMore: break;
        }
        switch (WaitReadable(lim.pollIntervalMs)) {
            case Wait::Stopped: return std::nullopt;
            case Wait::TimedOut: continue;
            case Wait::Closed: return std::nullopt;
            case Wait::Ready:
                if (!Receive()) {
                    hf::Log::Info("Client went away without a close frame.");
                    return std::nullopt;
                }
                break;
        }
    }
}

// Body of the reading thread. It passes final text frames (opcode 1) on as Message events and ends
// at a close frame (opcode 8) or when ReadDataFrame() gives up.
void WebSocketConnection::HandleConnection() {
    for (;;) {
        std::optional<WebSocketDataFrame> frame = ReadDataFrame();
        if (!frame) break;
        if (!frame->fin) {
            hf::Log::Info("Framentation encoutered.");
            continue;
        }
        if (frame->opcode == 1) {
            _server->Enqueue(WebSocketEventType::Message, shared_from_this(), WebSocketProtocol::DecodeText(*frame));
        } else if (frame->opcode == 8) {
            break;
        }
        // Continuation, binary, ping and pong frames are dropped; nothing is ever sent back.
    }
    hf::Log::Info("Client closed the connection.");
    // The order of these last steps matters. The socket is closed and its place freed before the
    // Close event is queued, and the finished flag comes last, because the listener joins and
    // releases the connection once it sees it.
    CloseSocket();
    --_server->openCount;
    _server->Enqueue(WebSocketEventType::Close, shared_from_this());
    _finished = true;
}

// ---- server -------------------------------------------------------------------------------

WebSocketServer::~WebSocketServer() {
    StopServer();
    if (_reservedFd >= 0) ::close(_reservedFd);
}

bool WebSocketServer::IsListening() const { return _shared && _shared->listening; }

// Stays readable after the listener thread has ended, until StopServer() lets go of the shared
// block; "" when nothing failed or the server is not started.
std::string WebSocketServer::ListenerError() const {
    if (!_shared || !_shared->failed) return "";
    std::lock_guard lock(_shared->errorMutex);
    return _shared->error;
}

// Counts clients still in their handshake as well as established ones; 0 when the server is not
// started.
size_t WebSocketServer::OpenConnectionCount() const { return _shared ? _shared->openCount.load() : 0; }

namespace {
// The first loopback listener that opens in the range: its port, and the open socket in *fdOut.
int OpenFirstLoopbackListener(int startPort, int endPort, int* fdOut) {
    // The range is cut to valid ports: 0 to 70000 tries 1 to 65535. Port 0 is left out because
    // binding to it asks the system for a port of its choice. An empty range gives -1 and leaves
    // *fdOut as it was.
    for (int p = std::max(startPort, 1); p <= std::min(endPort, 65535); ++p) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A port counts as available only when both bind and listen succeed, so the caller gets a
        // socket that already queues clients.
        bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0;
        if (ok) {
            *fdOut = fd;
            return p;
        }
        ::close(fd);
    }
    return -1;
}
}  // namespace

// Closes the probe socket again, so the answer holds only for the moment of the call;
// ReserveAvailablePortInRange() keeps the port held.
int WebSocketServer::FindAvailablePortInRange(int startPort, int endPort) {
    int fd = -1;
    int p = OpenFirstLoopbackListener(startPort, endPort, &fd);
    if (fd >= 0) ::close(fd);
    return p;
}

int WebSocketServer::ReserveAvailablePortInRange(int startPort, int endPort) {
    // An earlier reservation is released first, so the search can find the same port again instead
    // of being blocked by it.
    if (_reservedFd >= 0) ::close(_reservedFd);
    _reservedFd = -1;
    _reservedPort = OpenFirstLoopbackListener(startPort, endPort, &_reservedFd);
    return _reservedPort;
}

void WebSocketServer::Start() {
    // A second call changes nothing until StopServer() has run, even if the listener has already
    // failed.
    if (_shared) return;
    _shared = std::make_shared<ServerShared>();
    // The listener and reading threads see only these copies, so changing the component's address,
    // port or allowed origin later takes effect at the next start.
    _shared->address = address;
    _shared->port = port;
    if (_reservedFd >= 0) {
        // The reservation serves only the loopback listener on the port it holds.
        if (port == _reservedPort && (address == "127.0.0.1" || address == "localhost")) _shared->listenFd = _reservedFd;
        else ::close(_reservedFd);
        // The descriptor now belongs to the shared block or is closed; forgetting it here keeps
        // the destructor from closing it a second time.
        _reservedFd = -1;
    }
    _shared->allowedOrigin = allowedOrigin;
    _shared->limits = limits;
    _tcpListenerThread = std::thread([shared = _shared] { ListenForTcpConnection(shared); });
    _isReady = true;
}

namespace {
// Accept failures that pass once descriptors or memory free up again.
bool IsResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}
}  // namespace

void WebSocketServer::ListenForTcpConnection(std::shared_ptr<ServerShared> shared) {
    using Clock = std::chrono::steady_clock;
    sockaddr_storage addr{};
    socklen_t addrLen = 0;
    // On a bad address the thread returns before it takes listenFd, so the shared block's
    // destructor still closes a reserved socket.
    if (!MakeAddress(shared->address, shared->port, addr, addrLen)) {
        shared->Fail("SocketException An invalid IP address was specified: '" + shared->address + "'");
        return;
    }
    int fd = shared->listenFd;
    shared->listenFd = -1;
    int one = 1;
    // A reserved socket is already bound and listening, so fd >= 0 skips this whole chain.
    // Otherwise the first step that fails stops it, and errno is read for the message before
    // close() could change it.
    if (fd < 0 && ((fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0)) < 0 ||
                   ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                   ::bind(fd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0 || ::listen(fd, 16) != 0)) {
        shared->Fail("SocketException " + std::string(std::strerror(errno)) + " (" + shared->address + ":" +
                     std::to_string(shared->port) + ")");
        if (fd >= 0) ::close(fd);
        return;
    }
    shared->listening = true;
    hf::Log::Info("WebSocket server is listening for incoming connections on port." + std::to_string(shared->port));

    const ServerLimits& lim = shared->limits;
    // Joins only threads whose finished flag is set. That flag is their last step, so the join is
    // short and does not hold up the handshakes.
    auto reapFinished = [&] {
        std::lock_guard lock(shared->connectionsMutex);
        auto& list = shared->connections;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->finished()) {
                if ((*it)->_thread.joinable()) (*it)->_thread.join();
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };

    // Handshakes in progress, oldest first. They are read here side by side, so a client that
    // never finishes its request delays nobody; each has its own deadline.
    struct Pending {
        std::shared_ptr<WebSocketConnection> connection;
        Clock::time_point deadline;
    };
    // Only this thread touches the list, so it needs no lock. Entries are added at the back, which
    // keeps the oldest at index 0.
    std::vector<Pending> pending;
    auto dropPending = [&](size_t i, const std::string& why) {
        pending[i].connection->RefuseHandshake(why);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        --shared->openCount;
    };

    bool warnedFull = false;
    bool failing = false;                 // accepting has failed since failingSince
    Clock::time_point failingSince{};
    int backoffMs = 0;
    Clock::time_point resumeAccepting = Clock::now();

    while (!shared->stopping) {
        const Clock::time_point now = Clock::now();
        const bool accepting = now >= resumeAccepting;
        // Rebuilt each round in a fixed layout: 0 is the wake descriptor, 1 the listener, and
        // pending[i] sits at i + 2.
        std::vector<pollfd> fds;
        fds.push_back({shared->wakeFd, POLLIN, 0});
        fds.push_back({accepting ? fd : -1, POLLIN, 0});  // a negative descriptor is skipped
        for (auto& p : pending) fds.push_back({p.connection->_client, POLLIN, 0});

        auto wait = std::chrono::milliseconds(lim.pollIntervalMs);
        auto until = [&](Clock::time_point t) {
            // The cast cuts off fractions, so 1 ms is added to wake just after the deadline rather
            // than just before it. With 120.7 ms left the wait is 121 ms, or the poll interval if
            // that is shorter; a deadline already past gives 0.
            auto d = std::chrono::duration_cast<std::chrono::milliseconds>(t - now) + std::chrono::milliseconds(1);
            wait = std::max(std::chrono::milliseconds(0), std::min(wait, d));
        };
        for (auto& p : pending) until(p.deadline);
        if (!accepting) until(resumeAccepting);
        int r = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (shared->stopping) break;
        reapFinished();
        if (r < 0 && errno != EINTR) {
            shared->Fail("SocketException " + std::string(std::strerror(errno)));
            break;
        }

        // Pending handshakes: go on with those that sent something, end those out of time.
        const Clock::time_point after = Clock::now();
        // Runs from the back so that erasing entry i moves only entries already handled, and the
        // ones still to come keep matching fds[i + 2]. New clients are added after this loop for
        // the same reason.
        for (size_t i = pending.size(); i-- > 0;) {
            short revents = r > 0 ? fds[i + 2].revents : 0;
            if (revents & (POLLIN | POLLHUP | POLLERR)) {
                // This copy keeps the connection alive after its entry is erased from the pending
                // list.
                std::shared_ptr<WebSocketConnection> c = pending[i].connection;
                switch (c->ContinueHandshake()) {
                    case WebSocketConnection::Handshake::Pending: break;
                    case WebSocketConnection::Handshake::Refused:
                        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                        --shared->openCount;
                        break;
                    case WebSocketConnection::Handshake::Established: {
                        // openCount is left alone here: the place stays taken, and
                        // HandleConnection() gives it back when the reading thread ends.
                        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                        std::lock_guard lock(shared->connectionsMutex);
                        shared->connections.push_back(std::move(c));
                        break;
                    }
                }
            } else if (after >= pending[i].deadline) {
                dropPending(i, "Request did not arrive in time.");
            }
        }

        if (!accepting || r <= 0 || !(fds[1].revents & POLLIN)) continue;
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            int e = errno;
            // These concern one call or one client that left before it was accepted, so the
            // listener just goes on.
            if (e == EINTR || e == EAGAIN || e == ECONNABORTED) continue;
            if (!IsResourceShortage(e)) {
                shared->Fail("SocketException " + std::string(std::strerror(e)));
                break;
            }
            // Out of descriptors (or memory): wait and try again rather than end the login.
            if (!failing) {
                failing = true;
                failingSince = after;
                hf::Log::Warning("SocketException " + std::string(std::strerror(e)) +
                                 "; the login socket waits and keeps accepting");
            } else if (after - failingSince >= std::chrono::duration<double>(lim.acceptFailureSeconds)) {
                shared->Fail("SocketException " + std::string(std::strerror(e)) +
                             ": the login socket could not accept connections for " +
                             std::to_string(static_cast<int>(lim.acceptFailureSeconds)) + " s and gave up");
                break;
            }
            // The pause doubles from 50 ms: 50, 100, 200, 400, 800, then 1000 at most. Meanwhile
            // the listener is left out of poll, which would otherwise return at once for the
            // client still waiting, while pending handshakes go on.
            backoffMs = std::min(backoffMs == 0 ? 50 : backoffMs * 2, 1000);
            resumeAccepting = after + std::chrono::milliseconds(backoffMs);
            continue;
        }
        if (failing) hf::Log::Info("The login socket accepts connections again.");
        failing = false;
        backoffMs = 0;

        // With a limit of 4, three established clients and one unfinished handshake, a newcomer
        // replaces the handshake and the count goes 4, 3, 4. With four established clients the
        // newcomer is closed instead.
        if (shared->openCount >= lim.maxConnections) {
            if (pending.empty()) {
                // Established clients fill every place: the newcomer is closed at once.
                if (!warnedFull)
                    hf::Log::Warning("Too many open connections (" + std::to_string(lim.maxConnections) +
                                     "); new ones are closed.");
                warnedFull = true;
                ::close(client);
                continue;
            }
            // The oldest unfinished handshake has had the longest to speak; it gives way.
            dropPending(0, warnedFull ? "" : "Too many open connections; the oldest unfinished handshake was closed.");
            // Set while the server stays full, so a run of newcomers logs one warning; the next
            // client that finds a free place clears it.
            warnedFull = true;
        } else {
            warnedFull = false;
        }
        ++shared->openCount;
        auto connection = std::make_shared<WebSocketConnection>(client, shared);
        pending.push_back({std::move(connection), after + std::chrono::duration_cast<Clock::duration>(
                                                              std::chrono::duration<double>(lim.handshakeTimeoutSeconds))});
    }
    // No reading thread was started for these, so closing their sockets is enough.
    for (auto& p : pending) p.connection->RefuseHandshake("");
    pending.clear();
    ::close(fd);
    shared->listening = false;
    if (shared->stopping) hf::Log::Info("SocketException the listener was stopped");
}

// Must run on a thread other than the listener and the readers, since it joins them. It does
// nothing when the server is not started, and Start() can be called again afterwards.
void WebSocketServer::StopServer() {
    if (!_shared) return;
    // Set before the wake write, so a thread that the write wakes finds the flag already true.
    _shared->stopping = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(_shared->wakeFd, &one, sizeof one);
    // Every thread waits on the wake descriptor too, so these joins return at once.
    if (_tcpListenerThread.joinable()) _tcpListenerThread.join();
    // The listener is joined by now and nobody else adds connections, so this list is final. It is
    // swapped out so that the joins run without the lock held.
    std::vector<std::shared_ptr<WebSocketConnection>> connections;
    {
        std::lock_guard lock(_shared->connectionsMutex);
        connections.swap(_shared->connections);
    }
    for (auto& c : connections)
        if (c->_thread.joinable()) c->_thread.join();
    connections.clear();
    // Queued events hold connections, and these hold the shared block that owns the queue.
    // Emptying it breaks that circle so the memory is freed; the dropped events reach no handler.
    while (_shared->events.TryDequeue()) {
    }
    _awaitingMessage.clear();
    _shared.reset();
}

void WebSocketServer::Update() {
    // Events come first, so a message already queued takes its client off the waiting list before
    // the timeout is judged.
    DispatchEvents();
    CloseSilentConnections();
}

// Closes clients that have been open for loginMessageTimeoutSeconds without a message. The time
// counts from the dispatch of the Open event. The entry goes right away, so each client is asked
// to close once; its Close event follows later from the reading thread.
void WebSocketServer::CloseSilentConnections() {
    const double now = hf::Time::realtimeAsDouble();
    for (auto it = _awaitingMessage.begin(); it != _awaitingMessage.end();) {
        std::shared_ptr<WebSocketConnection> c = it->connection.lock();
        if (c && now - it->openedAt < limits.loginMessageTimeoutSeconds) {
            ++it;
            continue;
        }
        if (c) {
            hf::Log::Warning("WebSocket client sent no message within " +
                             std::to_string(static_cast<int>(limits.loginMessageTimeoutSeconds)) +
                             " s; closing it to make room.");
            c->RequestClose();
        }
        it = _awaitingMessage.erase(it);
    }
}

void WebSocketServer::DispatchEvents() {
    if (!_shared) return;
    std::shared_ptr<ServerShared> shared = _shared;  // a listener may stop the server mid-drain
    auto stopAwaiting = [this](const WebSocketConnection* c) {
        std::erase_if(_awaitingMessage, [c](const Awaiting& a) {
            // Also clears entries whose connection no longer exists, whichever client the call is
            // about.
            auto locked = a.connection.lock();
            return !locked || locked.get() == c;
        });
    };
    while (auto ev = shared->events.TryDequeue()) {
        if (ev->type == WebSocketEventType::Open) _awaitingMessage.push_back({ev->connection, hf::Time::realtimeAsDouble()});
        else stopAwaiting(ev->connection.get());
        switch (ev->type) {
            case WebSocketEventType::Message: {
                WebSocketMessage message{hf::Crypto::NewGuid(), ev->connection, ev->data.value_or("")};
                onMessage.Raise(message);
                OnMessage(message);
                break;
            }
            case WebSocketEventType::Close:
                onClose.Raise(*ev->connection);
                OnClose(*ev->connection);
                break;
            case WebSocketEventType::Open:
                onOpen.Raise(*ev->connection);
                OnOpen(*ev->connection);
                break;
        }
        // A handler may have called StopServer(), after which nothing more may be dispatched. The
        // local copy of the shared pointer keeps the queue valid until the loop is left.
        if (!_shared) break;
    }
}

void WebSocketServer::OnDestroy() { StopServer(); }

}  // namespace WebSocketServer

// ---- SocketServer -------------------------------------------------------------------------

void SocketServer::Awake() {
    // The port is held from here on, so Start() can take over the open socket, provided port and a
    // loopback address are still set then. When no port is found, port keeps its earlier value.
    serverPort = ReserveAvailablePortInRange(portRangeStart, portRangeEnd);
    if (serverPort == -1) {
        hf::Log::Warning("No available ports found in the specified range.");
        return;
    }
    port = serverPort;
    hf::Log::Info("Available port found: " + std::to_string(port));
}

void SocketServer::OnOpen(::WebSocketServer::WebSocketConnection& connection) {
    hf::Log::Info("WebSocket connection opened: " + connection.id);
}

// Called from DispatchEvents() after the reading thread has closed the socket; the event being
// handled keeps the connection object alive during the call.
void SocketServer::OnClose(::WebSocketServer::WebSocketConnection& connection) {
    hf::Log::Info("WebSocket connection closed: " + connection.id);
}
