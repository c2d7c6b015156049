// holdfast: the game, its headless runner and its maintenance commands.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/Game.h"
#include "app/MissionRun.h"
#include "app/Options.h"
#include "app/PrefsCommand.h"
#include "app/StartupLog.h"
#include "account/cli/AccountCommand.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/nav/NavMesh.h"
#include "engine/render/Quality.h"
#include "engine/platform/Platform.h"
#include "engine/settings/Prefs.h"

using namespace hf;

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
    // A headless mission without a data directory plays on a throw-away store: saved upgrade
    // levels would change the enemies' hit points and so the outcome.
    std::filesystem::path scratch;
    if (options.headless && options.mode >= 0 && options.dataDir.empty() && options.command.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "holdfast-mission-XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data())) scratch = made;
        else {
            std::cerr << "holdfast: cannot create a scratch data directory\n";
            return 1;
        }
    }
    std::filesystem::path dataDir = !scratch.empty() ? scratch : options.dataDir.empty() ? Prefs::DefaultDataDir() : options.dataDir;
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
        app::RegisterAllComponents();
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
    if (!scratch.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return rc;
}
