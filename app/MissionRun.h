#pragma once
// A mission opened from the command line: headless to a summary, or windowed.
#include "app/Options.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hf::app {
// The levels of mode's environment scene as the content lists them (its level manager's
// Levels); -1 with the reason in *error when the scene cannot be read or lists none.
int LevelCountOfMode(int mode, std::string* error);
// Whether --mode/--level name a mission the content has; false with a message that gives
// the valid levels. *unusable is set when the content itself is at fault rather than the
// arguments.
bool CheckMissionSelection(const Options& options, std::string* error, bool* unusable);
// Writes the mode and level that the gameplay scene will set itself up for.
void ApplyMissionSelection(const Options& options);
// Plays the mission on the virtual clock until it ends or the cap of game time, and prints its
// summary as one JSON line on standard output. Returns the exit code.
int RunMission(const Options& options);
// The same mission without printing: its summary (one line of JSON, with the state hash) and,
// when asked, its play journal. Each call plays in a world of its own, so two calls with one
// seed agree. Returns the exit code; the summary is set once the mission was played (the
// journal file of --journal, written here too, may still fail after it).
int PlayMission(const Options& options, std::string* summary,
                std::map<std::string, int, std::less<>>* journal = nullptr);
// Opens the mission (with --kill-all-after when given) and writes a screenshot of frame
// options.frames. Returns the exit code.
int RunMissionScreenshot(const Options& options);
// After the gameplay scene has loaded: the test switches (damage scale, an invulnerable
// player under --kill-all-after) and, with --autoplay, the bot.
void PrepareMission(const Options& options);
// Writes the current mission's play journal (counts by kind) as a JSON object; false, with
// the reason logged, when the file cannot be written.
bool WriteJournal(const std::filesystem::path& file);
// A gap between kills (or from the start to the first, or from the last to the end) longer
// than this counts as dead time.
inline constexpr double kDeadGap = 5.0;
// The share of the mission spent in such gaps, from the kills' times on the mission clock.
double DeadTimeShare(const std::vector<double>& killTimes, double missionTime);
// Kills every live enemy through the damage path, as the player's shot would (test switch).
int KillAllEnemies();
}  // namespace hf::app
