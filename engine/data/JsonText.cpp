#include "engine/data/JsonText.h"

#include <nlohmann/json.hpp>

namespace hf {

namespace {
// Finds where the nesting first goes deeper than maxDepth, skipping string contents. Cheap
// next to the parse itself, and it keeps the parser and every recursive reader of the tree
// (copies, dumps, the loaders) within a bounded depth.
bool DepthWithin(std::string_view text, int maxDepth, std::string& error) {
    int depth = 0, line = 1;
    size_t lineStart = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '\n':
                ++line;
                lineStart = i + 1;
                break;
            case '[':
            case '{':
                if (++depth > maxDepth) {
                    error = "line " + std::to_string(line) + ", column " + std::to_string(i - lineStart + 1) +
                            ": nested deeper than " + std::to_string(maxDepth) + " levels";
                    return false;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}
std::string LineColumn(std::string_view text, size_t offset) {
    int line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// Reads the text again without building anything, only to learn where it failed: the
// parser's own message gives no position for some errors (a number too large for a double).
struct FailurePosition : nlohmann::json_sax<nlohmann::json> {
    size_t position = 0;
    size_t tokenLength = 0;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t at, const std::string& token, const nlohmann::json::exception& e) override {
        position = at;
        // A number out of range is pointed at where it starts; a syntax error where reading stopped.
        if (e.id == 406) tokenLength = token.size();
        return false;
    }
};
}  // namespace

bool ParseJsonText(std::string_view text, nlohmann::json& out, std::string& error, int maxDepth) {
    out = nullptr;
    if (!DepthWithin(text, maxDepth, error)) return false;
    try {
        out = nlohmann::json::parse(text);
        return true;
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, numbers too large for a double ("number overflow") and bad UTF-8 alike.
        std::string what = e.what();
        // Drop the exception's id and its own position, which the line and column replace.
        if (size_t close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        if (what.rfind("parse error at ", 0) == 0)
            if (size_t colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
        FailurePosition where;
        nlohmann::json::sax_parse(text, &where);
        size_t at = where.position > where.tokenLength ? where.position - where.tokenLength : 0;
        if (where.tokenLength == 0 && at > 0) --at;
        error = LineColumn(text, at) + ": " + what;
        out = nullptr;
        return false;
    }
}

}  // namespace hf
