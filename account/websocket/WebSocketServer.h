#pragma once
// The local WebSocket server the desktop login receives its code through. A listener thread
// accepts clients on a loopback port and reads all pending opening handshakes side by side, so
// an idle or slow client holds up no other; every established client gets a reading thread.
// Open connections are capped; running out of descriptors makes the listener back off, and
// only if that lasts does it give up, saying so through ListenerError(). Open, message and close events travel to the
// main thread through a queue drained in Update, where the listeners are called.
// The server never sends data frames.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/websocket/ConcurrentQueue.h"
#include "account/websocket/WebSocketProtocol.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace WebSocketServer {

enum class WebSocketEventType { Open = 0, Close = 1, Message = 2 };

class WebSocketConnection;
class WebSocketServer;
struct ServerShared;

struct WebSocketEvent {
    std::string id;
    WebSocketEventType type = WebSocketEventType::Open;
    std::shared_ptr<WebSocketConnection> connection;
    std::optional<std::string> data;  // the text of a Message, absent otherwise
};

struct WebSocketMessage {
    std::string id;
    std::shared_ptr<WebSocketConnection> connection;
    std::string data;
};

using WebSocketOpenEvent = hf::Event<WebSocketConnection&>;
using WebSocketCloseEvent = hf::Event<WebSocketConnection&>;
using WebSocketMessageEvent = hf::Event<const WebSocketMessage&>;

// Limits that keep a hostile or broken local client from holding up or exhausting the server.
struct ServerLimits {
    size_t maxRequestBytes = 16 * 1024;      // upgrade request, up to its blank line
    double handshakeTimeoutSeconds = 5;      // for the whole upgrade request to arrive
    size_t maxMessageBytes = 1024 * 1024;    // one frame's payload
    int pollIntervalMs = 250;                // how often blocked threads look at the stop flag
    // Open connections, handshaking or established. A login needs one; when full, a new client
    // takes the place of the oldest unfinished handshake, or is closed at once if there is none.
    size_t maxConnections = 8;
    // How long accepting may keep failing (out of descriptors) before the listener gives up.
    double acceptFailureSeconds = 30;
    // An established client that has sent no text message (the login page sends its code at
    // once) is closed after this long, on the engine's real-time clock, to make room: idle
    // clients would otherwise fill every place for good.
    double loginMessageTimeoutSeconds = 30;
};

// One accepted client: the handshake on the listener thread, then a reading thread.
class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
public:
    WebSocketConnection(int client, std::shared_ptr<ServerShared> server);
    ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    const std::string id;

    // Handshake, driven by the listener thread whenever the client has sent something: reads
    // what is there and, once the request is whole, checks it, answers it and starts the
    // reading thread. Pending while the request is incomplete; Refused closes the client.
    enum class Handshake { Pending, Established, Refused };
    Handshake ContinueHandshake();
    // Ends an unfinished handshake (timeout, eviction, stop) with the reason logged.
    void RefuseHandshake(const std::string& why);
    // The reading loop (connection thread): frames until a close frame, the peer going away,
    // an oversized frame or the server stopping.
    void HandleConnection();
    // One whole frame, or nullopt when the connection is over (the reason is logged).
    std::optional<WebSocketDataFrame> ReadDataFrame();

    bool finished() const { return _finished; }
    // Ends the connection from another thread: its reading thread wakes and closes it.
    void RequestClose();

private:
    friend class WebSocketServer;
    Handshake CompleteHandshake(size_t requestEnd);
    enum class Wait { Ready, TimedOut, Stopped, Closed };
    Wait WaitReadable(int timeoutMs);
    bool Receive();  // appends what is there to _buffer; false when the peer closed or errored
    void CloseSocket();

    int _client;
    std::shared_ptr<ServerShared> _server;
    std::vector<uint8_t> _buffer;  // bytes read but not yet parsed
    std::thread _thread;
    std::atomic<bool> _finished{false};
    std::mutex _socketMutex;  // RequestClose against CloseSocket
};

class WebSocketServer : public hf::Component {
public:
    ~WebSocketServer() override;

    // Settings (scene data).
    std::string address = "127.0.0.1";  // loopback only unless a scene says otherwise
    int port = 8000;
    // Origin a browser page must come from ("scheme://host[:port]"); "" accepts any. Clients
    // that send no Origin (not a browser page) are accepted.
    std::string allowedOrigin;
    ServerLimits limits;

    WebSocketOpenEvent onOpen;
    WebSocketMessageEvent onMessage;
    WebSocketCloseEvent onClose;

    // True once the listener thread was launched (it may not have bound yet).
    bool IsReady() const { return _isReady; }
    // True while the listener is bound and accepting.
    bool IsListening() const;
    // Why the listener ended on its own (bind failed, accepting kept failing); "" while it
    // runs or after it was stopped. A login waiting for its code gives up on this.
    std::string ListenerError() const;
    // Connections open now (handshaking or established); for tests and diagnostics.
    size_t OpenConnectionCount() const;

    // Established connections waiting for their first text message (see
    // ServerLimits::loginMessageTimeoutSeconds); for tests and diagnostics.
    size_t ConnectionsAwaitingMessage() const { return _awaitingMessage.size(); }

    // The first port in [startPort, endPort] on which a loopback listener can be opened; -1 if none.
    static int FindAvailablePortInRange(int startPort, int endPort);
    // As above, but the listener found stays open and becomes this server's (when it listens on
    // the loopback address), so no other process can take the port between search and start.
    int ReserveAvailablePortInRange(int startPort, int endPort);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Stops the listener and every connection and waits for their threads (they wake at once).
    void StopServer();
    // Drains the event queue now (Update does this every frame).
    void DispatchEvents();

protected:
    virtual void OnOpen(WebSocketConnection&) {}
    virtual void OnMessage(const WebSocketMessage&) {}
    virtual void OnClose(WebSocketConnection&) {}

private:
    static void ListenForTcpConnection(std::shared_ptr<ServerShared> shared);
    void CloseSilentConnections();
    struct Awaiting {
        std::weak_ptr<WebSocketConnection> connection;
        double openedAt;  // engine real time
    };
    std::vector<Awaiting> _awaitingMessage;
    std::shared_ptr<ServerShared> _shared;
    std::thread _tcpListenerThread;
    bool _isReady = false;
    int _reservedFd = -1;  // bound and listening, handed to the listener thread at Start
    int _reservedPort = -1;
};

}  // namespace WebSocketServer

// The server the login flow instantiates: picks its port when created and logs opens and closes.
class SocketServer : public WebSocketServer::WebSocketServer {
public:
    int serverPort = -1;
    // The port search's range (scene data).
    int portRangeStart = 8000;
    int portRangeEnd = 65535;
    void Awake() override;

protected:
    void OnOpen(::WebSocketServer::WebSocketConnection& connection) override;
    void OnClose(::WebSocketServer::WebSocketConnection& connection) override;
};
