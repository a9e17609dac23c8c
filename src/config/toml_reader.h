#pragma once
// The record and value readers over a parsed TOML tree. Only the config reader, its tests and
// its fuzzer include this header (it brings in toml++).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "common/result.h"
#include "config/model.h"
#include "config/read_error.h"

namespace tindrale::config {

template <class T>
using ReadResult = Result<T, ReadError>;

// The nine forms the readers tell apart.
enum class TomlForm : std::uint8_t { String, Integer, Float, Boolean, DateTime, Array, InlineTable, Table, ArrayOfTables };
TomlForm toml_form(const toml::node& node);
std::string_view form_name(TomlForm form);  // "string", "inline table", "array of tables", ...

// Parses a whole document (after the nesting bound check).
ReadResult<toml::table> parse_toml_document(std::string_view text);

// Record readers, for every record with a field table (config/fields.h): keyed from a table,
// positional from an array, and by form (table -> keyed, array -> positional, date-time -> an
// empty table, anything else "invalid type: ..., expected struct Name").
template <class T>
ReadResult<T> read_record_table(const toml::table& table);
template <class T>
ReadResult<T> read_record_array(const toml::array& array);
template <class T>
ReadResult<T> read_record(const toml::node& node);

// The array settings.
ReadResult<std::vector<NamedProfile>> read_profiles(const toml::node& node);
ReadResult<std::array<std::uint8_t, 3>> read_lightbar_rgb(const toml::node& node);
ReadResult<std::array<MacroStep, kMacroSlots>> read_macro_steps(const toml::node& node);

// Button actions.
ReadResult<ButtonAction> read_button_action(const toml::node& node);
ReadResult<ButtonAction> read_button_action_entry(const toml::table& table);

// Value readers.
ReadResult<bool> read_bool(const toml::node& node);
ReadResult<std::uint8_t> read_u8(const toml::node& node);
ReadResult<std::uint16_t> read_u16(const toml::node& node);
ReadResult<float> read_f32(const toml::node& node);
ReadResult<std::string> read_string(const toml::node& node);

template <class E>
ReadResult<E> read_enum(const toml::node& node);  // defined for every settings enumeration

// "`A` or `B`", "one of `A`, `B`, `C`".
std::string variant_list(const std::vector<std::string_view>& names);

}  // namespace tindrale::config
