// Every message sent by name has a receiver: the methods the shipped scenes' and templates'
// buttons, sliders and wave scripts call, and the names the game's code sends (SendMessage,
// SendMessageUpwards, BroadcastMessage, the menu's Tell), read from the sources themselves.
// A name nobody registered reaches nobody, silently. A send that passes DontRequireReceiver
// itself is a hook that may go unanswered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/Game.h"
#include "engine/core/Messages.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSource = HOLDFAST_SOURCE_DIR;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Message names in content: a persistent call's "method", and the entries of message lists.
void CollectFromJson(const nlohmann::json& n, const std::string& where, std::map<std::string, std::string>& out) {
    if (n.is_object()) {
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (it.key() == "method" && it.value().is_string() && n.contains("target")) out.emplace(it.value().get<std::string>(), where);
            if (it.key() == "OnCompleteMessages" && it.value().is_array())
                for (const auto& m : it.value())
                    if (m.is_string()) out.emplace(m.get<std::string>(), where);
            CollectFromJson(it.value(), where, out);
        }
    } else if (n.is_array()) {
        for (const auto& e : n) CollectFromJson(e, where, out);
    }
}

TEST(DeadMessages, EveryMessageSentByNameHasAReceiver) {
    hf::app::RegisterAllComponents();
    std::map<std::string, std::string> sent;  // name -> where it is sent from (the first place)

    for (const char* folder : {"content/scenes", "content/templates"})
        for (const auto& e : fs::directory_iterator(kSource / folder)) {
            if (e.path().extension() != ".json") continue;
            nlohmann::json j = nlohmann::json::parse(ReadText(e.path()), nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << e.path();
            CollectFromJson(j, fs::relative(e.path(), kSource).string(), sent);
        }
    const size_t fromContent = sent.size();

    // A literal name as the message of a send call (the first string literal of the call).
    const std::regex call(R"re(\b(SendMessage|SendMessageUpwards|BroadcastMessage|Tell)\s*\(([^;]*?)"([A-Za-z_][A-Za-z0-9_]*)")re");
    size_t fromCode = 0;
    for (const char* folder : {"app", "account", "enemies", "game", "menus", "mission", "player", "engine"})
        for (const auto& e : fs::recursive_directory_iterator(kSource / folder)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string text = ReadText(e.path());
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
                // A send that says it needs no receiver is a hook, not a dead message.
                const std::string whole = text.substr(static_cast<size_t>(it->position(0)), 300);
                if (whole.substr(0, whole.find(';')).find("DontRequireReceiver") != std::string::npos) continue;
                // The conditional form `a ? "X" : "Y"` names two messages.
                const std::string tail = text.substr(static_cast<size_t>(it->position(0)), 200);
                const std::regex both(R"re(\?\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*:\s*"([A-Za-z_][A-Za-z0-9_]*)")re");
                std::smatch m;
                const std::string where = fs::relative(e.path(), kSource).string();
                if (std::regex_search(tail, m, both) && m.position(0) < static_cast<long>(tail.find(';'))) {
                    sent.emplace(m[1].str(), where);
                    sent.emplace(m[2].str(), where);
                } else {
                    sent.emplace((*it)[3].str(), where);
                }
                ++fromCode;
            }
        }
    EXPECT_GT(fromContent, 20u) << "the content's calls were not found";
    EXPECT_GT(fromCode, 5u) << "the code's sends were not found";

    std::string dead;
    for (const auto& [name, where] : sent)
        if (!hf::Messages::Known(name)) dead += "  '" + name + "' (sent from " + where + ")\n";
    EXPECT_TRUE(dead.empty()) << "messages without a receiver:\n" << dead;
}

}  // namespace
