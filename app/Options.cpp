/*
 * Turns the command line into an Options value and supplies the help text. ParseOptions walks the
 * arguments once and offers each to ParseMissionOption, then to ParseShotTriggerOption, then to
 * its own chain of flags. Words that are not options gather in o.command. The rules about which
 * options belong together run after that walk, so the order in which options are typed does not
 * matter to them. The first problem ends parsing with false and a message in *error, and by then o
 * may be partly filled, so it should be used only after true.
 */
#include "app/Options.h"

#include "app/ShotTrigger.h"

#include <charconv>

#include "engine/render/Quality.h"

namespace hf::app {

namespace {
// Succeeds only when the whole string is the number: from_chars stops at the first character it
// cannot use, and r.ptr == e demands that this is the end. "60" passes, while "60fps", " 60",
// "+60" and an empty string fail, as does a number too large for T. On trailing text out has
// already been written, so its value means nothing after false.
template <typename T>
bool ParseNumber(const std::string& s, T& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}
}  // namespace

// The raw literal keeps its line breaks and column alignment exactly as typed. The ranges and
// choices it states repeat checks made in the parsers below, so a changed limit has to be changed
// here too.
std::string Usage() {
    return R"(usage: holdfast [options]
       holdfast prefs list | get KEY | set KEY int|float|string VALUE | delete KEY [--data-dir DIR]
       holdfast account login [--timeout SECONDS] | status | logout [--data-dir DIR]

Plays in a window when there is a display; with --headless (or no window to be had) plays on
the virtual clock and prints what happened.

options:
  --headless             no window: simulate on the virtual clock, far faster than real time
  --scene N              scene by build number (default: 0, the splash, in a window; 2, the
                         gameplay scene, headless and with --screenshot)
  --scene-file FILE      a scene file outside the build list instead (not with --scene)
  --frames N             frames to run (default: until the window closes; headless 600, a
                         headless mission until it ends;
                         with --screenshot 1)
  --seed S               random seed, a whole number (default: 1)
  --frame-time SECONDS   virtual clock step in (0, 1], headless and screenshots (default: 1/60)
  --fps N                windowed: frame rate to sleep to where vsync does not pace the
                         display (default: 60)
  --quality LEVEL        graphics quality: low, medium or high (default: the saved setting
                         graphics.quality, else medium)
  --size WxH             window or screenshot size in pixels (default: 1280x720)
  --screenshot FILE.png  simulate frames 1..N-1 without drawing, draw frame N (--frames,
                         default 1) in a hidden window, write it to FILE.png and print its
                         render statistics
  --menu PANEL           with --screenshot: open a panel first: home, modes, inventory,
                         settings, exit, shop, controls, levels (main menu, --scene 1), a
                         panel number, pause (gameplay), show:PATH (any object by path) or
                         ad (a rewarded-ad card); several joined by +
  --data-dir DIR         where saves live (default: $XDG_DATA_HOME/holdfast, else
                         ~/.local/share/holdfast)
  --content DIR          content folder (default: the one built with the game)
  --mode M               play mode of a mission: 0 campaign, 1 sniper, 2 zombie, 3 survival
  --level L              level of that mode, from 0; with --mode, opens that mission (windowed,
                         headless or --screenshot); headless prints a one-line JSON summary.
                         A level the mode's content does not have is refused with the valid
                         ones; a mission whose environment fails to load exits with 1
  --max-seconds S        headless mission: stop after S seconds of game time (default: 900)
  --kill-all-after S     test switch: every S seconds of game time every live enemy is killed
                         through the real damage path (the player cannot be hurt meanwhile)
  --journal FILE         headless mission: also write its play journal to FILE, a JSON
                         object of counts by kind of the notable things that happened
                         (crate_broken, reload_bought, callin:<kind>, shots_by_dead, ...)
  --autoplay             with --mode: the built-in bot plays the mission (headless, or in the
                         window for watching)
  --bot-skill SKILL      with --autoplay: default (today's aim), weak (a larger aim error and
                         slower reactions) or idle (reads the hint cards, never acts)
  --record FILE          headless mission: also write its seed, options and input stream (the
                         bot's or the scripted player's, frame by frame) and its summary to FILE
  --replay FILE          play a recording made with --record headless (its options are the
                         file's), print the summary, and exit with 3 when it differs from the
                         recorded one (wall-clock fields aside)
  --list-levels          print the number of levels of each mode as one JSON line and exit
  --enemy-damage-scale X test switch: the soldiers' shots do X times their damage (default 1)
  --shoot-at-frame N     screenshot switch: the player's weapon fires once at frame N
  --scope-at-frame N     screenshot switch: the player aims through the rifle's scope from frame N
  --aim-at-frame N       screenshot switch: the aim button (right mouse button) is pressed at
                         frame N, as a player presses it
  --hurt-at-frame N      screenshot switch: at frame N the nearest soldier's round takes a tenth
                         of the player's health (the pain vignette and the hit marker)
  --look-at X,Y,Z|PATH   screenshot switch: the player's view turns to that world point, or
                         to the object at PATH (Root/Child/...) as it moves, every frame up to
                         the shot (beyond the level's look limits)
  --test-control         test switch: the window takes commands from standard input, one a
                         line (click PATH, query PATH, look PATH, capture FILE.png, quit), and
                         answers each on standard output; quits when standard input closes.
                         With --frame-time the window runs on the virtual clock at that step;
                         --kill-all-after works in the window too
  -v, --verbose          print every log line (information too) on standard error; a
                         player's window otherwise prints only warnings and errors there
                         and keeps the whole log in holdfast.log in the data directory
  -h, --help             this text

commands:
  prefs list             every saved key with its type and value
  prefs get KEY          one saved value
  prefs set KEY TYPE V   saves V as int, float or string
  prefs delete KEY       removes a saved key
  account login          desktop sign-in through the system browser; --timeout SECONDS gives
                         up after that long (default: 0, wait until the sign-in arrives)
  account status         who is signed in
  account logout         signs out and forgets the saved session

environment and tools:
  HOLDFAST_HEADLESS=1    makes tools/play run headless even when there is a display
  tools/play [options]   installs what the game needs, builds it and runs it with these options
  tools/test [BUILD_DIR] [cmake options]
                         installs what the suite needs, builds into BUILD_DIR (default: build)
                         with the extra cmake options and runs the whole test suite
)";
}

// The match is exact and case-sensitive, so "Weak" is refused. A new skill also has to be named in
// the --bot-skill error message and in the help text.
bool IsBotSkill(const std::string& skill) { return skill == "default" || skill == "weak" || skill == "idle"; }

// Returns true when the options were read and agree with each other. Whether --level exists in the
// chosen mode is not decided here, because that takes the content: CheckMissionSelection does it.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string* error) {
    // Hands out the argument after the flag and moves i onto it, so the loop's own ++i then lands
    // on the next flag. The value is taken whatever it looks like: in "--scene --headless" the
    // second word is the scene's value and fails as a number. The pointer refers into args, and
    // null means *error is already set.
    auto need = [&](size_t& i, const std::string& flag) -> const std::string* {
        if (i + 1 >= args.size()) {
            *error = flag + " needs a value";
            return nullptr;
        }
        return &args[++i];
    };
    // Remembers that the flag was typed, which the stored skill alone cannot show: "--bot-skill
    // default" without --autoplay is refused just as "weak" is.
    bool botSkillSet = false;
    // Options that a recording brings with it.
    bool missionGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // A reference to the flag's own element, so it still names the flag after i has moved on
        // to the value.
        const std::string& a = args[i];
        bool mission = false;
        // These flags are handled by the chain below and not by ParseMissionOption, so they are
        // noted here as settings that a recording brings itself and that --replay must refuse.
        if (a == "--seed" || a == "--frame-time" || a == "--frames" || a == "--autoplay" || a == "--bot-skill")
            missionGiven = true;
        // False means a bad value, not an unknown flag; whether the flag was one of its own comes
        // back in mission.
        if (!ParseMissionOption(args, i, o, error, mission)) return false;
        if (mission) {
            missionGiven = true;
            continue;
        }
        // The mission variable is reused here as the "was it handled" answer for the screenshot
        // triggers. It is still false at this point, since a handled mission option has already
        // continued the loop.
        if (!ParseShotTriggerOption(args, i, o, error, mission)) return false;
        if (mission) continue;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--list-levels") {
            o.listLevels = true;
        } else if (a == "--bot-skill") {
            const std::string* v = need(i, a);
            if (!v) return false;
            if (!IsBotSkill(*v)) {
                *error = "--bot-skill needs default, weak or idle, got '" + *v + "'";
                return false;
            }
            o.botSkill = *v;
            botSkillSet = true;
        } else if (a == "--record" || a == "--replay") {
            const std::string* v = need(i, a);
            if (!v) return false;
            (a == "--record" ? o.record : o.replay) = *v;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--test-control") {
            o.testControl = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--scene" || a == "--frames") {
            const std::string* v = need(i, a);
            int n = 0;
            if (!v) return false;
            // Negative numbers are refused because a negative field means "not given": the check
            // after the loop reads o.scene >= 0 as a scene having been named, and PlayMission
            // treats o.frames < 0 as no frame limit. Parsing into a local keeps a bad value out of
            // the options.
            if (!ParseNumber(*v, n) || n < 0) {
                *error = a + " needs a whole number, got '" + *v + "'";
                return false;
            }
            (a == "--scene" ? o.scene : o.frames) = n;
        } else if (a == "--seed") {
            const std::string* v = need(i, a);
            if (!v) return false;
            if (!ParseNumber(*v, o.seed)) {
                *error = "--seed needs a whole number, got '" + *v + "'";
                return false;
            }
        } else if (a == "--frame-time") {
            const std::string* v = need(i, a);
            if (!v) return false;
            // stod throws on text that is no number or is out of range, and the throw below sends
            // the remaining bad cases to the same message. It also accepts a number followed by
            // other text, which is why used is compared with the length: "1/60" reads as 1 with
            // one of four characters used, and is refused. Writing the test as !(x > 0.0) catches
            // NaN as well.
            try {
                size_t used = 0;
                o.frameTime = std::stod(*v, &used);
                o.frameTimeSet = true;
                if (used != v->size() || !(o.frameTime > 0.0) || o.frameTime > 1.0) throw std::invalid_argument("");
            } catch (const std::exception&) {
                *error = "--frame-time needs seconds in (0, 1], got '" + *v + "'";
                return false;
            }
        } else if (a == "--data-dir" || a == "--content" || a == "--screenshot" || a == "--scene-file" ||
                   a == "--menu" || a == "--journal") {
            const std::string* v = need(i, a);
            if (!v) return false;
            if (a == "--data-dir") o.dataDir = *v;
            else if (a == "--content") o.contentDir = *v;
            else if (a == "--scene-file") o.sceneFile = *v;
            else if (a == "--menu") o.menu = *v;
            else if (a == "--journal") o.journal = *v;
            else o.screenshot = *v;
        } else if (a == "--quality") {
            const std::string* v = need(i, a);
            if (!v) return false;
            // Parse is called just to check the name, hence the null result pointer; the options
            // keep the text itself.
            if (!GraphicsQuality::Parse(*v, nullptr)) {
                *error = "--quality needs low, medium or high, got '" + *v + "'";
                return false;
            }
            o.quality = *v;
        } else if (a == "--fps") {
            const std::string* v = need(i, a);
            if (!v) return false;
            if (!ParseNumber(*v, o.targetFrameRate) || o.targetFrameRate <= 0) {
                *error = "--fps needs a whole number of frames per second above 0, got '" + *v + "'";
                return false;
            }
        } else if (a == "--size") {
            const std::string* v = need(i, a);
            if (!v) return false;
            // Splits at the first x: "1280x720" gives x = 4, then "1280" and "720". A second x
            // stays in the height text and makes it fail, as does a missing side. The npos test
            // has to come first, because npos + 1 wraps to 0 and the height would be read from the
            // whole string.
            auto x = v->find('x');
            if (x == std::string::npos || !ParseNumber(v->substr(0, x), o.width) ||
                !ParseNumber(v->substr(x + 1), o.height) || o.width <= 0 || o.height <= 0) {
                *error = "--size needs WIDTHxHEIGHT, got '" + *v + "'";
                return false;
            }
        } else if (!a.empty() && a[0] == '-' && o.command.empty()) {
            *error = "unknown option '" + a + "'";
            return false;
        } else {
            // Once a first plain word has started a command, dashed words unknown to the branches
            // above are collected too, so "account login --timeout 30" becomes four command words
            // and a negative number can be a prefs value. Options known above are still taken as
            // options, so --data-dir works after a command.
            o.command.push_back(a);
        }
    }
    if (o.scene >= 0 && !o.sceneFile.empty()) {
        *error = "--scene and --scene-file both name the scene to start with; give one";
        return false;
    }
    // Comes before the other combination checks because it turns headless on, which the --journal
    // check relies on.
    if (!o.replay.empty()) {
        if (missionGiven) {
            *error = "--replay plays the mission its file names, with the options it was recorded with; leave out "
                     "--mode, --level, --seed, --frames, --frame-time, --max-seconds, --autoplay and the test switches";
            return false;
        }
        if (!o.record.empty() || !o.screenshot.empty() || o.testControl || !o.command.empty()) {
            *error = "--replay runs headless on its own; leave out --record, --screenshot, --test-control and commands";
            return false;
        }
        o.headless = true;  // a recording is of a headless run: played back on the virtual clock
    }
    // A negative mode means --mode was not given. --headless has to be typed here, since --record
    // does not imply it as --replay does.
    if (!o.record.empty() && !(o.headless && o.mode >= 0 && o.screenshot.empty())) {
        *error = "--record belongs to a headless mission run; give --headless --mode M too";
        return false;
    }
    if (botSkillSet && !o.autoplay) {
        *error = "--bot-skill sets how the bot plays; give --autoplay too";
        return false;
    }
    if (o.autoplay && o.mode < 0) {
        *error = "--autoplay plays a mission; give --mode M (and --level L) too";
        return false;
    }
    // A replay counts as a mission without --mode, because its mode comes from the recording and
    // not from the arguments.
    if (!o.journal.empty() && !(o.headless && (o.mode >= 0 || !o.replay.empty()) && o.screenshot.empty())) {
        *error = "--journal belongs to a headless mission run; give --headless --mode M too";
        return false;
    }
    if (!o.menu.empty() && o.screenshot.empty()) {
        *error = "--menu opens a panel for a screenshot; give --screenshot FILE.png too";
        return false;
    }
    if (o.testControl && (o.headless || !o.screenshot.empty() || !o.command.empty())) {
        *error = "--test-control drives the game's window; leave out --headless, --screenshot and commands";
        return false;
    }
    // Just the first word is checked; the subcommand and its arguments pass through as typed.
    if (!o.command.empty() && o.command[0] != "prefs" && o.command[0] != "account") {
        *error = "unknown command '" + o.command[0] + "'";
        return false;
    }
    return true;
}

// Looks at args[i] and has three outcomes. True with handled false means the flag is not one of
// these and i has not moved; true with handled true means the flag was stored and i stands on its
// value; false means the flag was one of these but its value was missing or bad, with the reason
// in *error.
bool ParseMissionOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string* error, bool& handled) {
    const std::string& a = args[i];
    handled = a == "--mode" || a == "--level" || a == "--max-seconds" || a == "--kill-all-after" ||
              a == "--enemy-damage-scale";
    if (!handled) return true;
    if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
    }
    const std::string& v = args[++i];
    if (a == "--mode" || a == "--level") {
        int n = 0;
        // The upper limit of 3 matters beyond the message: CheckMissionSelection indexes its four
        // mode names with this number, and LevelCountOfMode adds 3 to it to find the scene. The
        // level has no upper limit here because it depends on the mode's content.
        if (!ParseNumber(v, n) || n < 0 || (a == "--mode" && n > 3)) {
            *error = a == "--mode" ? "--mode needs 0 (campaign), 1 (sniper), 2 (zombie) or 3 (survival), got '" + v + "'"
                                   : "--level needs a level number from 0, got '" + v + "'";
            return false;
        }
        (a == "--mode" ? o.mode : o.level) = n;
        return true;
    }
    // Despite its name this also holds the factor of --enemy-damage-scale, so the bounds below, 0
    // to 1e7, apply to all three options. !(seconds >= 0) refuses NaN along with negatives, and
    // the upper bound refuses infinity.
    double seconds = 0;
    try {
        size_t used = 0;
        seconds = std::stod(v, &used);
        if (used != v.size() || !(seconds >= 0) || seconds > 1e7) throw std::invalid_argument("");
    } catch (const std::exception&) {
        *error = a == "--enemy-damage-scale" ? "--enemy-damage-scale needs a factor of 0 or more, got '" + v + "'"
                                             : a + " needs seconds of game time, got '" + v + "'";
        return false;
    }
    if (a == "--enemy-damage-scale") {
        o.enemyDamageScale = seconds;
        return true;
    }
    if (a == "--max-seconds") {
        // Only 0 can still arrive here, as negatives were refused above. PlayMission runs while
        // game time is below this cap, so 0 would leave nothing to play.
        if (seconds <= 0) {
            *error = "--max-seconds needs more than 0 seconds, got '" + v + "'";
            return false;
        }
        // PlayMission derives its second cap, on unscaled time, from this value as twice it plus
        // 60: 900 gives 1860 seconds.
        o.maxSeconds = seconds;
    } else {
        // Unlike the time cap, 0 is accepted and leaves the switch off, since the mission code
        // acts on values above 0.
        o.killAllAfter = seconds;
    }
    return true;
}

}  // namespace hf::app
