/*
 * Checks an event's name, keeps it in a process-wide list and appends it as one line to a file.
 * LogEvent runs that whole path under one mutex, so within the process the file gets names in the
 * order of the list. The other functions take the same mutex to copy the list, empty it or switch
 * the file off. Trouble with the file is logged once and does not undo the record in memory.
 */
#include "engine/platform/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/platform/Platform.h"

namespace hf {

namespace {
struct AnalyticsState {
    std::mutex mutex;
    std::vector<std::string> events;
    bool fileEnabled = true;
    bool fileErrorLogged = false;
};
AnalyticsState& State() {
    static AnalyticsState s;
    return s;
}
}  // namespace

// Compares against ASCII ranges by hand, so the locale has no say and the bytes of a UTF-8 letter
// such as é are refused.
bool Analytics::IsValidEventName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// False means just one thing, a refused name; an event that reached memory but not the file still
// gives true.
bool Analytics::LogEvent(std::string_view eventName) {
    if (!IsValidEventName(eventName)) {
        Log::Warning("Analytics: an event name must be letters, digits and '_'; the event was dropped");
        return false;
    }
    AnalyticsState& s = State();
    std::lock_guard lock(s.mutex);
    s.events.emplace_back(eventName);
    Log::Info("Analytics event " + std::string(eventName));
    if (!s.fileEnabled) return true;
    // One short append per event; the file is the player's own (owner-only).
    std::string path = (Platform::persistentDataPath() / kFileName).string();
    // O_NOFOLLOW makes the open fail when the file itself is a symbolic link. The mode counts only
    // when the file is created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (!s.fileErrorLogged) Log::Warning("Analytics: cannot write " + path + ": " + std::strerror(errno));
        s.fileErrorLogged = true;
        return true;
    }
    std::string line(eventName);
    line += '\n';
    ssize_t n = ::write(fd, line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size()) && !s.fileErrorLogged) {
        Log::Warning("Analytics: the event could not be appended to " + path);
        s.fileErrorLogged = true;
    }
    ::close(fd);
    return true;
}

std::vector<std::string> Analytics::RecordedEvents() {
    std::lock_guard lock(State().mutex);
    return State().events;
}

void Analytics::ClearRecorded() {
    std::lock_guard lock(State().mutex);
    State().events.clear();
}

void Analytics::SetFileEnabled(bool enabled) {
    std::lock_guard lock(State().mutex);
    State().fileEnabled = enabled;
}

}  // namespace hf
