/*
 * Answers the engine's questions about its host from one static state record and a few POSIX
 * calls. The clock methods go through Now(), which takes a fixed instant first, then a test
 * source, then the system clock, and Breakdown() turns the instant into calendar fields with
 * integer arithmetic. The device id is read from the data folder, or created and stored there
 * through WriteFileAtomically(). The clock, data path and device id share one non-recursive mutex,
 * so code that holds it must not call a method that locks it.
 */
#include "engine/platform/Platform.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Crypto.h"
#include "engine/settings/Prefs.h"

extern char** environ;

namespace hf {

namespace {

struct PlatformState {
    std::mutex mutex;
    std::string productName = HF_PRODUCT_NAME;  // the game build names itself
    std::string version = "0.1.0";
    std::optional<std::filesystem::path> dataPath;
    std::string deviceId;
    // The cached id is valid for this folder alone; after a change of data path the next request
    // reads or creates the id of the new folder.
    std::filesystem::path deviceIdDir;  // the folder deviceId was read from
    std::function<Platform::TimePoint()> clockSource;
    std::optional<Platform::TimePoint> fixedTime;
    // Minutes east of UTC. Empty means the system time zone is asked for each instant converted.
    std::optional<int> localOffsetMinutes;
    std::string browserCommand = "xdg-open";
};

// A function-local static is constructed on first use, so this also works when called from another
// file's static initialiser.
PlatformState& State() {
    static PlatformState s;
    return s;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm), so UTC needs no libc state.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Moves day zero to 1 March of year 0, which puts the leap day at the end of the counted year.
    // Traced for z = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, giving 1 January 1970.
    z += 719468;
    // Eras are 400-year blocks of 146097 days. The subtraction makes the division round down for
    // negative days, so doe stays within 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0; five months from March span 153 days, which lets one linear
    // formula replace a table of month lengths.
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year that began before them, hence the extra
    // one.
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

DateTime Breakdown(Platform::TimePoint t, int offsetMinutes) {
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Rounds down rather than towards zero, so the millisecond stays within 0..999 before 1970
    // too: ms = -1 gives second -1 and millisecond 999.
    int64_t secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    DateTime dt;
    dt.unixSeconds = secs;
    dt.utcOffsetMinutes = offsetMinutes;
    dt.millisecond = static_cast<int>(ms - secs * 1000);
    // The offset moves the calendar fields only; unixSeconds keeps naming the same instant.
    int64_t local = secs + int64_t{offsetMinutes} * 60;
    // Rounds down again, so one second before the epoch is day -1 with 86399 seconds left, which
    // reads 23:59:59.
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    int64_t rem = local - days * 86400;
    CivilFromDays(days, dt.year, dt.month, dt.day);
    dt.hour = static_cast<int>(rem / 3600);
    dt.minute = static_cast<int>(rem % 3600 / 60);
    dt.second = static_cast<int>(rem % 60);
    return dt;
}

// The offset is looked up for the given instant, not for today, so daylight saving follows the
// date being shown. A failed conversion counts as UTC.
int SystemOffsetMinutes(Platform::TimePoint t) {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    if (!localtime_r(&tt, &tm)) return 0;
    return static_cast<int>(tm.tm_gmtoff / 60);
}

// Reaps the browser launcher so it does not linger as a zombie; blocks off the main thread.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

const char* PlatformName(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
        case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer: return "OSXPlayer";
        case RuntimePlatform::Android: return "Android";
    }
    return "LinuxPlayer";
}

std::string DateTime::ToIso8601() const {
    char buf[40];
    if (utcOffsetMinutes == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hour, minute, second);
    } else {
        // The sign is printed separately, because dividing a negative offset would put a minus in
        // both parts: -330 becomes "-05:30".
        int off = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day, hour, minute,
                      second, utcOffsetMinutes < 0 ? '-' : '+', off / 60, off % 60);
    }
    return buf;
}

std::string DateTime::ToGeneralString() const {
    // Hours 0 and 12 both show as 12, and 13 shows as 1; AM or PM tells them apart.
    int h12 = hour % 12 == 0 ? 12 : hour % 12;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d/%d/%04d %d:%02d:%02d %s", month, day, year, h12, minute, second,
                  hour < 12 ? "AM" : "PM");
    return buf;
}

RuntimePlatform Platform::platform() {
#if defined(__ANDROID__)
    return RuntimePlatform::Android;
#elif defined(_WIN32)
    return RuntimePlatform::WindowsPlayer;
#elif defined(__APPLE__)
    return RuntimePlatform::OSXPlayer;
#else
    return RuntimePlatform::LinuxPlayer;
#endif
}

const std::string& Platform::productName() { return State().productName; }
const std::string& Platform::version() { return State().version; }
void Platform::SetProductName(std::string name) { State().productName = std::move(name); }
void Platform::SetVersion(std::string version) { State().version = std::move(version); }

std::filesystem::path Platform::persistentDataPath() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.dataPath ? *s.dataPath : Prefs::DefaultDataDir();
}

void Platform::SetPersistentDataPath(std::filesystem::path dir) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.dataPath = std::move(dir);
}

std::string Platform::deviceUniqueIdentifier() {
    // Fetched before locking, because persistentDataPath() takes the same mutex and would deadlock
    // inside the lock.
    const std::filesystem::path dir = persistentDataPath();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.deviceId.empty() && s.deviceIdDir == dir) return s.deviceId;
    s.deviceIdDir = dir;
    const std::filesystem::path file = dir / "device-id";
    // Read without following a link, as it is written.
    if (int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); fd >= 0) {
        char buf[64];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        // A failed or empty read gives an empty string, which the length test below rejects, so a
        // new id is made.
        std::string id(buf, n > 0 ? static_cast<size_t>(n) : 0);
        if (auto nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
        // Accepts just the form written below, 16 bytes as 32 hex digits. Other content is treated
        // as no id and the file is replaced.
        if (id.size() == 32 && Crypto::FromHex(id)) {
            s.deviceId = id;
            return s.deviceId;
        }
    }
    // Cached before the save is tried, so a failed write still gives the same id on later calls
    // for this folder.
    s.deviceId = Crypto::ToHex(Crypto::SecureRandomBytes(16));
    std::string dirError;
    Prefs::CreateDataDirectory(dir, &dirError);
    // As every file of the data folder: a fresh owner-only file renamed into place, so a link
    // planted in its place is replaced, never written through.
    std::string writeError;
    bool ok = WriteFileAtomically(file, s.deviceId + "\n", &writeError);
    // A folder that could not be created is the likelier root cause, so its error is reported
    // ahead of the write error.
    if (!ok && dirError.empty()) dirError = writeError;
    if (!ok)
        Log::Warning("Device id not saved in " + dir.string() + (dirError.empty() ? "" : " (" + dirError + ")") +
                     "; using one for this run only");
    return s.deviceId;
}

bool Platform::WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    // Reads errno when called, so the paths below save it before close and unlink, which may
    // overwrite it, and restore it afterwards.
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::filesystem::path tmp = path;
    // The temporary name stays in the target's folder because a rename is atomic only within one
    // file system. The random part keeps concurrent writers apart, and O_EXCL refuses a name that
    // already exists.
    tmp += ".tmp-" + Crypto::NewGuid().substr(0, 8);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("cannot create " + tmp.string());
    size_t done = 0;
    // write() may accept fewer bytes than asked, so the loop continues from what is done.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = saved;
            return fail("cannot write " + tmp.string());
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot flush " + tmp.string());
    }
    // Comes after the flush, since otherwise a crash could leave the target name on a file whose
    // data never reached the disk.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot move it into place at " + path.string());
    }
    // The rename itself reaches the disk with the folder's entry.
    int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the new file is already in place, so failing to open the folder does not change
    // the result.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

Platform::TimePoint Platform::Now() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.fixedTime) return *s.fixedTime;
    // The source runs with the mutex held, so it must not call back into methods here that lock
    // it.
    if (s.clockSource) return s.clockSource();
    return std::chrono::system_clock::now();
}

int64_t Platform::UtcNowUnixSeconds() { return UtcNow().unixSeconds; }
DateTime Platform::UtcNow() { return ToUtc(Now()); }
DateTime Platform::LocalNow() { return ToLocal(Now()); }
DateTime Platform::ToUtc(TimePoint t) { return Breakdown(t, 0); }

DateTime Platform::ToLocal(TimePoint t) {
    std::optional<int> offset;
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        offset = s.localOffsetMinutes;
    }
    // The lock is released by now; only the copied offset is used.
    return Breakdown(t, offset ? *offset : SystemOffsetMinutes(t));
}

void Platform::SetClockForTests(TimePoint utc, int localOffsetMinutes) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.fixedTime = utc;
    s.clockSource = nullptr;
    s.localOffsetMinutes = localOffsetMinutes;
}

void Platform::SetClockForTests(std::function<TimePoint()> source, int localOffsetMinutes) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Now() prefers a fixed instant, so one left over from an earlier call would hide the new
    // source.
    s.fixedTime.reset();
    s.clockSource = std::move(source);
    s.localOffsetMinutes = localOffsetMinutes;
}

void Platform::AdvanceClockForTests(std::chrono::milliseconds by) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Without a fixed instant, the clock is first frozen at the system's current time; from then
    // on it moves by these steps alone until it is set again or reset.
    if (!s.fixedTime) s.fixedTime = std::chrono::system_clock::now();
    *s.fixedTime += by;
}

void Platform::ResetClock() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.fixedTime.reset();
    s.clockSource = nullptr;
    s.localOffsetMinutes.reset();
}

NetworkReachability Platform::internetReachability() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool any = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // Judges by interface state only and sends nothing. An entry without an address is skipped
        // before its family is read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING) || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        if (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6) {
            any = true;
            break;
        }
    }
    // The list belongs to the caller of getifaddrs, so the loop breaks instead of returning and
    // always reaches this call.
    freeifaddrs(list);
    // A desktop has no way to tell a carrier link from a local one; both count as local here.
    return any ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

std::vector<std::string> Platform::SplitCommand(std::string_view command) {
    std::vector<std::string> words;
    std::string cur;
    // Tells an empty quoted word from no word at all: a "" splits into two words, the second
    // empty, while repeated blanks add none.
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote) quote = 0;
            else cur.push_back(c);
        } else if (c == '\'' || c == '"') {
            // Quotes do not end a word, so --title="a b" becomes the single word --title=a b. The
            // other kind of quote is plain text inside.
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(cur));
            cur.clear();
            inWord = false;
        } else {
            cur.push_back(c);
            inWord = true;
        }
    }
    // Stores the last word, which no blank follows. An unclosed quote runs to the end of the text.
    if (inWord) words.push_back(std::move(cur));
    return words;
}

const std::string& Platform::browserCommand() { return State().browserCommand; }
void Platform::SetBrowserCommand(std::string command) { State().browserCommand = std::move(command); }

bool Platform::OpenURL(std::string_view url) {
    if (url.empty() || url.front() == '-') {
        // A leading "-" would reach the browser command as an option rather than an address.
        Log::Error("Not opening '" + std::string(url) + "': not an address");
        return false;
    }
    std::vector<std::string> args = SplitCommand(browserCommand());
    if (args.empty()) {
        Log::Error("No browser command is set; cannot open the page");
        return false;
    }
    args.emplace_back(url);
    // The pointers refer to the strings in args, so args must not change until the spawn returns.
    // The list has to end in null.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for the program and returns the error code directly, which is why rc rather
    // than errno is turned into text.
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::Error("Could not start the browser command '" + args[0] + "': " + std::strerror(rc));
        return false;
    }
    ReapInBackground(pid);
    // True means the launcher started; its exit status is not examined.
    return true;
}

void Platform::Quit() {
    if (World* w = World::current()) w->Quit();
}

}  // namespace hf
