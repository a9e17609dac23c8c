/*
 * Turns settings records into TOML trees, which the writer later lays out as text. Each record
 * becomes a table that for_each_field fills in its field-table order, and an overload of value_of
 * or add_field chosen by the member's type converts each member. Small integers widen to int64,
 * enums become their variant names, arrays and vectors become TOML arrays, and nested records
 * become nested tables. An absent optional string or a None action adds no key at all.
 */
#include "config/serialize.h"

#include <optional>
#include <tuple>
#include <type_traits>

#include "config/fields.h"

namespace tindrale::config {

namespace {

TomlValue text(std::string_view v) { return TomlValue{std::string(v)}; }

TomlValue value_of(bool v) { return TomlValue{v}; }
TomlValue value_of(std::uint8_t v) { return TomlValue{std::int64_t{v}}; }
TomlValue value_of(std::uint16_t v) { return TomlValue{std::int64_t{v}}; }
// Single-precision settings are widened exactly to double precision.
TomlValue value_of(float v) { return TomlValue{static_cast<double>(v)}; }
TomlValue value_of(const std::string& v) { return text(v); }

template <class E>
    requires std::is_enum_v<E>
TomlValue value_of(E v) {
    return text(variant_name(v));
}

// Declared ahead so that array_of and record_tree, defined above their definitions, can reach
// these overloads for elements that are records, arrays or vectors.
template <SettingsRecord R>
TomlValue value_of(const R& record);
template <class V, std::size_t N>
TomlValue value_of(const std::array<V, N>& values);
template <class V>
TomlValue value_of(const std::vector<V>& values);

template <class Values>
TomlValue array_of(const Values& values) {
    TomlArray array;
    for (const auto& v : values) array.items.push_back(value_of(v));
    return TomlValue{std::move(array)};
}

template <class V, std::size_t N>
TomlValue value_of(const std::array<V, N>& values) {
    return array_of(values);
}

template <class V>
TomlValue value_of(const std::vector<V>& values) {
    return array_of(values);
}

template <class M>
void add_field(TomlTable& into, std::string_view key, const M& value) {
    into.add(std::string(key), value_of(value));
}

// An absent optional string is left out.
void add_field(TomlTable& into, std::string_view key, const std::optional<std::string>& value) {
    if (value) into.add(std::string(key), text(*value));
}

// Declared before record_tree so that a ButtonAction member picks this overload, not the generic
// template, which would need a value_of for actions.
void add_field(TomlTable& into, std::string_view key, const ButtonAction& action);

template <SettingsRecord R>
TomlTable record_tree(const R& record) {
    TomlTable t;
    // One slot per field is reserved; skipped optionals and None actions may leave some unused.
    t.reserve(kFieldCount<R>);
    for_each_field<R>([&](const auto& f) { add_field(t, f.key, record.*f.member); });
    return t;
}

template <SettingsRecord R>
TomlValue value_of(const R& record) {
    return TomlValue{record_tree(record)};
}

// An action is a one-entry table named by its kind; a None action is left out.
void add_field(TomlTable& into, std::string_view key, const ButtonAction& action) {
    TomlValue payload;
    if (const auto* k = action.as_key()) {
        payload = value_of(*k);
    } else if (const auto* m = action.as_media()) {
        payload = value_of(m->key);
    } else if (const auto* mac = action.as_macro()) {
        payload = value_of(*mac);
    } else {
        return;
    }
    TomlTable wrapper;
    // The action's kind indexes the name table, so an action member becomes a table holding one
    // key, the kind's name, whose value is the payload.
    wrapper.add(std::string(kButtonActionNames[static_cast<std::size_t>(action.kind())]), std::move(payload));
    into.add(std::string(key), TomlValue{std::move(wrapper)});
}

}  // namespace

// Laid out after the root, the profiles stand where the root's tree would have them only while
// they are its last key.
static_assert(std::get<kFieldCount<AppConfig> - 1>(RecordFields<AppConfig>::kFields).member == &AppConfig::profiles);
static_assert(std::get<kFieldCount<AppConfig> - 1>(RecordFields<AppConfig>::kFields).key == kProfileListKey);

TomlTable app_config_root_tree(const AppConfig& config) {
    TomlTable t;
    for_each_field<AppConfig>([&](const auto& f) {
        // Only the profile list passes this test. A non-empty list is skipped here, while an empty
        // one falls through and is added as an empty array.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(config.*f.member)>, std::vector<NamedProfile>>) {
            if (!config.profiles.empty()) return;
        }
        add_field(t, f.key, config.*f.member);
    });
    return t;
}

TomlTable named_profile_tree(const NamedProfile& profile) { return record_tree(profile); }

}  // namespace tindrale::config
