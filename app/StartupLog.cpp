#include "app/StartupLog.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Log.h"

namespace hf::app {

namespace {

std::mutex g_fileMutex;
std::unique_ptr<std::ofstream> g_file;

const char* LevelTag(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "[info] ";
        case LogLevel::Warning: return "[warn] ";
        case LogLevel::Error: return "[error] ";
    }
    return "";
}

void ToFile(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(g_fileMutex);
    if (!g_file || !*g_file) return;
    *g_file << LevelTag(level) << Log::StripRichText(message) << '\n';
    g_file->flush();
}

// alsa-lib prints its complaints (no card on this machine) straight to standard error.
void AlsaToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    (void)file;
    (void)line;
    (void)function;
    (void)err;
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ToFile(LogLevel::Info, std::string("ALSA: ") + buf);
}

void QuietSoundLibraries() {
    // OpenAL Soft's own error lines; the game reports a missing device itself.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    // Loaded here first, the library the sound back end opens later is this same one.
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL))
        if (void* set = dlsym(alsa, "snd_lib_error_set_handler"))
            reinterpret_cast<int (*)(Handler)>(set)(&AlsaToLog);
}

}  // namespace

bool IsPlayersWindow(const Options& o) {
    return !o.headless && o.screenshot.empty() && o.command.empty() && !o.testControl && !o.help;
}

void QuietStartupLog(const Options& options, const std::filesystem::path& dataDir) {
    if (options.verbose || !IsPlayersWindow(options)) return;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    const std::filesystem::path file = dataDir / "holdfast.log";
    g_file = std::make_unique<std::ofstream>(file, std::ios::trunc);
    // Like every file the game keeps in the data directory: the player's alone.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace, ec);
    Log::SetSink([](LogLevel level, const std::string& message) {
        ToFile(level, message);
        if (level != LogLevel::Info) Log::TerminalSink(level, message);
    });
    QuietSoundLibraries();
}

}  // namespace hf::app
