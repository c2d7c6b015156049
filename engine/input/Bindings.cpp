/*
 * Turns JSON text into named input bindings and lets later documents override earlier ones field
 * by field. Parse empties the set and hands over to Overlay, which merges each entry onto the JSON
 * kept for that name, has ReadBinding check the result and stores it only if it passes. Three
 * members move in step: _bindings and _sourceJson share one position per binding, and _index maps
 * the name to that position. Problems are collected as text for the caller, so one bad entry
 * doesn't stop the others from loading.
 */
#include "engine/input/Bindings.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/data/JsonText.h"

namespace hf {

namespace {

using nlohmann::json;

// Highest format number read without a warning.
constexpr int kFormat = 1;

// Every field an entry may hold. A field that ReadBinding learns to read must be added here too,
// or entries using it are refused as unknown.
const char* const kFields[] = {
    "keys", "negativeKeys", "mouseButtons", "gamepadButtons", "negativeGamepadButtons", "touchButtons",
    "gamepadAxis", "mouseAxis", "touchAxis", "gravity", "sensitivity", "snap", "deadZone", "scale",
    "invert", "comment",
};

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Reads one entry; on failure returns false with `why` saying what is wrong.
bool ReadBinding(const json& j, Binding& b, std::string& why) {
    if (!j.is_object()) {
        why = "expected an object of sources";
        return false;
    }
    // Refusing unknown fields makes a misspelt one show up as a problem instead of being silently
    // ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* f : kFields) known = known || it.key() == f;
        if (!known) {
            why = "unknown field " + Quote(it.key());
            return false;
        }
    }
    // Walks an optional list of names. A missing field succeeds without calling `each`; when
    // `each` returns false it must have set `why` itself.
    auto strings = [&](const char* field, auto&& each) -> bool {
        auto it = j.find(field);
        if (it == j.end()) return true;
        if (!it->is_array()) {
            why = std::string(field) + " must be a list";
            return false;
        }
        for (const json& e : *it) {
            if (!e.is_string()) {
                why = std::string(field) + " must list names";
                return false;
            }
            if (!each(e.get<std::string>())) return false;
        }
        return true;
    };
    auto keyList = [&](const char* field, std::vector<KeyCode>& out) {
        out.clear();
        return strings(field, [&](const std::string& name) {
            KeyCode k = KeyFromName(name);
            // None is the lookup's "no such key" answer, so it can't be bound by name.
            if (k == KeyCode::None) {
                why = "unknown key " + Quote(name);
                return false;
            }
            out.push_back(k);
            return true;
        });
    };
    auto padList = [&](const char* field, std::vector<GamepadButton>& out) {
        out.clear();
        return strings(field, [&](const std::string& name) {
            GamepadButton p = GamepadButtonFromName(name);
            // Count, one past the real buttons, plays the same part here as None does for keys.
            if (p == GamepadButton::Count) {
                why = "unknown gamepad button " + Quote(name);
                return false;
            }
            out.push_back(p);
            return true;
        });
    };
    if (!keyList("keys", b.keys) || !keyList("negativeKeys", b.negativeKeys)) return false;
    if (!padList("gamepadButtons", b.gamepadButtons) || !padList("negativeGamepadButtons", b.negativeGamepadButtons))
        return false;
    b.touchButtons.clear();
    if (!strings("touchButtons", [&](const std::string& name) {
            if (name.empty()) {
                why = "touchButtons has an empty name";
                return false;
            }
            b.touchButtons.push_back(name);
            return true;
        }))
        return false;

    b.mouseButtons.clear();
    if (auto it = j.find("mouseButtons"); it != j.end()) {
        if (!it->is_array()) {
            why = "mouseButtons must be a list";
            return false;
        }
        for (const json& e : *it) {
            // The type test comes first because get would throw on a string, for example; the
            // range is checked at 64 bits so that a huge number can't slip through the cast to
            // int.
            if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() > 4) {
                why = "mouse buttons are numbered 0 to 4, got " + e.dump();
                return false;
            }
            b.mouseButtons.push_back(static_cast<int>(e.get<int64_t>()));
        }
    }

    // Leaves `out` as it was when the field is missing, so callers start from an empty string.
    auto text = [&](const char* field, std::string& out) {
        auto it = j.find(field);
        if (it == j.end()) return true;
        if (!it->is_string()) {
            why = std::string(field) + " must be a name";
            return false;
        }
        out = it->get<std::string>();
        return true;
    };
    std::string padAxis, mouseAxis;
    if (!text("gamepadAxis", padAxis) || !text("mouseAxis", mouseAxis) || !text("touchAxis", b.touchAxis))
        return false;
    b.gamepadAxis = GamepadAxis::Count;
    // An empty name counts as no axis, the same as leaving the field out.
    if (!padAxis.empty()) {
        b.gamepadAxis = GamepadAxisFromName(padAxis);
        if (b.gamepadAxis == GamepadAxis::Count) {
            why = "unknown gamepad axis " + Quote(padAxis);
            return false;
        }
    }
    b.mouseAxis = MouseAxis::None;
    if (!mouseAxis.empty()) {
        if (mouseAxis == "x") b.mouseAxis = MouseAxis::X;
        else if (mouseAxis == "y") b.mouseAxis = MouseAxis::Y;
        else if (mouseAxis == "wheel") b.mouseAxis = MouseAxis::Wheel;
        else if (mouseAxis == "wheelx") b.mouseAxis = MouseAxis::WheelX;
        else {
            why = "mouseAxis must be \"x\", \"y\", \"wheel\" or \"wheelx\", got " + Quote(mouseAxis);
            return false;
        }
    }
    if (!b.touchAxis.empty()) {
        const std::string& t = b.touchAxis;
        // "Move X" passes: the last character is X and the one before it a space. The size test
        // demands at least one character of stick name, so " X" fails.
        bool ok = t.size() > 2 && t[t.size() - 2] == ' ' && (t.back() == 'X' || t.back() == 'Y');
        if (!ok) {
            why = "touchAxis must name a stick and X or Y, such as \"Move X\", got " + Quote(t);
            return false;
        }
    }

    // Checks the range as a double before narrowing to float; a missing field keeps the default
    // already in `out`. loInclusive decides whether the lower bound itself is allowed: a deadZone
    // of 0 is accepted, a gravity of 0 is not.
    auto number = [&](const char* field, float& out, float lo, float hi, bool loInclusive) {
        auto it = j.find(field);
        if (it == j.end()) return true;
        if (!it->is_number()) {
            why = std::string(field) + " must be a number";
            return false;
        }
        double v = it->get<double>();
        bool ok = std::isfinite(v) && (loInclusive ? v >= lo : v > lo) && v <= hi;
        if (!ok) {
            why = std::string(field) + " is out of range: " + it->dump();
            return false;
        }
        out = static_cast<float>(v);
        return true;
    };
    if (!number("gravity", b.gravity, 0.0f, 1e6f, false) || !number("sensitivity", b.sensitivity, 0.0f, 1e6f, false) ||
        !number("deadZone", b.deadZone, 0.0f, 0.99f, true) || !number("scale", b.scale, -1e6f, 1e6f, true))
        return false;
    auto flag = [&](const char* field, bool& out) {
        auto it = j.find(field);
        if (it == j.end()) return true;
        if (!it->is_boolean()) {
            why = std::string(field) + " must be true or false";
            return false;
        }
        out = it->get<bool>();
        return true;
    };
    if (!flag("snap", b.snap) || !flag("invert", b.invert)) return false;
    // Checked for type only; the text isn't copied into the Binding.
    if (auto it = j.find("comment"); it != j.end() && !it->is_string()) {
        why = "comment must be text";
        return false;
    }
    return true;
}

// The "bindings" object of a document, or null with the problem reported.
const json* BindingsOf(const json& doc, std::string_view source, std::vector<std::string>& problems) {
    // The pointer returned looks into `doc`, so it is good only while the caller keeps that
    // document alive.
    if (!doc.is_object()) {
        problems.push_back("Input bindings: " + std::string(source) + " must hold a JSON object");
        return nullptr;
    }
    // A newer or non-integer format only logs a warning and isn't added to `problems`; a document
    // with no format passes silently.
    if (auto f = doc.find("format"); f != doc.end() && (!f->is_number_integer() || f->get<int64_t>() > kFormat)) {
        Log::Warning("Input bindings: " + std::string(source) + " has format " + f->dump() +
                     ", this build reads format " + std::to_string(kFormat) + "; reading it anyway");
    }
    auto it = doc.find("bindings");
    if (it == doc.end() || !it->is_object()) {
        problems.push_back("Input bindings: " + std::string(source) + " has no \"bindings\" object");
        return nullptr;
    }
    return &*it;
}

bool ParseDocument(std::string_view text, std::string_view source, json& out, std::vector<std::string>& problems) {
    // Any parse failure (a syntax error, a number too large for a double, nesting past the
    // limit) is reported like the others, so a bad player file only costs the player's changes.
    std::string err;
    if (ParseJsonText(text, out, err)) return true;
    problems.push_back("Input bindings: " + std::string(source) + " is not valid JSON (" + err + ")");
    return false;
}

}  // namespace

// The old contents go before the text is read, so a document that can't be parsed leaves the set
// empty.
bool BindingSet::Parse(std::string_view text, std::string_view sourceName, std::vector<std::string>& problems) {
    _bindings.clear();
    _index.clear();
    _sourceJson.clear();
    return Overlay(text, sourceName, problems);
}

// Returns false only when the document as a whole can't be used, and then the set is unchanged.
// Rejected entries still give true, so callers must look at `problems` to learn of them.
bool BindingSet::Overlay(std::string_view text, std::string_view sourceName, std::vector<std::string>& problems) {
    json doc;
    if (!ParseDocument(text, sourceName, doc, problems)) return false;
    const json* entries = BindingsOf(doc, sourceName, problems);
    if (!entries) return false;
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        const std::string& name = it.key();
        int existing = IndexOf(name);
        auto report = [&](const std::string& why) {
            problems.push_back("Input bindings: " + Quote(name) + " in " + std::string(sourceName) + ": " + why +
                               (existing >= 0 ? "; using the default for " + Quote(name) : "; entry ignored"));
        };
        if (name.empty()) {
            report("a binding needs a name");
            continue;
        }
        // Merging is by field: with gravity 2 and sensitivity 3 stored, an entry of just gravity 5
        // gives gravity 5 and sensitivity 3. A list replaces the stored list whole; nothing is
        // appended.
        json merged = existing >= 0 ? json::parse(_sourceJson[static_cast<size_t>(existing)]) : json::object();
        if (it->is_object()) merged.update(*it);
        else merged = *it;  // let ReadBinding say what is wrong with it
        Binding b;
        b.name = name;
        std::string why;
        // Reads into a local Binding, so a failure halfway through leaves the stored one
        // untouched.
        if (!ReadBinding(merged, b, why)) {
            report(why);
            continue;
        }
        if (existing >= 0) {
            _bindings[static_cast<size_t>(existing)] = std::move(b);
            _sourceJson[static_cast<size_t>(existing)] = merged.dump();
        } else {
            // The index is taken before push_back, while the size is still the position the new
            // binding will get.
            _index.emplace(name, static_cast<int>(_bindings.size()));
            _bindings.push_back(std::move(b));
            _sourceJson.push_back(merged.dump());
        }
    }
    return true;
}

// Null when the name is unknown. The pointer looks into the set's own storage, so don't hold it
// across a Parse, Overlay or Set.
const Binding* BindingSet::Find(std::string_view name) const {
    int i = IndexOf(name);
    return i >= 0 ? &_bindings[static_cast<size_t>(i)] : nullptr;
}

int BindingSet::IndexOf(std::string_view name) const {
    auto it = _index.find(name);
    return it == _index.end() ? -1 : it->second;
}

void BindingSet::Set(Binding binding) {
    // Keep the source object in step so a later overlay merges onto what is in use.
    json j = json::object();
    auto names = [](const auto& list, auto nameOf) {
        json a = json::array();
        for (const auto& v : list) a.push_back(std::string(nameOf(v)));
        return a;
    };
    // Lists and numbers are written even when empty or at their defaults, since this object
    // replaces the stored source whole. Axes are left out when unset, which ReadBinding reads back
    // as no axis.
    j["keys"] = names(binding.keys, KeyName);
    j["negativeKeys"] = names(binding.negativeKeys, KeyName);
    j["mouseButtons"] = binding.mouseButtons;
    j["gamepadButtons"] = names(binding.gamepadButtons, GamepadButtonName);
    j["negativeGamepadButtons"] = names(binding.negativeGamepadButtons, GamepadButtonName);
    j["touchButtons"] = binding.touchButtons;
    if (binding.gamepadAxis != GamepadAxis::Count) j["gamepadAxis"] = std::string(GamepadAxisName(binding.gamepadAxis));
    // Indexed by the MouseAxis value, so the order must follow the enum, and the names must match
    // those ReadBinding accepts.
    static const char* const kMouseAxes[] = {"", "x", "y", "wheel", "wheelx"};
    if (binding.mouseAxis != MouseAxis::None) j["mouseAxis"] = kMouseAxes[static_cast<int>(binding.mouseAxis)];
    if (!binding.touchAxis.empty()) j["touchAxis"] = binding.touchAxis;
    j["gravity"] = binding.gravity;
    j["sensitivity"] = binding.sensitivity;
    j["snap"] = binding.snap;
    j["deadZone"] = binding.deadZone;
    j["scale"] = binding.scale;
    j["invert"] = binding.invert;

    int i = IndexOf(binding.name);
    if (i >= 0) {
        _bindings[static_cast<size_t>(i)] = std::move(binding);
        _sourceJson[static_cast<size_t>(i)] = j.dump();
    } else {
        // The name is copied into the index before the binding is moved from on the next line;
        // swapping the two would index an emptied name.
        _index.emplace(binding.name, static_cast<int>(_bindings.size()));
        _bindings.push_back(std::move(binding));
        _sourceJson.push_back(j.dump());
    }
}

std::string_view BuiltInBindingsText() {
    // The include is pasted in as the initializer, so the .inc must hold a string literal rather
    // than bare JSON. Being static, the text outlives the call and the returned view stays valid.
    static constexpr std::string_view kText =
#include "engine/input/DefaultBindings.inc"
        ;
    return kText;
}

}  // namespace hf
