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
    int scene = -1;          // -1: the gameplay scene
    int frames = -1;         // -1: until the game quits
    uint64_t seed = 1;
    double frameTime = 1.0 / 60.0;  // virtual clock step, headless only
    std::filesystem::path dataDir;
    std::filesystem::path contentDir;
    std::filesystem::path sceneFile;  // a scene file outside the build list (tools, tests)
    std::string screenshot;
    int width = 1280, height = 720;
    std::string quality;  // "low" | "medium" | "high"; empty: the stored setting, else medium
    int targetFrameRate = -1;  // windowed pacing where vsync does not pace; -1: 60
    std::vector<std::string> command;  // "prefs ..." / "account ..."
    bool help = false;
};

// Parses argv; false with a message in *error on bad input.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string* error);
std::string Usage();

}  // namespace hf::app
