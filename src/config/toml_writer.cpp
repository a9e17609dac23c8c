/*
 * Turns a TomlTable tree into TOML text. TomlLayout::body writes a table's plain values first
 * through plain_line, then walks each nested table or array of tables, extending path_ with the
 * escaped key so each section header carries its full dotted path. Values, strings and floats are
 * appended straight onto the output string. A string that is not valid UTF-8 is the writer's only
 * failure. render_toml lays out a whole tree in one call, while add_root_array_element lets a
 * caller add root array elements one at a time and stop once the text is long enough.
 */
#include "config/toml_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "common/utf.h"

namespace tindrale::config {

namespace {

constexpr std::string_view kInvalidUtf8 = "string is not valid UTF-8";

// C0 control codes and DEL; any one of them forces the escaped form of a string.
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A key made only of ASCII letters, digits, '_' and '-' is written bare; an empty key, or one with
// a dot, space or other character, is quoted by append_key.
bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The writers below append to the text instead of returning pieces of it: a settings file is
// many thousands of short pieces, and a string made for each one was a large share of the time.

Result<void, WriteError> append_string(std::string& dst, std::string_view text) {
    // Checked before anything is appended, so a rejected string adds nothing to dst.
    if (!common::is_valid_utf8(text)) return err(WriteError{std::string(kInvalidUtf8)});
    bool has_control = false;
    bool has_backslash = false;
    bool has_dquote = false;
    bool has_squote = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        has_control = has_control || is_control(c);
        has_backslash = has_backslash || c == '\\';
        has_dquote = has_dquote || c == '"';
        has_squote = has_squote || c == '\'';
    }
    // Nothing to escape: basic quotes, or literal quotes around a backslash.
    const bool basic = !has_control && !has_backslash && !has_dquote;
    // Literal quotes are chosen only when a backslash is present: C:\dir becomes 'C:\dir', but
    // C:\it's also has a single quote, so it falls through to the escaped form below.
    const bool literal = !has_control && has_backslash && !has_squote;
    if (basic || literal) {
        const char quote = basic ? '"' : '\'';
        dst += quote;
        dst += text;
        dst += quote;
        return {};
    }
    dst += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': dst += "\\\""; break;
            case '\\': dst += "\\\\"; break;
            case '\b': dst += "\\b"; break;
            case '\t': dst += "\\t"; break;
            case '\n': dst += "\\n"; break;
            case '\f': dst += "\\f"; break;
            case '\r': dst += "\\r"; break;
            default:
                if (is_control(c)) fmt::format_to(std::back_inserter(dst), "\\u{:04X}", static_cast<unsigned>(c));
                else dst += ch;
        }
    }
    dst += '"';
    return {};
}

Result<void, WriteError> append_key(std::string& dst, std::string_view key) {
    if (!is_bare_key(key)) return append_string(dst, key);
    dst += key;
    return {};
}

void append_float(std::string& dst, double value) {
    if (std::isnan(value)) {
        dst += "nan";
    } else if (std::isinf(value)) {
        dst += value < 0 ? "-inf" : "inf";
    } else {
        // Fixed notation with the fewest digits that read back as the same double.
        std::array<char, 400> buf{};
        // Fixed format with no precision gives the shortest digits that read back as the same
        // double; 400 bytes hold even the longest such spelling at either end of the double range.
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
        const std::string_view digits(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
        dst += digits;
        // An integral value comes out as "8000" or "-0"; appending ".0" keeps it a TOML float,
        // giving 8000.0 and -0.0.
        if (digits.find('.') == std::string_view::npos) dst += ".0";
    }
}

bool is_table(const TomlValue& v) { return std::holds_alternative<TomlTable>(v.v); }

// A non-empty array whose elements are all tables becomes an array of tables.
bool is_table_array(const TomlValue& v) {
    // An empty array is not a table array, so it stays a plain value written as [].
    const auto* a = std::get_if<TomlArray>(&v.v);
    if (!a || a->items.empty()) return false;
    for (const auto& item : a->items)
        if (!is_table(item)) return false;
    return true;
}

// body writes plain values before any section, because once a [header] appears every following key
// belongs to that section.
bool is_plain(const TomlValue& v) { return !is_table(v) && !is_table_array(v); }

// Recursive, so arrays and tables nested inside a plain value stay inline.
Result<void, WriteError> inline_value(const TomlValue& value, std::string& dst) {
    if (const auto* b = std::get_if<bool>(&value.v)) {
        dst += *b ? "true" : "false";
    } else if (const auto* i = std::get_if<std::int64_t>(&value.v)) {
        fmt::format_to(std::back_inserter(dst), "{}", *i);
    } else if (const auto* d = std::get_if<double>(&value.v)) {
        append_float(dst, *d);
    } else if (const auto* s = std::get_if<std::string>(&value.v)) {
        TINDRALE_TRY(append_string(dst, *s));
    } else if (const auto* a = std::get_if<TomlArray>(&value.v)) {
        dst += '[';
        for (std::size_t k = 0; k < a->items.size(); ++k) {
            if (k) dst += ", ";
            TINDRALE_TRY(inline_value(a->items[k], dst));
        }
        dst += ']';
    } else if (const auto* t = std::get_if<TomlTable>(&value.v)) {
        // An inline table gets a space inside each brace: { a = 1, b = 2 }; with no entries the
        // loop writes nothing, giving {}.
        dst += '{';
        for (std::size_t k = 0; k < t->size(); ++k) {
            dst += k ? ", " : " ";
            TINDRALE_TRY(append_key(dst, t->keys[k]));
            dst += " = ";
            TINDRALE_TRY(inline_value(t->values[k], dst));
            if (k + 1 == t->size()) dst += ' ';
        }
        dst += '}';
    }
    return {};
}

}  // namespace

// keys and values are parallel vectors kept the same length; a key added twice is stored and
// written twice.
void TomlTable::add(std::string key, TomlValue value) {
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
}

void TomlTable::reserve(std::size_t entries) {
    keys.reserve(entries);
    values.reserve(entries);
}

std::string format_float(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

Result<std::string, WriteError> format_string(std::string_view text) {
    std::string out;
    TINDRALE_TRY(append_string(out, text));
    return out;
}

// One "key = value" line; arrays of two or more elements spread over lines.
Result<void, WriteError> TomlLayout::plain_line(std::string_view key, const TomlValue& value) {
    TINDRALE_TRY(append_key(out_, key));
    out_ += " = ";
    const auto* a = std::get_if<TomlArray>(&value.v);
    // Two or more elements go one per line with a trailing comma after each; a single or empty
    // array stays on the key's line as [1] or [].
    if (a && a->items.size() >= 2) {
        out_ += "[\n";
        for (const auto& item : a->items) {
            out_ += "    ";
            TINDRALE_TRY(inline_value(item, out_));
            out_ += ",\n";
        }
        out_ += "]\n";
        return {};
    }
    TINDRALE_TRY(inline_value(value, out_));
    out_ += '\n';
    return {};
}

Result<void, WriteError> TomlLayout::body(const TomlTable& table, Header header) {
    bool has_plain = false;
    for (const auto& v : table.values) has_plain = has_plain || is_plain(v);

    // A table with keys but no plain values needs no header of its own; an array element
    // always gets one so that consecutive elements stay apart.
    const bool write_header =
        header == Header::ArrayElement || (header == Header::Table && (has_plain || table.empty()));
    // A blank line separates each header from earlier text, except at the very start of the
    // document.
    if (write_header) {
        if (!out_.empty()) out_ += '\n';
        out_ += header == Header::ArrayElement ? "[[" : "[";
        out_ += path_;
        out_ += header == Header::ArrayElement ? "]]\n" : "]\n";
    }
    for (std::size_t k = 0; k < table.size(); ++k) {
        // First pass: plain values, so they sit under this table's header before any deeper
        // section begins.
        if (!is_plain(table.values[k])) continue;
        TINDRALE_TRY(plain_line(table.keys[k], table.values[k]));
    }
    for (std::size_t k = 0; k < table.size(); ++k) {
        const TomlValue& v = table.values[k];
        if (is_plain(v)) continue;
        // path_ is extended for the child and cut back to its old length afterwards, so siblings
        // get a.b and then a.c, not a.b.c.
        const std::size_t parent = path_.size();
        if (parent) path_ += '.';
        TINDRALE_TRY(append_key(path_, table.keys[k]));
        if (const auto* t = std::get_if<TomlTable>(&v.v)) {
            TINDRALE_TRY(body(*t, Header::Table));
        } else {
            // Each element gets its own [[path]] header; is_table_array already proved every item
            // is a table, so std::get cannot throw here.
            for (const auto& item : std::get<TomlArray>(v.v).items) {
                TINDRALE_TRY(body(std::get<TomlTable>(item.v), Header::ArrayElement));
            }
        }
        path_.resize(parent);
    }
    return {};
}

// Only path_ is cleared; out_ keeps the text of earlier calls.
Result<void, WriteError> TomlLayout::add_root(const TomlTable& root) {
    path_.clear();
    return body(root, Header::None);
}

// The key is escaped into path_ just as body escapes child keys, so the [[key]] header matches the
// one the whole tree would produce.
Result<void, WriteError> TomlLayout::add_root_array_element(std::string_view key, const TomlTable& element) {
    path_.clear();
    TINDRALE_TRY(append_key(path_, key));
    return body(element, Header::ArrayElement);
}

Result<std::string, WriteError> render_toml(const TomlTable& root) {
    TomlLayout layout;
    TINDRALE_TRY(layout.add_root(root));
    return std::move(layout).take();
}

}  // namespace tindrale::config
