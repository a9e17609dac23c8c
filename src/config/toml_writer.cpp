#include "config/toml_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "common/utf.h"

namespace tindrale::config {

namespace {

constexpr std::string_view kInvalidUtf8 = "string is not valid UTF-8";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

Result<std::string, WriteError> format_key(std::string_view key) {
    if (is_bare_key(key)) return std::string(key);
    return format_string(key);
}

bool is_table(const TomlValue& v) { return std::holds_alternative<TomlTable>(v.v); }

// A non-empty array whose elements are all tables becomes an array of tables.
bool is_table_array(const TomlValue& v) {
    const auto* a = std::get_if<TomlArray>(&v.v);
    if (!a || a->items.empty()) return false;
    for (const auto& item : a->items)
        if (!is_table(item)) return false;
    return true;
}

bool is_plain(const TomlValue& v) { return !is_table(v) && !is_table_array(v); }

class Renderer {
public:
    Result<std::string, WriteError> run(const TomlTable& root) {
        TINDRALE_TRY(body(root, {}, Header::None));
        return std::move(out_);
    }

private:
    enum class Header { None, Table, ArrayElement };

    Result<void, WriteError> inline_value(const TomlValue& value, std::string& dst) {
        if (const auto* b = std::get_if<bool>(&value.v)) {
            dst += *b ? "true" : "false";
        } else if (const auto* i = std::get_if<std::int64_t>(&value.v)) {
            dst += fmt::format("{}", *i);
        } else if (const auto* d = std::get_if<double>(&value.v)) {
            dst += format_float(*d);
        } else if (const auto* s = std::get_if<std::string>(&value.v)) {
            TINDRALE_TRY_ASSIGN(const std::string text, format_string(*s));
            dst += text;
        } else if (const auto* a = std::get_if<TomlArray>(&value.v)) {
            dst += '[';
            for (std::size_t k = 0; k < a->items.size(); ++k) {
                if (k) dst += ", ";
                TINDRALE_TRY(inline_value(a->items[k], dst));
            }
            dst += ']';
        } else if (const auto* t = std::get_if<TomlTable>(&value.v)) {
            dst += '{';
            for (std::size_t k = 0; k < t->size(); ++k) {
                dst += k ? ", " : " ";
                TINDRALE_TRY_ASSIGN(const std::string key, format_key(t->keys[k]));
                dst += key;
                dst += " = ";
                TINDRALE_TRY(inline_value(t->values[k], dst));
                if (k + 1 == t->size()) dst += ' ';
            }
            dst += '}';
        }
        return {};
    }

    // One "key = value" line; arrays of two or more elements spread over lines.
    Result<void, WriteError> plain_line(const std::string& key, const TomlValue& value) {
        TINDRALE_TRY_ASSIGN(const std::string formatted, format_key(key));
        out_ += formatted;
        out_ += " = ";
        const auto* a = std::get_if<TomlArray>(&value.v);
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

    Result<void, WriteError> body(const TomlTable& table, const std::vector<std::string>& path, Header header) {
        bool has_plain = false;
        for (const auto& v : table.values) has_plain = has_plain || is_plain(v);

        // A table with keys but no plain values needs no header of its own; an array element
        // always gets one so that consecutive elements stay apart.
        const bool write_header =
            header == Header::ArrayElement || (header == Header::Table && (has_plain || table.empty()));
        if (write_header) {
            if (!out_.empty()) out_ += '\n';
            std::string dotted;
            for (std::size_t k = 0; k < path.size(); ++k) {
                if (k) dotted += '.';
                TINDRALE_TRY_ASSIGN(const std::string key, format_key(path[k]));
                dotted += key;
            }
            out_ += header == Header::ArrayElement ? fmt::format("[[{}]]\n", dotted) : fmt::format("[{}]\n", dotted);
        }
        for (std::size_t k = 0; k < table.size(); ++k) {
            if (!is_plain(table.values[k])) continue;
            TINDRALE_TRY(plain_line(table.keys[k], table.values[k]));
        }
        for (std::size_t k = 0; k < table.size(); ++k) {
            const TomlValue& v = table.values[k];
            if (is_plain(v)) continue;
            std::vector<std::string> sub = path;
            sub.push_back(table.keys[k]);
            if (const auto* t = std::get_if<TomlTable>(&v.v)) {
                TINDRALE_TRY(body(*t, sub, Header::Table));
            } else {
                for (const auto& item : std::get<TomlArray>(v.v).items) {
                    TINDRALE_TRY(body(std::get<TomlTable>(item.v), sub, Header::ArrayElement));
                }
            }
        }
        return {};
    }

    std::string out_;
};

}  // namespace

void TomlTable::add(std::string key, TomlValue value) {
    keys.push_back(std::move(key));
    values.push_back(std::move(value));
}

std::string format_float(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation with the fewest digits that read back as the same double.
    std::array<char, 400> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    std::string s(buf.data(), res.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

Result<std::string, WriteError> format_string(std::string_view text) {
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
    if (!has_control && !has_backslash && !has_dquote) return fmt::format("\"{}\"", text);
    if (!has_control && has_backslash && !has_squote) return fmt::format("'{}'", text);
    std::string out = "\"";
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (is_control(c)) out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
                else out += ch;
        }
    }
    out += '"';
    return out;
}

Result<std::string, WriteError> render_toml(const TomlTable& root) { return Renderer{}.run(root); }

}  // namespace tindrale::config
