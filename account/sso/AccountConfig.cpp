/*
 * Builds the account settings in layers over the built-in defaults and keeps one shared copy for
 * the program. Each layer is parsed, applied to a copy of the settings so far and checked as a
 * whole; only then does the copy replace them, so a bad file never leaves half its values behind.
 * The reading and checking helpers report a bad value by throwing, and Load and ApplyJson turn
 * that into error text. Current fills the shared slot on first use, while SetCurrent and Reload
 * overwrite it.
 */
#include "account/sso/AccountConfig.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/Log.h"
#include "engine/data/Content.h"
#include "engine/platform/Platform.h"
#include "engine/web/WebRequest.h"

namespace Quarlo {

namespace {

// Empty until the first load or SetCurrent. Later assignments replace the value inside the same
// object, so a reference obtained from Current() shows the new settings afterwards.
std::optional<AccountConfig>& Slot() {
    static std::optional<AccountConfig> config;
    return config;
}

// A missing or null member leaves out untouched, which is how values from a lower layer survive. A
// value of another type throws, and that rejects the whole layer.
void ReadString(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) throw std::invalid_argument(std::string("'") + key + "' must be a string");
    out = it->get<std::string>();
}

void ReadSeconds(const nlohmann::json& j, const char* key, double& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    // Zero is accepted; -1 or the text "10" is refused.
    if (!it->is_number() || it->get<double>() < 0)
        throw std::invalid_argument(std::string("'") + key + "' must be a number of seconds >= 0");
    out = it->get<double>();
}

// A missing group reads as an empty one, so its members keep their values. The empty object is
// static because the function returns a reference, which must outlive the call.
const nlohmann::json& Object(const nlohmann::json& j, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return empty;
    if (!it->is_object()) throw std::invalid_argument(std::string("'") + key + "' must be an object");
    return *it;
}

bool ReadFile(const std::filesystem::path& file, nlohmann::json& into, std::string* error) {
    std::string text, err;
    if (!hf::Content::ReadText(file, text, &err)) {
        if (error) *error = err;
        return false;
    }
    // With exceptions switched off, malformed text comes back as a discarded value, which the next
    // test catches.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "'" + file.string() + "' is not a JSON object";
        return false;
    }
    // Load passes in an empty object, so this copies the file's members and drops those that are
    // null. The layers themselves are combined later, by FromJson.
    into.merge_patch(j);
    return true;
}

// Writes into c member by member and may throw partway, so callers hand it a copy and discard that
// on failure.
void FromJson(const nlohmann::json& j, AccountConfig& c) {
    ReadString(j, "environment", c.environment);
    const auto& words = Object(j, "environmentWords");
    ReadString(words, "prod", c.prodWord);
    ReadString(words, "staging", c.stagingWord);
    const auto& hosts = Object(j, "hosts");
    ReadString(hosts, "sso", c.ssoHost);
    ReadString(hosts, "gamingApi", c.gamingApiHost);
    ReadString(hosts, "profileApi", c.profileApiHost);
    ReadString(hosts, "leaderboardWeb", c.leaderboardWebHost);
    ReadString(hosts, "dashboard", c.dashboardHost);
    ReadString(hosts, "publicWeb", c.publicWebHost);
    ReadString(j, "clientId", c.clientId);
    ReadString(j, "gameKey", c.gameKey);
    ReadString(j, "redirectUrl", c.redirectUrl);
    ReadString(j, "browserCommand", c.browserCommand);
    const auto& http = Object(j, "http");
    ReadSeconds(http, "connectTimeoutSeconds", c.connectTimeoutSeconds);
    ReadSeconds(http, "requestTimeoutSeconds", c.requestTimeoutSeconds);
}

// Hosts are handed to libcurl and to the browser, and the redirect page's origin is the one the
// login socket accepts: https, or plain http to this machine only (a local provider or test).
void CheckAddress(const AccountConfig& c, const char* key, const std::string& value) {
    if (value.empty()) return;  // not configured: whoever needs it says so
    auto check = [&](const std::string& url) {
        std::optional<hf::UrlOrigin> origin = hf::OriginOfUrl(url);
        bool ok = origin && (origin->scheme == "https" || (origin->scheme == "http" && hf::IsLoopbackHost(origin->host)));
        if (!ok)
            throw std::invalid_argument(std::string("'") + key + "' must be an https address, or http on a loopback address: '" +
                                        url + "'");
    };
    // Both environment words are tried whichever is selected, so a later switch of environment
    // cannot bring up an address that was never checked.
    check(AccountConfig::Expand(value, c.prodWord));
    check(AccountConfig::Expand(value, c.stagingWord));
}

// Checks the merged settings, so a layer that changes only an environment word is also tested
// against the hosts from the layer below.
void Validate(const AccountConfig& c) {
    CheckAddress(c, "hosts.sso", c.ssoHost);
    CheckAddress(c, "hosts.gamingApi", c.gamingApiHost);
    CheckAddress(c, "hosts.profileApi", c.profileApiHost);
    CheckAddress(c, "hosts.leaderboardWeb", c.leaderboardWebHost);
    CheckAddress(c, "hosts.dashboard", c.dashboardHost);
    CheckAddress(c, "hosts.publicWeb", c.publicWebHost);
    CheckAddress(c, "redirectUrl", c.redirectUrl);
}

}  // namespace

const std::string& AccountConfig::EnvironmentWord(std::string_view env) const {
    return env == "staging" ? stagingWord : prodWord;
}

std::string AccountConfig::Expand(std::string_view hostTemplate, std::string_view envWord) {
    std::string out(hostTemplate);
    static constexpr std::string_view kSlot = "{env}";
    // The search resumes behind the inserted word, so a word that itself contains "{env}" cannot
    // loop forever. For "{env}-api-{env}" and "staging" the first replacement is at 0, the search
    // goes on from 7, and the result is "staging-api-staging".
    for (size_t at = out.find(kSlot); at != std::string::npos; at = out.find(kSlot, at + envWord.size()))
        out.replace(at, kSlot.size(), envWord);
    return out;
}

std::string AccountConfig::OriginOf(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return "";
    size_t end = url.find_first_of("/?#", scheme + 3);
    return std::string(url.substr(0, end));
}

bool AccountConfig::ApplyJson(AccountConfig& config, std::string_view jsonText, std::string* error) {
    auto j = nlohmann::json::parse(jsonText.begin(), jsonText.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        if (error) *error = "not a JSON object";
        return false;
    }
    // Work goes into a copy, so config is unchanged whenever this returns false.
    AccountConfig next = config;
    try {
        FromJson(j, next);
        Validate(next);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    config = std::move(next);
    return true;
}

AccountConfig AccountConfig::Load(const std::filesystem::path& contentFile, const std::filesystem::path& overrideFile,
                                  std::string* error) {
    // Each layer applies over the one before; a layer that cannot be read or applied is
    // reported and skipped, so a broken override never loses the shipped settings.
    AccountConfig config;
    // Applies one file over config. Success returns early; every failure, whether in reading, a
    // value's type or an address, falls through to the log line at the end. If both layers fail,
    // *error holds the later reason.
    auto layer = [&](const std::filesystem::path& file, const char* what) {
        nlohmann::json j = nlohmann::json::object();
        std::string err;
        if (ReadFile(file, j, &err)) {
            AccountConfig next = config;
            try {
                FromJson(j, next);
                Validate(next);
                config = std::move(next);
                return;
            } catch (const std::exception& e) {
                err = "'" + file.string() + "': " + e.what();
            }
        }
        hf::Log::Error("Account config: " + err + "; " + what);
        if (error) *error = err;
    };
    layer(contentFile, "using built-in defaults");
    std::error_code ec;
    // A missing override is normal and passes silently, whereas a missing content file is
    // reported.
    if (!overrideFile.empty() && std::filesystem::exists(overrideFile, ec)) layer(overrideFile, "the override is ignored");
    return config;
}

const AccountConfig& AccountConfig::Current() {
    auto& slot = Slot();
    if (!slot) slot = Load(hf::Content::Path("config") / kFileName, hf::Platform::persistentDataPath() / kFileName);
    return *slot;
}

void AccountConfig::SetCurrent(AccountConfig config) { Slot() = std::move(config); }

const AccountConfig& AccountConfig::Reload(const std::filesystem::path& dataDir, std::string* error) {
    Slot() = Load(hf::Content::Path("config") / kFileName, dataDir / kFileName, error);
    return *Slot();
}

// SetCurrent and Reload do not call this, so changed timeouts or a changed browser command reach
// the engine only when it is called again.
void AccountConfig::ApplyToEngine() const {
    hf::Platform::SetBrowserCommand(browserCommand);
    hf::WebRequest::SetDefaultTimeouts({connectTimeoutSeconds, requestTimeoutSeconds});
}

}  // namespace Quarlo
