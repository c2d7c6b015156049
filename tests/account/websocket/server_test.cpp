#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

    void StartServer(std::function<void(SocketServer&)> configure = {}) {
        // Tests run in parallel: another may bind the chosen port between search and bind,
        // which ends that listener (as designed), so such a start is retried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            server = GameObject::Create("SocketServer")->AddComponent<SocketServer>();
            if (configure) configure(*server);
            world.Step();
            ASSERT_TRUE(server->IsReady());
            if (StepUntil(world, [&] { return server->IsListening() || log.Contains("SocketException"); }) &&
                server->IsListening()) {
                events.Attach(*server);
                return;
            }
            Destroy(&server->gameObject());
            world.Step();
            log.Clear();
        }
        FAIL() << "the socket server did not start";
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

TEST_F(ServerTest, ChoosesTheFirstFreePortFrom8000AndListensOnLoopback) {
    int taken = ::WebSocketServer::WebSocketServer::FindAvailablePortInRange(8000, 65535);
    ASSERT_GE(taken, 8000);
    RawRequestCapture holder;  // keeps some port busy; the search must step over busy ones
    StartServer();
    EXPECT_EQ(server->serverPort, server->port);
    EXPECT_EQ(server->address, "127.0.0.1");
    EXPECT_TRUE(log.Contains("Available port found: " + std::to_string(server->port)));
    EXPECT_TRUE(log.Contains("WebSocket server is listening for incoming connections on port." +
                             std::to_string(server->port)));
    // With the server's own port taken, a one-port range has nothing to offer.
    EXPECT_EQ(::WebSocketServer::WebSocketServer::FindAvailablePortInRange(server->port, server->port), -1);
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
    EXPECT_EQ(c->received(), c->ReadReply());  // nothing after the handshake reply: no pong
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
    StartServer([](SocketServer& s) {
        s.limits.handshakeTimeoutSeconds = 0.3;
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
        EXPECT_TRUE(c.WaitClosed(2000));
        EXPECT_TRUE(log.Contains("Request did not arrive in time."));
    }
    Open();
}

TEST_F(ServerTest, ASecondClientWaitsForTheFirstHandshake) {
    StartServer();
    const int port = server->port;
    WsTestClient first(port);
    std::string req = UpgradeRequest(port);
    first.Send(req.substr(0, 20));
    std::this_thread::sleep_for(50ms);  // the listener is now inside the first handshake
    WsTestClient second(port);
    second.Send(UpgradeRequest(port, "", "AQIDBAUGBwgJCgsMDQ4PEA=="));
    EXPECT_EQ(second.ReadReply(300), "");  // held while the first is unfinished
    first.Send(req.substr(20));
    EXPECT_EQ(first.ReadReply().rfind("HTTP/1.1 101", 0), 0u);
    std::string reply = second.ReadReply();
    EXPECT_NE(reply.find("Sec-WebSocket-Accept: " + ::WebSocketServer::WebSocketProtocol::AcceptValue(
                                                            "AQIDBAUGBwgJCgsMDQ4PEA==")),
              std::string::npos);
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
    {
        WsTestClient evil(port);
        evil.Send(UpgradeRequest(port, "Origin: https://evil.example.test\r\n"));
        EXPECT_TRUE(evil.WaitClosed());
        EXPECT_TRUE(evil.received().empty());
        EXPECT_TRUE(log.Contains("Request Origin is not allowed: https://evil.example.test"));
    }
    for (const char* origin : {"Origin: https://login.example.test\r\n", "Origin: HTTPS://Login.Example.Test\r\n", ""}) {
        WsTestClient c(port);
        c.Send(UpgradeRequest(port, origin));
        EXPECT_EQ(c.ReadReply().rfind("HTTP/1.1 101", 0), 0u) << origin;
    }
}

TEST_F(ServerTest, DestroyingTheServerStopsListenerAndConnections) {
    StartServer();
    auto c = Open();
    ASSERT_TRUE(StepUntilCount(events.opened, 1));
    const int port = server->port;
    Destroy(&server->gameObject());
    auto t0 = std::chrono::steady_clock::now();
    world.Step();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);  // the threads wake at once
    EXPECT_TRUE(c->WaitClosed());
    WsTestClient late(port);
    EXPECT_FALSE(late.connected());
}

TEST_F(ServerTest, AnAddressThatIsNotAnIpEndsTheListenerWithALog) {
    server = GameObject::Create("SocketServer")->AddComponent<SocketServer>();
    server->address = "localhost.invalid";
    world.Step();
    EXPECT_TRUE(server->IsReady());
    std::this_thread::sleep_for(100ms);
    world.Run(2);
    EXPECT_FALSE(server->IsListening());
    EXPECT_TRUE(log.Contains("SocketException An invalid IP address was specified"));
}
