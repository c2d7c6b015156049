#pragma once
// An insertion-ordered string map: request headers (and, for form posts, form fields) go out
// in the order they were first added. Keys are exact-case, like the platform's dictionaries.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quarlo {

class HeaderMap {
public:
    using Entry = std::pair<std::string, std::string>;

    HeaderMap() = default;
    HeaderMap(std::initializer_list<Entry> entries) {
        for (auto& e : entries) Set(e.first, e.second);
    }

    // Adds the key at the end, or replaces its value where it already is.
    void Set(std::string_view key, std::string_view value) { (*this)[key] = std::string(value); }
    std::string& operator[](std::string_view key) {
        for (auto& e : _entries)
            if (e.first == key) return e.second;
        _entries.emplace_back(std::string(key), std::string());
        return _entries.back().second;
    }
    const std::string* Find(std::string_view key) const {
        for (auto& e : _entries)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    bool ContainsKey(std::string_view key) const { return Find(key) != nullptr; }
    bool Remove(std::string_view key) {
        for (auto it = _entries.begin(); it != _entries.end(); ++it)
            if (it->first == key) {
                _entries.erase(it);
                return true;
            }
        return false;
    }

    size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }
    const std::vector<Entry>& entries() const { return _entries; }

private:
    std::vector<Entry> _entries;
};

}  // namespace Quarlo
