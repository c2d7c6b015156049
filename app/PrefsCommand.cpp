/*
 * Carries out one list, get, set or delete on the settings store, with results on standard output
 * and complaints on standard error. The verb and the word count are matched together, so a known
 * verb with too few or too many words falls through to the usage message. The exit code is 0 for
 * success, 1 for a missing key or a store failure, and 2 for a badly written command.
 */
#include "app/PrefsCommand.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <cstdio>
#include <iostream>

#include "engine/settings/Prefs.h"

namespace hf::app {

namespace {
// These are the same words that set accepts as a type, so the two must stay in step.
const char* TypeName(PrefType t) {
    switch (t) {
        case PrefType::Int: return "int";
        case PrefType::Float: return "float";
        case PrefType::String: return "string";
    }
    return "?";
}
// Returns the exit code so that a caller can report and leave in one statement.
int Fail(const std::string& msg) {
    std::cerr << "holdfast prefs: " << msg << "\n";
    return 2;
}
// The store could not be reached or did not keep a change: the command failed.
int StoreFailure(const std::string& msg) {
    std::cerr << "holdfast prefs: " << msg << "\n";
    return 1;
}
// Backslash, tab, newline and other control bytes inside a key or value are written as C
// escapes, so that each key stays on its own line with three tab-separated fields.
std::string EscapeForList(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // Unsigned matters: as signed chars, UTF-8 bytes from 0x80 up would be negative, pass the c <
    // 0x20 test and index before the start of hex.
    for (unsigned char c : text) {
        switch (c) {
            // Doubling the backslash keeps the output unambiguous: a typed backslash and n print
            // differently from a real newline.
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control bytes (escape sequences among them) would act on the terminal.
                if (c < 0x20 || c == 0x7f) {
                    // Two hex digits, high half first: byte 0x1b gives index 1 and index 11,
                    // written as \x1b.
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}
}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args) {
    if (args.empty()) return Fail("expected list, get, set or delete");
    const std::string& verb = args[0];
    auto notOpen = [] {
        std::string why = Prefs::lastError();
        return StoreFailure("the settings store is not open" + (why.empty() ? std::string() : ": " + why));
    };
    if (verb == "list" && args.size() == 1) {
        if (!Prefs::isOpen()) return notOpen();
        for (const PrefEntry& e : Prefs::Entries())
            std::cout << EscapeForList(e.key) << "\t" << TypeName(e.type) << "\t" << EscapeForList(e.ToText()) << "\n";
        return 0;
    }
    if (verb == "get" && args.size() == 2) {
        if (!Prefs::isOpen()) return notOpen();
        auto e = Prefs::Find(args[1]);
        if (!e) {
            std::cerr << "holdfast prefs: no key '" << args[1] << "'\n";
            return 1;
        }
        // Unlike list, the value is printed unescaped, so one that contains newlines spans several
        // lines.
        std::cout << e->ToText() << "\n";
        return 0;
    }
    if (verb == "delete" && args.size() == 2) {
        if (!Prefs::isOpen()) return notOpen();
        // Looking first tells a missing key from a failed delete, so a false DeleteKey below can
        // be reported with the store's own reason.
        if (!Prefs::HasKey(args[1])) {
            std::cerr << "holdfast prefs: no key '" << args[1] << "'\n";
            return 1;
        }
        if (!Prefs::DeleteKey(args[1])) return StoreFailure("'" + args[1] + "' was not deleted: " + Prefs::lastError());
        return 0;
    }
    if (verb == "set" && args.size() == 4) {
        const std::string& key = args[1];
        const std::string& type = args[2];
        const std::string& value = args[3];
        if (key.empty()) return Fail("the key must not be empty");
        bool saved = false;
        if (type == "int") {
            int v = 0;
            // The number must fill the whole text and fit an int: "12a" stops early, and
            // "2147483648" is out of range.
            auto r = std::from_chars(value.data(), value.data() + value.size(), v);
            if (r.ec != std::errc() || r.ptr != value.data() + value.size())
                return Fail("'" + value + "' is not a 32-bit integer");
            if (!Prefs::isOpen()) return notOpen();
            saved = Prefs::SetInt(key, v);
        } else if (type == "float") {
            // Read as a double: std::stof refuses values a float holds only as subnormals (1e-40).
            char* end = nullptr;
            // For empty text strtod is skipped and end stays null, so the empty test must come
            // first in the condition below.
            const double d = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
            // strtod reads "inf" and "nan", which isfinite refuses. "1e39" is finite as a double
            // but above the largest float, about 3.4e38, so it is refused before the cast.
            if (value.empty() || end != value.c_str() + value.size() || !std::isfinite(d) ||
                std::fabs(d) > double(std::numeric_limits<float>::max()))
                return Fail("'" + value + "' is not a finite number");
            const float v = static_cast<float>(d);
            // The value is checked before the store, so a bad number returns 2 even when the store
            // is closed.
            if (!Prefs::isOpen()) return notOpen();
            saved = Prefs::SetFloat(key, v);
        } else if (type == "string") {
            if (!Prefs::isOpen()) return notOpen();
            saved = Prefs::SetString(key, value);
        } else {
            return Fail("type must be int, float or string, got '" + type + "'");
        }
        if (!saved) return StoreFailure("'" + key + "' was not saved: " + Prefs::lastError());
        return 0;
    }
    return Fail("usage: holdfast prefs list | get KEY | set KEY int|float|string VALUE | delete KEY");
}

}  // namespace hf::app
