/*
 * Keeps one login record for the data directory, in the Secret Service or in the settings store,
 * and answers reads from a copy in memory. The public methods share one state object behind one
 * mutex. Those that read or change the record first run Decide, which picks the store, loads the
 * record and reconciles it with the marker in the settings. Writes to the Secret Service go
 * through a single pending slot to a worker thread, which drops the mutex while it talks to the
 * service. Flush waits until that slot is empty and the worker is at rest.
 */
#include "account/sso/TokenStore.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"

#ifdef HF_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace Quarlo::SSO {

namespace {

// ---- the Secret Service (libsecret) ---------------------------------------------------------

#ifdef HF_HAVE_LIBSECRET
const SecretSchema* Schema() {
    // The two attributes together pick out one record, so two data directories do not see each
    // other's login. The null entry ends the attribute list.
    static const SecretSchema schema = {"gg.quarlo.holdfast.TokenInfo",
                                        SECRET_SCHEMA_NONE,
                                        {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"data_dir", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Copies the message before freeing the error. The pointer is taken by reference so that the
// caller's variable is null afterwards and cannot be freed twice.
std::string TakeError(GError*& error) {
    std::string what = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    error = nullptr;
    return what;
}
#endif

// Each data directory has its own login, as it has its own settings.
std::string DataDirAttribute() {
    std::error_code ec;
    auto p = std::filesystem::absolute(hf::Platform::persistentDataPath(), ec);
    // Normalising makes spellings such as "/a/./b" and "/a/b" give the same attribute. It works on
    // the text alone, so symbolic links are not resolved. If no absolute path can be formed, the
    // path is used as given.
    return (ec ? hf::Platform::persistentDataPath() : p).lexically_normal().string();
}

// A session bus to talk to; without one, GLib would try to launch a bus through X11.
bool SessionBusPresent() {
    // A variable that is set but empty counts as unset, here and below.
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return true;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
        std::error_code ec;
        // With the error code overload, a directory that cannot be examined counts as having no
        // bus instead of throwing.
        return std::filesystem::exists(std::filesystem::path(r) / "bus", ec);
    }
    return false;
}

// ok tells whether the service answered, not whether it held anything: a lookup that finds no
// record has ok true and value empty. Decide relies on that difference.
struct SecretResult {
    bool ok = false;
    std::optional<std::string> value;  // lookups: the secret, when there is one
    std::string error;
};

SecretResult SecretLookup(const std::string& dataDir) {
    SecretResult r;
#ifdef HF_HAVE_LIBSECRET
    GError* error = nullptr;
    // This call blocks until the service answers. The trailing null ends the list of attribute
    // pairs.
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", TokenStore::kKey, "data_dir",
                                                dataDir.c_str(), nullptr);
    if (error) {
        r.error = TakeError(error);
        return r;
    }
    // Without an error, a null secret means that no record matched, which is still a successful
    // lookup.
    r.ok = true;
    if (secret) {
        r.value = std::string(secret);
        // The buffer belongs to libsecret and needs its own free function; r.value already holds a
        // copy.
        secret_password_free(secret);
    }
#else
    (void)dataDir;
    r.error = "built without libsecret";
#endif
    return r;
}

SecretResult SecretStore(const std::string& dataDir, const std::string& text) {
    SecretResult r;
#ifdef HF_HAVE_LIBSECRET
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Holdfast: Quarlo login", text.c_str(),
                                             nullptr, &error, "key", TokenStore::kKey, "data_dir", dataDir.c_str(),
                                             nullptr);
    if (error) r.error = TakeError(error);
    r.ok = ok && r.error.empty();
#else
    (void)dataDir;
    (void)text;
    r.error = "built without libsecret";
#endif
    return r;
}

SecretResult SecretClear(const std::string& dataDir) {
    SecretResult r;
#ifdef HF_HAVE_LIBSECRET
    GError* error = nullptr;
    // The returned flag is ignored because it is also false when nothing matched. Clearing a
    // record that is not there counts as success, so the error alone decides.
    secret_password_clear_sync(Schema(), nullptr, &error, "key", TokenStore::kKey, "data_dir", dataDir.c_str(), nullptr);
    if (error) r.error = TakeError(error);
    r.ok = r.error.empty();
#else
    (void)dataDir;
    r.error = "built without libsecret";
#endif
    return r;
}

// ---- state and the writer thread ------------------------------------------------------------

struct Op {
    // Fixed when the write is queued, so the worker does not have to work out the directory later.
    std::string dataDir;
    std::optional<std::string> store;  // nullopt: clear
};

// The mutex guards the fields below it. The wake condition tells the worker about a write or the
// shutdown; idle tells Flush that a write has ended.
struct StoreState {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::optional<TokenStore::Backend> backend;
    std::optional<std::string> cached;  // the record as last loaded or saved
    std::optional<Op> pending;          // the latest write wins: earlier ones are superseded
    // True while the worker carries out a write it has already taken out of pending.
    bool busy = false;
    bool stopping = false;
    // Reset leaves this flag alone, so it also governs the next decision.
    bool disabled = false;
    std::thread worker;

    ~StoreState() {
        {
            std::lock_guard lock(mutex);
            // Set under the mutex so that the worker cannot check its condition, miss the change
            // and then sleep through the notification. The lock is released before the join
            // because the worker needs it to finish.
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }
};

StoreState& S() {
    static StoreState s;
    return s;
}

void WorkerLoop() {
    StoreState& s = S();
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.pending || s.stopping; });
        // Pending is tested before stopping, so a write queued just before shutdown is still
        // carried out.
        if (!s.pending) return;  // stopping with nothing left to write
        Op op = std::move(*s.pending);
        // Moving out of an optional leaves it engaged, so it must be emptied by hand or the same
        // write would run again.
        s.pending.reset();
        s.busy = true;
        // The service call can take long. Without the lock held, Load and Save go on from memory
        // meanwhile.
        lock.unlock();
        SecretResult r = op.store ? SecretStore(op.dataDir, *op.store) : SecretClear(op.dataDir);
        // A failed write is logged and dropped; the cached record stays as it was.
        if (!r.ok)
            hf::Log::Error(std::string("Account: the login could not be ") + (op.store ? "saved in" : "removed from") +
                           " the Secret Service: " + r.error);
        lock.lock();
        s.busy = false;
        s.idle.notify_all();
    }
}

// Hands a write to the worker (started on first use). Caller holds the lock.
void Enqueue(StoreState& s, Op op) {
    // Replaces a write the worker has not yet taken: a Save followed at once by a Delete may reach
    // the service as the clear alone.
    s.pending = std::move(op);
    if (!s.worker.joinable()) s.worker = std::thread(WorkerLoop);
    s.wake.notify_one();
}

// First use: choose the store, read the record, move an old one over. Caller holds the lock.
void Decide(StoreState& s) {
    if (s.backend) return;
    const std::string dir = DataDirAttribute();
    std::string stored = hf::Prefs::GetString(TokenStore::kKey);
    // Asked separately because GetString alone may not tell a missing key from an empty record.
    const bool hasStored = hf::Prefs::HasKey(TokenStore::kKey);
    std::string why = s.disabled ? "turned off" : "no session bus";
    if (!s.disabled && SessionBusPresent()) {
        SecretResult found = SecretLookup(dir);
        if (found.ok) {
            s.backend = TokenStore::Backend::SecretService;
            // Any text other than the marker is taken to be a record, and it wins over whatever
            // the service already holds.
            if (hasStored && stored != TokenStore::kMarker) {
                // A login kept in the settings store by an earlier version: move it.
                SecretResult moved = SecretStore(dir, stored);
                if (moved.ok) {
                    // The marker overwrites the record only after the service has accepted it. The
                    // other order could lose the login if the store failed.
                    hf::Prefs::SetString(TokenStore::kKey, TokenStore::kMarker);
                    s.cached = stored;
                    hf::Log::Info("Account: the stored login was moved into the Secret Service");
                } else {
                    hf::Log::Warning("Account: the stored login could not be moved into the Secret Service (" +
                                     moved.error + "); it stays in the settings store");
                    // Later saves must go where the record still is, so the choice made above is
                    // taken back.
                    s.backend = TokenStore::Backend::SettingsStore;
                    s.cached = stored;
                }
                return;
            }
            // A login counts only when marker and record are both present; the branches below
            // clear away whichever half is left alone.
            if (hasStored && found.value) {
                s.cached = *found.value;
            } else if (hasStored) {
                // The marker without its record: the keyring was reset. The player signs in again.
                hf::Log::Warning("Account: the Secret Service holds no stored login any more; please sign in again");
                hf::Prefs::DeleteKey(TokenStore::kKey);
            } else if (found.value) {
                // A record without its marker (the settings were deleted): the login went with them.
                Enqueue(s, Op{dir, std::nullopt});
            }
            return;
        }
        why = found.error;
    }
    s.backend = TokenStore::Backend::SettingsStore;
    hf::Log::Warning("Account: no Secret Service is available (" + why +
                     "); the login is kept in the settings store, readable by this user only");
    if (hasStored && stored == TokenStore::kMarker) {
        hf::Log::Warning("Account: the stored login is in a Secret Service that cannot be reached now; please sign in again");
        // The record itself stays in the service. If a later start reaches it and finds no key in
        // the settings, the branch for a record without its marker clears it.
        hf::Prefs::DeleteKey(TokenStore::kKey);
    } else if (hasStored) {
        s.cached = stored;
    }
}

}  // namespace

bool TokenStore::Has() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    return s.cached.has_value();
}

std::string TokenStore::Load() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    return s.cached.value_or("");
}

void TokenStore::Save(const std::string& recordJson) {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    // Updated before any store is written, so the next Load returns the new text even while the
    // worker is still busy.
    s.cached = recordJson;
    if (*s.backend == Backend::SettingsStore) {
        hf::Prefs::SetString(kKey, recordJson);
        return;
    }
    hf::Prefs::SetString(kKey, kMarker);
    Enqueue(s, Op{DataDirAttribute(), recordJson});
}

void TokenStore::Delete() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    s.cached.reset();
    // The settings key goes at once, the service record later. Should that clear not happen,
    // Decide finds a record without its marker and removes it.
    hf::Prefs::DeleteKey(kKey);
    if (*s.backend == Backend::SecretService) Enqueue(s, Op{DataDirAttribute(), std::nullopt});
}

TokenStore::Backend TokenStore::backend() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    return *s.backend;
}

void TokenStore::Flush() {
    StoreState& s = S();
    std::unique_lock lock(s.mutex);
    // Both tests are needed: pending is already empty while the worker is still writing. With
    // nothing queued this returns at once, even if no worker was started.
    s.idle.wait(lock, [&] { return !s.pending && !s.busy; });
}

void TokenStore::Reset() {
    // Called before the lock is taken, because Flush locks the same mutex, which is not recursive.
    Flush();
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    s.backend.reset();
    s.cached.reset();
}

void TokenStore::SetSecretServiceDisabled(bool disabled) {
    // Drops the earlier decision, so the next use decides again under the new flag. It takes the
    // mutex itself and must therefore come before the lock.
    Reset();
    std::lock_guard lock(S().mutex);
    S().disabled = disabled;
}

}  // namespace Quarlo::SSO
