#pragma once
// The document writer: a small TOML tree built by the record writers and laid out as text in
// the program's fixed layout (plain values first, then one section per table, arrays of tables
// as double-bracket sections, multi-line arrays, fixed float spelling).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tindrale::config {

struct TomlValue;

struct TomlArray {
    std::vector<TomlValue> items;
};

// Entries keep the order in which they were added.
struct TomlTable {
    std::vector<std::string> keys;
    std::vector<TomlValue> values;

    void add(std::string key, TomlValue value);
    bool empty() const { return keys.empty(); }
    std::size_t size() const { return keys.size(); }
};

struct TomlValue {
    std::variant<bool, std::int64_t, double, std::string, TomlArray, TomlTable> v;
};

// A failure of the document writer.
struct WriteError {
    std::string text;
    const std::string& to_string() const { return text; }
    bool operator==(const WriteError&) const = default;
};

// Lays the tree out as text; fails only for a string that is not valid UTF-8.
Result<std::string, WriteError> render_toml(const TomlTable& root);

// Spelling of one float: nan, inf, -inf, 0.0, -0.0, 8000.0, 0.05000000074505806 (shortest
// round-trip decimal, never an exponent).
std::string format_float(double value);

// Spelling of one string: basic quotes when nothing needs escaping, literal quotes for a
// backslash, escaped basic quotes otherwise. Nullopt-like failure for invalid UTF-8.
Result<std::string, WriteError> format_string(std::string_view text);

}  // namespace tindrale::config
