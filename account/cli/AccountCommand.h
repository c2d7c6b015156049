#pragma once
// `holdfast account login | status | logout`: the desktop sign-in from a terminal.
//   login   starts the local login socket, prints "Open: <authorization url>", opens the
//           browser, waits for the code, exchanges it, fetches the user info and prints
//           "Signed in as <username>".
//   status  refreshes a stored login as the game does at start and prints whether one exists
//           and for whom.
//   logout  forgets the stored login.
// Options after the word: --timeout SECONDS (login: give up waiting for the browser; 0 waits
// as long as it takes), --data-dir DIR.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Quarlo {

// `args` are the words after "account". Returns 0 on success; prints a clear message and
// returns non-zero otherwise (2 for a usage error).
int RunAccountCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir);
int RunAccountCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir, std::ostream& out,
                      std::ostream& err);

std::string AccountCommandUsage();

}  // namespace Quarlo
