/*
 * Sums the time with focus as closed intervals plus the one still open, and hands the whole
 * seconds to GamingAPIController when the application quits.
 */
#include "account/gaming_api/ApplicationFocusTracker.h"

#include <limits>

#include "account/gaming_api/GamingAPIController.h"
#include "engine/core/Log.h"

namespace Quarlo {

ApplicationFocusTracker::Duration ApplicationFocusTracker::CurrentPlayedTime() const {
    Duration total = totalActiveTime;
    if (isFocused) total += hf::Platform::Now() - lastFocusTime;
    return total;
}

int32_t ApplicationFocusTracker::PlayedSeconds() const {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(CurrentPlayedTime()).count();
    if (seconds < 0) return 0;  // a clock set back while playing
    // Clamped, since a larger count would not survive the cast to 32 bits.
    if (seconds > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(seconds);
}

// The game starts with focus; the engine reports later changes.
void ApplicationFocusTracker::Start() { HandleFocus(true); }

void ApplicationFocusTracker::OnApplicationFocus(bool hasFocus) { HandleFocus(hasFocus); }

void ApplicationFocusTracker::HandleFocus(bool hasFocus) {
    // Only a change of state counts: focus gained at 10 s, reported again at 15 s and lost at 20 s
    // adds 10 s, not 5.
    if (hasFocus && !isFocused) lastFocusTime = hf::Platform::Now();
    else if (!hasFocus && isFocused) totalActiveTime += hf::Platform::Now() - lastFocusTime;
    isFocused = hasFocus;
}

void ApplicationFocusTracker::OnApplicationQuit() {
    GamingAPIController* controller = GamingAPIController::instance();
    // Without a controller the played time is not reported.
    if (!controller) return;
    controller->LogUEEvent(GameEventLogData{"UE", PlayedSeconds()});
}

}  // namespace Quarlo
