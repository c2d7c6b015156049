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
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", TokenStore::kKey, "data_dir",
                                                dataDir.c_str(), nullptr);
    if (error) {
        r.error = TakeError(error);
        return r;
    }
    r.ok = true;
    if (secret) {
        r.value = std::string(secret);
        secret_password_free(secret);
    }
#else
    (void)dataDir;
    r.error = "built without libsecret";
#endif
    return r;
}

// The collection a new item goes to: the default one, made when the service offers to (the
// desktop asks the player for its password then). Without it the store falls back.
#ifdef HF_HAVE_LIBSECRET
bool EnsureDefaultCollection(std::string& error) {
    GError* e = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e);
    if (!service) {
        error = TakeError(e);
        return false;
    }
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, nullptr, &e);
    if (e) g_clear_error(&e);
    if (!collection) {
        collection = secret_collection_create_sync(service, "Login", SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_CREATE_NONE, nullptr, &e);
        if (!collection) {
            error = "the keyring has no default collection and none could be made" +
                    (e ? " (" + TakeError(e) + ")" : std::string());
            g_object_unref(service);
            return false;
        }
    }
    g_object_unref(collection);
    g_object_unref(service);
    return true;
}
#endif

// Stores and reads back: only a record the next start can read counts as saved.
SecretResult SecretStore(const std::string& dataDir, const std::string& text) {
    SecretResult r;
#ifdef HF_HAVE_LIBSECRET
    if (!EnsureDefaultCollection(r.error)) return r;
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Holdfast: Quarlo login", text.c_str(),
                                             nullptr, &error, "key", TokenStore::kKey, "data_dir", dataDir.c_str(),
                                             nullptr);
    if (error) {
        r.error = TakeError(error);
        return r;
    }
    if (!ok) {
        r.error = "the keyring refused the item";
        return r;
    }
    SecretResult back = SecretLookup(dataDir);
    if (!back.ok) r.error = "the item could not be read back (" + back.error + ")";
    else if (back.value != text) r.error = "the keyring did not keep the item";
    r.ok = r.error.empty();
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

// Why a lookup that answered found nothing: a locked default keyring says so.
std::string WhyUnreadable(bool& locked) {
    locked = false;
#ifdef HF_HAVE_LIBSECRET
    GError* e = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e);
    if (!service) return TakeError(e);
    std::string why = "the keyring was reset or is locked";
    SecretCollection* c =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &e);
    if (e) g_clear_error(&e);
    if (!c) why = "the keyring has no default collection";
    else if (secret_collection_get_locked(c)) {
        why = "the keyring is locked";
        locked = true;
    }
    if (c) g_object_unref(c);
    g_object_unref(service);
    return why;
#else
    return "built without libsecret";
#endif
}

// ---- state and the writer thread ------------------------------------------------------------

struct Op {
    // Fixed when the write is queued, so the worker does not have to work out the directory later.
    std::string dataDir;
    std::optional<std::string> store;  // nullopt: clear
};

struct Done {
    Op op;
    SecretResult result;
};

struct StoreState {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::optional<TokenStore::Backend> backend;
    std::optional<std::string> cached;  // the record as last loaded or saved
    bool heldElsewhere = false;         // a marker whose keyring cannot be read at this start
    bool keyringLocked = false;         // ... because its keyring is locked
    bool serviceReachable = false;      // the Secret Service answered at the first use
    std::optional<Op> pending;          // the latest write wins: earlier ones are superseded
    std::optional<Done> done;           // what the worker finished, for Pump
    bool busy = false;
    bool stopping = false;
    bool disabled = false;
    bool failedSinceFlush = false;
    bool fallbackSaid = false;
    std::string lastError;
    std::string notice;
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

void Fail(StoreState& s, const std::string& why) {
    s.failedSinceFlush = true;
    s.lastError = why;
}

void WorkerLoop() {
    StoreState& s = S();
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.pending || s.stopping; });
        if (!s.pending) return;  // stopping with nothing left to write
        Op op = std::move(*s.pending);
        s.pending.reset();
        s.busy = true;
        lock.unlock();
        SecretResult r = op.store ? SecretStore(op.dataDir, *op.store) : SecretClear(op.dataDir);
        lock.lock();
        // A write superseded while it ran is replaced by the newer one, which will report.
        if (!s.pending) s.done = Done{std::move(op), std::move(r)};
        s.busy = false;
        s.idle.notify_all();
    }
}

// Hands a write to the worker (started on first use). Caller holds the lock.
void Enqueue(StoreState& s, Op op) {
    s.pending = std::move(op);
    s.done.reset();
    if (!s.worker.joinable()) s.worker = std::thread(WorkerLoop);
    s.wake.notify_one();
}

// The record goes to the settings store, its owner's only. Caller holds the lock.
bool KeepInSettings(StoreState& s, const std::string& text) {
    if (hf::Prefs::SetString(TokenStore::kKey, text)) return true;
    Fail(s, "the settings store could not save it (" + hf::Prefs::lastError() + ")");
    hf::Log::Error("Account: the login could not be saved: " + s.lastError);
    s.notice = "Login not saved: the next start will ask you to sign in again";
    return false;
}

// A sign-out that left the login on disk is said on the account screen too.
void FailDelete(StoreState& s, const std::string& why) {
    Fail(s, why);
    hf::Log::Error("Account: the login could not be removed: " + why);
    s.notice = "Sign-out failed: the saved login could not be removed";
}

// Applies a finished keyring write on the caller's thread. Caller holds the lock.
void PumpLocked(StoreState& s) {
    if (!s.done) return;
    Done d = std::move(*s.done);
    s.done.reset();
    if (d.result.ok) {
        if (d.op.store && hf::Prefs::GetString(TokenStore::kKey) != TokenStore::kMarker &&
            !hf::Prefs::SetString(TokenStore::kKey, TokenStore::kMarker))
            Fail(s, "the settings store could not record where the login is (" + hf::Prefs::lastError() + ")");
        return;
    }
    if (!d.op.store) {
        FailDelete(s, "the Secret Service could not remove it (" + d.result.error + ")");
        return;
    }
    // The keyring cannot keep it: the settings store does, for the rest of this run.
    s.backend = TokenStore::Backend::SettingsStore;
    if (!s.fallbackSaid) {
        s.fallbackSaid = true;
        hf::Log::Warning("Account: the login could not be saved in the Secret Service (" + d.result.error +
                         "); it is kept in the settings store, readable by this user only");
    }
    s.notice = "Login kept in the game's settings (the system keyring could not take it)";
    if (KeepInSettings(s, *d.op.store)) s.heldElsewhere = false;
}

// First use: choose the store, read the record, move an old one over. Caller holds the lock.
void Decide(StoreState& s) {
    PumpLocked(s);
    if (s.backend) return;
    const std::string dir = DataDirAttribute();
    std::string stored = hf::Prefs::GetString(TokenStore::kKey);
    const bool hasStored = hf::Prefs::HasKey(TokenStore::kKey);
    const bool marker = hasStored && stored == TokenStore::kMarker;
    s.heldElsewhere = s.keyringLocked = s.serviceReachable = false;
    // Replaced tokens must not linger in the database's free pages, whatever the library's default.
    if (hf::Prefs::isWritable() && !hf::Prefs::SetSecureDelete(true))
        hf::Log::Warning("Account: the settings store could not be set to overwrite deleted data");
    std::string why = s.disabled ? "turned off" : "no session bus";
    if (!s.disabled && SessionBusPresent()) {
        SecretResult found = SecretLookup(dir);
        if (found.ok) {
            s.backend = TokenStore::Backend::SecretService;
            s.serviceReachable = true;
            if (hasStored && !marker) {
                // A login kept in the settings store by an earlier version, or by a start whose
                // keyring could not take it: move it.
                SecretResult moved = SecretStore(dir, stored);
                s.cached = stored;
                if (moved.ok && hf::Prefs::SetString(TokenStore::kKey, TokenStore::kMarker)) {
                    // The replaced record's page is still in the store's log file until a checkpoint.
                    if (!hf::Prefs::Checkpoint())
                        hf::Log::Warning("Account: the settings store's log could not be emptied (" +
                                         hf::Prefs::lastError() + "); the old login leaves it when the game closes");
                    hf::Log::Info("Account: the stored login was moved into the Secret Service");
                } else {
                    hf::Log::Warning("Account: the stored login could not be moved into the Secret Service (" +
                                     (moved.ok ? hf::Prefs::lastError() : moved.error) +
                                     "); it stays in the settings store");
                    s.backend = TokenStore::Backend::SettingsStore;
                    s.notice = "Login kept in the game's settings (the system keyring could not take it)";
                    s.fallbackSaid = true;
                }
                return;
            }
            if (marker && found.value) {
                s.cached = *found.value;
            } else if (marker) {
                // Locked, or the keyring lost it: kept as it is, for a start that can read it.
                s.heldElsewhere = true;
                std::string unreadable = WhyUnreadable(s.keyringLocked);
                hf::Log::Warning("Account: the stored login cannot be read from the Secret Service now (" + unreadable +
                                 "); it is kept for the next start");
                s.notice = "Saved login not readable now (" + unreadable + ")";
            }
            // A record without its marker (the settings were deleted) is not used; a new login
            // replaces it, a logout removes it.
            return;
        }
        why = found.error;
    }
    s.backend = TokenStore::Backend::SettingsStore;
    hf::Log::Warning("Account: no Secret Service is available (" + why +
                     "); the login is kept in the settings store, readable by this user only");
    s.notice = "No system keyring: the login is kept in the game's settings, readable by this user only";
    s.fallbackSaid = true;
    if (marker) {
        s.heldElsewhere = true;
        hf::Log::Warning("Account: the stored login is in a Secret Service that cannot be reached now; it is kept for "
                         "a start that can reach it");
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

bool TokenStore::Save(const std::string& recordJson) {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    s.cached = recordJson;
    if (*s.backend == Backend::SettingsStore) {
        if (!KeepInSettings(s, recordJson)) return false;
        s.heldElsewhere = false;
        return true;
    }
    // The marker is written once the keyring confirmed the item (Pump).
    s.heldElsewhere = false;
    Enqueue(s, Op{DataDirAttribute(), recordJson});
    return true;
}

bool TokenStore::Delete() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    if (s.heldElsewhere && (*s.backend == Backend::SettingsStore || s.keyringLocked)) {
        // Removing the marker alone would leave the login in the keyring, hidden.
        FailDelete(s, s.keyringLocked ? "the stored login is in a keyring that is locked now"
                                      : "the stored login is in a Secret Service that cannot be reached now");
        return false;
    }
    if (hf::Prefs::HasKey(kKey) && !hf::Prefs::DeleteKey(kKey)) {
        // Still on disk, so still the login of this run too.
        FailDelete(s, "the settings store could not remove it (" + hf::Prefs::lastError() + ")");
        return false;
    }
    s.cached.reset();
    s.heldElsewhere = false;
    // Also after a fallback: an older item in the keyring goes with the login.
    if (s.serviceReachable) Enqueue(s, Op{DataDirAttribute(), std::nullopt});
    return true;
}

bool TokenStore::HeldElsewhere() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    return s.heldElsewhere;
}

bool TokenStore::HeldElsewhereKnown() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    return s.backend && s.heldElsewhere;
}

TokenStore::Backend TokenStore::backend() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    Decide(s);
    return *s.backend;
}

void TokenStore::Pump() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    PumpLocked(s);
}

bool TokenStore::Flush() {
    StoreState& s = S();
    std::unique_lock lock(s.mutex);
    s.idle.wait(lock, [&] { return !s.pending && !s.busy; });
    PumpLocked(s);
    bool ok = !s.failedSinceFlush;
    s.failedSinceFlush = false;
    return ok;
}

std::string TokenStore::lastError() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    return s.lastError;
}

std::string TokenStore::notice() {
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
    PumpLocked(s);
    return s.notice;
}

void TokenStore::Reset() {
    Flush();
    StoreState& s = S();
    std::lock_guard lock(s.mutex);
#ifdef HF_HAVE_LIBSECRET
    // A new start talks to the Secret Service as it is now, which may be another daemon.
    secret_service_disconnect();
#endif
    s.backend.reset();
    s.cached.reset();
    s.heldElsewhere = s.keyringLocked = s.serviceReachable = false;
    s.failedSinceFlush = false;
    s.fallbackSaid = false;
    s.lastError.clear();
    s.notice.clear();
}

void TokenStore::SetSecretServiceDisabled(bool disabled) {
    // Drops the earlier decision, so the next use decides again under the new flag. It takes the
    // mutex itself and must therefore come before the lock.
    Reset();
    std::lock_guard lock(S().mutex);
    S().disabled = disabled;
}

}  // namespace Quarlo::SSO
