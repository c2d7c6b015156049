// Every message sent by name has a receiver: the methods the shipped scenes' and templates'
// buttons, sliders, path events and wave scripts call, and the names the game's code sends
// (SendMessage, SendMessageUpwards, BroadcastMessage, the menu's Tell), read from the sources
// themselves. A name nobody registered reaches nobody, silently. A send that passes
// DontRequireReceiver itself is a hook that may go unanswered. Content is checked twice: by
// name against the message table, and built, each call against the object it is sent to.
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
#include "engine/core/World.h"
#include "engine/data/Content.h"
#include "engine/kit/SplinePathMover.h"
#include "engine/ui/Selectable.h"
#include "enemies/Waves.h"
#include "menus/MenuScreens.h"
#include "mission/Level.h"

namespace {

namespace fs = std::filesystem;
const fs::path kSource = HOLDFAST_SOURCE_DIR;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Message names in content: a persistent call's "method", a path event's "message", and the
// entries of message lists.
void CollectFromJson(const nlohmann::json& n, const std::string& where, std::map<std::string, std::string>& out) {
    if (n.is_object()) {
        for (auto it = n.begin(); it != n.end(); ++it) {
            if (it.key() == "method" && it.value().is_string() && n.contains("target")) out.emplace(it.value().get<std::string>(), where);
            if (it.key() == "message" && it.value().is_string() && n.contains("pointIndex") && !it.value().get<std::string>().empty())
                out.emplace(it.value().get<std::string>(), where);
            if (it.key() == "OnCompleteMessages" && it.value().is_array())
                for (const auto& m : it.value())
                    if (m.is_string()) out.emplace(m.get<std::string>(), where);
            CollectFromJson(it.value(), where, out);
        }
    } else if (n.is_array()) {
        for (const auto& e : n) CollectFromJson(e, where, out);
    }
}

// Every name the shipped scenes and templates send, with the first file that sends it.
std::map<std::string, std::string> ContentSends() {
    std::map<std::string, std::string> sent;
    for (const char* folder : {"content/scenes", "content/templates"})
        for (const auto& e : fs::directory_iterator(kSource / folder)) {
            if (e.path().extension() != ".json") continue;
            nlohmann::json j = nlohmann::json::parse(ReadText(e.path()), nullptr, false);
            EXPECT_FALSE(j.is_discarded()) << e.path();
            CollectFromJson(j, fs::relative(e.path(), kSource).string(), sent);
        }
    return sent;
}

std::string PathOf(const hf::GameObject& g) {
    std::string path = g.name();
    for (const hf::Transform* t = g.transform().parent(); t; t = t->parent()) path = t->gameObject().name() + "/" + path;
    return path;
}

// The calls of built objects, each checked against the object it is sent to.
struct CallCheck {
    std::set<std::string> checked;  // names met on built objects
    std::set<std::string> dead;

    void Call(const hf::GameObject* to, const std::string& message, const std::string& from) {
        if (message.empty()) return;
        checked.insert(message);
        if (!to) dead.insert("  '" + message + "' from " + from + ": its target is not there");
        else if (!hf::Messages::Reaches(*to, message))
            dead.insert("  '" + message + "' from " + from + ": nothing on '" + PathOf(*to) + "' takes it");
    }
    void Calls(const std::vector<hf::PersistentCall>& calls, const std::string& from) {
        for (const hf::PersistentCall& c : calls) Call(c.target.get(), c.method, from);
    }
    void Object(const hf::GameObject& g, const std::string& file) {
        const std::string from = file + " '" + PathOf(g) + "'";
        for (auto* b : g.GetComponents<hf::Button>()) Calls(b->onClickCalls, from);
        for (auto* s : g.GetComponents<hf::Slider>()) Calls(s->onValueChangedCalls, from);
        for (auto* s : g.GetComponents<hf::Scrollbar>()) Calls(s->onValueChangedCalls, from);
        for (auto* c : g.GetComponents<hf::OnPointerClickEvent>()) Calls(c->OnClickEvent, from);
        for (auto* m : g.GetComponents<hf::ModeCalls>())
            for (int mode = 0; mode < 4; ++mode)
                if (const auto* calls = m->CallsOf(mode)) Calls(*calls, from);
        for (auto* m : g.GetComponents<hf::SplinePathMover>())
            for (const hf::PathEvent& e : m->events) Call(e.receiver ? e.receiver.get() : &g, e.message, from);
        for (auto* w : g.GetComponents<hf::WaveSystem>())
            for (const hf::Wave& wave : w->Waves)
                for (const std::string& m : wave.OnCompleteMessages) Call(&g, m, from);
        for (const hf::Transform* t : g.transform().children()) Object(t->gameObject(), file);
    }
};

}  // namespace

// Built, each call of the shipped content reaches a handler on the object it goes to: a button
// wired to an object that lacks the method does nothing, however many other types answer it.
TEST(DeadMessages, EveryCallInShippedContentReachesItsTarget) {
    hf::app::RegisterAllComponents();
    hf::Content::SetRoot((kSource / "content").string());
    hf::Prefabs::ClearCache();
    CallCheck check;
    {
        hf::World world;
        for (int i = 0; i < hf::SceneManager::sceneCountInBuildSettings(); ++i) {
            std::string error;
            ASSERT_NE(hf::SceneManager::LoadSceneNow(i, hf::LoadSceneMode::Single, &error), nullptr) << error;
            const std::string file = hf::SceneManager::ScenePathByBuildIndex(i);
            std::vector<const hf::GameObject*> roots;
            world.ForEachObject([&](hf::GameObject& g) {
                if (!g.transform().parent()) roots.push_back(&g);
            });
            for (const hf::GameObject* r : roots) check.Object(*r, file);
        }
        for (const auto& e : fs::directory_iterator(kSource / "content/templates")) {
            if (e.path().extension() != ".json") continue;
            std::string error;
            hf::Prefab p = hf::Prefabs::Load(e.path().stem().string(), &error);
            ASSERT_TRUE(p) << error;
            hf::GameObject* g = hf::Instantiate(p);
            ASSERT_NE(g, nullptr) << e.path();
            check.Object(*g, fs::relative(e.path(), kSource).string());
            hf::Destroy(g);
        }
    }
    hf::Content::SetRoot({});

    std::string dead;
    for (const std::string& d : check.dead) dead += d + "\n";
    EXPECT_TRUE(dead.empty()) << "calls that reach nothing:\n" << dead;
    // A call the walk above does not know how to find is not checked; say so.
    std::string unseen;
    for (const auto& [name, where] : ContentSends())
        if (!check.checked.count(name)) unseen += "  '" + name + "' (in " + where + ")\n";
    EXPECT_TRUE(unseen.empty()) << "calls in content that no built object was found to make:\n" << unseen;
    EXPECT_GT(check.checked.size(), 40u);
}

namespace {

TEST(DeadMessages, EveryMessageSentByNameHasAReceiver) {
    hf::app::RegisterAllComponents();
    std::map<std::string, std::string> sent = ContentSends();  // name -> where it is sent from (the first place)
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
