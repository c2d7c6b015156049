/*
 * Runs the account subcommands of the terminal program. RunAccountCommand reads the words, opens
 * the settings store, loads the account settings and then calls the sign-in, status or sign-out
 * function, whose return value becomes the exit code. These functions ask TokenStore about a
 * stored login and work through a Session, which steps a world frame by frame, counts the events
 * of its AuthManager and waits for a condition over those counters. The store and the settings
 * have to be in place before a Session is made. Answers go to out, and reasons for a failure go to
 * err.
 */
#include "account/cli/AccountCommand.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <thread>

#include "account/gaming_api/GamingAPIConfig.h"
#include "account/sso/AccountConfig.h"
#include "account/sso/AuthManager.h"
#include "account/sso/SSODataManager.h"
#include "account/sso/StandAloneAdapter.h"
#include "account/sso/TokenStore.h"
#include "account/websocket/WebSocketServer.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"

namespace Quarlo {

namespace {

using Clock = std::chrono::steady_clock;
using SSO::AuthManager;
using SSO::SSODataManager;
using SSO::State;

// A terminal session of the account client: its own world on the wall clock (it talks to
// real servers), stepped with a short sleep so it does not spin while it waits.
class Session {
public:
    // SSODataManager and GamingAPIConfig are used through static calls, so their state is shared
    // by the whole process. It is reset at both ends of a session, and the environment is set
    // before any address is asked for.
    explicit Session(const AccountConfig& config) : _world(std::make_unique<hf::WallClock>()) {
        SSODataManager::Reset();
        // Only the exact word "staging" selects staging; any other value, an empty one included,
        // means production.
        GamingAPIConfig::ChangeEnvironment(config.environment == "staging" ? ENV::staging : ENV::prod);
        hf::GameObject* root = hf::GameObject::Create("GamingAPI");
        auth = hf::GameObject::Create("QuarloAuth", &root->transform())->AddComponent<AuthManager>();
        // The callbacks capture this, so the counters have to outlive the connections.
        _connections.push_back(auth->OnLoginAction.Subscribe([this] { ++logins; }));
        _connections.push_back(auth->OnLogOutAction.Subscribe([this] { ++logouts; }));
        _connections.push_back(auth->OnProfileAction.Subscribe([this] { ++profiles; }));
    }
    // The connections are dropped before the reset, and _world goes only after this body has run.
    ~Session() {
        _connections.clear();
        SSODataManager::Reset();
    }

    // Steps frames until pred holds; false when timeoutSeconds (> 0) ran out.
    template <typename Pred>
    bool RunUntil(Pred pred, double timeoutSeconds) {
        // A steady clock keeps a change of the system time from shortening or stretching the wait.
        // With a timeout of 0 the deadline is already past, but the check below ignores it.
        auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
        // The condition is tested before the deadline, so one that already holds costs no frame,
        // and one met by the last frame still counts: with a 2 s limit, success seen at 2.01 s
        // returns true.
        while (!pred()) {
            if (timeoutSeconds > 0 && Clock::now() > deadline) return false;
            _world.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // The login socket listening on its port. Another program can take the port between the
    // search and the bind; a fresh server searches again.
    bool EnsureListening() {
        // Five rounds of up to 2 s each bound this to roughly 10 s. The frame stepped between the
        // destroy request and EnsureSocketServer lets the world deal with the old server before a
        // new one is asked for.
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (RunUntil([this] { return auth->socketServer && auth->socketServer->IsListening(); }, 2.0)) return true;
            if (auth->socketServer) hf::Destroy(&auth->socketServer->gameObject());
            _world.Step();
            auth->EnsureSocketServer();
        }
        return false;
    }
    // After a login: the user-info request has answered (or there is none in flight).
    bool SettleProfile(double timeoutSeconds) {
        // Without the second condition, a sign-in that sends no user-info request would wait out
        // the whole timeout. The routine count covers the whole world, so any other running
        // coroutine prolongs the wait too.
        return RunUntil([this] { return profiles > 0 || _world.liveRoutineCount() == 0; }, timeoutSeconds);
    }

    AuthManager* auth = nullptr;
    // Totals since the session was made, never set back. Code that waits for a new event must
    // compare them with values saved beforehand, as Login does.
    int logins = 0, logouts = 0, profiles = 0;

private:
    // Declared before _connections so that the connections are destroyed first; members go in
    // reverse order.
    hf::World _world;
    std::vector<hf::Connection> _connections;
};

// The name can still be empty after a good sign-in when the user info did not arrive, so the
// success line needs a fallback.
std::string DisplayName() {
    std::string name = SSODataManager::UserName();
    return name.empty() ? "(unknown user)" : name;
}

// A sign-in is reported only once its record is where the next start reads it.
bool SavedOrSaid(std::ostream& err) {
    // False means that the sign-in itself went through but will not last, and the callers turn it
    // into exit code 1.
    if (SSO::TokenStore::Flush()) return true;
    err << "holdfast account: sign-in failed: the login could not be saved (" << SSO::TokenStore::lastError()
        << "); the next start would not find it\n";
    return false;
}

void SayNotice(std::ostream& err) {
    if (std::string n = SSO::TokenStore::notice(); !n.empty()) err << "holdfast account: " << n << "\n";
}

// Network answers are bounded by the HTTP timeouts; this is only a backstop.
double NetworkWait(const AccountConfig& config) { return config.connectTimeoutSeconds + config.requestTimeoutSeconds + 5; }

// Tries the stored login first and goes to the browser only if that brings no login event. Both
// routes end alike: wait for the profile, save, then print the name. timeoutSeconds limits the
// browser wait alone; the other waits have limits of their own.
int Login(const AccountConfig& config, double timeoutSeconds, std::ostream& out, std::ostream& err) {
    Session s(config);
    s.auth->InitializeStandalone(config.clientId, GamingAPIConfig::SsoBaseUrl());
    // The adapter may not exist right after the initialization, so frames are stepped until it
    // does.
    if (!s.RunUntil([&] { return s.auth->Standalone() != nullptr; }, NetworkWait(config))) {
        err << "holdfast account: the local login socket did not start\n";
        return 1;
    }
    // A stored login is refreshed first, as at every start of the game.
    auto storedKey = [] { return SSO::TokenStore::Has(); };
    bool hadStored = storedKey();
    // A logout event or the disappearance of the stored login also ends this wait, so a refused
    // refresh does not use up the full time. Only a login event counts as success; everything else
    // falls through to the browser.
    if (hadStored && s.RunUntil([&] { return s.logins + s.logouts > 0 || !storedKey(); }, NetworkWait(config)) &&
        s.logins > 0) {
        s.SettleProfile(NetworkWait(config));
        if (!SavedOrSaid(err)) return 1;
        out << "Signed in as " << DisplayName() << std::endl;
        return 0;
    }
    if (!s.EnsureListening()) {
        err << "holdfast account: the local login socket could not start listening\n";
        return 1;
    }

    // The refresh above may already have raised a logout. If logouts is 1 here, the wait below
    // ends at 2, and the old event is not taken for the answer to this sign-in.
    int loginsBefore = s.logins, logoutsBefore = s.logouts;
    s.auth->Login();
    SSO::StandAloneAdapter* adapter = s.auth->Standalone();
    // Login() reports nothing back, so an empty URL is the sign that no sign-in was started.
    if (!adapter || adapter->lastLoginUrl().empty()) {
        err << "holdfast account: the sign-in could not be started\n";
        return 1;
    }
    // std::endl flushes, so the user sees the address while the program goes on waiting.
    out << "Open: " << adapter->lastLoginUrl() << std::endl;

    // The socket is destroyed once the code has arrived; until then, a listener that gave up
    // ends the wait, since no code can arrive any more.
    auto socketError = [&]() -> std::string {
        SocketServer* server = s.auth->socketServer.get();
        return server && !server->gameObject().destroyRequested() ? server->ListenerError() : std::string();
    };
    bool finished = s.RunUntil(
        [&] { return s.logins > loginsBefore || s.logouts > logoutsBefore || !socketError().empty(); }, timeoutSeconds);
    // A login or logout event outranks a listener error seen in the same frame, because the answer
    // has then already arrived.
    if (std::string why = socketError(); !why.empty() && s.logins == loginsBefore && s.logouts == logoutsBefore) {
        err << "holdfast account: sign-in failed: the local login socket stopped (" << why << ")\n";
        return 1;
    }
    if (!finished) {
        err << "holdfast account: no sign-in arrived within " << timeoutSeconds << " s\n";
        return 1;
    }
    // The wait ended without a new login, a listener error or a timeout, so a logout event ended
    // it. The adapter's own reason is preferred when it has one.
    if (s.logins == loginsBefore) {
        SSO::StandAloneAdapter* a = s.auth->Standalone();
        std::string why = a && !a->lastExchangeFailure().empty() ? a->lastExchangeFailure() : "the sign-in was not completed";
        err << "holdfast account: sign-in failed: " << why << "\n";
        return 1;
    }
    s.SettleProfile(NetworkWait(config));
    if (!SavedOrSaid(err)) return 1;
    SayNotice(err);
    out << "Signed in as " << DisplayName() << std::endl;
    return 0;
}

// Returns 0 when it can tell whether somebody is signed in, and 1 when a stored login exists but
// could not be refreshed or saved.
int Status(const AccountConfig& config, std::ostream& out, std::ostream& err) {
    if (SSO::TokenStore::HeldElsewhere()) {
        out << "Not signed in now: the stored login is kept in a system keyring that cannot be read at the moment ("
            << SSO::TokenStore::notice() << ")" << std::endl;
        return 0;
    }
    if (!SSO::TokenStore::Has()) {
        out << "Not signed in" << std::endl;
        return 0;
    }
    Session s(config);
    s.auth->InitializeStandalone(config.clientId, GamingAPIConfig::SsoBaseUrl());
    bool answered = s.RunUntil(
        [&] {
            // The missing login counts only once the adapter exists, because the adapter is asked
            // below whether the provider refused it.
            return s.logins + s.logouts > 0 ||
                   (s.auth->Standalone() && !SSO::TokenStore::Has());
        },
        NetworkWait(config));
    SSO::StandAloneAdapter* adapter = s.auth->Standalone();
    // Asked again because the refresh can remove the record that was there before the session
    // began.
    if (!SSO::TokenStore::Has()) {
        if (adapter && adapter->lastRefreshRefused())
            out << "Not signed in (the identity provider refused the stored login)" << std::endl;
        else
            out << "Not signed in (the stored login had expired)" << std::endl;
        return 0;
    }
    if (answered && s.logins > 0) {
        s.SettleProfile(NetworkWait(config));
        if (!SavedOrSaid(err)) return 1;
        out << "Signed in as " << DisplayName() << std::endl;
        return 0;
    }
    // The record is still stored but no login event came: the refresh timed out or failed without
    // the login being dropped.
    std::string why = adapter && !adapter->lastRefreshFailure().empty() ? " (" + adapter->lastRefreshFailure() + ")" : "";
    err << "holdfast account: the stored login could not be refreshed" << why
        << "; it is kept for the next try, or sign in again with 'holdfast account login'\n";
    return 1;
}

int Logout(const AccountConfig& config, std::ostream& out, std::ostream& err) {
    // Status answers 0 in this state, but here it is a failure, since the login the user wants
    // gone still exists.
    if (SSO::TokenStore::HeldElsewhere()) {
        err << "holdfast account: sign-out failed: the stored login is in a system keyring that cannot be reached now ("
            << SSO::TokenStore::notice() << "); nothing was removed\n";
        return 1;
    }
    if (!SSO::TokenStore::Has()) {
        // Nothing to forget: no session, so none of its internal log lines either.
        out << "Not signed in" << std::endl;
        return 0;
    }
    Session s(config);
    // The adapter is set directly instead of through InitializeStandalone, and no frames are
    // stepped, so nothing here waits for a refresh or a login socket.
    s.auth->SetAuthService(std::make_shared<SSO::StandAloneAdapter>(0, config.clientId, GamingAPIConfig::SsoBaseUrl(),
                                                                   s.auth->_redirectUrl));
    s.auth->LogOut();
    // The sign-out is reported only after the store confirms that the removal was written.
    if (!SSO::TokenStore::Flush()) {
        err << "holdfast account: sign-out failed: the stored login could not be removed ("
            << SSO::TokenStore::lastError() << ")\n";
        return 1;
    }
    out << "Signed out" << std::endl;
    return 0;
}

// The whole text has to be a number: "30" and "1.5" pass, "30s" fails because parsing stops before
// the "s", an empty text fails in from_chars, and "-1" fails the range check.
bool ParseSeconds(const std::string& text, double& out) {
    const char* b = text.data();
    const char* e = b + text.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e && out >= 0;
}

}  // namespace

std::string AccountCommandUsage() {
    return "usage: holdfast account login [--timeout SECONDS] | status | logout [--data-dir DIR]\n";
}

int RunAccountCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir) {
    return RunAccountCommand(args, dataDir, std::cout, std::cerr);
}

int RunAccountCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDirIn, std::ostream& out,
                      std::ostream& err) {
    std::string sub;
    double timeoutSeconds = 0;
    std::filesystem::path dataDir = dataDirIn;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--timeout" || a == "--data-dir") {
            if (i + 1 >= args.size()) {
                err << "holdfast account: " << a << " needs a value\n" << AccountCommandUsage();
                return 2;
            }
            // The next word is taken as the value whatever it looks like, so "--data-dir
            // --timeout" names a directory called "--timeout".
            const std::string& v = args[++i];
            if (a == "--data-dir") {
                dataDir = v;
            } else if (!ParseSeconds(v, timeoutSeconds)) {
                err << "holdfast account: --timeout needs seconds >= 0, got '" << v << "'\n";
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            out << AccountCommandUsage();
            return 0;
        } else if (sub.empty() && (a == "login" || a == "status" || a == "logout")) {
            // Only the first such word is accepted; in "login status" the second one is reported
            // as unexpected.
            sub = a;
        } else {
            err << "holdfast account: unexpected '" << a << "'\n" << AccountCommandUsage();
            return 2;
        }
    }
    if (sub.empty()) {
        err << AccountCommandUsage();
        return 2;
    }

    if (!hf::Prefs::Open(dataDir)) {
        err << "holdfast account: the settings store in " << dataDir << " could not be opened\n";
        // Without the store a stored login can be neither found nor ruled out.
        if (sub == "status") return 1;
    }
    hf::Platform::SetPersistentDataPath(dataDir);
    std::string configError;
    const AccountConfig& config = AccountConfig::Reload(dataDir, &configError);
    if (!configError.empty()) {
        // Signing in with settings other than the ones the player wrote would be worse than not.
        err << "holdfast account: the account settings were refused: " << configError << "\n";
        return 1;
    }
    config.ApplyToEngine();
    if (config.clientId.empty() || GamingAPIConfig::SsoBaseUrl().empty()) {
        err << "holdfast account: the account settings name no client id or identity provider (clientId, hosts.sso in "
            << AccountConfig::kFileName << ")\n";
        return 1;
    }

    if (sub == "login") return Login(config, timeoutSeconds, out, err);
    if (sub == "status") return Status(config, out, err);
    // The parser lets through three words only, so what remains here is logout.
    return Logout(config, out, err);
}

}  // namespace Quarlo
