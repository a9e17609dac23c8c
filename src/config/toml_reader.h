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

// Keyed (table) and positional (array) record readers.
ReadResult<AppConfig> read_app_config_table(const toml::table& table);
ReadResult<NamedProfile> read_named_profile_table(const toml::table& table);
ReadResult<NamedProfile> read_named_profile_array(const toml::array& array);
ReadResult<ControllerProfile> read_controller_profile_table(const toml::table& table);
ReadResult<ControllerProfile> read_controller_profile_array(const toml::array& array);
ReadResult<CustomTriggerConfig> read_custom_trigger_table(const toml::table& table);
ReadResult<CustomTriggerConfig> read_custom_trigger_array(const toml::array& array);
ReadResult<StickTuning> read_stick_tuning_table(const toml::table& table);
ReadResult<StickTuning> read_stick_tuning_array(const toml::array& array);
ReadResult<TriggerTuning> read_trigger_tuning_table(const toml::table& table);
ReadResult<TriggerTuning> read_trigger_tuning_array(const toml::array& array);
ReadResult<ButtonMap> read_button_map_table(const toml::table& table);
ReadResult<ButtonMap> read_button_map_array(const toml::array& array);
ReadResult<ActionMap> read_action_map_table(const toml::table& table);
ReadResult<ActionMap> read_action_map_array(const toml::array& array);
ReadResult<TurboConfig> read_turbo_table(const toml::table& table);
ReadResult<TurboConfig> read_turbo_array(const toml::array& array);

// The two array settings.
ReadResult<std::vector<NamedProfile>> read_profiles(const toml::node& node);
ReadResult<std::array<std::uint8_t, 3>> read_lightbar_rgb(const toml::node& node);

// Record dispatch by form (table -> keyed, array -> positional, date-time -> empty table).
ReadResult<NamedProfile> deserialize_named_profile(const toml::node& node);
ReadResult<ControllerProfile> deserialize_controller_profile(const toml::node& node);

// Button actions and macros.
ReadResult<ButtonAction> read_button_action(const toml::node& node);
ReadResult<ButtonAction> read_button_action_entry(const toml::table& table);
ReadResult<ButtonAction> read_key_action_table(const toml::table& table);
ReadResult<ButtonAction> read_key_action_array(const toml::array& array);
ReadResult<ButtonAction> read_macro_action_table(const toml::table& table);
ReadResult<ButtonAction> read_macro_action_array(const toml::array& array);
ReadResult<std::array<MacroStep, kMacroSlots>> read_macro_steps(const toml::node& node);
ReadResult<MacroStep> read_macro_step(const toml::node& node);
ReadResult<MacroStep> read_macro_step_table(const toml::table& table);
ReadResult<MacroStep> read_macro_step_array(const toml::array& array);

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
