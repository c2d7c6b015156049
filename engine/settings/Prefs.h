#pragma once
// The persisted key/value settings store: 32-bit ints, 32-bit floats and strings by key.
// Backed by SQLite (WAL) in the data directory; every set is written through before it
// returns, so a value whose set returned survives the process being killed.
// Reads come from an in-memory copy loaded at open. A key holds one type: reading it as
// another type gives the default, as game engines' preference stores do.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

enum class PrefType { Int = 0, Float = 1, String = 2 };

struct PrefEntry {
    std::string key;
    PrefType type;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string ToText() const;
};

class Prefs {
public:
    // Opens (creating if needed) DIR/settings.db. A folder the store creates is its owner's only;
    // an existing one keeps its mode.
    // - A database that fails its integrity check is moved aside and a fresh one started.
    // - One locked by another program is waited for (a bounded time), then left alone.
    // - One that cannot be written is opened read-only.
    // - A symbolic link in place of settings.db (or its -wal, -shm) is refused, never followed.
    // Anything out of the ordinary is logged and returned in *notice. Returns false when no
    // database could be opened at all; the store then keeps working in memory.
    static bool Open(const std::filesystem::path& dataDir, std::string* notice = nullptr);
    static void Close();
    static bool isOpen();
    // Open and able to save: not read-only.
    static bool isWritable();
    static std::filesystem::path databasePath();
    // Why the last open, save or delete failed; empty after a clean open.
    static std::string lastError();
    // Whether SQLite overwrites deleted content with zeros on this connection (SQLite's
    // secure_delete), for values that must not linger in free pages once replaced. The
    // system library's default differs between builds; the setting holds until Close().
    static bool SetSecureDelete(bool on);
    // 1 or 0 as the open connection reports it; -1 when nothing is open.
    static int secureDelete();
    // Writes the log file (settings.db-wal) into the database and empties it. Secure delete
    // overwrites the database's own pages only: a replaced value's old page stays in the log
    // until then, and the log is otherwise emptied only when the store is closed.
    static bool Checkpoint();

    // The data directory from --data-dir, else $XDG_DATA_HOME/holdfast, else ~/.local/share/holdfast.
    static std::filesystem::path DefaultDataDir();
    // Creates DIR (and missing parents) when it does not exist; the folder itself is made its
    // owner's only. An existing folder, or one a symbolic link leads to, keeps the mode its
    // owner gave it. False, with the reason in *error, when DIR is not a usable folder.
    static bool CreateDataDirectory(const std::filesystem::path& dir, std::string* error);

    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    // The setters and deletes change the in-memory copy in any case and return whether the
    // change reached the database (see lastError() when it did not).
    static bool SetInt(std::string_view key, int value);
    static bool SetFloat(std::string_view key, float value);
    static bool SetString(std::string_view key, std::string_view value);
    // Adds delta to the int under key inside one write transaction that reads the stored value
    // first, so two programs adding to one store both count (a cached total written back would
    // drop the other's change). The stored value (defaultValue when absent or of another type)
    // is first brought into [lo, hi], the sum is taken in 64 bits and kept in [lo, hi].
    // Returns the new value; without a writable database it works on the in-memory copy.
    static int AddInt(std::string_view key, int64_t delta, int defaultValue, int lo, int hi);
    static bool HasKey(std::string_view key);
    static bool DeleteKey(std::string_view key);
    static bool DeleteAll();
    // Writes are already durable; kept for callers that ask explicitly.
    static void Save() {}

    static std::vector<PrefEntry> Entries();
    static std::optional<PrefEntry> Find(std::string_view key);
};

}  // namespace hf
