// libFuzzer target: the account settings file (account.json) as read over the shipped values,
// and the check that every host it names is https or http to this machine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "account/sso/AccountConfig.h"
#include "engine/core/Log.h"
#include "engine/web/WebRequest.h"

using Quarlo::AccountConfig;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hf::Log::SetSink([](hf::LogLevel, const std::string&) {});
    return 0;
}

namespace {
// An accepted address must be one the client may use.
void CheckAddress(const AccountConfig& c, const std::string& value) {
    if (value.empty()) return;
    for (const std::string* word : {&c.prodWord, &c.stagingWord}) {
        auto origin = hf::OriginOfUrl(AccountConfig::Expand(value, *word));
        if (!origin) std::abort();
        if (origin->scheme != "https" && !(origin->scheme == "http" && hf::IsLoopbackHost(origin->host))) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    AccountConfig config;
    config.ssoHost = "https://accounts.{env}.example";
    config.redirectUrl = "https://login.example/redirect/";
    const AccountConfig before = config;
    std::string error;
    if (!AccountConfig::ApplyJson(config, text, &error)) {
        // A refused file changes nothing and says why.
        if (error.empty() || config.ssoHost != before.ssoHost || config.redirectUrl != before.redirectUrl) std::abort();
        return 0;
    }
    for (const std::string* host : {&config.ssoHost, &config.gamingApiHost, &config.profileApiHost,
                                    &config.leaderboardWebHost, &config.dashboardHost, &config.publicWebHost,
                                    &config.redirectUrl})
        CheckAddress(config, *host);
    if (config.connectTimeoutSeconds < 0 || config.requestTimeoutSeconds < 0) std::abort();
    (void)AccountConfig::OriginOf(config.redirectUrl);
    (void)config.EnvironmentWord(config.environment);
    return 0;
}
