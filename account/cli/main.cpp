// holdfast-account: the account commands on their own, for tools and the login test.
#include <iostream>

#include "account/cli/AccountCommand.h"
#include "engine/data/Content.h"
#include "engine/settings/Prefs.h"

// Takes --data-dir and --content with their values out of the command line, hands the other words
// to RunAccountCommand and closes the settings store before returning its code. An option without
// a value stays among the words, for the command's own parser to judge.
int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::filesystem::path dataDir = hf::Prefs::DefaultDataDir();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--data-dir" || a == "--content") && i + 1 < argc) {
            if (a == "--data-dir") dataDir = argv[++i];
            else hf::Content::SetRoot(argv[++i]);
        } else {
            args.push_back(a);
        }
    }
    int rc = Quarlo::RunAccountCommand(args, dataDir);
    hf::Prefs::Close();
    return rc;
}
