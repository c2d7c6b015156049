#pragma once
// JSON text of the account client's records, without pulling the JSON library into headers.
// Definitions live in JsonTextImpl.h; each record's .cpp instantiates them for its types.
#include <optional>
#include <string>
#include <string_view>

namespace Quarlo {

// Compact JSON text of a record.
template <typename T>
std::string ToJsonText(const T& record);

// Reads a record from JSON text. Empty text and the JSON literal null give nullopt without an
// error (a null record); text that is not JSON, not an object, or has a member of the wrong
// type gives nullopt and the reason in *error.
template <typename T>
std::optional<T> FromJsonText(std::string_view text, std::string* error = nullptr);

}  // namespace Quarlo
