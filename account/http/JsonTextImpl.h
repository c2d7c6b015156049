#pragma once
// Private: the JSON library and the member helpers the record conversions share.
#include <limits>
#include <nlohmann/json.hpp>

#include "account/http/JsonText.h"

namespace Quarlo {

namespace detail {

// Absent members are left out of the written object.
template <typename T>
void Put(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

// Missing or null keys leave the member as it is; a value of the wrong type throws.
inline void Take(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) throw std::invalid_argument(std::string("member '") + key + "' is not a string");
    out = it->get<std::string>();
}

inline void Take(const nlohmann::json& j, const char* key, bool& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_boolean()) throw std::invalid_argument(std::string("member '") + key + "' is not a boolean");
    out = it->get<bool>();
}

// 32-bit members: a number outside the range is an error, not a silent wrap.
inline void Take(const nlohmann::json& j, const char* key, int32_t& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (it->is_number_integer() || it->is_number_unsigned()) {
        if (it->is_number_unsigned()) {
            auto u = it->get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
                out = static_cast<int32_t>(u);
                return;
            }
        } else {
            auto v = it->get<int64_t>();
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
                out = static_cast<int32_t>(v);
                return;
            }
        }
        throw std::invalid_argument(std::string("member '") + key + "' does not fit a 32-bit integer");
    }
    throw std::invalid_argument(std::string("member '") + key + "' is not an integer");
}

// Nested records: an object member, read with the record's from_json.
template <typename T>
void Take(const nlohmann::json& j, const char* key, std::optional<T>& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_object()) throw std::invalid_argument(std::string("member '") + key + "' is not an object");
    T value{};
    from_json(*it, value);
    out = std::move(value);
}

}  // namespace detail

template <typename T>
std::string ToJsonText(const T& record) {
    nlohmann::json j = nlohmann::json::object();
    to_json(j, record);
    return j.dump();
}

template <typename T>
std::optional<T> FromJsonText(std::string_view text, std::string* error) {
    if (error) error->clear();
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        // Blank text is a null record, as the platform's JSON readers treat it.
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;
        if (error) *error = "not JSON";
        return std::nullopt;
    }
    if (j.is_null()) return std::nullopt;
    if (!j.is_object()) {
        if (error) *error = std::string("expected a JSON object, got ") + j.type_name();
        return std::nullopt;
    }
    try {
        T value{};
        from_json(j, value);
        return value;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

}  // namespace Quarlo
