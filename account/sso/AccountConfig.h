#pragma once
// Settings of the platform account client: hosts per environment, the game's client id and
// game key, the login redirect page, the browser command and HTTP timeouts.
// Read from content/config/account.json; a file of the same name in the data directory
// overrides it member by member (a JSON merge patch), so a player or a test can point the
// client elsewhere without rebuilding. Nothing secret is compiled in.
#include <filesystem>
#include <string>
#include <string_view>

namespace Quarlo {

struct AccountConfig {
    std::string environment = "prod";  // "prod" or "staging"
    std::string prodWord = "prod";     // environment words put into the host names
    std::string stagingWord = "staging";

    // Origins with "{env}" where the environment word goes; no trailing "/".
    std::string ssoHost;
    std::string gamingApiHost;
    std::string profileApiHost;
    std::string leaderboardWebHost;
    std::string dashboardHost;
    std::string publicWebHost;

    std::string clientId;
    std::string gameKey;
    std::string redirectUrl;  // the platform's login redirect page, ending in "/"
    std::string browserCommand = "xdg-open";

    double connectTimeoutSeconds = 10;
    double requestTimeoutSeconds = 30;

    // The environment word of "prod" / "staging" (anything else: the production word).
    const std::string& EnvironmentWord(std::string_view env) const;
    // A host template with the environment word filled in.
    static std::string Expand(std::string_view hostTemplate, std::string_view envWord);
    // "scheme://host[:port]" of an address ("" when it has no scheme); the login socket
    // accepts handshakes from the redirect page's origin only.
    static std::string OriginOf(std::string_view url);
    std::string RedirectOrigin() const { return OriginOf(redirectUrl); }

    // Loads the content file and the data directory's override. On a missing or unreadable
    // file the defaults above stay and the reason is logged and returned in *error. A file
    // naming a host or the redirect page that is neither https nor http on a loopback address
    // is refused the same way, the error naming the key.
    static AccountConfig Load(const std::filesystem::path& contentFile, const std::filesystem::path& overrideFile,
                              std::string* error = nullptr);
    // Reads JSON text over an existing config (missing members keep their values).
    static bool ApplyJson(AccountConfig& config, std::string_view jsonText, std::string* error);

    // The config in use: loaded on first use from Content and Platform::persistentDataPath().
    static const AccountConfig& Current();
    static void SetCurrent(AccountConfig config);
    // Loads again from content/config/account.json and <dataDir>/account.json.
    static const AccountConfig& Reload(const std::filesystem::path& dataDir, std::string* error = nullptr);
    // Hands the browser command and HTTP timeouts to the engine services.
    void ApplyToEngine() const;

    static constexpr const char* kFileName = "account.json";
};

}  // namespace Quarlo
