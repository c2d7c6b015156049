/*
 * Runs a WebSocket server component inside a stepped World and talks to it with a real client, a
 * Node script started as a child process. StartServer brings the server up and subscribes to its
 * events, Run starts the script and keeps stepping the world until the child exits, and the tests
 * compare the recorded opens, closes and messages with what the script was told to send. The
 * server may report a close after the child has gone, so the tests step on until the expected
 * count is reached.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "account/websocket/WebSocketServer.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/web/TestHttpServer.h"

extern char** environ;

using namespace hf;
using namespace hf::test;
using WebSocketServer::WebSocketConnection;
using WebSocketServer::WebSocketMessage;

namespace {

const std::filesystem::path kClientDir = std::filesystem::path(HOLDFAST_SOURCE_DIR) / "tests/e2e/ws";

// Runs the ws client script while the world keeps stepping; returns its output.
struct NodeClient {
    pid_t pid = -1;
    int out = -1;
    std::string output;
    int status = -1;

    explicit NodeClient(std::vector<std::string> args) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // dup2 gives the child a copy without the close-on-exec flag, so its stdout survives the
        // exec while both original pipe ends close there. Its stderr is not redirected.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        args.insert(args.begin(), {NODE_EXECUTABLE, (kClientDir / "client.mjs").string()});
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change between here and the
        // spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, NODE_EXECUTABLE, &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        // Reads must not block: Exited is polled between world steps, and a read waiting for the
        // child would stop the world it is talking to.
        out = fds[0];
        ::fcntl(out, F_SETFL, O_NONBLOCK);
    }
    // A status still at -1 means the child was not reaped, for instance after a timeout in Run, so
    // it is killed and waited for here.
    ~NodeClient() {
        if (status < 0 && pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // Empties the pipe on each poll, so a talkative child does not stall on a full one, then asks
    // for its exit without waiting. The second read collects what was written between the first
    // read and the exit.
    bool Exited() {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
        if (status >= 0) return true;
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            // A child ended by a signal counts as 128, which is neither success nor the -1 of a
            // running one.
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
            while ((n = ::read(out, buf, sizeof buf)) > 0) output.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    }
};

// Starts A, H, O, V, C: index 4 gives 28 % 26 = 2, a C. The script must build the same text, since
// its messages are compared with this.
std::string Pattern(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('A' + (i * 7) % 26);
    return s;
}

struct WsClientTest : ::testing::Test {
    World world;
    LogCapture log;
    SocketServer* server = nullptr;
    std::vector<std::string> messages;
    int opens = 0, closes = 0;
    // Declared after world, so the connections are destroyed before it.
    std::vector<Connection> subs;

    void SetUp() override {
        if (!std::filesystem::exists(kClientDir / "node_modules/ws/package.json"))
            GTEST_SKIP() << "ws client not installed: run tests/e2e/ws/install.sh";
    }
    void StartServer(std::string origin = "") {
        // A parallel test may take the chosen port before the bind; such a start is retried.
        for (int attempt = 0; attempt < 5; ++attempt) {
            server = GameObject::Create("SocketServer")->AddComponent<SocketServer>();
            server->allowedOrigin = origin;
            world.Step();
            if (StepUntil(world, [&] { return server->IsListening() || log.Contains("SocketException"); }) &&
                server->IsListening())
                break;
            // The failed server goes and the log is cleared; an old SocketException would
            // otherwise end the next wait at once.
            Destroy(&server->gameObject());
            world.Step();
            log.Clear();
        }
        ASSERT_TRUE(server->IsListening());
        subs.push_back(server->onOpen.Subscribe([this](WebSocketConnection&) { ++opens; }));
        subs.push_back(server->onClose.Subscribe([this](WebSocketConnection&) { ++closes; }));
        subs.push_back(server->onMessage.Subscribe([this](const WebSocketMessage& m) { messages.push_back(m.data); }));
    }
    std::string Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", std::to_string(server->port)});
        NodeClient client(std::move(args));
        EXPECT_TRUE(StepUntil(world, [&] { return client.Exited(); }, 20));
        EXPECT_EQ(client.status, 0) << client.output;
        return client.output;
    }
};

}  // namespace

TEST_F(WsClientTest, EveryLengthArrivesAndACloseGivesOneCloseEvent) {
    StartServer();
    // The sizes sit at the edges of the protocol's length encodings: up to 125 fits the short
    // field, 126 to 65535 takes 16 bits, and 65536 needs 64.
    std::string out = Run({"--sizes", "0,125,126,65535,65536", "--end", "close"});
    EXPECT_NE(out.find("open"), std::string::npos) << out;
    ASSERT_TRUE(StepUntil(world, [&] { return closes == 1; }, 5));
    // Further steps give a second close event the chance to show up.
    world.Run(10);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(messages, (std::vector<std::string>{Pattern(0), Pattern(125), Pattern(126), Pattern(65535), Pattern(65536)}));

    // The next client is accepted after the first has gone.
    Run({"--sizes", "3", "--end", "close"});
    ASSERT_TRUE(StepUntil(world, [&] { return closes == 2; }, 5));
    EXPECT_EQ(messages.back(), Pattern(3));
}

TEST_F(WsClientTest, FragmentedMessagesAreDroppedWithTheLogLine) {
    StartServer();
    Run({"--fragment", "--end", "close"});
    ASSERT_TRUE(StepUntil(world, [&] { return closes == 1; }, 5));
    EXPECT_EQ(messages, (std::vector<std::string>{"after fragments"}));
    EXPECT_EQ(log.Count("Framentation encoutered."), 1);
}

TEST_F(WsClientTest, AClientThatDropsWithoutClosingEndsItsConnection) {
    StartServer();
    Run({"--sizes", "10", "--end", "terminate"});
    ASSERT_TRUE(StepUntil(world, [&] { return closes == 1; }, 5));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(WsClientTest, OnlyTheLoginPageOriginIsAccepted) {
    StartServer("https://login.example.test");
    std::string refused = Run({"--origin", "https://evil.example.test", "--sizes", "4"});
    EXPECT_EQ(refused.find("open"), std::string::npos) << refused;
    EXPECT_NE(refused.find("error"), std::string::npos) << refused;
    std::string accepted = Run({"--origin", "https://login.example.test", "--sizes", "4"});
    EXPECT_NE(accepted.find("open"), std::string::npos) << accepted;
    ASSERT_TRUE(StepUntil(world, [&] { return messages.size() == 1; }, 5));
    // The refused client must not have raised onOpen either.
    EXPECT_EQ(opens, 1);
}
