#pragma once
// The analytics event logger: records that something happened, by event name only. No
// parameters, no user or device data travel with an event, so nothing personal can leak
// through it. This local implementation keeps the run's events in memory (tools and tests
// read them) and appends each name as one line to analytics.log in the data folder.
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class Analytics {
public:
    // Names are letters, digits and "_" (1 to 64 of them); anything else is refused and
    // logged, so free text such as a user name cannot be smuggled in as an event.
    static bool LogEvent(std::string_view eventName);
    static bool IsValidEventName(std::string_view eventName);

    // This run's events, oldest first.
    static std::vector<std::string> RecordedEvents();
    // Forgets the run's events (tests); the file is left alone.
    static void ClearRecorded();
    // Whether events are appended to the data folder's file (on by default).
    static void SetFileEnabled(bool enabled);

    static constexpr const char* kFileName = "analytics.log";
};

}  // namespace hf
