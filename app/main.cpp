// holdfast: the game, its headless runner and its maintenance commands.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "app/Options.h"
#include "app/PrefsCommand.h"
#include "app/Recording.h"
#include "app/StartupLog.h"
#include "account/cli/AccountCommand.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/Quality.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"
#include "menus/MenuScreens.h"

using namespace hf;

namespace {

int Run(const app::Options& options, const std::filesystem::path& dataDir) {
    app::QuietStartupLog(options, dataDir);
    Prefs::Open(dataDir);
    // Files the game keeps beside its settings (the profile picture, the device id) follow --data-dir too.
    Platform::SetPersistentDataPath(dataDir);

    int rc = 0;
    if (!options.command.empty() && options.command[0] == "prefs") {
        rc = app::RunPrefsCommand({options.command.begin() + 1, options.command.end()});
    } else if (!options.command.empty() && options.command[0] == "account") {
        rc = Quarlo::RunAccountCommand({options.command.begin() + 1, options.command.end()}, dataDir);
    } else {
        // Nothing is drawn headless (screenshots draw in a hidden window): the menu art need not be painted.
        if (options.headless && options.screenshot.empty()) SetMenuArtPainted(false);
        app::RegisterAllComponents();
        if (!Content::FatalErrors().empty()) {
            for (const std::string& e : Content::FatalErrors()) std::cerr << "holdfast: broken content: " << e << "\n";
            Prefs::Close();
            return 1;  // a throw-away store is removed by the parent that waits for this run
        }
        // The switch wins for this run; otherwise the saved choice (the settings screen writes it).
        {
            QualityLevel level = QualityLevel::Medium;
            const std::string saved = Prefs::GetString(GraphicsQuality::kSettingKey, "");
            if (!options.quality.empty()) GraphicsQuality::Parse(options.quality, &level);
            else if (!saved.empty() && !GraphicsQuality::Parse(saved, &level))
                Log::Warning("Setting " + std::string(GraphicsQuality::kSettingKey) + " is '" + saved +
                             "', not low, medium or high; using medium");
            GraphicsQuality::SetLevel(level);
        }

        app::LoadInputBindings(dataDir);
        NavMesh::SetCacheDirectory(dataDir / "navmesh");
        NavMesh::SetSharedCacheDirectory(Content::root() / "navcache");
        if (!options.screenshot.empty()) rc = options.mode >= 0 ? app::RunMissionScreenshot(options) : app::RunScreenshotMode(options);
        else if (options.headless && options.mode >= 0) rc = app::RunMission(options);
        else if (options.headless) rc = app::RunHeadless(options);
        else rc = app::RunWindowed(options);
    }
    Prefs::Close();
    return rc;
}

volatile sig_atomic_t g_runPid = 0;
void ForwardSignal(int sig) {
    if (g_runPid > 0) ::kill(g_runPid, sig);
}

// Runs run() in a child process and removes dir when it ends, however it ends: a crash, an
// abort or a kill of the run cannot skip a removal done by a parent that only waits (a handler
// inside the crashing process could not do it safely, and none runs on SIGKILL). Stops from
// outside (SIGINT, SIGTERM, SIGHUP) are passed on to the run.
int RunThenRemove(const std::filesystem::path& dir, const std::function<int()>& run) {
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    const int forkError = errno;
    if (child == 0) {
        // Nothing is to be left running once the parent is gone.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) std::_Exit(1);
        const int rc = run();
        std::fflush(nullptr);
        std::exit(rc);
    }
    int status = 0;
    if (child > 0) {
        g_runPid = child;
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, ForwardSignal);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (child < 0) {
        std::cerr << "holdfast: cannot start the mission: " << std::strerror(forkError) << "\n";
        return 1;
    }
    if (WIFSIGNALED(status)) {
        // A stop from outside ends this process the same way, for the shell to see; a crash is
        // reported by its status, without a second core dump of this one.
        const int sig = WTERMSIG(status);
        std::cerr << "holdfast: the mission was ended by signal " << sig << " (" << strsignal(sig) << ")\n";
        if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGKILL || sig == SIGPIPE) {
            std::signal(sig, SIG_DFL);
            ::raise(sig);
        }
        return 128 + sig;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::Options options;
    std::string error;
    if (!app::ParseOptions(args, options, &error)) {
        std::cerr << "holdfast: " << error << "\n" << app::Usage();
        return 2;
    }
    if (options.help) {
        std::cout << app::Usage();
        return 0;
    }
    if (!options.contentDir.empty()) Content::SetRoot(options.contentDir);
    if (options.listLevels) {
        // For tools that play every level: the count comes from the content, as the level
        // check below reads it.
        static const char* const kModes[] = {"campaign", "sniper", "zombie", "survival"};
        nlohmann::json modes = nlohmann::json::array();
        for (int m = 0; m < 4; ++m) {
            std::string why;
            const int n = app::LevelCountOfMode(m, &why);
            if (n < 0) {
                std::cerr << "holdfast: cannot count the levels of mode " << m << ": " << why << "\n";
                return 1;
            }
            modes.push_back({{"mode", m}, {"name", kModes[m]}, {"levels", n}});
        }
        std::cout << nlohmann::json{{"modes", modes}}.dump() << "\n";
        return 0;
    }
    if (!options.replay.empty()) {
        std::vector<app::InputEntry> input;
        nlohmann::json summary;
        std::string err;
        if (!app::ReadRecording(options.replay, options, input, summary, &err)) {
            std::cerr << "holdfast: " << err << "\n";
            return 2;
        }
        app::SetRecordedSummary(summary);
        app::MissionInput::Get().StartReplay(std::move(input));
    }
    if (options.command.empty()) {
        std::string err;
        bool contentAtFault = false;
        if (!app::CheckMissionSelection(options, &err, &contentAtFault)) {
            std::cerr << "holdfast: " << err << "\n";
            return contentAtFault ? 1 : 2;
        }
    }
    // A headless mission or a screenshot without a data directory plays on a throw-away store:
    // saved upgrade levels would change the enemies' hit points and so the outcome, and a
    // picture must not spend the player's saved stocks.
    const bool throwAway = (options.headless && options.mode >= 0) || !options.screenshot.empty();
    if (throwAway && options.dataDir.empty() && options.command.empty()) {
        // Memory-backed where the system has it: the store's syncs then cost nothing, and it is
        // thrown away anyway.
        std::filesystem::path base = std::filesystem::temp_directory_path();
        for (const char* shm : {static_cast<const char*>(std::getenv("XDG_RUNTIME_DIR")), "/dev/shm"}) {
            std::error_code ec;
            if (shm && *shm && std::filesystem::is_directory(shm, ec) && ::access(shm, W_OK | X_OK) == 0) {
                base = shm;
                break;
            }
        }
        std::string tmpl = (base / "holdfast-mission-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        if (!made) {
            std::cerr << "holdfast: cannot create a scratch data directory\n";
            return 1;
        }
        const std::filesystem::path scratch = made;
        return RunThenRemove(scratch, [&] { return Run(options, scratch); });
    }
    return Run(options, options.dataDir.empty() ? Prefs::DefaultDataDir() : options.dataDir);
}
