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
    void reserve(std::size_t entries);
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

// Lays a document out as text a piece at a time, so that a caller can stop as soon as the text
// is long enough without building the trees of the rest. Fails only for a string that is not
// valid UTF-8.
class TomlLayout {
public:
    // The root table: its plain values, then its sections.
    Result<void, WriteError> add_root(const TomlTable& root);
    // One element of the root's array of tables `key`, after everything laid out so far: the same
    // text as the element in the root's tree when that array is the root's last key.
    Result<void, WriteError> add_root_array_element(std::string_view key, const TomlTable& element);
    std::size_t size() const { return out_.size(); }
    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    std::string take() && { return std::move(out_); }

private:
    enum class Header { None, Table, ArrayElement };
    Result<void, WriteError> plain_line(std::string_view key, const TomlValue& value);
    // The table's lines under the dotted key path in path_.
    Result<void, WriteError> body(const TomlTable& table, Header header);

    std::string out_;
    std::string path_;
};

// Lays the whole tree out as text.
Result<std::string, WriteError> render_toml(const TomlTable& root);

// Spelling of one float: nan, inf, -inf, 0.0, -0.0, 8000.0, 0.05000000074505806 (shortest
// round-trip decimal, never an exponent).
std::string format_float(double value);

// Spelling of one string: basic quotes when nothing needs escaping, literal quotes for a
// backslash, escaped basic quotes otherwise. Nullopt-like failure for invalid UTF-8.
Result<std::string, WriteError> format_string(std::string_view text);

}  // namespace tindrale::config
