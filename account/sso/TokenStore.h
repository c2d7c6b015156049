#pragma once
// Where the stored login ("QuarloTokenInfo", the JSON text of the token record) is kept.
//
// With a Secret Service provider on the session bus (GNOME Keyring, KWallet), the record goes
// there and the settings store holds only a marker under the same key, so the token never
// sits in the settings database. Without one, or when the provider cannot keep it (no default
// keyring and none could be made, a locked one), the record stays in the settings store,
// which is its owner's only; that is said once, in the log and in notice().
//
// A stored login is never dropped because the keyring cannot be read at one start (locked,
// not running, no session bus): the marker stays and the login is used again once the keyring
// is back. Only Delete() (a logout, a refused refresh, a login expired for good) removes it.
//
// A login stored in the settings store by an earlier version is moved into the Secret Service
// on the first start that finds one.
//
// Threading: the first use (at start-up) reads the Secret Service on the calling thread; after
// that, reads come from memory and keyring writes and deletes are handed to one worker thread,
// so the main thread never waits on the bus during play. What the worker finished is applied
// on the calling thread by Pump() (every frame, and inside every other call); Flush() waits
// for the worker and reports whether everything reached disk.
#include <optional>
#include <string>

namespace Quarlo::SSO {

class TokenStore {
public:
    static constexpr const char* kKey = "QuarloTokenInfo";
    static constexpr const char* kMarker = "secret-service:v1";

    enum class Backend { SecretService, SettingsStore };

    // A record readable now.
    static bool Has();
    // The record's text; "" when none is readable.
    static std::string Load();
    // False when the record could not be kept at all (see lastError()). A keyring write is
    // confirmed later: Flush() tells whether it, or its fallback, reached disk.
    static bool Save(const std::string& recordJson);
    // False when the stored login could not be removed (the settings store refused, or it sits
    // in a keyring that cannot be reached now; it is then left as it was).
    static bool Delete();

    // A stored login in a keyring that cannot be read at this start (locked, not running).
    static bool HeldElsewhere();
    // The same, without deciding anything: false before the first use (as on a build whose
    // logins are not kept here at all).
    static bool HeldElsewhereKnown();

    // Which store takes the next save (decided at the first use after Reset).
    static Backend backend();
    // Applies what the worker finished: a keyring write that failed falls back to the
    // settings store. Call on the thread that uses the settings store.
    static void Pump();
    // Waits until the worker has written everything handed to it, then Pump(). True when
    // every save and delete since the last Flush reached disk.
    static bool Flush();
    // Why the last save or delete did not reach disk; "" when they all did.
    static std::string lastError();
    // One line for the player about where the login is kept, when that is not the keyring;
    // "" otherwise (or before the first use).
    static std::string notice();

    // Forgets what was decided and cached (a new data directory, tests). Flushes first.
    static void Reset();
    // Tests: ignore any Secret Service, as on a machine without one.
    static void SetSecretServiceDisabled(bool disabled);
};

}  // namespace Quarlo::SSO
