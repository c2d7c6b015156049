#pragma once
// Where the stored login ("QuarloTokenInfo", the JSON text of the token record) is kept.
//
// With a Secret Service provider on the session bus (GNOME Keyring, KWallet), the record goes
// there and the settings store holds only a marker under the same key, so the token never
// sits in the settings database. Without one, the record stays in the settings store, which
// is its owner's only; that is warned about once, at start.
//
// A login stored in the settings store by an earlier version is moved into the Secret Service
// on the first start that finds one.
//
// Threading: the first use (at start-up) reads the Secret Service on the calling thread; after
// that, reads come from memory and writes and deletes are handed to one worker thread, so the
// main thread never waits on the bus during play. Flush() waits for them (tools, tests, quit).
#include <optional>
#include <string>

namespace Quarlo::SSO {

class TokenStore {
public:
    static constexpr const char* kKey = "QuarloTokenInfo";
    static constexpr const char* kMarker = "secret-service:v1";

    enum class Backend { SecretService, SettingsStore };

    static bool Has();
    // The record's text; "" when none is stored.
    static std::string Load();
    static void Save(const std::string& recordJson);
    static void Delete();

    // Which store holds the record (decided at the first use after Reset).
    static Backend backend();
    // Waits until the worker has written everything handed to it.
    static void Flush();
    // Forgets what was decided and cached (a new data directory, tests). Flushes first.
    static void Reset();
    // Tests: ignore any Secret Service, as on a machine without one.
    static void SetSecretServiceDisabled(bool disabled);
};

}  // namespace Quarlo::SSO
