#pragma once
// Parsing of every JSON data file (scenes, templates, build list, input bindings): one place
// that turns any failure into an error message instead of an exception, and that refuses
// nesting deeper than any real file needs before the parser and the readers recurse into it.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace hf {

// Deepest nesting of arrays and objects accepted. The deepest shipped file is far below it;
// the limit is there so a hostile or broken file fails cleanly instead of exhausting the stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses text into out. On failure returns false with error saying what is wrong and where
// ("line 3, column 7: ..."); out is then left null.
bool ParseJsonText(std::string_view text, nlohmann::json& out, std::string& error, int maxDepth = kMaxJsonDepth);

}  // namespace hf
