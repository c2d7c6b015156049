#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/resource.h>

#include <filesystem>
#include <thread>

#include "account/websocket/WebSocketServer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/account/websocket/WsTestClient.h"
#include "tests/web/TestHttpServer.h"

using namespace hf;
using namespace hf::test;
using namespace std::chrono_literals;
using WebSocketServer::WebSocketConnection;
using WebSocketServer::WebSocketMessage;

namespace {

// A loopback listener on `port`, or -1 when the port is taken.
int BindLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 4) == 0) return fd;
    ::close(fd);
    return -1;
}

size_t OpenDescriptorCount() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

struct Recorder {
    std::vector<std::string> order;  // "open", "message", "close"
    std::vector<std::string> messages;
    std::vector<std::string> opened, closed;
    std::vector<Connection> subscriptions;
    void Attach(::WebSocketServer::WebSocketServer& s) {
        subscriptions.push_back(s.onOpen.Subscribe([this](WebSocketConnection& c) {
            order.push_back("open");
            opened.push_back(c.id);
        }));
        subscriptions.push_back(s.onMessage.Subscribe([this](const WebSocketMessage& m) {
            order.push_back("message");
            messages.push_back(m.data);
        }));
        subscriptions.push_back(s.onClose.Subscribe([this](WebSocketConnection& c) {
            order.push_back("close");
            closed.push_back(c.id);
        }));
    }
};

struct ServerTest : ::testing::Test {
    World world;
    LogCapture log;
    SocketServer* server = nullptr;
    Recorder events;

    // The server as a scene makes it, with `configure` applied before it wakes (and so before
    // its port search). The found port is held from the search on, so no other process can
    // take it before the listener binds.
    void StartServer(std::function<void(SocketServer&)> configure = {}) {
        GameObject* obj = GameObject::Create("SocketServer");
        obj->SetActive(false);
        server = obj->AddComponent<SocketServer>();
        if (configure) configure(*server);
        obj->SetActive(true);
        world.Step();
        ASSERT_TRUE(server->IsReady());
        ASSERT_TRUE(StepUntil(world, [&] { return server->IsListening() || log.Contains("SocketException"); }, 10));
        ASSERT_TRUE(server->IsListening()) << server->ListenerError();
        events.Attach(*server);
    }
    // A client that has completed the opening handshake.
    std::unique_ptr<WsTestClient> Open() {
        auto c = std::make_unique<WsTestClient>(server->port);
        EXPECT_TRUE(c->connected());
        c->Send(UpgradeRequest(server->port));
        std::string reply = c->ReadReply();
        EXPECT_EQ(reply.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << reply;
        return c;
    }
    bool StepUntilCount(const std::vector<std::string>& v, size_t n) {
        return StepUntil(world, [&] { return v.size() >= n; }, 5);
    }
};

}  // namespace

TEST_F(ServerTest, ChoosesTheFirstFreePortOfItsRangeAndListensOnLoopback) {
    EXPECT_EQ(SocketServer().portRangeStart, 8000);
    EXPECT_EQ(SocketServer().portRangeEnd, 65535);
    // A port of our own (the kernel's pick, so no other process holds it) starts the range:
    // the search must step over it, to a port above it.
    int heldFd = BindLoopback(0);
    ASSERT_GE(heldFd, 0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ASSERT_EQ(::getsockname(heldFd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const int held = ntohs(a.sin_port);
    // A one-port range whose port is taken has nothing to offer.
    EXPECT_EQ(::WebSocketServer::WebSocketServer::FindAvailablePortInRange(held, held), -1);
    StartServer([&](SocketServer& s) { s.portRangeStart = held; });
    ::close(heldFd);
    EXPECT_GT(server->port, held);
    EXPECT_EQ(server->serverPort, server->port);
    EXPECT_EQ(server->address, "127.0.0.1");
    EXPECT_TRUE(log.Contains("Available port found: " + std::to_string(server->port)));
    EXPECT_TRUE(log.Contains("WebSocket server is listening for incoming connections on port." +
                             std::to_string(server->port)));
    EXPECT_EQ(::WebSocketServer::WebSocketServer::FindAvailablePortInRange(server->port, server->port), -1);
    auto c = Open();
    ASSERT_TRUE(StepUntilCount(events.opened, 1));
}

TEST_F(ServerTest, TheFoundPortStaysReservedUntilTheServerListensOnIt) {
    server = GameObject::Create("SocketServer")->AddComponent<SocketServer>();
    ASSERT_GE(server->serverPort, 8000);
    // Between the search (on creation) and the start (first frame) nobody else can bind it.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server->serverPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    world.Step();
    ASSERT_TRUE(StepUntil(world, [&] { return server->IsListening(); }));
    events.Attach(*server);
    auto c = Open();
    ASSERT_TRUE(StepUntilCount(events.opened, 1));
}

TEST_F(ServerTest, TextFramesOfEveryLengthEncodingArriveInOrder) {
    StartServer();
    auto c = Open();
    std::vector<std::string> sent;
    for (size_t n : {size_t{0}, size_t{125}, size_t{126}, size_t{65535}, size_t{65536}}) {
        std::string text(n, 'x');
        for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + (i * 7) % 26);
        sent.push_back(text);
        ASSERT_TRUE(c->Send(Frame(1, text)));
    }
    ASSERT_TRUE(StepUntilCount(events.messages, sent.size()));
    EXPECT_EQ(events.messages, sent);
    EXPECT_EQ(events.order.front(), "open");
    EXPECT_TRUE(log.Contains("WebSocket client connected."));
    EXPECT_TRUE(log.Contains("WebSocket connection opened: " + events.opened.at(0)));
}

TEST_F(ServerTest, ACloseFrameGivesOneCloseEventAndTheServerKeepsAccepting) {
    StartServer();
    auto c = Open();
    c->Send(Frame(1, "first"));
    c->Send(Frame(8, ""));
    EXPECT_TRUE(c->WaitClosed());  // the server closes its side, sending no close reply
    EXPECT_EQ(c->received().find('\x88'), std::string::npos);
    ASSERT_TRUE(StepUntilCount(events.closed, 1));
    world.Run(30);
    EXPECT_EQ(events.closed.size(), 1u);
    EXPECT_EQ(events.order, (std::vector<std::string>{"open", "message", "close"}));
    EXPECT_EQ(events.closed[0], events.opened[0]);
    EXPECT_TRUE(log.Contains("Client closed the connection."));
    EXPECT_TRUE(log.Contains("WebSocket connection closed: " + events.closed[0]));

    auto again = Open();
    again->Send(Frame(1, "{\"code\":\"abc\"}"));
    ASSERT_TRUE(StepUntilCount(events.messages, 2));
    EXPECT_EQ(events.messages[1], "{\"code\":\"abc\"}");
    EXPECT_EQ(events.opened.size(), 2u);
    EXPECT_NE(events.opened[0], events.opened[1]);
}

TEST_F(ServerTest, FragmentsAndOtherOpcodesAreDropped) {
    StartServer();
    auto c = Open();
    c->Send(Frame(1, "part one ", false));
    c->Send(Frame(0, "part two", false));
    c->Send(Frame(0, "end"));  // final continuation: dropped as an unhandled opcode
    c->Send(Frame(2, "binary"));
    c->Send(Frame(9, "ping"));
    c->Send(Frame(10, "pong"));
    c->Send(Frame(1, "whole"));
    ASSERT_TRUE(StepUntilCount(events.messages, 1));
    world.Run(5);
    EXPECT_EQ(events.messages, (std::vector<std::string>{"whole"}));
    EXPECT_EQ(log.Count("Framentation encoutered."), 2);
    // Read everything the server ever sends, up to its close: the handshake reply alone, so
    // no pong and no close reply.
    const std::string handshake = c->ReadReply();
    c->Send(Frame(8, ""));
    ASSERT_TRUE(c->WaitClosed());
    EXPECT_EQ(c->received(), handshake);
}

TEST_F(ServerTest, UnmaskedTextIsAnEmptyMessage) {
    StartServer();
    auto c = Open();
    c->Send(Frame(1, "not masked", true, false));
    ASSERT_TRUE(StepUntilCount(events.messages, 1));
    EXPECT_EQ(events.messages[0], "");
}

TEST_F(ServerTest, BadHandshakesAreRefusedAndClosedWithoutEndingTheListener) {
    StartServer();
    const int port = server->port;
    std::string good = UpgradeRequest(port);
    auto swap = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        std::string request;
        std::string message;
    } cases[] = {
        {swap("GET /chat", "POST /chat"), "Request does not begin with GET."},
        {swap("Host:", "Hose:"), "Request does not have a Host."},
        {swap("Upgrade: websocket", "Upgrade: WebSocket"), "Request does not have Upgrade: websocket."},
        {swap("keep-alive, Upgrade", "keep-alive"), "Request does not have Connection: Upgrade."},
        {swap("Sec-WebSocket-Key:", "Sec-WebSocket-Kay:"), "Request does not have Sec-WebSocket-Key"},
        {swap("Version: 13", "Version: 12"), "Request does not have Sec-WebSocket-Version: 13"},
        {UpgradeRequest(port, "Host: second\r\n"), "Request has a duplicate header: Host"},
        {"\x16\x03\x01\x02garbage\r\n\r\n", "Request does not begin with GET."},
    };
    for (auto& c : cases) {
        WsTestClient client(port);
        client.Send(c.request);
        EXPECT_TRUE(client.WaitClosed()) << c.message;
        EXPECT_TRUE(client.received().empty()) << c.message;  // no reply at all
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    world.Run(5);
    EXPECT_TRUE(events.opened.empty());
    auto ok = Open();
    ok->Send(Frame(1, "still here"));
    ASSERT_TRUE(StepUntilCount(events.messages, 1));
}

TEST_F(ServerTest, RequestsAreReadToTheBlankLineWithinLimits) {
    // The deadline is far from what the segmented request below takes, even on a loaded machine.
    StartServer([](SocketServer& s) {
        s.limits.handshakeTimeoutSeconds = 3;
        s.limits.maxRequestBytes = 2048;
    });
    const int port = server->port;
    {
        // A request in several segments is read as a whole.
        WsTestClient c(port);
        std::string req = UpgradeRequest(port);
        c.Send(req.substr(0, 10));
        std::this_thread::sleep_for(30ms);
        c.Send(req.substr(10, 40));
        std::this_thread::sleep_for(30ms);
        c.Send(req.substr(50));
        EXPECT_EQ(c.ReadReply().rfind("HTTP/1.1 101", 0), 0u);
    }
    {
        // A frame sent in the same segment as the request is not lost.
        WsTestClient c(port);
        auto f = Frame(1, "right behind");
        std::string req = UpgradeRequest(port);
        c.Send(req + std::string(f.begin(), f.end()));
        ASSERT_TRUE(StepUntilCount(events.messages, 1));
        EXPECT_EQ(events.messages[0], "right behind");
    }
    {
        WsTestClient c(port);
        c.Send("GET / HTTP/1.1\r\nX-Pad: " + std::string(4000, 'p'));
        EXPECT_TRUE(c.WaitClosed());
        EXPECT_TRUE(log.Contains("Request is larger than 2048 bytes."));
    }
    {
        WsTestClient c(port);
        c.Send("GET / HTTP/1.1\r\nHost: slow\r\n");
        EXPECT_TRUE(c.WaitClosed(30000));
        EXPECT_TRUE(log.Contains("Request did not arrive in time."));
    }
    Open();
}

// Handshakes are read side by side: clients that connect and say nothing, or send half a
// request, hold up a real client by no more than a moment (they used to take 5 s each, in turn).
TEST_F(ServerTest, IdleAndSlowClientsDoNotHoldUpARealOne) {
    // Handshakes that would keep a one-at-a-time server busy for ten minutes each.
    StartServer([](SocketServer& s) {
        s.limits.handshakeTimeoutSeconds = 600;
        s.limits.maxConnections = 32;
    });
    const int port = server->port;
    std::vector<std::unique_ptr<WsTestClient>> idle;
    for (int i = 0; i < 18; ++i) {
        idle.push_back(std::make_unique<WsTestClient>(port));
        if (i % 2) idle.back()->Send(UpgradeRequest(port).substr(0, 20));  // a slow one
    }
    ASSERT_TRUE(StepUntil(world, [&] { return server->OpenConnectionCount() == 18; }, 10));  // all taken in
    WsTestClient real(port);
    real.Send(UpgradeRequest(port, "", "AQIDBAUGBwgJCgsMDQ4PEA=="));
    std::string reply = real.ReadReply(30000);
    EXPECT_NE(reply.find("Sec-WebSocket-Accept: " +
                         ::WebSocketServer::WebSocketProtocol::AcceptValue("AQIDBAUGBwgJCgsMDQ4PEA==")),
              std::string::npos)
        << reply;
    EXPECT_EQ(server->OpenConnectionCount(), 19u);  // while every idle one still waits
    // A slow client that does finish is answered too.
    idle[17]->Send(UpgradeRequest(port).substr(20));
    EXPECT_EQ(idle[17]->ReadReply().rfind("HTTP/1.1 101", 0), 0u);
}

// Open connections are capped: past the cap a newcomer takes the place of the oldest unfinished
// handshake, or, when every place holds an established client, is closed at once. The threads
// stay bounded by the cap too (one used to be started per connection).
TEST_F(ServerTest, OpenConnectionsAreCapped) {
    StartServer([](SocketServer& s) { s.limits.maxConnections = 4; });
    const int port = server->port;
    const size_t threadsBefore = ThreadCount();
    std::vector<std::unique_ptr<WsTestClient>> established;
    for (int i = 0; i < 4; ++i) established.push_back(Open());
    ASSERT_TRUE(StepUntilCount(events.opened, 4));

    std::vector<std::unique_ptr<WsTestClient>> refused;
    for (int i = 0; i < 40; ++i) refused.push_back(std::make_unique<WsTestClient>(port));
    for (auto& c : refused) {
        EXPECT_TRUE(c->WaitClosed());
        EXPECT_TRUE(c->received().empty());
    }
    EXPECT_EQ(server->OpenConnectionCount(), 4u);
    EXPECT_LE(ThreadCount(), threadsBefore + 4);
    EXPECT_EQ(log.Count("Too many open connections (4); new ones are closed."), 1);  // once, not per client

    // A place that frees up is taken again.
    established[0]->Send(Frame(8, ""));
    ASSERT_TRUE(StepUntilCount(events.closed, 1));
    auto again = Open();
    again->Send(Frame(1, "in"));
    ASSERT_TRUE(StepUntilCount(events.messages, 1));

    // Unfinished handshakes give way to newcomers, oldest first.
    established.clear();
    again.reset();
    ASSERT_TRUE(StepUntilCount(events.closed, 5));
    std::vector<std::unique_ptr<WsTestClient>> silent;
    for (int i = 0; i < 4; ++i) silent.push_back(std::make_unique<WsTestClient>(port));
    ASSERT_TRUE(StepUntil(world, [&] { return server->OpenConnectionCount() == 4; }, 10));
    auto late = Open();
    EXPECT_TRUE(silent[0]->WaitClosed());
}

// Running out of descriptors makes accept fail; the listener waits and takes the client once
// descriptors are free again. If that lasts too long it gives up and says why, so that a login
// waiting for its code can fail instead of waiting for ever.
TEST_F(ServerTest, RunningOutOfDescriptorsPausesTheListenerAndThenFailsClearly) {
    StartServer([](SocketServer& s) { s.limits.acceptFailureSeconds = 60; });
    const int port = server->port;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    auto exhaust = [&] {
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
        ::close(filler.back());  // room for the client's own socket, none for the server's
        filler.pop_back();
    };
    auto release = [&] {
        for (int fd : filler) ::close(fd);
        filler.clear();
    };

    exhaust();
    auto client = std::make_unique<WsTestClient>(port);
    ASSERT_TRUE(client->connected());
    client->Send(UpgradeRequest(port));
    EXPECT_TRUE(StepUntil(world, [&] { return log.Contains("the login socket waits and keeps accepting"); }, 5));
    EXPECT_TRUE(server->IsListening());
    release();
    EXPECT_EQ(client->ReadReply().rfind("HTTP/1.1 101", 0), 0u);
    EXPECT_EQ(server->ListenerError(), "");
    client.reset();

    Destroy(&server->gameObject());
    world.Step();
    log.Clear();
    StartServer([](SocketServer& s) { s.limits.acceptFailureSeconds = 0.3; });
    exhaust();
    WsTestClient stuck(server->port);
    EXPECT_TRUE(StepUntil(world, [&] { return !server->ListenerError().empty(); }, 5));
    release();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_NE(server->ListenerError().find("could not accept connections"), std::string::npos) << server->ListenerError();
    EXPECT_TRUE(StepUntil(world, [&] { return !server->IsListening(); }, 5));
}

TEST_F(ServerTest, APeerThatDropsMidFrameEndsItsConnection) {
    StartServer();
    auto c = Open();
    auto f = Frame(1, std::string(300, 'z'));
    c->Send(std::vector<uint8_t>(f.begin(), f.begin() + 100));
    world.Run(3);
    c->Reset();
    ASSERT_TRUE(StepUntilCount(events.closed, 1));
    EXPECT_TRUE(events.messages.empty());
    auto d = Open();
    d->Close();  // an orderly drop without a close frame ends it the same way
    ASSERT_TRUE(StepUntilCount(events.closed, 2));
}

TEST_F(ServerTest, OversizedLengthsCloseTheConnection) {
    StartServer([](SocketServer& s) { s.limits.maxMessageBytes = 4096; });
    {
        auto c = Open();
        std::vector<uint8_t> huge{0x81, 0xff, 0, 0, 0, 1, 0, 0, 0, 5};  // 2^32 + 5 would wrap to 5
        huge.insert(huge.end(), {1, 2, 3, 4, 'h', 'e', 'l', 'l', 'o'});
        c->Send(huge);
        EXPECT_TRUE(c->WaitClosed());
        ASSERT_TRUE(StepUntilCount(events.closed, 1));
    }
    {
        auto c = Open();
        c->Send(Frame(1, std::string(5000, 'q')));
        EXPECT_TRUE(c->WaitClosed());
        ASSERT_TRUE(StepUntilCount(events.closed, 2));
    }
    EXPECT_TRUE(events.messages.empty());
    EXPECT_EQ(log.Count("WebSocket frame is larger than 4096 bytes; closing the connection."), 2);
}

TEST_F(ServerTest, BrowserPagesMustComeFromTheAllowedOrigin) {
    StartServer([](SocketServer& s) { s.allowedOrigin = "https://login.example.test"; });
    const int port = server->port;
    // A foreign page is refused however the header name is spelt, and a second Origin in
    // another spelling is a duplicate, not a way round the check.
    const std::pair<const char*, const char*> foreign[] = {
        {"Origin: https://evil.example.test\r\n", "Request Origin is not allowed: https://evil.example.test"},
        {"origin: https://evil.example.test\r\n", "Request Origin is not allowed: https://evil.example.test"},
        {"ORIGIN: https://evil.example.test\r\n", "Request Origin is not allowed: https://evil.example.test"},
        {"Origin: https://login.example.test\r\norigin: https://evil.example.test\r\n",
         "Request has a duplicate header: origin"},
    };
    for (const auto& [header, message] : foreign) {
        WsTestClient evil(port);
        log.Clear();
        evil.Send(UpgradeRequest(port, header));
        EXPECT_TRUE(evil.WaitClosed()) << header;
        EXPECT_TRUE(evil.received().empty()) << header;
        EXPECT_TRUE(log.Contains(message)) << header;
    }
    for (const char* origin : {"Origin: https://login.example.test\r\n", "Origin: HTTPS://Login.Example.Test\r\n", ""}) {
        WsTestClient c(port);
        c.Send(UpgradeRequest(port, origin));
        EXPECT_EQ(c.ReadReply().rfind("HTTP/1.1 101", 0), 0u) << origin;
    }
}

TEST_F(ServerTest, DestroyingTheServerStopsListenerAndConnections) {
    // Threads that only looked at the stop flag every minute would hold the destroy that long.
    StartServer([](SocketServer& s) { s.limits.pollIntervalMs = 60000; });
    auto c = Open();
    ASSERT_TRUE(StepUntilCount(events.opened, 1));
    const int port = server->port;
    Destroy(&server->gameObject());
    auto t0 = std::chrono::steady_clock::now();
    world.Step();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);  // the threads wake at once
    EXPECT_TRUE(c->WaitClosed());
    WsTestClient late(port);
    EXPECT_FALSE(late.connected());
}

// "localhost" is the loopback address the port was reserved on: the server listens there,
// and the reserved socket is released with the server rather than leaked.
TEST_F(ServerTest, LocalhostListensOnTheReservedPortAndReleasesIt) {
    // Descriptors are counted rather than the port bound again: a test running alongside may
    // take a freed port at any time.
    const size_t fdsBefore = OpenDescriptorCount();
    StartServer([](SocketServer& s) { s.address = "localhost"; });
    EXPECT_EQ(server->port, server->serverPort);
    auto c = Open();
    ASSERT_TRUE(StepUntilCount(events.opened, 1));
    c.reset();
    Destroy(&server->gameObject());
    world.Step();
    EXPECT_EQ(OpenDescriptorCount(), fdsBefore);

    // A server whose listener never takes the reservation over releases it too.
    server = GameObject::Create("SocketServer")->AddComponent<SocketServer>();
    server->address = "not an address";
    world.Step();
    EXPECT_TRUE(StepUntil(world, [&] { return !server->ListenerError().empty(); }, 5));
    Destroy(&server->gameObject());
    world.Step();
    EXPECT_EQ(OpenDescriptorCount(), fdsBefore);
}

TEST_F(ServerTest, AnAddressThatIsNotAnIpEndsTheListenerWithALog) {
    server = GameObject::Create("SocketServer")->AddComponent<SocketServer>();
    server->address = "localhost.invalid";
    world.Step();
    EXPECT_TRUE(server->IsReady());
    ASSERT_TRUE(StepUntil(world, [&] { return !server->ListenerError().empty(); }, 10));
    EXPECT_FALSE(server->IsListening());
    EXPECT_TRUE(log.Contains("SocketException An invalid IP address was specified"));
}

// Established clients that never send their message would fill every place for good: after
// the bound, on the engine's clock, each is closed and the login page gets in.
TEST_F(ServerTest, SilentEstablishedClientsAreClosedToMakeRoom) {
    StartServer([](SocketServer& s) {
        s.limits.maxConnections = 8;
        s.limits.loginMessageTimeoutSeconds = 10;
    });
    std::vector<std::unique_ptr<WsTestClient>> silent;
    for (int i = 0; i < 8; ++i) silent.push_back(Open());
    ASSERT_TRUE(StepUntilCount(events.opened, 8));
    // One that spoke has done its exchange and is left alone.
    silent[0]->Send(Frame(1, "hello"));
    ASSERT_TRUE(StepUntilCount(events.messages, 1));
    {
        WsTestClient page(server->port);
        EXPECT_TRUE(page.WaitClosed());  // no room
    }
    world.Run(9 * 60);  // nine seconds of the virtual clock
    EXPECT_EQ(events.closed.size(), 0u);
    world.Run(2 * 60);
    for (size_t i = 1; i < silent.size(); ++i) EXPECT_TRUE(silent[i]->WaitClosed()) << i;
    ASSERT_TRUE(StepUntilCount(events.closed, 7));
    EXPECT_EQ(log.Count("WebSocket client sent no message within 10 s; closing it to make room."), 7);
    EXPECT_EQ(server->ConnectionsAwaitingMessage(), 0u);
    auto page = Open();
    page->Send(Frame(1, "{\"code\":\"c\"}"));
    ASSERT_TRUE(StepUntilCount(events.messages, 2));
    EXPECT_FALSE(silent[0]->WaitClosed(50));
}
