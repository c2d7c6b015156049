/*
 * Keeps one settings object for the whole program, fills it from a JSON file and answers player
 * and input lookups through it. A load builds a separate KitConfig and hands it over only when the
 * entire document has passed its checks, so a rejected file leaves the settings in use untouched.
 * The lookups take names from the caller or the stored settings at the time of the call, and treat
 * an empty name as absent.
 */
#include "engine/kit/KitConfig.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/data/Content.h"
#include "engine/data/JsonText.h"
#include "engine/input/Input.h"

namespace hf {

namespace {
// Built on first use, so it is ready even if another file's static initialiser asks for it. Until
// something is configured its names are all empty.
KitConfig& Stored() {
    static KitConfig config;
    return config;
}
}  // namespace

const KitConfig& KitSettings() { return Stored(); }
// Assigns into the same object, so a reference held from KitSettings stays valid and shows the new
// values.
void ConfigureKit(KitConfig config) { Stored() = std::move(config); }

bool LoadKitConfig(const std::string& jsonPath, std::string* error) {
    // Returns false so that a check can report and leave in one statement; a null error pointer
    // still gets the log line.
    auto bad = [&](const std::string& why) {
        Log::Error("Kit settings: '" + jsonPath + "': " + why);
        if (error) *error = "'" + jsonPath + "': " + why;
        return false;
    };
    std::string text;
    if (!Content::ReadText(jsonPath, text, nullptr)) return bad("cannot open the file");
    nlohmann::json doc;
    std::string parseError;
    if (!ParseJsonText(text, doc, parseError)) return bad("not valid JSON: " + parseError);
    if (!doc.is_object()) return bad("not a JSON object");

    // Starts blank rather than from the stored settings: a field the file omits ends up empty and
    // does not keep its earlier value.
    KitConfig c;
    KitInputNames& in = c.input;
    // The pointers lead into c, so the table may only be used until c is moved from below.
    // selectWeapon is missing here because it holds a list and is read on its own.
    const std::pair<const char*, std::string*> names[] = {
        {"forward", &in.forward},       {"back", &in.back},
        {"left", &in.left},             {"right", &in.right},
        {"moveX", &in.moveX},           {"moveY", &in.moveY},
        {"jump", &in.jump},             {"crouch", &in.crouch},
        {"prone", &in.prone},           {"leanLeft", &in.leanLeft},
        {"leanRight", &in.leanRight},   {"lookX", &in.lookX},
        {"lookY", &in.lookY},           {"stickLookX", &in.stickLookX},
        {"stickLookY", &in.stickLookY}, {"toggleCamera", &in.toggleCamera},
        {"fire", &in.fire},             {"reload", &in.reload},
        {"fireMode", &in.fireMode},     {"nextWeapon", &in.nextWeapon},
        {"previousWeapon", &in.previousWeapon},
    };
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        if (it.key() == "playerTag") {
            if (!it.value().is_string()) return bad("field 'playerTag' is not a string");
            c.playerTag = it.value().get<std::string>();
        } else if (it.key() == "inputs") {
            if (!it.value().is_object()) return bad("field 'inputs' is not a JSON object");
            for (auto f = it.value().begin(); f != it.value().end(); ++f) {
                const std::string field = "field 'inputs." + f.key() + "'";
                if (f.key() == "selectWeapon") {
                    if (!f.value().is_array()) return bad(field + " is not a list of input names");
                    for (const auto& n : f.value()) {
                        if (!n.is_string()) return bad(field + " is not a list of input names");
                        in.selectWeapon.push_back(n.get<std::string>());
                    }
                    continue;
                }
                std::string* slot = nullptr;
                for (const auto& [key, target] : names)
                    if (f.key() == key) slot = target;
                // A misspelt action would leave that input dead in play without a word.
                if (!slot) return bad(field + " is not an input the kit reads");
                if (!f.value().is_string()) return bad(field + " is not a string");
                *slot = f.value().get<std::string>();
            }
        } else if (it.key() != "comment") {
            return bad("field '" + it.key() + "' is not a kit setting");
        }
    }
    ConfigureKit(std::move(c));
    return true;
}

GameObject* FindPlayer() {
    const std::string& tag = KitSettings().playerTag;
    return tag.empty() ? nullptr : GameObject::FindWithTag(tag);
}

// The empty test comes first, so the input system is not asked about a nameless button.
bool KitButton(const std::string& name) { return !name.empty() && Input::GetButton(name); }
bool KitButtonDown(const std::string& name) { return !name.empty() && Input::GetButtonDown(name); }
float KitAxisRaw(const std::string& name) { return name.empty() ? 0.0f : Input::GetAxisRaw(name); }

}  // namespace hf
