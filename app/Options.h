#pragma once
// Command line of the holdfast executable.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hf::app {

struct Options {
    bool headless = false;
    int scene = -1;          // -1: the splash scene (windowed) / the gameplay scene (headless, screenshots)
    int frames = -1;         // -1: until the game quits
    uint64_t seed = 1;
    double frameTime = 1.0 / 60.0;  // virtual clock step, headless only
    bool frameTimeSet = false;      // --frame-time was given
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;
    std::filesystem::path sceneFile;  // a scene file outside the build list (tools, tests)
    std::filesystem::path journal;    // headless mission: where its play journal is written (JSON)
    std::string screenshot;
    // With --screenshot: a menu panel to open first (a main-menu panel by name or number,
    // "pause", or "show:Path/To/Object" to activate any object of the scene).
    std::string menu;
    int width = 1280, height = 720;
    std::string quality;  // "low" | "medium" | "high"; empty: the stored setting, else medium
    int targetFrameRate = -1;  // windowed pacing where vsync does not pace; -1: 60
    std::vector<std::string> command;  // "prefs ..." / "account ..."
    bool help = false;
    // A mission run: the mode and level to open (-1: none), its cap of game time, and the test
    // switch that kills every live enemy each so many seconds of game time (0: off).
    int mode = -1;
    int level = 0;
    double maxSeconds = 900;
    double killAllAfter = 0;
    // The built-in bot plays the mission (headless or in the window).
    bool autoplay = false;
    // How well it plays: "default", "weak" (a larger aim error, slower to react) or "idle"
    // (reads the hint cards and does nothing else).
    std::string botSkill = "default";
    // A headless mission's input stream written to a file, or played back from one (which
    // then gives the mission's options too).
    std::filesystem::path record;
    std::filesystem::path replay;
    // Prints each mode's level count as JSON and exits.
    bool listLevels = false;
    // Test switch: multiplies the damage of every soldier's shot (1: as designed).
    double enemyDamageScale = 1;
    // Screenshot switches of app/ShotTrigger.h (-1: off).
    int shootAtFrame = -1, scopeAtFrame = -1, aimAtFrame = -1, hurtAtFrame = -1;
    // --look-at: the world point the player's view is turned to (screenshots).
    bool lookAtSet = false;
    float lookAt[3] = {0, 0, 0};
    std::string lookAtPath;  // or an object's path (Root/Child), followed as it moves
    // Test switch: the window is driven through standard input (app/TestControl.h).
    bool testControl = false;
    bool verbose = false;
};

// "default", "weak" or "idle".
bool IsBotSkill(const std::string& skill);

// Parses argv; false with a message in *error on bad input.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string* error);
std::string Usage();
// The mission options (--mode, --level, --max-seconds, --kill-all-after, --enemy-damage-scale) at args[i]: true when
// args[i] is one of them (i then points at its value); false with *error set on a bad value.
bool ParseMissionOption(const std::vector<std::string>& args, size_t& i, Options& o, std::string* error, bool& handled);

}  // namespace hf::app
