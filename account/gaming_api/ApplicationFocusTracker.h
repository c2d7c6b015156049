#pragma once
// Adds up the time the game had focus and, when the application quits, reports it to the
// gaming API as the played-time event ("UE", whole seconds).
#include <chrono>

#include "engine/core/Object.h"
#include "engine/platform/Platform.h"

namespace Quarlo {

class ApplicationFocusTracker : public hf::Component {
public:
    using Duration = std::chrono::system_clock::duration;

    hf::Platform::TimePoint lastFocusTime{};  // when the game last gained focus
    Duration totalActiveTime{};               // focused time of the closed intervals
    bool isFocused = false;

    // The closed intervals plus, while focused, the time since focus was gained.
    Duration CurrentPlayedTime() const;
    // Whole seconds of CurrentPlayedTime, fractions cut toward zero.
    int32_t PlayedSeconds() const;

    void Start() override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationQuit() override;

private:
    void HandleFocus(bool hasFocus);
};

}  // namespace Quarlo
