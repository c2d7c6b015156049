#pragma once
// What game code asks of the device: which platform it runs on, product name and version,
// a stable device id, the persistent data folder, wall clocks (settable by tests), network
// reachability, opening a URL in the system browser, and quitting.
// Game code reads dates through here, never from the system clock directly.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

// Spelled as game engines spell their player platforms; the name goes on the wire.
enum class RuntimePlatform { LinuxPlayer = 0, WindowsPlayer = 1, OSXPlayer = 2, Android = 3 };
const char* PlatformName(RuntimePlatform platform);

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

// A calendar date and time of day, in UTC or local time.
struct DateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    int64_t unixSeconds = 0;  // the instant, independent of the time zone it is shown in
    int utcOffsetMinutes = 0;

    // "2026-12-22T19:27:46Z" or with "+hh:mm".
    std::string ToIso8601() const;
    // The general date-and-time text of the default culture: "12/22/2026 7:27:46 PM".
    std::string ToGeneralString() const;
};

class Platform {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    static RuntimePlatform platform();
    static const char* platformName() { return PlatformName(platform()); }

    static const std::string& productName();
    static const std::string& version();
    static void SetProductName(std::string name);
    static void SetVersion(std::string version);

    // The data directory (the one --data-dir names). Defaults to the settings store's default.
    static std::filesystem::path persistentDataPath();
    static void SetPersistentDataPath(std::filesystem::path dir);

    // A random id created once per data directory and kept in a file there (owner-only).
    // Falls back to an id for this process when the folder cannot be written (logged).
    static std::string deviceUniqueIdentifier();
    // Writes bytes to path through a temporary file in the same folder that is flushed and then
    // renamed over the target: readers see the old file or the new one, never a part, and a
    // link in the target's place is replaced, not followed. The file is its owner's only.
    // False with *error on failure (the old file is then left as it was).
    static bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error);

    // Wall clocks. Tests replace the source; game code only reads.
    static TimePoint Now();
    static int64_t UtcNowUnixSeconds();
    static DateTime UtcNow();
    static DateTime LocalNow();
    static DateTime ToUtc(TimePoint t);
    static DateTime ToLocal(TimePoint t);
    // A fixed instant (advance it with AdvanceClockForTests); the local offset is fixed too
    // so that local dates do not depend on the machine's time zone.
    static void SetClockForTests(TimePoint utc, int localOffsetMinutes = 0);
    static void SetClockForTests(std::function<TimePoint()> source, int localOffsetMinutes = 0);
    static void AdvanceClockForTests(std::chrono::milliseconds by);
    static void ResetClock();

    static NetworkReachability internetReachability();

    // Opens the URL with the configured browser command, without a shell: the command is split
    // into words (single and double quotes group, nothing is expanded) and the URL is passed
    // as one extra argument. Returns false (and logs) when the program could not be started.
    static bool OpenURL(std::string_view url);
    static const std::string& browserCommand();
    static void SetBrowserCommand(std::string command);  // default "xdg-open"
    // The split that OpenURL applies; exposed for the settings screen and tests.
    static std::vector<std::string> SplitCommand(std::string_view command);

    // Asks the running world to stop after this frame.
    static void Quit();
};

}  // namespace hf
