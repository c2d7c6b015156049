// holdfast: the game, its headless runner and its maintenance commands.
#include <cstdio>
#include <iostream>

#include "app/Game.h"
#include "app/Options.h"
#include "app/PrefsCommand.h"
#include "account/cli/AccountCommand.h"
#include "engine/core/Log.h"
#include "engine/data/Content.h"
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
    std::filesystem::path dataDir = options.dataDir.empty() ? Prefs::DefaultDataDir() : options.dataDir;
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
        app::LoadInputBindings(dataDir);
        if (!options.screenshot.empty()) rc = app::RunScreenshotMode(options);
        else if (options.headless) rc = app::RunHeadless(options);
        else rc = app::RunWindowed(options);
    }
    Prefs::Close();
    return rc;
}
