#pragma once
// The persisted key/value settings store: 32-bit ints, 32-bit floats and strings by key.
// Backed by SQLite (WAL) in the data directory; every set is written through before it
// returns, so a value whose set returned survives the process being killed.
// Reads come from an in-memory copy loaded at open. A key holds one type: reading it as
// another type gives the default, as game engines' preference stores do.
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
    // Opens (creating if needed) DIR/settings.db; the folder is made readable by its owner only.
    // A corrupt or unreadable database is moved aside and a fresh one started; the reason is
    // logged and returned in *notice. Returns false only when no database could be opened at all,
    // in which case the store keeps working in memory.
    static bool Open(const std::filesystem::path& dataDir, std::string* notice = nullptr);
    static void Close();
    static bool isOpen();
    static std::filesystem::path databasePath();

    // The data directory from --data-dir, else $XDG_DATA_HOME/holdfast, else ~/.local/share/holdfast.
    static std::filesystem::path DefaultDataDir();

    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();
    // Writes are already durable; kept for callers that ask explicitly.
    static void Save() {}

    static std::vector<PrefEntry> Entries();
    static std::optional<PrefEntry> Find(std::string_view key);
};

}  // namespace hf
