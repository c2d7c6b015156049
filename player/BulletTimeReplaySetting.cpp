/*
 * Keeps the replay choice as an int in the settings store and falls back to Sometimes for a number
 * outside the enum, so callers of Get receive one of the three choices.
 */
#include "player/BulletTimeReplaySetting.h"

#include "engine/settings/Prefs.h"

namespace hf {

BulletTimeReplays BulletTimeReplaySetting::Get() {
    int v = Prefs::GetInt(kKey, static_cast<int>(BulletTimeReplays::Sometimes));
    if (v < 0 || v > 2) return BulletTimeReplays::Sometimes;
    return static_cast<BulletTimeReplays>(v);
}

void BulletTimeReplaySetting::Set(BulletTimeReplays value) { Prefs::SetInt(kKey, static_cast<int>(value)); }

std::string_view BulletTimeReplaySetting::Name(BulletTimeReplays value) {
    switch (value) {
        case BulletTimeReplays::Always: return "always";
        case BulletTimeReplays::Never: return "never";
        case BulletTimeReplays::Sometimes: break;
    }
    return "sometimes";
}

// Wraps by the count of choices: Never is 2, and (2 + 1) % 3 = 0 is Always. A fourth choice needs
// a new divisor here and a new upper bound in Get.
BulletTimeReplays BulletTimeReplaySetting::Next(BulletTimeReplays value) {
    return static_cast<BulletTimeReplays>((static_cast<int>(value) + 1) % 3);
}

}  // namespace hf
