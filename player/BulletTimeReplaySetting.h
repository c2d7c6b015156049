#pragma once
// The player's choice of how often a decisive long shot is replayed in bullet time, kept in
// the settings store. "Sometimes" leaves it to the level's own chance.
#include <string_view>

namespace hf {

enum class BulletTimeReplays { Always = 0, Sometimes = 1, Never = 2 };

struct BulletTimeReplaySetting {
    static constexpr std::string_view kKey = "BulletTimeReplays";
    static constexpr std::string_view kLabel = "Bullet-time replays";

    // The stored choice; Sometimes when nothing (or something unknown) is stored.
    static BulletTimeReplays Get();
    static void Set(BulletTimeReplays value);
    // "always", "sometimes", "never".
    static std::string_view Name(BulletTimeReplays value);
    // Always, Sometimes, Never, Always, ...: the next choice for a settings button.
    static BulletTimeReplays Next(BulletTimeReplays value);
};

}  // namespace hf
