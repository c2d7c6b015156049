#include "engine/settings/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "engine/core/Log.h"

namespace hf {

namespace {

// How long an open or a write waits for another program's lock before giving up.
constexpr int kLockWaitMs = 2000;

struct Store {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* remove = nullptr;
    std::filesystem::path path;  // as the player named it, for messages
    std::filesystem::path file;  // the same with the folder's links resolved, for opening
    // The transparent comparator lets a string_view be looked up without building a std::string.
    std::map<std::string, PrefEntry, std::less<>> cache;
    bool readOnly = false;
    bool warnedMemoryOnly = false;
    std::string lastError;
};

// Created on first use, so it does not depend on the order in which other files' statics are
// initialised.
Store& S() {
    static Store s;
    return s;
}

std::string SqlError(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

void Finalize(Store& s) {
    if (s.insert) sqlite3_finalize(s.insert);
    if (s.remove) sqlite3_finalize(s.remove);
    s.insert = s.remove = nullptr;
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
    s.readOnly = false;
}

// What went wrong with an open, and so what may be done about it: only Corrupt allows moving
// the file aside; a locked or unwritable file holds the player's progress and stays put.
enum class Outcome { Ok, Corrupt, Locked, NotWritable, Failed };

struct Attempt {
    Outcome outcome = Outcome::Ok;
    std::string error;
};

// Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff is 5, SQLITE_BUSY.
Outcome Classify(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return Outcome::Ok;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return Outcome::Locked;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return Outcome::Corrupt;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN: return Outcome::NotWritable;
        default: return Outcome::Failed;
    }
}

// Copies the message before Finalize, since its text belongs to the connection being closed. A
// success code passed in becomes Failed, so a closed store is not reported as Ok.
Attempt SqlFailure(Store& s, int rc, const std::string& what = {}) {
    Attempt a{Classify(rc), what.empty() ? SqlError(s.db) : what};
    if (a.outcome == Outcome::Ok) a.outcome = Outcome::Failed;
    Finalize(s);
    return a;
}

// Writes *err on failure alone. SQLite allocates the message, so sqlite3_free has to release it;
// null is accepted there.
int Exec(sqlite3* db, const char* sql, std::string* err) {
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK && err) *err = msg ? msg : SqlError(db);
    sqlite3_free(msg);
    return rc;
}

// One row of the table into e; false, with the reason, for a row this store would never have
// written (another program's edit, a hand-made table): a key that is not text, an unknown
// type, a value of the wrong kind or out of the type's range.
bool ReadRow(sqlite3_stmt* q, PrefEntry& e, std::string& why) {
    if (sqlite3_column_type(q, 0) != SQLITE_TEXT) {
        why = sqlite3_column_type(q, 0) == SQLITE_NULL ? "a key that is NULL" : "a key that is not text";
        return false;
    }
    e.key.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), static_cast<size_t>(sqlite3_column_bytes(q, 0)));
    const int valueType = sqlite3_column_type(q, 2);
    const sqlite3_int64 type = sqlite3_column_type(q, 1) == SQLITE_INTEGER ? sqlite3_column_int64(q, 1) : -1;
    auto bad = [&](const char* what) {
        why = "'" + e.key + "' " + what;
        return false;
    };
    switch (type) {
        case 0: {
            if (valueType != SQLITE_INTEGER) return bad("is an int without a whole number");
            const sqlite3_int64 v = sqlite3_column_int64(q, 2);
            if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
                return bad("is an int out of the 32-bit range");
            e.type = PrefType::Int;
            e.intValue = static_cast<int>(v);
            return true;
        }
        case 1: {
            if (valueType != SQLITE_FLOAT && valueType != SQLITE_INTEGER) return bad("is a float without a number");
            const double v = sqlite3_column_double(q, 2);
            if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
                return bad("is a float out of range");
            e.type = PrefType::Float;
            e.floatValue = static_cast<float>(v);
            return true;
        }
        case 2: {
            if (valueType != SQLITE_TEXT) return bad("is a string without text");
            e.type = PrefType::String;
            e.stringValue.assign(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)),
                                 static_cast<size_t>(sqlite3_column_bytes(q, 2)));
            return true;
        }
        default: return bad("has an unknown type");
    }
}

// Checks and reads the database s.db has open; any failure closes it.
Attempt Load(Store& s) {
    sqlite3_busy_timeout(s.db, kLockWaitMs);
    std::string err;
    if (!s.readOnly) {
        // WAL with synchronous=NORMAL: a commit is in the log file when the call returns, so a
        // killed process loses nothing; only a power cut may drop the newest commits.
        int rc = Exec(s.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &err);
        if (rc == SQLITE_OK)
            rc = Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value);",
                      &err);
        if (rc != SQLITE_OK) return SqlFailure(s, rc, err);
    }
    sqlite3_stmt* q = nullptr;
    int rc = sqlite3_prepare_v2(s.db, "PRAGMA quick_check;", -1, &q, nullptr);
    if (rc != SQLITE_OK) return SqlFailure(s, rc);
    std::string check;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) check += reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    sqlite3_finalize(q);
    if (rc != SQLITE_DONE) return SqlFailure(s, rc);
    if (check != "ok") return SqlFailure(s, SQLITE_CORRUPT, "integrity check failed: " + check);

    s.cache.clear();
    // A read-only file may predate the table (an empty file, say): it then holds nothing.
    bool hasTable = true;
    if (s.readOnly) {
        rc = sqlite3_prepare_v2(s.db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs';", -1, &q,
                                nullptr);
        if (rc != SQLITE_OK) return SqlFailure(s, rc);
        rc = sqlite3_step(q);
        hasTable = rc == SQLITE_ROW;
        sqlite3_finalize(q);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqlFailure(s, rc);
    }
    if (hasTable) {
        rc = sqlite3_prepare_v2(s.db, "SELECT key, type, value FROM prefs;", -1, &q, nullptr);
        // A table without these columns was not made by this store: it is set aside like a
        // corrupt file rather than leaving the player without saves.
        if (rc == SQLITE_ERROR) return SqlFailure(s, SQLITE_CORRUPT, "the prefs table is not the store's: " + SqlError(s.db));
        if (rc != SQLITE_OK) return SqlFailure(s, rc);
        int skipped = 0;
        std::string firstSkipped;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            PrefEntry e;
            std::string why;
            if (!ReadRow(q, e, why)) {
                if (skipped++ == 0) firstSkipped = why;
                continue;
            }
            s.cache[e.key] = std::move(e);
        }
        if (skipped > 0)
            Log::Warning("Settings store " + s.path.string() + ": skipped " + std::to_string(skipped) +
                         (skipped == 1 ? " row that does" : " rows that do") + " not fit the store (" + firstSkipped +
                         (skipped > 1 ? ", ..." : "") + "); the other values are used");
        sqlite3_finalize(q);
        if (rc != SQLITE_DONE) {
            s.cache.clear();
            return SqlFailure(s, rc);
        }
    }
    if (s.readOnly) return {};
    // A delete and an insert rather than an upsert: it needs no unique index on key, so a table
    // another program made without one still takes changes.
    if ((rc = sqlite3_prepare_v2(s.db, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3);", -1, &s.insert,
                                 nullptr)) != SQLITE_OK ||
        (rc = sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1;", -1, &s.remove, nullptr)) != SQLITE_OK) {
        s.cache.clear();
        return SqlFailure(s, rc);
    }
    return {};
}

Attempt OpenReadWrite(Store& s) {
    // Create the file owner-only before SQLite touches it; its -wal/-shm files copy these bits.
    // O_NOFOLLOW: a link planted in place of the file must not redirect the store, nor its mode.
    int fd = ::open(s.file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        int e = errno;
        // Permission errors and a read-only file system become NotWritable, which makes Open try
        // reading instead. Other errors, a symbolic link among them, stay Failed and end the open.
        Attempt a{Outcome::Failed, std::strerror(e)};
        if (e == EACCES || e == EPERM || e == EROFS) a.outcome = Outcome::NotWritable;
        if (e == ELOOP) a.error = "it is a symbolic link";
        return a;
    }
    struct stat st {};
    // Tightens an existing file that this user owns: mode 0644 has 044 in the group and other
    // bits, so it becomes 0600. A file of another owner keeps its mode.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    ::close(fd);
    int rc = sqlite3_open_v2(s.file.c_str(), &s.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    // SQLite usually hands back a connection even when the open fails; SqlFailure reads its
    // message and closes it.
    if (rc != SQLITE_OK) return SqlFailure(s, rc);
    // SQLite quietly opens a file it cannot write read-only.
    if (sqlite3_db_readonly(s.db, "main") == 1) return SqlFailure(s, SQLITE_READONLY, "the file is read-only");
    return Load(s);
}

// file: URI of an absolute path, with the characters a URI gives meaning to escaped.
std::string FileUri(const std::filesystem::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    // Bytes are taken unsigned so that those above 127 index the hex table correctly. A space,
    // 0x20, gives digits 2 and 0 and becomes %20; a UTF-8 character is escaped byte by byte.
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // The immutable flag tells SQLite that the file will not change, so it reads without locks or
    // a shared-memory file.
    return out + "?immutable=1";
}

Attempt OpenReadOnly(Store& s) {
    // Set before Load, which uses it to skip the writing steps.
    s.readOnly = true;
    int rc = sqlite3_open_v2(s.file.c_str(), &s.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) return SqlFailure(s, rc);
    Attempt a = Load(s);
    if (a.outcome != Outcome::NotWritable) return a;
    // A WAL database in a folder that cannot be written has no shared-memory file to read
    // through. With no log beside it, the main file is the whole store and can be read as is.
    std::error_code ec;
    std::filesystem::path wal = s.file;
    wal += "-wal";
    auto walSize = std::filesystem::file_size(wal, ec);
    // A log with content may hold commits that the main file lacks, and reading without it could
    // show old values, so the first failure stands. A missing log makes file_size report an error
    // and passes this test.
    if (!ec && walSize > 0) return a;
    // The failed attempt went through Finalize, which cleared the flag.
    s.readOnly = true;
    rc = sqlite3_open_v2(FileUri(s.file).c_str(), &s.db,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) return SqlFailure(s, rc);
    s.readOnly = true;
    return Load(s);
}

// Renames FILE (with its -wal and -shm) to FILE.corrupt-N. False, with the reason in *error,
// when it could not: the file then stays where it is, untouched.
bool MoveAside(const std::filesystem::path& file, std::filesystem::path* movedTo, std::string* error) {
    std::error_code ec;
    std::filesystem::path target;
    // Takes the first free number, so earlier copies are kept: with .corrupt-1 present the file
    // becomes .corrupt-2. The link itself is examined, so a dangling one also counts as taken.
    for (int n = 1;; ++n) {
        target = file;
        target += ".corrupt-" + std::to_string(n);
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) break;
    }
    std::filesystem::rename(file, target, ec);
    if (ec) {
        *error = ec.message();
        return false;
    }
    // Renames done so far, undone newest first if a later one fails.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved{{file, target}};
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = file;
        side += suffix;
        if (!std::filesystem::exists(std::filesystem::symlink_status(side, ec))) continue;
        std::filesystem::path sideTarget = target;
        // The suffix goes after the new name, as in settings.db.corrupt-1-wal, so SQLite still
        // finds the log beside the moved database.
        sideTarget += suffix;
        std::filesystem::rename(side, sideTarget, ec);
        if (ec) {
            // A log left behind would be replayed into the fresh database: put everything back.
            *error = "cannot move " + side.string() + ": " + ec.message();
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) std::filesystem::rename(it->second, it->first, ec);
            return false;
        }
        moved.emplace_back(side, sideTarget);
    }
    *movedTo = target;
    return true;
}

// Replaces the row of e.key, all or nothing (a savepoint nests inside a caller's transaction).
bool WriteRow(Store& s, const PrefEntry& e) {
    std::string err;
    if (Exec(s.db, "SAVEPOINT write_row;", &err) != SQLITE_OK) {
        s.lastError = err;
        return false;
    }
    sqlite3_reset(s.remove);
    sqlite3_bind_text(s.remove, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(s.remove) == SQLITE_DONE;
    sqlite3_reset(s.remove);
    if (ok) {
        sqlite3_reset(s.insert);
        sqlite3_bind_text(s.insert, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s.insert, 2, static_cast<int>(e.type));
        switch (e.type) {
            case PrefType::Int: sqlite3_bind_int(s.insert, 3, e.intValue); break;
            case PrefType::Float: sqlite3_bind_double(s.insert, 3, static_cast<double>(e.floatValue)); break;
            case PrefType::String:
                sqlite3_bind_text(s.insert, 3, e.stringValue.data(), static_cast<int>(e.stringValue.size()),
                                  SQLITE_TRANSIENT);
                break;
        }
        ok = sqlite3_step(s.insert) == SQLITE_DONE;
        sqlite3_reset(s.insert);
    }
    if (!ok) {
        // Keep the statement's message for the caller; the rollback would replace it.
        err = SqlError(s.db);
        Exec(s.db, "ROLLBACK TO write_row; RELEASE write_row;", nullptr);
    } else if (Exec(s.db, "RELEASE write_row;", &err) != SQLITE_OK) {
        ok = false;
    }
    if (!ok) s.lastError = err;
    return ok;
}

bool Persist(const PrefEntry& e) {
    Store& s = S();
    if (!s.db || s.readOnly) {
        if (!s.db) s.lastError = "the settings store is not open";
        else s.lastError = "the settings store " + s.path.string() + " was opened read-only";
        if (!s.warnedMemoryOnly) {
            s.warnedMemoryOnly = true;
            Log::Warning("Settings store: " + s.lastError + "; values are kept in memory only");
        }
        return false;
    }
    bool ok = WriteRow(s, e);
    if (!ok) {
        Log::Error("Settings store: could not save '" + e.key + "': " + s.lastError);
    }
    return ok;
}

// The pointer leads into the cache and holds until that entry is erased or the cache is cleared,
// so callers copy what they need at once.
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
            // Nine significant digits are enough to restore a float exactly; 0.1f prints as
            // 0.100000001.
            o.precision(9);
            o << floatValue;
            return o.str();
        }
        case PrefType::String: return stringValue;
    }
    return {};
}

std::filesystem::path Prefs::DefaultDataDir() {
    // An unset or empty variable falls through to the next choice, ending at the working
    // directory. With XDG_DATA_HOME=/data the result is /data/holdfast.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "holdfast";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/holdfast";
    return std::filesystem::current_path() / ".holdfast";
}

// Accepts an existing folder, or a link to one, without touching its mode; a folder made here is
// given mode 0700. On false, *error holds the reason, so error must not be null.
bool Prefs::CreateDataDirectory(const std::filesystem::path& dir, std::string* error) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *error = dir.string() + " is not a directory";
        return false;
    }
    // A missing path is the one failure that creating the folder can cure; others, such as a
    // parent that may not be searched, are reported.
    if (errno != ENOENT) {
        *error = "cannot use the data directory " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    // Missing parents are made with the default mode, and the private mode applies to the last
    // folder alone. The comparison excludes a root path, which is its own parent.
    if (dir.has_parent_path() && dir.parent_path() != dir) std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) {
        *error = "cannot create the data directory " + dir.string() + ": " + ec.message();
        return false;
    }
    if (::mkdir(dir.c_str(), 0700) != 0) {
        // Another process may have made it in the meantime; then it is theirs to set.
        if (errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        *error = "cannot create the data directory " + dir.string() + ": " + std::strerror(errno);
        return false;
    }
    // The umask may have taken bits from mkdir's mode; the folder just made is set exactly,
    // through a descriptor so that nothing swapped in at that name is changed instead.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Setting the mode is a best effort: if the folder cannot be opened, the call still succeeds.
    if (fd >= 0) {
        ::fchmod(fd, 0700);
        ::close(fd);
    }
    return true;
}

// True means a database is open, including a read-only one or a fresh one made after corruption,
// so callers that need saving should ask isWritable. False leaves an empty cache that still works
// in memory. The notice is written just when there is something to report.
bool Prefs::Open(const std::filesystem::path& dataDir, std::string* notice) {
    Close();
    Store& s = S();
    auto report = [&](LogLevel level, const std::string& msg) {
        Log::Write(level, msg);
        if (notice) *notice = msg;
    };
    auto fail = [&](const std::string& msg) {
        s.lastError = msg;
        report(LogLevel::Error, msg + "; settings are kept in memory only and not saved");
        s.cache.clear();
        return false;
    };

    std::string err;
    if (!CreateDataDirectory(dataDir, &err)) return fail("Settings store: " + err);
    s.path = dataDir / "settings.db";
    const std::string name = s.path.string();
    // The folder may be a link the player made; the file inside it never is (SQLite is told
    // not to follow one, and that holds for every part of the path it is given).
    std::error_code ec;
    // Resolving needs an existing folder, so this comes after CreateDataDirectory.
    s.file = std::filesystem::canonical(dataDir, ec) / "settings.db";
    if (ec) return fail("Settings store: cannot use the data directory " + dataDir.string() + ": " + ec.message());

    // SQLite derives the log and shared-memory names from the main file and opens them itself, so
    // all three are checked beforehand.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path file = s.file;
        file += suffix;
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail("Settings store: " + name + suffix + " is a symbolic link; refusing to open it");
    }
    struct stat st {};
    // Taken before OpenReadWrite, which creates a missing file and would make a new store look
    // like an existing empty one.
    bool existed = ::lstat(s.file.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode)) return fail("Settings store: " + name + " is not a regular file");
    bool wasEmpty = existed && st.st_size == 0;

    Attempt a = OpenReadWrite(s);
    if (a.outcome == Outcome::NotWritable) {
        // Nothing was there and nothing could be created, so a read-only attempt would have no
        // file to read.
        if (!existed) return fail("Settings store: cannot create " + name + ": " + a.error);
        std::string why = a.error;
        a = OpenReadOnly(s);
        if (a.outcome == Outcome::Ok) {
            s.lastError = "the settings store " + name + " is not writable (" + why + ") and was opened read-only";
            // The report below already tells that changes are not saved, so Persist need not warn
            // again.
            s.warnedMemoryOnly = true;
            report(LogLevel::Warning, "Settings store " + name + " is not writable (" + why +
                                          "); opened it read-only: changes are kept in memory only and not saved");
            return true;
        }
        // Locked and Corrupt results of the read-only attempt go on to the switch and are treated
        // like those of the first one.
        if (a.outcome == Outcome::NotWritable || a.outcome == Outcome::Failed)
            return fail("Settings store " + name + " cannot be opened: " + why + "; read-only: " + a.error);
    }
    switch (a.outcome) {
        case Outcome::Ok:
            if (wasEmpty && s.cache.empty())
                report(LogLevel::Warning, "Settings store " + name + " was empty (zero bytes); started from defaults");
            return true;
        case Outcome::Locked:
            return fail("Settings store " + name + " is locked by another program (" + a.error + ") after waiting " +
                        std::to_string(kLockWaitMs / 1000) + " s; it was left as it is");
        case Outcome::Corrupt: break;
        case Outcome::NotWritable:
        case Outcome::Failed: return fail("Settings store " + name + " cannot be opened: " + a.error);
    }

    std::filesystem::path moved;
    std::string moveError;
    // The failed attempt has already closed the connection, so no handle of this store is open on
    // the files being renamed.
    if (!MoveAside(s.file, &moved, &moveError))
        return fail("Settings store " + name + " is unreadable (" + a.error + ") and could not be moved aside (" +
                    moveError + ")");
    std::string msg = "Settings store " + name + " is unreadable (" + a.error + "); moved it to " + moved.string() +
                      " and started from defaults";
    // Tried once more and no further: a second failure of any kind leaves the settings in memory.
    Attempt fresh = OpenReadWrite(s);
    if (fresh.outcome != Outcome::Ok) return fail(msg + "; cannot create a new one: " + fresh.error);
    // Kept although Open succeeds, so lastError can still tell that the old settings were set
    // aside.
    s.lastError = msg;
    report(LogLevel::Error, msg);
    return true;
}

// Drops the cache too, so values that could not be saved are lost here. Open calls this first,
// which makes reopening start from a clean state.
void Prefs::Close() {
    Store& s = S();
    Finalize(s);
    s.cache.clear();
    s.path.clear();
    s.file.clear();
    s.warnedMemoryOnly = false;
    s.lastError.clear();
}

bool Prefs::isOpen() { return S().db != nullptr; }
bool Prefs::isWritable() { return S().db != nullptr && !S().readOnly; }
std::filesystem::path Prefs::databasePath() { return S().path; }
std::string Prefs::lastError() { return S().lastError; }

bool Prefs::SetSecureDelete(bool on) {
    Store& s = S();
    if (!s.db) return false;
    std::string err;
    if (Exec(s.db, on ? "PRAGMA secure_delete=ON;" : "PRAGMA secure_delete=OFF;", &err) != SQLITE_OK) {
        s.lastError = err;
        return false;
    }
    return secureDelete() == (on ? 1 : 0);
}

bool Prefs::Checkpoint() {
    Store& s = S();
    if (!s.db || s.readOnly) return false;
    int logged = 0, copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(s.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &copied);
    if (rc != SQLITE_OK) {
        s.lastError = sqlite3_errmsg(s.db);
        return false;
    }
    return true;
}

int Prefs::secureDelete() {
    Store& s = S();
    if (!s.db) return -1;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(s.db, "PRAGMA secure_delete;", -1, &q, nullptr) != SQLITE_OK) return -1;
    int v = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int(q, 0) : -1;
    sqlite3_finalize(q);
    return v;
}

// Types are not converted: a key stored as Float 3.0 yields defaultValue here, just as a missing
// key does. The other typed getters work the same way.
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

// Persist runs first because the entry is then moved into the cache. Setting a key again with
// another type replaces both its type and its value.
bool Prefs::SetInt(std::string_view key, int value) {
    PrefEntry e{std::string(key), PrefType::Int, value, 0, {}};
    bool saved = Persist(e);
    S().cache[e.key] = std::move(e);
    return saved;
}

bool Prefs::SetFloat(std::string_view key, float value) {
    PrefEntry e{std::string(key), PrefType::Float, 0, value, {}};
    bool saved = Persist(e);
    S().cache[e.key] = std::move(e);
    return saved;
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
    PrefEntry e{std::string(key), PrefType::String, 0, 0, std::string(value)};
    bool saved = Persist(e);
    S().cache[e.key] = std::move(e);
    return saved;
}

int Prefs::AddInt(std::string_view key, int64_t delta, int defaultValue, int lo, int hi) {
    Store& s = S();
    auto fit = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); };
    // Far from overflowing 64 bits when the stored value is added.
    delta = std::clamp<int64_t>(delta, -(int64_t{1} << 40), int64_t{1} << 40);
    auto fromCache = [&] {
        const PrefEntry* e = Lookup(key);
        return fit(int64_t{fit(e && e->type == PrefType::Int ? e->intValue : defaultValue)} + delta);
    };
    if (!s.db || s.readOnly) {
        const int v = fromCache();
        SetInt(key, v);
        return v;
    }
    std::string err;
    if (Exec(s.db, "BEGIN IMMEDIATE;", &err) != SQLITE_OK) {
        // Another program holds the store past the wait: the change stays in memory.
        s.lastError = err;
        Log::Error("Settings store: could not change '" + std::string(key) + "': " + err);
        const int v = fromCache();
        s.cache[std::string(key)] = PrefEntry{std::string(key), PrefType::Int, v, 0, {}};
        return v;
    }
    int64_t stored = defaultValue;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(s.db, "SELECT type, value FROM prefs WHERE key = ?1;", -1, &q, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(q, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_type(q, 0) == SQLITE_INTEGER &&
            sqlite3_column_int64(q, 0) == static_cast<int>(PrefType::Int) && sqlite3_column_type(q, 1) == SQLITE_INTEGER)
            stored = sqlite3_column_int64(q, 1);
    }
    sqlite3_finalize(q);
    PrefEntry e{std::string(key), PrefType::Int, fit(int64_t{fit(stored)} + delta), 0, {}};
    bool ok = WriteRow(s, e);
    if (ok && Exec(s.db, "COMMIT;", &err) != SQLITE_OK) {
        s.lastError = err;
        ok = false;
    }
    if (!ok) {
        Exec(s.db, "ROLLBACK;", nullptr);
        Log::Error("Settings store: could not save '" + e.key + "': " + s.lastError);
    }
    const int v = e.intValue;
    s.cache[e.key] = std::move(e);
    return v;
}

bool Prefs::HasKey(std::string_view key) { return Lookup(key) != nullptr; }

// A key absent from the cache counts as deleted and returns true, even when the store is closed or
// read-only.
bool Prefs::DeleteKey(std::string_view key) {
    Store& s = S();
    auto it = s.cache.find(key);
    if (it == s.cache.end()) return true;
    // Erased before the database is tried, so the key is gone for this session even if the delete
    // fails; a row left in the file returns at the next open.
    s.cache.erase(it);
    if (!s.db || s.readOnly) {
        s.lastError = s.db ? "the settings store " + s.path.string() + " was opened read-only"
                           : "the settings store is not open";
        return false;
    }
    sqlite3_reset(s.remove);
    sqlite3_bind_text(s.remove, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    bool ok = sqlite3_step(s.remove) == SQLITE_DONE;
    if (!ok) {
        s.lastError = SqlError(s.db);
        Log::Error("Settings store: could not delete '" + std::string(key) + "': " + s.lastError);
    }
    sqlite3_reset(s.remove);
    return ok;
}

bool Prefs::DeleteAll() {
    Store& s = S();
    // The cache is emptied whatever follows; on false the rows may still be in the file and would
    // be loaded again by the next Open.
    s.cache.clear();
    if (!s.db || s.readOnly) {
        s.lastError = s.db ? "the settings store " + s.path.string() + " was opened read-only"
                           : "the settings store is not open";
        return false;
    }
    std::string err;
    if (Exec(s.db, "DELETE FROM prefs;", &err) != SQLITE_OK) {
        s.lastError = err;
        Log::Error("Settings store: could not clear: " + err);
        return false;
    }
    return true;
}

// Returns copies in key order, the order of the map, including values that were not saved.
std::vector<PrefEntry> Prefs::Entries() {
    std::vector<PrefEntry> out;
    for (auto& [k, e] : S().cache) out.push_back(e);
    return out;
}

// Gives a copy of the entry with its type, so later changes to the store do not affect it.
std::optional<PrefEntry> Prefs::Find(std::string_view key) {
    const PrefEntry* e = Lookup(key);
    if (!e) return std::nullopt;
    return *e;
}

}  // namespace hf
