#include "engine/settings/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/core/Log.h"

namespace hf {

namespace {

struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::filesystem::path path;
    std::map<std::string, PrefEntry, std::less<>> cache;
    bool warnedMemoryOnly = false;
};

Store& S() {
    static Store s;
    return s;
}

std::string SqlError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

void Finalize(Store& s) {
    if (s.upsert) sqlite3_finalize(s.upsert);
    if (s.remove) sqlite3_finalize(s.remove);
    s.upsert = s.remove = nullptr;
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

bool Exec(sqlite3* db, const char* sql, std::string* err) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        if (err) *err = msg ? msg : SqlError(db);
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Opens the file and reads everything; any failure means the file cannot be trusted.
bool TryOpen(Store& s, const std::filesystem::path& file, std::string* err) {
    // Create the file owner-only before SQLite touches it; its -wal/-shm files copy these bits.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *err = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    if (sqlite3_open_v2(file.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        *err = SqlError(s.db);
        Finalize(s);
        return false;
    }
    sqlite3_busy_timeout(s.db, 2000);
    // WAL with synchronous=NORMAL: a commit is in the log file when the call returns, so a killed
    // process loses nothing; only a power cut may drop the newest commits.
    if (!Exec(s.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", err) ||
        !Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);",
              err)) {
        Finalize(s);
        return false;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(s.db, "PRAGMA quick_check;", -1, &q, nullptr) != SQLITE_OK) {
        *err = SqlError(s.db);
        Finalize(s);
        return false;
    }
    std::string check;
    while (sqlite3_step(q) == SQLITE_ROW) check += reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    if (check != "ok") {
        *err = "integrity check failed: " + check;
        Finalize(s);
        return false;
    }
    s.cache.clear();
    if (sqlite3_prepare_v2(s.db, "SELECT key, type, value FROM prefs;", -1, &q, nullptr) != SQLITE_OK) {
        *err = SqlError(s.db);
        Finalize(s);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        PrefEntry e;
        e.key = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        int type = sqlite3_column_int(q, 1);
        if (type == 0) {
            e.type = PrefType::Int;
            e.intValue = static_cast<int>(sqlite3_column_int64(q, 2));
        } else if (type == 1) {
            e.type = PrefType::Float;
            e.floatValue = static_cast<float>(sqlite3_column_double(q, 2));
        } else {
            e.type = PrefType::String;
            const unsigned char* t = sqlite3_column_text(q, 2);
            e.stringValue = t ? reinterpret_cast<const char*>(t) : "";
        }
        s.cache[e.key] = e;
    }
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) {
        *err = SqlError(s.db);
        Finalize(s);
        return false;
    }
    if (sqlite3_prepare_v2(s.db,
                           "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                           "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value;",
                           -1, &s.upsert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1;", -1, &s.remove, nullptr) != SQLITE_OK) {
        *err = SqlError(s.db);
        Finalize(s);
        return false;
    }
    return true;
}

void MoveAside(const std::filesystem::path& file, std::filesystem::path* movedTo) {
    std::error_code ec;
    std::filesystem::path target;
    for (int n = 1;; ++n) {
        target = file;
        target += ".corrupt-" + std::to_string(n);
        if (!std::filesystem::exists(target, ec)) break;
    }
    std::filesystem::rename(file, target, ec);
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = file;
        side += suffix;
        if (std::filesystem::exists(side, ec)) {
            std::filesystem::path sideTarget = target;
            sideTarget += suffix;
            std::filesystem::rename(side, sideTarget, ec);
        }
    }
    *movedTo = target;
}

void Persist(const PrefEntry& e) {
    Store& s = S();
    if (!s.db) {
        if (!s.warnedMemoryOnly) {
            s.warnedMemoryOnly = true;
            Log::Warning("Settings store is not open; values are kept in memory only");
        }
        return;
    }
    sqlite3_reset(s.upsert);
    sqlite3_bind_text(s.upsert, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(s.upsert, 2, static_cast<int>(e.type));
    switch (e.type) {
        case PrefType::Int: sqlite3_bind_int(s.upsert, 3, e.intValue); break;
        case PrefType::Float: sqlite3_bind_double(s.upsert, 3, static_cast<double>(e.floatValue)); break;
        case PrefType::String:
            sqlite3_bind_text(s.upsert, 3, e.stringValue.data(), static_cast<int>(e.stringValue.size()), SQLITE_TRANSIENT);
            break;
    }
    if (sqlite3_step(s.upsert) != SQLITE_DONE)
        Log::Error("Settings store: could not save '" + e.key + "': " + SqlError(s.db));
    sqlite3_reset(s.upsert);
}

const PrefEntry* Lookup(std::string_view key) {
    auto& c = S().cache;
    auto it = c.find(key);
    return it == c.end() ? nullptr : &it->second;
}

}  // namespace

std::string PrefEntry::ToText() const {
    switch (type) {
        case PrefType::Int: return std::to_string(intValue);
        case PrefType::Float: {
            std::ostringstream o;
            o.precision(9);
            o << floatValue;
            return o.str();
        }
        case PrefType::String: return stringValue;
    }
    return {};
}

std::filesystem::path Prefs::DefaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "holdfast";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/holdfast";
    return std::filesystem::current_path() / ".holdfast";
}

bool Prefs::Open(const std::filesystem::path& dataDir, std::string* notice) {
    Close();
    Store& s = S();
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::string msg = "Settings store: cannot create data directory " + dataDir.string() + ": " + ec.message();
        Log::Error(msg);
        if (notice) *notice = msg;
        return false;
    }
    ::chmod(dataDir.c_str(), 0700);
    s.path = dataDir / "settings.db";
    std::string err;
    if (TryOpen(s, s.path, &err)) return true;

    std::filesystem::path moved;
    MoveAside(s.path, &moved);
    std::string msg = "Settings store " + s.path.string() + " is unreadable (" + err + "); moved it to " +
                      moved.string() + " and started from defaults";
    Log::Error(msg);
    if (notice) *notice = msg;
    std::string err2;
    if (TryOpen(s, s.path, &err2)) return true;
    Log::Error("Settings store: cannot create " + s.path.string() + ": " + err2 + "; keeping settings in memory");
    s.cache.clear();
    return false;
}

void Prefs::Close() {
    Store& s = S();
    Finalize(s);
    s.cache.clear();
    s.path.clear();
    s.warnedMemoryOnly = false;
}

bool Prefs::isOpen() { return S().db != nullptr; }
std::filesystem::path Prefs::databasePath() { return S().path; }

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const PrefEntry* e = Lookup(key);
    return (e && e->type == PrefType::Int) ? e->intValue : defaultValue;
}

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const PrefEntry* e = Lookup(key);
    return (e && e->type == PrefType::Float) ? e->floatValue : defaultValue;
}

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const PrefEntry* e = Lookup(key);
    return (e && e->type == PrefType::String) ? e->stringValue : std::string(defaultValue);
}

void Prefs::SetInt(std::string_view key, int value) {
    PrefEntry e{std::string(key), PrefType::Int, value, 0, {}};
    Persist(e);
    S().cache[e.key] = std::move(e);
}

void Prefs::SetFloat(std::string_view key, float value) {
    PrefEntry e{std::string(key), PrefType::Float, 0, value, {}};
    Persist(e);
    S().cache[e.key] = std::move(e);
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    PrefEntry e{std::string(key), PrefType::String, 0, 0, std::string(value)};
    Persist(e);
    S().cache[e.key] = std::move(e);
}

bool Prefs::HasKey(std::string_view key) { return Lookup(key) != nullptr; }

void Prefs::DeleteKey(std::string_view key) {
    Store& s = S();
    auto it = s.cache.find(key);
    if (it == s.cache.end()) return;
    if (s.db) {
        sqlite3_reset(s.remove);
        sqlite3_bind_text(s.remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s.remove) != SQLITE_DONE)
            Log::Error("Settings store: could not delete '" + std::string(key) + "': " + SqlError(s.db));
        sqlite3_reset(s.remove);
    }
    s.cache.erase(it);
}

void Prefs::DeleteAll() {
    Store& s = S();
    if (s.db) {
        std::string err;
        if (!Exec(s.db, "DELETE FROM prefs;", &err)) Log::Error("Settings store: could not clear: " + err);
    }
    s.cache.clear();
}

std::vector<PrefEntry> Prefs::Entries() {
    std::vector<PrefEntry> out;
    for (auto& [k, e] : S().cache) out.push_back(e);
    return out;
}

std::optional<PrefEntry> Prefs::Find(std::string_view key) {
    const PrefEntry* e = Lookup(key);
    if (!e) return std::nullopt;
    return *e;
}

}  // namespace hf
