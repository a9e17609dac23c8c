// Reading the settings document and the one-profile text. Reading is all or nothing: the first
// rejection anywhere ends the read with one error and no partial result.

#include <algorithm>
#include <bitset>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "common/utf.h"
#include "config/fields.h"
#include "config/reader.h"
#include "config/text_guard.h"
#include "config/toml_reader.h"

namespace tindrale::config {

namespace {

// Builds an error at the start of a region, with an empty key path. Each enclosing keyed read adds
// its key later through with_key, so the path is filled from the inside out as the error travels
// up.
ReadError error_at(const toml::source_region& where, std::string message) {
    ReadError e;
    e.message = std::move(message);
    e.line = where.begin.line;
    e.column = where.begin.column;
    return e;
}

ReadError error_at(const toml::node& node, std::string message) { return error_at(node.source(), std::move(message)); }

// The form with its value for the scalar forms: `string "x"`, `integer 3`, `boolean true`.
std::string describe(const toml::node& node) {
    // Scalars are shown with their value, so a message can quote what the user wrote, e.g.
    // `integer -1` or `string "Rainbow2"`. Tables, arrays and date-times are shown by form name
    // only, e.g. `inline table`.
    const TomlForm form = toml_form(node);
    switch (form) {
        case TomlForm::String: return fmt::format("string \"{}\"", node.as_string()->get());
        case TomlForm::Integer: return fmt::format("integer {}", node.as_integer()->get());
        case TomlForm::Float: return fmt::format("float {}", node.as_floating_point()->get());
        case TomlForm::Boolean: return node.as_boolean()->get() ? "boolean true" : "boolean false";
        default: return std::string(form_name(form));
    }
}

// For example, `invert_x = 1` gives "invalid type: integer 1, expected a boolean", positioned at
// the value.
ReadError invalid_type(const toml::node& node, std::string_view expected) {
    return error_at(node, fmt::format("invalid type: {}, expected {}", describe(node), expected));
}

// `present` is the number of elements found. The callers pass the index where reading stopped,
// which equals the array size. For example, `[0, 96]` for a three-element setting gives "invalid
// length 2, expected an array of length 3".
ReadError invalid_length(const toml::node& node, std::size_t present, std::string_view expected) {
    return error_at(node, fmt::format("invalid length {}, expected {}", present, expected));
}

// Positioned at the table that lacks the key, not at any value, since the key has no node of its
// own.
ReadError missing_field(const toml::node& node, std::string_view key) {
    return error_at(node, fmt::format("missing field `{}`", key));
}

// Message texts shared by enumeration values, button actions and their payloads, so every spelling
// reports the same wording.
constexpr std::string_view kWantedStringOrTable = "wanted string or table";
constexpr std::string_view kWantedOneFoundZero = "wanted exactly 1 element, found 0 elements";
constexpr std::string_view kWantedOneFoundMore = "wanted exactly 1 element, more than 1 element";
constexpr std::string_view kExpectedEmptyTable = "expected empty table";
constexpr std::string_view kExpectedEmptyArray = "expected empty array";

// A date-time read as a record is treated as this table with no keys. The function-local static is
// built once on first use and is never modified.
const toml::table& empty_table() {
    static const toml::table t;
    return t;
}

// DateTime and the scalar forms belong to neither group, so each caller decides separately how to
// handle them.
bool is_table_form(TomlForm f) { return f == TomlForm::Table || f == TomlForm::InlineTable; }
bool is_array_form(TomlForm f) { return f == TomlForm::Array || f == TomlForm::ArrayOfTables; }

// Points into the table it came from, so an Entry is only usable while that table is alive and
// unchanged.
struct Entry {
    const toml::key* key;
    const toml::node* value;
};

// toml++ keeps a table's keys sorted; the key positions give back the document order.
std::vector<Entry> ordered_entries(const toml::table& table) {
    std::vector<Entry> out;
    out.reserve(table.size());
    for (auto&& [k, v] : table) out.push_back(Entry{&k, &v});
    // Sorting by the key's line, then column, restores the order the user wrote. Because the sort
    // is stable, keys at equal positions keep toml++'s order. Document order matters because the
    // first failing key is the one reported.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        const auto& pa = a.key->source().begin;
        const auto& pb = b.key->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return out;
}

// The key goes in front of the path. For example, a bad deadzone inside left_stick inside settings
// passes through three keyed reads and ends up with the path settings.left_stick.deadzone.
ReadError with_key(ReadError e, std::string_view key) {
    e.key_path.insert(e.key_path.begin(), std::string(key));
    return e;
}

// One key of a record: its name and how its value lands in the record.
template <class T>
struct FieldReader {
    std::string_view key;
    // Writes straight into the record being built, so one generic loop can fill any record from
    // its field table.
    Result<void, ReadError> (*read)(const toml::node&, T&);
};

// Moves a successful reader result into dst. An error is handed back to the caller instead.
template <class V>
Result<void, ReadError> store(V& dst, ReadResult<V> r) {
    TINDRALE_TRY_ASSIGN(dst, std::move(r));
    return {};
}

// Keyed reading: entries in document order, unknown keys skipped, the key put in front of the
// path of a failure. `seen` tells which fields were present.
template <class T, std::size_t N>
ReadResult<T> read_keyed(const toml::table& table, T value, const std::array<FieldReader<T>, N>& fields,
                         std::bitset<N>* seen = nullptr) {
    // Each key is matched by a linear search of the field table. A key that matches no field is
    // ignored. The first failing value ends the whole read, so later keys are never looked at and
    // the partly filled record is dropped. A field is marked seen only after it has been read
    // successfully.
    for (const Entry& e : ordered_entries(table)) {
        const std::string_view name = e.key->str();
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].key != name) continue;
            auto r = fields[i].read(*e.value, value);
            if (!r) return err(with_key(std::move(r).error(), name));
            if (seen) seen->set(i);
            break;
        }
    }
    return value;
}

// Positional reading: element i fills field i; extra elements are not looked at. Missing trailing
// elements keep the start value, unless they are among the first `required`.
template <class T, std::size_t N>
ReadResult<T> read_positional(const toml::array& array, T value, const std::array<FieldReader<T>, N>& fields,
                              std::size_t required = 0, std::string_view expected = {}) {
    // Missing trailing elements fail only within the first `required`. For example, with required
    // = 3, a two-element array fails with "invalid length 2", while a two-element TurboConfig
    // array (required 0) keeps its start value for the third field. Elements past N are ignored.
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= array.size()) {
            if (i < required) return err(invalid_length(array, i, expected));
            break;
        }
        // Positional failures get no key added to their path, because the element has no key.
        TINDRALE_TRY(fields[i].read(*array.get(i), value));
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Enumerations.

struct EnumName {
    std::string_view name;
    std::uint8_t value;
};

// Accepted names and listed names are kept apart so an alias can be accepted with its own value.
// BtAudioRoute is the one spec written by hand, and it lists its alias as well.
struct EnumSpec {
    std::vector<EnumName> names;             // names and aliases accepted
    std::vector<std::string_view> listed;    // names shown in the unknown-name message
};

// Gives the name at index i the value i. This relies on each enumeration being numbered from 0 in
// the same order as its name array. E only picks the specialisation.
template <class E, std::size_t N>
EnumSpec spec_from(const std::array<std::string_view, N>& names) {
    EnumSpec s;
    for (std::size_t i = 0; i < N; ++i) {
        s.names.push_back(EnumName{names[i], static_cast<std::uint8_t>(i)});
        s.listed.push_back(names[i]);
    }
    return s;
}

// Declared only. Each enumeration gets an explicit specialisation below, so using an enumeration
// without one fails to link.
template <class E>
const EnumSpec& enum_spec();

// Each specialisation builds its spec once, on the first call, in a function-local static.
#define CONFIG_ENUM_SPEC(Type, names)                        \
    template <>                                              \
    const EnumSpec& enum_spec<Type>() {                      \
        static const EnumSpec s = spec_from<Type>(names);    \
        return s;                                            \
    }

// BtAudioRoute is left out of this list because its spec carries an alias and is written by hand
// below.
CONFIG_ENUM_SPEC(EmulationMode, kEmulationModeNames)
CONFIG_ENUM_SPEC(LightbarMode, kLightbarModeNames)
CONFIG_ENUM_SPEC(PlayerLedBrightness, kPlayerLedBrightnessNames)
CONFIG_ENUM_SPEC(MicMuteLedMode, kMicMuteLedModeNames)
CONFIG_ENUM_SPEC(TriggerPreset, kTriggerPresetNames)
CONFIG_ENUM_SPEC(CustomTriggerMode, kCustomTriggerModeNames)
CONFIG_ENUM_SPEC(DeadzoneShape, kDeadzoneShapeNames)
CONFIG_ENUM_SPEC(ResponseCurve, kResponseCurveNames)
CONFIG_ENUM_SPEC(PadButton, kPadButtonNames)
CONFIG_ENUM_SPEC(MediaKey, kMediaKeyNames)
CONFIG_ENUM_SPEC(GyroActivation, kGyroActivationNames)
CONFIG_ENUM_SPEC(GyroOutput, kGyroOutputNames)
CONFIG_ENUM_SPEC(BtMicRoute, kBtMicRouteNames)

// "Both" is an old name of Speaker; it is read but never written.
template <>
const EnumSpec& enum_spec<BtAudioRoute>() {
    // Both "Both" and "Speaker" map to value 1. Lookup is by name only, so the order of these
    // entries does not change any result.
    static const EnumSpec s{
        {{"Auto", 0}, {"Both", 1}, {"Speaker", 1}, {"Headphones", 2}},
        {"Auto", "Both", "Speaker", "Headphones"},
    };
    return s;
}

#undef CONFIG_ENUM_SPEC

// For example, "unknown variant `Foo`, expected one of `None`, `Key`, `Media`, `Macro`".
std::string unknown_variant(std::string_view name, const std::vector<std::string_view>& listed) {
    return fmt::format("unknown variant `{}`, expected {}", name, variant_list(listed));
}

std::string unknown_action(std::string_view name) {
    // The four action names are copied once into the vector form that variant_list takes.
    static const std::vector<std::string_view> kNames(kButtonActionNames.begin(), kButtonActionNames.end());
    return unknown_variant(name, kNames);
}

// Exact byte comparison, so `"xbox360"` is rejected where `"Xbox360"` is accepted.
const EnumName* find_name(const EnumSpec& spec, std::string_view name) {
    for (const auto& n : spec.names)
        if (n.name == name) return &n;
    return nullptr;
}

// The value under the one entry of an enumeration table must be empty.
Result<void, ReadError> check_empty_payload(const toml::node& value) {
    // Empty tables and empty arrays are both accepted. A non-empty array is still reported with
    // the table text. An array of tables is always rejected, because toml_form gives that form
    // only to a non-empty array. Scalars and date-times report the form that was found.
    const TomlForm f = toml_form(value);
    switch (f) {
        case TomlForm::Table:
        case TomlForm::InlineTable:
            if (value.as_table()->empty()) return {};
            return err(error_at(value, std::string(kExpectedEmptyTable)));
        case TomlForm::Array:
            if (value.as_array()->empty()) return {};
            return err(error_at(value, std::string(kExpectedEmptyTable)));
        case TomlForm::ArrayOfTables:
            return err(error_at(value, std::string(kExpectedEmptyArray)));
        default:
            return err(error_at(value, fmt::format("expected table, found {}", form_name(f))));
    }
}

// The single entry of a one-entry table, or the "wanted exactly 1 element" error.
ReadResult<Entry> single_entry(const toml::table& table) {
    // The error is positioned at the table itself. With exactly one entry, the table's own order
    // does not matter, so begin() is enough.
    if (table.empty()) return err(error_at(table, std::string(kWantedOneFoundZero)));
    if (table.size() > 1) return err(error_at(table, std::string(kWantedOneFoundMore)));
    auto it = table.begin();
    return Entry{&it->first, &it->second};
}

// Accepts two spellings: a plain name such as `mode = "Rainbow"`, or a one-entry table such as
// `mode = { Rainbow = {} }` whose value must be empty. An unknown name in the table spelling is
// positioned at the key. The result is the raw index, which read_enum casts back to the
// enumeration.
ReadResult<std::uint8_t> read_enum_value(const toml::node& node, const EnumSpec& spec) {
    const TomlForm f = toml_form(node);
    if (f == TomlForm::String) {
        const std::string& s = node.as_string()->get();
        if (const EnumName* n = find_name(spec, s)) return n->value;
        return err(error_at(node, unknown_variant(s, spec.listed)));
    }
    if (is_table_form(f)) {
        TINDRALE_TRY_ASSIGN(const Entry e, single_entry(*node.as_table()));
        const EnumName* n = find_name(spec, e.key->str());
        if (!n) return err(error_at(e.key->source(), unknown_variant(e.key->str(), spec.listed)));
        TINDRALE_TRY(check_empty_payload(*e.value));
        return n->value;
    }
    return err(error_at(node, std::string(kWantedStringOrTable)));
}

// ---------------------------------------------------------------------------------------------
// Value codecs by member type, and the record readers built from the field tables.

Result<void, ReadError> read_into(const toml::node& n, bool& dst) { return store(dst, read_bool(n)); }
// read_unsigned range-checks the value, so 256 is rejected for a u8 field rather than wrapped.
Result<void, ReadError> read_into(const toml::node& n, std::uint8_t& dst) { return store(dst, read_u8(n)); }
Result<void, ReadError> read_into(const toml::node& n, std::uint16_t& dst) { return store(dst, read_u16(n)); }
Result<void, ReadError> read_into(const toml::node& n, float& dst) { return store(dst, read_f32(n)); }
Result<void, ReadError> read_into(const toml::node& n, std::string& dst) { return store(dst, read_string(n)); }

// The requires clause keeps this overload from competing with the record overload further down.
template <class E>
    requires std::is_enum_v<E>
Result<void, ReadError> read_into(const toml::node& n, E& dst) {
    return store(dst, read_enum<E>(n));
}

// Present means set, also to an empty string.
Result<void, ReadError> read_into(const toml::node& n, std::optional<std::string>& dst) {
    // Any string, including "", sets the value. An absent key therefore keeps nullopt, while
    // `linked_exe = ""` keeps an empty string.
    TINDRALE_TRY_ASSIGN(dst, read_string(n));
    return {};
}

// Each overload matches one member type, so the field tables need not say how their members are
// read.
Result<void, ReadError> read_into(const toml::node& n, std::array<std::uint8_t, 3>& dst) {
    return store(dst, read_lightbar_rgb(n));
}
Result<void, ReadError> read_into(const toml::node& n, std::array<MacroStep, kMacroSlots>& dst) {
    return store(dst, read_macro_steps(n));
}
// Reading the profile list calls back into read_record for each element, so a profile's settings
// are read through the same field tables.
Result<void, ReadError> read_into(const toml::node& n, std::vector<NamedProfile>& dst) {
    return store(dst, read_profiles(n));
}
Result<void, ReadError> read_into(const toml::node& n, ButtonAction& dst) { return store(dst, read_button_action(n)); }

// Nested records such as StickTuning recurse through read_record, so they accept the table, array
// and date-time spellings.
template <SettingsRecord R>
Result<void, ReadError> read_into(const toml::node& n, R& dst) {
    return store(dst, read_record<R>(n));
}

// The member pointer comes from the constexpr field tuple, so each instantiation is bound to
// exactly one member of T.
template <SettingsRecord T, std::size_t I>
Result<void, ReadError> read_field(const toml::node& n, T& record) {
    constexpr auto f = std::get<I>(RecordFields<T>::kFields);
    return read_into(n, record.*f.member);
}

// Produces one reader per field, in tuple order. That order is also the bit order of
// Requirements::keys and the element order of positional reads.
template <SettingsRecord T, std::size_t... I>
constexpr std::array<FieldReader<T>, sizeof...(I)> make_field_readers(std::index_sequence<I...>) {
    return {FieldReader<T>{std::get<I>(RecordFields<T>::kFields).key, &read_field<T, I>}...};
}

// Built at compile time, once per record type.
template <SettingsRecord T>
constexpr std::array<FieldReader<T>, kFieldCount<T>> kFieldReaders =
    make_field_readers<T>(std::make_index_sequence<kFieldCount<T>>{});

// Keys a table must hold and elements an array must hold, with the text of a short array.
// Every other record takes what is there.
struct Requirements {
    // For example, 0b101 requires the first and third entries of the record's field table to be
    // present as keys.
    unsigned keys = 0;  // bit i: field i
    std::size_t elements = 0;
    std::string_view short_array;
};

template <class T>
constexpr Requirements requirements() {
    // Only these three records carry requirements. Missing keys or elements of any other record
    // keep their start value.
    if constexpr (std::is_same_v<T, NamedProfile>) return {0b101, 3, "struct NamedProfile with 3 elements"};
    if constexpr (std::is_same_v<T, ButtonAction::Key>) return {0b1, 1, "struct variant ButtonAction::Key with 3 elements"};
    if constexpr (std::is_same_v<T, ButtonAction::Macro>)
        return {0b11, 2, "struct variant ButtonAction::Macro with 2 elements"};
    // No required keys and no minimum length, so read_positional never reports a short array here.
    return {};
}

// The value a read starts from. A turbo table or array that leaves out rate_hz gets 10, unlike
// the profile default of 12.
template <class T>
T start_value() {
    // For example, `turbo = { enabled = true }` reads rate_hz as 10. A profile with no `turbo` key
    // keeps ControllerProfile's 12 instead, because the record is not read at all in that case.
    if constexpr (std::is_same_v<T, TurboConfig>) return TurboConfig{false, PadButton::Cross, kTurboRateWhenAbsent};
    return T{};
}

// Payload tables of Key and Macro must hold only their own keys.
template <class T, std::size_t N>
Result<void, ReadError> check_payload_keys(const toml::table& table, const std::array<FieldReader<T>, N>& fields) {
    // Collects every unknown key in document order and reports them in a single message at the
    // table, together with the full list of accepted keys.
    std::vector<std::string> unknown;
    for (const Entry& e : ordered_entries(table)) {
        const std::string_view name = e.key->str();
        const bool known =
            std::any_of(fields.begin(), fields.end(), [&](const FieldReader<T>& f) { return f.key == name; });
        if (!known) unknown.emplace_back(name);
    }
    if (unknown.empty()) return {};
    std::vector<std::string_view> available;
    for (const auto& f : fields) available.push_back(f.key);
    return err(error_at(table, fmt::format("unexpected keys in table: {}, available keys: {}", fmt::join(unknown, ", "),
                                           fmt::join(available, ", "))));
}

// Wraps a successful payload in ButtonAction through its converting constructor. An error passes
// through unchanged.
template <class Payload>
ReadResult<ButtonAction> as_action(ReadResult<Payload> r) {
    TINDRALE_TRY_ASSIGN(Payload payload, std::move(r));
    return ButtonAction{std::move(payload)};
}

// The payload of a Key or Macro entry: a table of its own keys only, or a positional array.
template <class Payload>
ReadResult<ButtonAction> read_action_payload(const toml::node& payload) {
    // A date-time is checked as a table with no keys, so it passes the key check and then fails on
    // the record's required keys. The array spelling skips the key check because its elements have
    // no keys.
    const TomlForm f = toml_form(payload);
    if (is_table_form(f) || f == TomlForm::DateTime) {
        const toml::table& t = f == TomlForm::DateTime ? empty_table() : *payload.as_table();
        TINDRALE_TRY(check_payload_keys(t, kFieldReaders<Payload>));
        return as_action(read_record_table<Payload>(t));
    }
    if (is_array_form(f)) return as_action(read_record_array<Payload>(*payload.as_array()));
    return err(invalid_type(payload, fmt::format("struct variant {}", RecordFields<Payload>::kName)));
}

// A fixed-length array setting: the first `N` elements in order, more are not looked at.
template <class V, std::size_t N>
ReadResult<std::array<V, N>> read_fixed_array(const toml::node& node, std::string_view expected,
                                              ReadResult<V> (*element)(const toml::node&)) {
    // A wrong form gives an invalid type error. A short array fails with the number of elements
    // found. Elements past N are ignored. A failing element returns its own error, with no index
    // in the path.
    if (!is_array_form(toml_form(node))) return err(invalid_type(node, expected));
    const toml::array& a = *node.as_array();
    std::array<V, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= a.size()) return err(invalid_length(node, i, expected));
        TINDRALE_TRY_ASSIGN(out[i], element(*a.get(i)));
    }
    return out;
}

// toml++ 3.3 reads `-nan` as a NaN without its sign, so the sign is taken from the text: a value
// node starts at its sign, at a column that counts code points (a byte-order mark counts none).
class NanSigns {
public:
    // line_starts_[k] is the byte offset where line k+1 begins. Each '\n' starts a new line, so a
    // '\r' before it stays at the end of the previous line and does not shift any column.
    explicit NanSigns(std::string_view text) : text_(text) {
        line_starts_.push_back(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') line_starts_.push_back(i + 1);
    }

    // Recurses into tables and arrays and rewrites only floats that are NaN. The tree is changed
    // in place, so this must run before any value is read.
    void restore(toml::node& node) const {
        if (auto* table = node.as_table()) {
            for (auto&& [key, value] : *table) restore(value);
        } else if (auto* array = node.as_array()) {
            for (toml::node& element : *array) restore(element);
        } else if (auto* number = node.as_floating_point()) {
            double& value = number->get();
            if (std::isnan(value))
                value = std::copysign(std::numeric_limits<double>::quiet_NaN(), starts_with_minus(node) ? -1.0 : 1.0);
        }
    }

private:
    // Positions count from 1, and a 0 means the position is unknown, which is read as no sign.
    // Column c is reached by stepping over c-1 code points. For `x = -nan`, column 5 is reached
    // after 4 steps and lands on '-'. Taking at least one byte per step keeps the loop moving
    // through invalid UTF-8.
    bool starts_with_minus(const toml::node& node) const {
        const toml::source_position at = node.source().begin;
        if (at.line == 0 || at.line > line_starts_.size() || at.column == 0) return false;
        std::size_t i = line_starts_[at.line - 1];
        for (toml::source_index c = 1; c < at.column && i < text_.size(); ++c)
            i += std::max<std::size_t>(common::decode_utf8_at(text_, i).length, 1);
        return i < text_.size() && text_[i] == '-';
    }

    // A view only. The text must outlive this object, which holds while parse_toml_document is
    // still running.
    std::string_view text_;
    std::vector<std::size_t> line_starts_;
};

// Parse failures and read failures both come back as a single ReadError, so callers need to handle
// only one kind of error.
template <class T>
ReadResult<T> read_document(std::string_view text, ReadResult<T> (*reader)(const toml::table&)) {
    TINDRALE_TRY_ASSIGN(const toml::table root, parse_toml_document(text));
    return reader(root);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string ReadError::to_string() const {
    std::string out = message;
    if (line != 0) out += fmt::format(" at line {} column {}", line, column);
    if (!key_path.empty()) out += fmt::format(" (key path {})", fmt::join(key_path, "."));
    return out;
}

// Local dates, local times and date-times all map to DateTime, so the readers handle them with a
// single case.
TomlForm toml_form(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return TomlForm::String;
        case toml::node_type::integer: return TomlForm::Integer;
        case toml::node_type::floating_point: return TomlForm::Float;
        case toml::node_type::boolean: return TomlForm::Boolean;
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time: return TomlForm::DateTime;
        case toml::node_type::table: return node.as_table()->is_inline() ? TomlForm::InlineTable : TomlForm::Table;
        case toml::node_type::array: {
            // Only double-bracket headers make non-inline tables inside an array.
            const toml::array& a = *node.as_array();
            // Only the first element is checked. An empty array is always Array, and an array of
            // inline tables is Array as well.
            if (!a.empty() && a.get(0)->is_table() && !a.get(0)->as_table()->is_inline()) return TomlForm::ArrayOfTables;
            return TomlForm::Array;
        }
        case toml::node_type::none: break;
    }
    // A node of type none falls through to Table.
    return TomlForm::Table;
}

// The final return covers values outside the enumeration.
std::string_view form_name(TomlForm form) {
    switch (form) {
        case TomlForm::String: return "string";
        case TomlForm::Integer: return "integer";
        case TomlForm::Float: return "float";
        case TomlForm::Boolean: return "boolean";
        case TomlForm::DateTime: return "datetime";
        case TomlForm::Array: return "array";
        case TomlForm::InlineTable: return "inline table";
        case TomlForm::Table: return "table";
        case TomlForm::ArrayOfTables: return "array of tables";
    }
    return "value";
}

// For example, one name gives "`A`", two give "`A` or `B`", and three or more give "one of `A`,
// `B`, `C`".
std::string variant_list(const std::vector<std::string_view>& names) {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (auto n : names) quoted.push_back(fmt::format("`{}`", n));
    if (quoted.size() == 1) return quoted[0];
    if (quoted.size() == 2) return fmt::format("{} or {}", quoted[0], quoted[1]);
    return fmt::format("one of {}", fmt::join(quoted, ", "));
}

// check_toml_text runs first and can reject the text before toml++ parses it.
ReadResult<toml::table> parse_toml_document(std::string_view text) {
    TINDRALE_TRY(check_toml_text(text));
    try {
        toml::table root = toml::parse(text);
        // A not-a-number is spelt "nan" in the text; most documents hold none.
        if (text.find("nan") != std::string_view::npos) NanSigns(text).restore(root);
        return root;
    } catch (const toml::parse_error& ex) {
        return err(error_at(ex.source(), std::string(ex.description())));
    } catch (const std::exception& ex) {
        ReadError e;
        e.message = ex.what();
        return err(std::move(e));
    }
}

// Value readers ---------------------------------------------------------------------------------

ReadResult<bool> read_bool(const toml::node& node) {
    // Booleans only, so `0` and `"true"` are both rejected.
    if (const auto* b = node.as_boolean()) return b->get();
    return err(invalid_type(node, "a boolean"));
}

namespace {
template <class U>
ReadResult<U> read_unsigned(const toml::node& node, std::string_view expected) {
    // Only integers are accepted, so `3.0` is an invalid type. For example, `low_battery_threshold
    // = 300` gives "invalid value: integer 300, expected u8".
    if (const auto* i = node.as_integer()) {
        const std::int64_t v = i->get();
        if (v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<U>::max()) return static_cast<U>(v);
        return err(error_at(node, fmt::format("invalid value: {}, expected {}", describe(node), expected)));
    }
    return err(invalid_type(node, expected));
}
}  // namespace

ReadResult<std::uint8_t> read_u8(const toml::node& node) { return read_unsigned<std::uint8_t>(node, "u8"); }
ReadResult<std::uint16_t> read_u16(const toml::node& node) { return read_unsigned<std::uint16_t>(node, "u16"); }

ReadResult<float> read_f32(const toml::node& node) {
    if (const auto* f = node.as_floating_point()) {
        const double d = f->get();
        // The sign of a NaN is kept, so a `-nan` whose sign NanSigns restored still reads as
        // negative.
        if (std::isnan(d)) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            return std::signbit(d) ? -nan : nan;
        }
        // Nearest single-precision value; magnitudes beyond its range become infinities.
        return static_cast<float>(d);
    }
    // Integers are accepted and converted to the nearest float, so 16777217 reads as 16777216.
    if (const auto* i = node.as_integer()) return static_cast<float>(i->get());
    return err(invalid_type(node, "f32"));
}

// Strings only. Numbers are not converted to text.
ReadResult<std::string> read_string(const toml::node& node) {
    if (const auto* s = node.as_string()) return s->get();
    return err(invalid_type(node, "a string"));
}

template <class E>
ReadResult<E> read_enum(const toml::node& node) {
    // The cast is in range because every spec value is an index into its enumeration's name list.
    TINDRALE_TRY_ASSIGN(const std::uint8_t v, read_enum_value(node, enum_spec<E>()));
    return static_cast<E>(v);
}

// Explicit instantiations, so other translation units can call read_enum for each enumeration
// without seeing the template.
template ReadResult<EmulationMode> read_enum<EmulationMode>(const toml::node&);
template ReadResult<LightbarMode> read_enum<LightbarMode>(const toml::node&);
template ReadResult<PlayerLedBrightness> read_enum<PlayerLedBrightness>(const toml::node&);
template ReadResult<MicMuteLedMode> read_enum<MicMuteLedMode>(const toml::node&);
template ReadResult<TriggerPreset> read_enum<TriggerPreset>(const toml::node&);
template ReadResult<CustomTriggerMode> read_enum<CustomTriggerMode>(const toml::node&);
template ReadResult<DeadzoneShape> read_enum<DeadzoneShape>(const toml::node&);
template ReadResult<ResponseCurve> read_enum<ResponseCurve>(const toml::node&);
template ReadResult<PadButton> read_enum<PadButton>(const toml::node&);
template ReadResult<MediaKey> read_enum<MediaKey>(const toml::node&);
template ReadResult<GyroActivation> read_enum<GyroActivation>(const toml::node&);
template ReadResult<GyroOutput> read_enum<GyroOutput>(const toml::node&);
template ReadResult<BtAudioRoute> read_enum<BtAudioRoute>(const toml::node&);
template ReadResult<BtMicRoute> read_enum<BtMicRoute>(const toml::node&);

// Records -----------------------------------------------------------------------------------------

template <class T>
ReadResult<T> read_record_table(const toml::table& table) {
    // Value errors come first, in document order. Only a read in which every value is valid is
    // checked for missing keys. When several required keys are absent, the field with the lowest
    // index is the one reported.
    constexpr Requirements rules = requirements<T>();
    const auto& fields = kFieldReaders<T>;
    std::bitset<kFieldCount<T>> seen;
    auto read = read_keyed(table, start_value<T>(), fields, &seen);
    if (!read) return read;
    // A required bit that stays unset after the keyed read is a missing key.
    const auto missing = std::bitset<kFieldCount<T>>(rules.keys) & ~seen;
    for (std::size_t i = 0; missing.any() && i < missing.size(); ++i)
        if (missing.test(i)) return err(missing_field(table, fields[i].key));
    return read;
}

template <class T>
ReadResult<T> read_record_array(const toml::array& array) {
    // Required elements and the short-array text come from the same rules as required keys, so
    // both spellings of a record are held to the same requirements.
    constexpr Requirements rules = requirements<T>();
    return read_positional(array, start_value<T>(), kFieldReaders<T>, rules.elements, rules.short_array);
}

template <class T>
ReadResult<T> read_record(const toml::node& node) {
    // Tables read by key and arrays read by position. Any scalar is rejected with "expected
    // struct" followed by the record's name.
    const TomlForm f = toml_form(node);
    if (is_table_form(f)) return read_record_table<T>(*node.as_table());
    if (is_array_form(f)) return read_record_array<T>(*node.as_array());
    // A date-time reads as a table holding none of the record's keys.
    if (f == TomlForm::DateTime) return read_record_table<T>(empty_table());
    return err(invalid_type(node, fmt::format("struct {}", RecordFields<T>::kName)));
}

// One instantiation of the three record readers for each record type that is read anywhere.
#define CONFIG_RECORD_READERS(T)                                           \
    template ReadResult<T> read_record_table<T>(const toml::table&);       \
    template ReadResult<T> read_record_array<T>(const toml::array&);       \
    template ReadResult<T> read_record<T>(const toml::node&);

CONFIG_RECORD_READERS(StickTuning)
CONFIG_RECORD_READERS(TriggerTuning)
CONFIG_RECORD_READERS(CustomTriggerConfig)
CONFIG_RECORD_READERS(ButtonMap)
CONFIG_RECORD_READERS(ActionMap)
CONFIG_RECORD_READERS(TurboConfig)
CONFIG_RECORD_READERS(MacroStep)
CONFIG_RECORD_READERS(ButtonAction::Key)
CONFIG_RECORD_READERS(ButtonAction::Macro)
CONFIG_RECORD_READERS(ControllerProfile)
CONFIG_RECORD_READERS(NamedProfile)
CONFIG_RECORD_READERS(AppConfig)

#undef CONFIG_RECORD_READERS

ReadResult<std::vector<NamedProfile>> read_profiles(const toml::node& node) {
    // Each element may be a table or a positional array. The first element that fails ends the
    // read, and no element index is added to the path. An empty array gives an empty list.
    if (!is_array_form(toml_form(node))) return err(invalid_type(node, "a sequence"));
    const toml::array& a = *node.as_array();
    std::vector<NamedProfile> out;
    out.reserve(a.size());
    for (const toml::node& el : a) {
        TINDRALE_TRY_ASSIGN(NamedProfile p, read_record<NamedProfile>(el));
        out.push_back(std::move(p));
    }
    return out;
}

// Each channel is read as a u8, so a value of 256 or a negative value fails the whole colour.
ReadResult<std::array<std::uint8_t, 3>> read_lightbar_rgb(const toml::node& node) {
    return read_fixed_array<std::uint8_t, 3>(node, "an array of length 3", &read_u8);
}

// Button actions and macros ------------------------------------------------------------------------

ReadResult<ButtonAction> read_button_action(const toml::node& node) {
    // A bare string is accepted only for None. The other variant names carry data, so naming them
    // as a string is an invalid type error. Any string that is not a variant name is an unknown
    // variant.
    const TomlForm f = toml_form(node);
    if (f == TomlForm::String) {
        const std::string& s = node.as_string()->get();
        if (s == "None") return ButtonAction{};
        if (s == "Key") return err(invalid_type(node, "struct variant ButtonAction::Key"));
        if (s == "Macro") return err(invalid_type(node, "struct variant ButtonAction::Macro"));
        if (s == "Media") return err(invalid_type(node, "newtype variant ButtonAction::Media"));
        return err(error_at(node, unknown_action(s)));
    }
    if (is_table_form(f)) return read_button_action_entry(*node.as_table());
    return err(error_at(node, std::string(kWantedStringOrTable)));
}

ReadResult<ButtonAction> read_button_action_entry(const toml::table& table) {
    // The one key names the variant. A payload error gets the tag in front of its key path. An
    // unknown tag is reported at the key itself, with no tag added.
    TINDRALE_TRY_ASSIGN(const Entry e, single_entry(table));
    const std::string_view tag = e.key->str();
    const toml::node& payload = *e.value;
    // Starting from None means the None branch only has to record a failure.
    ReadResult<ButtonAction> out = ButtonAction{};
    if (tag == "None") {
        auto empty = check_empty_payload(payload);
        if (!empty) out = err(std::move(empty).error());
    } else if (tag == "Key") {
        out = read_action_payload<ButtonAction::Key>(payload);
    } else if (tag == "Macro") {
        out = read_action_payload<ButtonAction::Macro>(payload);
    } else if (tag == "Media") {
        // A Media payload is read as an enumeration value, so both `{ Media = "PlayPause" }` and
        // `{ Media = { PlayPause = {} } }` are accepted.
        auto m = read_enum<MediaKey>(payload);
        if (m) out = ButtonAction{ButtonAction::Media{m.value()}};
        else out = err(std::move(m).error());
    } else {
        return err(error_at(e.key->source(), unknown_action(tag)));
    }
    if (!out) return err(with_key(std::move(out).error(), tag));
    return out;
}

// At least 8 elements are needed, even when the macro's len uses fewer. A 7-element array fails
// with "invalid length 7".
ReadResult<std::array<MacroStep, kMacroSlots>> read_macro_steps(const toml::node& node) {
    return read_fixed_array<MacroStep, kMacroSlots>(node, "an array of length 8", &read_record<MacroStep>);
}

// Whole texts ------------------------------------------------------------------------------------

Result<AppConfig, ReadError> read_app_config_text(std::string_view text) {
    // Unknown top-level keys are ignored. Absent keys keep the AppConfig defaults, including the
    // single "Default" profile when `profiles` is missing.
    return read_document<AppConfig>(text, &read_record_table<AppConfig>);
}

Result<NamedProfile, ReadError> read_named_profile_text(std::string_view text) {
    return read_document<NamedProfile>(text, &read_record_table<NamedProfile>);
}

Result<ControllerProfile, ReadError> read_controller_profile_text(std::string_view text) {
    return read_document<ControllerProfile>(text, &read_record_table<ControllerProfile>);
}

// The text is first tried as a NamedProfile. If that fails and the root has neither a `name` nor a
// `settings` key, the whole root is read as bare settings. The result is named "Imported" and has
// no linked executable. In that case the NamedProfile error is dropped, and only an error from the
// settings read is returned.
Result<NamedProfile, ReadError> read_profile_exchange_text(std::string_view text) {
    TINDRALE_TRY_ASSIGN(const toml::table root, parse_toml_document(text));
    auto named = read_record_table<NamedProfile>(root);
    if (named) return named;
    // Text that names a profile but does not read as one is a broken profile, not bare settings
    // with unknown keys: taking it as defaults would import something the user never wrote.
    if (root.contains("name") || root.contains("settings")) return named;
    // The bare settings are read under the same all-or-nothing rule, so one bad value rejects the
    // whole import.
    TINDRALE_TRY_ASSIGN(ControllerProfile settings, read_record_table<ControllerProfile>(root));
    return NamedProfile{"Imported", std::nullopt, std::move(settings)};
}


}  // namespace tindrale::config
