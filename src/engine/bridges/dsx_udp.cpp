/*
 * Serves a local UDP port for a mod that sends JSON packets of numbered instructions, turning them
 * into a shared controller override: adaptive-trigger effects, light colour, player LEDs and the
 * mute LED. `server_loop` receives each datagram and hands it to `handle_datagram`, which reads it
 * through `read_datagram` and the event-driven `PacketReader`, applies the instructions to a copy
 * of the slot's current override with `apply_instructions`, publishes the copy only if no clear
 * came in meanwhile, and answers with a JSON status line. `start` binds the socket, marks the
 * shared status as running and launches the thread. The destructor stops and joins the thread,
 * then clears the override.
 */
#include "engine/bridges/dsx_udp.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "common/log.h"
#include "common/saturate.h"
#include "common/utf.h"
#include "platform/system_time.h"
#include "platform/thread_name.h"
#include "platform/udp_socket.h"

namespace tindrale::engine::dsx_udp {

namespace {

constexpr std::string_view kLog = "tindrale::engine::dsx_udp";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// What the next JSON value must be, from where it stands.
enum class Expect : std::uint8_t { Packet, List, Instruction, Type, Parameters, Parameter, Any, Nothing };

// How the contents of an open container are read; Skip covers values under ignored keys and nested
// parameters, which are parsed to the end but not recorded.
enum class Role : std::uint8_t { PacketObject, PacketArray, List, InstructionObject, InstructionArray, Parameters, Skip };

// One entry per open object or array, pushed by `open` and popped by `close`, so `frames_.back()`
// is always the innermost container.
struct Frame {
    Role role;
    std::size_t elements = 0;         // values seen so far in an array
    Expect pending = Expect::Any;     // the value that follows the last key of an object
    // Known fields are stored under their lower-case spelling, so "type" and "Type" in one object
    // count as a duplicate.
    std::vector<std::string> keys{};  // keys seen so far in a packet or instruction object
};

// The two accepted spellings of a field, or nothing for a key that is ignored.
std::optional<std::string_view> field_of(std::string_view key, Role role) {
    // Both spellings map to the lower one, so `key` compares and dispatches on a single form.
    const auto either = [&](std::string_view lower, std::string_view capital) -> std::optional<std::string_view> {
        if (key == lower || key == capital) return lower;
        return std::nullopt;
    };
    // Only the packet object has a known field; every other object that reaches here is an
    // instruction object.
    if (role == Role::PacketObject) return either("instructions", "Instructions");
    if (auto type = either("type", "Type")) return type;
    return either("parameters", "Parameters");
}

// Reads a packet event by event, so duplicate keys can be seen and the shapes checked strictly.
class PacketReader {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    // Null is kept as a default parameter where a parameter stands, ignored under an unknown key,
    // and a shape error anywhere else.
    bool null() { return scalar({}); }
    bool boolean(bool value) { return scalar({.kind = DsxParam::Kind::Bool, .boolean = value}); }
    // Only 0 to 255 can become an instruction type; -1 there is InvalidType, while -1 as a
    // parameter is kept and later clamped to 0 by `param_to_u8`.
    bool number_integer(number_integer_t value) { return integer(value, value >= 0 && value <= 255); }
    bool number_unsigned(number_unsigned_t value) {
        constexpr auto kMax = static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max());
        // Values above the signed 64-bit maximum are stored as that maximum, but the type check
        // uses the original, so 300 is refused as a type.
        return integer(static_cast<std::int64_t>(std::min(value, kMax)), value <= 255);
    }
    bool number_float(number_float_t value, const string_t& text) {
        // A whole number too large for 64 bits still counts as an integer: it keeps its sign.
        if (text.find_first_of(".eE") == string_t::npos) {
            // An overflowing negative whole number becomes the signed minimum and a positive one
            // the maximum, so `param_to_u8` later clamps them to 0 and 255.
            const bool negative = !text.empty() && text.front() == '-';
            return integer(negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max(),
                           false);
        }
        // A fractional or exponent number is never a type, not even 1.0.
        if (expect() == Expect::Type) return fail(DsxReadError::InvalidType);
        return scalar({.kind = DsxParam::Kind::Number, .number = value});
    }
    bool string(string_t& value) {
        if (expect() == Expect::Type) return fail(DsxReadError::InvalidType);
        return scalar({.kind = DsxParam::Kind::String, .text = std::move(value)});
    }
    // Binary values only come from binary input formats, which `read_packet` does not request.
    bool binary(binary_t&) { return fail(DsxReadError::NotJson); }

    // The announced element counts are ignored; shape comes only from the frame stack.
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        Frame& frame = frames_.back();
        // Keys inside skipped objects are not checked, so duplicates there are accepted.
        if (frame.role == Role::Skip) return true;
        const std::optional<std::string_view> field = field_of(key, frame.role);
        // Unknown keys keep their exact text, so a repeated unknown key is also a duplicate.
        const std::string name = field ? std::string(*field) : key;
        if (std::find(frame.keys.begin(), frame.keys.end(), name) != frame.keys.end())
            return fail(DsxReadError::DuplicateKey);
        frame.keys.push_back(name);
        if (!field) {
            // An unknown key's value may be anything; a container there opens as Skip.
            frame.pending = Expect::Any;
        } else if (frame.role == Role::PacketObject) {
            // The instructions value must then be an array, checked by `open` and `scalar`.
            frame.pending = Expect::List;
        } else {
            frame.pending = *field == "type" ? Expect::Type : Expect::Parameters;
        }
        return true;
    }

    // Syntax errors become NotJson unless a shape error was already recorded, since `fail` keeps
    // the first.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return fail(DsxReadError::NotJson);
    }

    std::optional<DsxReadError> error() const { return error_; }
    // Moves the packet out; meaningful only after a successful parse and only once.
    DsxPacket take_packet() { return std::move(packet_); }

private:
    Expect expect() const {
        // No open container means the next value is the packet itself.
        if (frames_.empty()) return Expect::Packet;
        const Frame& frame = frames_.back();
        switch (frame.role) {
            case Role::PacketObject:
            case Role::InstructionObject: return frame.pending;
            // A packet written as an array holds exactly one element, the instruction list; a
            // second element gives TooManyElements.
            case Role::PacketArray: return frame.elements == 0 ? Expect::List : Expect::Nothing;
            case Role::List: return Expect::Instruction;
            case Role::InstructionArray:
                // An instruction written as an array is [type, parameters]; a third element gives
                // TooManyElements.
                return frame.elements == 0 ? Expect::Type : frame.elements == 1 ? Expect::Parameters : Expect::Nothing;
            case Role::Parameters: return Expect::Parameter;
            case Role::Skip: return Expect::Any;
        }
        return Expect::Nothing;
    }

    // Returning false makes the parser stop at once; only the first error is kept so the reported
    // cause is the earliest.
    bool fail(DsxReadError error) {
        if (!error_) error_ = error;
        return false;
    }

    // The error for a value of the wrong shape where `expected` stands.
    bool wrong_shape(Expect expected) {
        switch (expected) {
            case Expect::Packet: return fail(DsxReadError::ExpectedPacket);
            case Expect::List: return fail(DsxReadError::ExpectedList);
            case Expect::Instruction: return fail(DsxReadError::ExpectedInstruction);
            case Expect::Type: return fail(DsxReadError::InvalidType);
            case Expect::Parameters: return fail(DsxReadError::ExpectedParameters);
            // Reached for Expect::Nothing, a value after the last allowed array element.
            default: return fail(DsxReadError::TooManyElements);
        }
    }

    void value_done() {
        // Counts every finished value, so array frames know their position; object frames count
        // too but never read it.
        if (!frames_.empty()) ++frames_.back().elements;
    }

    bool integer(std::int64_t value, bool is_type_byte) {
        if (expect() == Expect::Type) {
            if (!is_type_byte) return fail(DsxReadError::InvalidType);
            // `back()` exists because `open` appended an instruction when its container began.
            packet_.instructions.back().type = static_cast<std::uint8_t>(value);
            value_done();
            return true;
        }
        return scalar({.kind = DsxParam::Kind::Integer, .integer = value});
    }

    bool scalar(DsxParam param) {
        switch (const Expect expected = expect()) {
            // Parameters are appended in order, so their indices match the array positions that
            // `param_to_u8` reads.
            case Expect::Parameter: packet_.instructions.back().parameters.push_back(std::move(param)); break;
            // Values under unknown keys or inside skipped containers are dropped.
            case Expect::Any: break;
            // A scalar where a container is required, such as a string for the instruction list,
            // gives that place's shape error.
            default: return wrong_shape(expected);
        }
        value_done();
        return true;
    }

    bool open(bool object) {
        const Expect expected = expect();
        Role role;
        switch (expected) {
            // The packet may be an object with an instructions key or an array wrapping the list.
            case Expect::Packet: role = object ? Role::PacketObject : Role::PacketArray; break;
            case Expect::List:
                if (object) return wrong_shape(expected);
                role = Role::List;
                break;
            case Expect::Instruction:
                // The instruction is appended when its container opens so the type and parameters
                // that follow land in `back()`.
                packet_.instructions.emplace_back();
                role = object ? Role::InstructionObject : Role::InstructionArray;
                break;
            case Expect::Parameters:
                if (object) return wrong_shape(expected);
                role = Role::Parameters;
                break;
            case Expect::Parameter:
                // A nested object or array parameter is recorded as a Composite placeholder so
                // later parameters keep their indices; its contents are skipped.
                packet_.instructions.back().parameters.push_back({.kind = DsxParam::Kind::Composite});
                role = Role::Skip;
                break;
            case Expect::Any: role = Role::Skip; break;
            default: return wrong_shape(expected);
        }
        frames_.push_back({role});
        return true;
    }

    bool close() {
        // The parser delivers balanced end events, so a frame is always open here.
        frames_.pop_back();
        // After the pop the closed container counts as one element of its parent.
        value_done();
        return true;
    }

    std::vector<Frame> frames_;
    DsxPacket packet_;
    std::optional<DsxReadError> error_;
};

// Player LEDs take a parameter as lit only when it is JSON true or a whole number other than 0.
bool led_lit(std::span<const DsxParam> parameters, std::size_t index) {
    if (index >= parameters.size()) return false;
    const DsxParam& p = parameters[index];
    // A string such as "1" or a float such as 1.0 leaves the LED dark.
    return (p.kind == DsxParam::Kind::Bool && p.boolean) || (p.kind == DsxParam::Kind::Integer && p.integer != 0);
}

// The variant byte and the first six parameter bytes are the mod's; the rest stay as they were.
void write_trigger(protocol::TriggerEffect& target, const protocol::TriggerEffect& effect) {
    constexpr std::size_t kWritten = 6;
    std::copy_n(effect.params.begin(), kWritten, target.params.begin());
    // The kind is copied as well, so an unset trigger takes the new mode.
    target.kind = effect.kind;
}

using protocol::TriggerEffect;
using Byte = std::uint8_t;
using MaybeByte = std::optional<Byte>;

Byte or0(MaybeByte v) { return v.value_or(0); }
// "x, 1 if it is 0 or missing"
Byte at_least_one(Byte v) { return v == 0 ? 1 : v; }
// "end min(p, limit) if p > start, else start + 1"
Byte end_after(MaybeByte p, Byte start, Byte limit) {
    // For example p = 5, start = 3, limit = 8 gives 5; p = 12 gives 8; p missing or 2 gives 4.
    return or0(p) > start ? std::min(or0(p), limit) : static_cast<Byte>(start + 1);
}
// "p if p >= 2, else 1"
Byte two_or_more(MaybeByte p) { return or0(p) >= 2 ? or0(p) : 1; }

// The selector p3 picks the effect family; a, b and c are p4 to p6 scaled down by 26 or 32.
TriggerEffect mode12_effect(MaybeByte p3, Byte a, Byte b, Byte c) {
    const Byte selector = or0(p3);
    // For example a = 200, b = 100 gives feedback(7, 4): 200 / 26 = 7 and 100 / 32 + 1 = 4.
    if (selector >= 1 && selector <= 4) return TriggerEffect::feedback(a / 26, static_cast<Byte>(b / 32 + 1));
    if (selector >= 5 && selector <= 8)
        return TriggerEffect::weapon(std::max<Byte>(a / 32, 2), std::max<Byte>(b / 32, 3), static_cast<Byte>(c / 32 + 1));
    if (selector >= 9 && selector <= 11)
        return TriggerEffect::vibration(b / 26, static_cast<Byte>(c / 32 + 1), std::max<Byte>(a, 1));
    // Selector 0, missing or above 11 turns the trigger off.
    return TriggerEffect::off();
}

// The effect of mode `m` with the converted parameters 3 to 8 (index 0 is p3).
std::optional<TriggerEffect> mode_effect(Byte m, const std::array<MaybeByte, 6>& p) {
    const MaybeByte p3 = p[0], p4 = p[1], p5 = p[2], p6 = p[3], p7 = p[4], p8 = p[5];
    switch (m) {
        case 0: return TriggerEffect::off();
        case 1: return TriggerEffect::weapon(4, 7, 8);
        case 2: return TriggerEffect::feedback(1, 2);
        case 3: return TriggerEffect::feedback(1, 4);
        case 4: return TriggerEffect::feedback(1, 6);
        case 5: return TriggerEffect::feedback(1, 8);
        case 6:
        case 7: return TriggerEffect::feedback(0, 8);
        case 8:
        case 17:
            // For example p3 = 12, p4 = 0 and p5 missing give vibration(9, 1, 1).
            return TriggerEffect::vibration(std::min<Byte>(or0(p3), 9), at_least_one(std::min<Byte>(or0(p4), 8)),
                                            two_or_more(p5));
        case 9: return TriggerEffect::machine(1, 8, 2, 6, 20, 2);
        case 10: return TriggerEffect::feedback(2, 5);
        case 11: return TriggerEffect::vibration(1, 6, 40);
        case 12: return mode12_effect(p3, or0(p4), or0(p5), or0(p6));
        case 13:
            return TriggerEffect::feedback(std::min<Byte>(or0(p3), 9), at_least_one(std::min<Byte>(or0(p4), 8)));
        case 14: {
            const Byte start = std::min<Byte>(or0(p3), 7);
            return TriggerEffect::bow(start, end_after(p4, start, 8), at_least_one(std::min<Byte>(or0(p5), 8)),
                                      at_least_one(std::min<Byte>(or0(p6), 8)));
        }
        case 15: {
            const Byte start = std::min<Byte>(or0(p3), 8);
            const Byte first_foot = std::min<Byte>(or0(p5), 6);
            return TriggerEffect::galloping(start, end_after(p4, start, 9), first_foot, end_after(p6, first_foot, 7),
                                            two_or_more(p7));
        }
        case 16: {
            // A missing p3 starts at 2; a present one is clamped to 2 to 7, so 0 also gives 2.
            const Byte start = p3 ? std::clamp<Byte>(*p3, 2, 7) : 2;
            return TriggerEffect::weapon(start, end_after(p4, start, 8), at_least_one(std::min<Byte>(or0(p5), 8)));
        }
        case 18: {
            const Byte start = at_least_one(std::min<Byte>(or0(p3), 8));
            return TriggerEffect::machine(start, end_after(p4, start, 9), std::min<Byte>(or0(p5), 7),
                                          std::min<Byte>(or0(p6), 7), two_or_more(p7), two_or_more(p8));
        }
        // Modes above 18 give no effect, and the instruction then writes nothing.
        default: return std::nullopt;
    }
}

// Type 1; true when a trigger was written.
bool apply_trigger_update(DsxOverride& record, std::span<const DsxParam> parameters) {
    // Parameter 0 is not read; index 1 is the trigger and index 2 the mode.
    if (parameters.size() < 2) return false;
    const MaybeByte trigger = param_to_u8(parameters, 1);
    const MaybeByte mode = param_to_u8(parameters, 2);
    if (!trigger || !mode) return false;
    std::array<MaybeByte, 6> p{};
    // Parameters past the end or not convertible become nullopt, which the helpers read as 0.
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = param_to_u8(parameters, 3 + i);
    const std::optional<TriggerEffect> effect = mode_effect(*mode, p);
    if (!effect) return false;
    if (*trigger == 1) {
        write_trigger(record.left_trigger, *effect);
    } else if (*trigger == 2) {
        write_trigger(record.right_trigger, *effect);
    } else {
        // The effect is computed before the trigger is checked, but a trigger number other than 1
        // or 2 writes nothing.
        return false;
    }
    return true;
}

// Indexed by player number 0 to 4; any larger number gives mask 0, all LEDs off.
constexpr std::array<std::uint8_t, 5> kPlayerNumberMasks{0x04, 0x0A, 0x15, 0x1B, 0x1F};

// One instruction; true when it wrote something (and so makes the override active).
bool apply_instruction(DsxOverride& record, const DsxInstruction& instruction) {
    const std::span<const DsxParam> params = instruction.parameters;
    switch (instruction.type) {
        case 1: return apply_trigger_update(record, params);
        case 2: {
            // All three of parameters 1 to 3 must convert, else the colour stays as it was.
            const MaybeByte r = param_to_u8(params, 1), g = param_to_u8(params, 2), b = param_to_u8(params, 3);
            if (!r || !g || !b) return false;
            record.colour = {*r, *g, *b};
            record.colour_present = true;
            return true;
        }
        case 3: {
            std::uint8_t mask = 0;
            for (std::size_t i = 1; i <= 5; ++i)
                if (led_lit(params, i)) mask |= static_cast<std::uint8_t>(1u << (i - 1));
            record.player_leds = mask;
            record.player_leds_present = true;
            // Always counts as a write, even with no parameters, which turns every LED off and
            // activates the override.
            return true;
        }
        case 5: {
            const MaybeByte value = param_to_u8(params, 1);
            if (!value) return false;
            // 0 maps to kMuteOn, 1 to kMutePulse and every other byte to kMuteOff.
            record.mute_led = *value == 0 ? kMuteOn : *value == 1 ? kMutePulse : kMuteOff;
            return true;
        }
        case 6: {
            const MaybeByte value = param_to_u8(params, 1);
            if (!value) return false;
            record.player_leds = *value < kPlayerNumberMasks.size() ? kPlayerNumberMasks[*value] : 0;
            record.player_leds_present = true;
            return true;
        }
        // Type 7 is handled by `apply_instructions`; every other unlisted type, 4 included, is
        // ignored.
        default: return false;
    }
}

}  // namespace

std::string to_string(DsxReadError error) {
    switch (error) {
        case DsxReadError::NotUtf8: return "not UTF-8";
        case DsxReadError::NotJson: return "not a single JSON value";
        case DsxReadError::ExpectedPacket: return "invalid type: expected struct DsxPacket";
        case DsxReadError::ExpectedList: return "invalid type: expected a sequence of DsxInstruction";
        case DsxReadError::ExpectedInstruction: return "invalid type: expected struct DsxInstruction";
        case DsxReadError::InvalidType: return "invalid value: expected u8 for type";
        case DsxReadError::ExpectedParameters: return "invalid type: expected a sequence for parameters";
        case DsxReadError::DuplicateKey: return "duplicate key";
        case DsxReadError::TooManyElements: return "invalid length: too many elements";
    }
    return "unknown error";
}

// Parses one JSON text strictly, so anything after the value makes it fail.
Result<DsxPacket, DsxReadError> read_packet(std::string_view text) {
    // The JSON parser would stop at a NUL as if the text ended there and would skip a leading
    // byte-order mark; neither belongs to a JSON text, so the whole datagram is refused.
    if (text.find('\0') != std::string_view::npos || text.starts_with(kUtf8ByteOrderMark))
        return err(DsxReadError::NotJson);
    PacketReader reader;
    bool ok = false;
    try {
        // The final true is strict mode: trailing input is an error rather than ignored.
        ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    // An exception leaves no recorded error, so NotJson is the fallback.
    if (!ok) return err(reader.error().value_or(DsxReadError::NotJson));
    return reader.take_packet();
}

Result<DsxPacket, DsxReadError> read_datagram(std::string_view bytes) {
    // UTF-8 is checked on the raw bytes before trailing NULs are trimmed; a NUL inside the text is
    // still refused by `read_packet`.
    if (!common::is_valid_utf8(bytes)) return err(DsxReadError::NotUtf8);
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    return read_packet(bytes);
}

std::optional<std::uint8_t> param_to_u8(std::span<const DsxParam> parameters, std::size_t index) {
    if (index >= parameters.size()) return std::nullopt;
    const DsxParam& p = parameters[index];
    switch (p.kind) {
        case DsxParam::Kind::Bool: return p.boolean ? 1 : 0;
        // Out-of-range integers saturate: -5 gives 0 and 300 gives 255.
        case DsxParam::Kind::Integer: return static_cast<std::uint8_t>(std::clamp<std::int64_t>(p.integer, 0, 255));
        case DsxParam::Kind::Number: {
            // Halves round away from zero, so 2.5 gives 3; results outside 0 to 255 saturate.
            const double rounded = common::round_half_away(p.number);
            return static_cast<std::uint8_t>(std::clamp(common::saturate_cast<int>(rounded), 0, 255));
        }
        case DsxParam::Kind::String: {
            std::string_view digits = p.text;
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            // An empty string or a lone "+" has no digits and gives nothing.
            if (digits.empty()) return std::nullopt;
            unsigned value = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return std::nullopt;
                value = value * 10 + static_cast<unsigned>(c - '0');
                // Checking after every digit keeps `value` small, so "256" or a long digit run is
                // refused without overflow; "-1" fails at the sign.
                if (value > 255) return std::nullopt;
            }
            return static_cast<std::uint8_t>(value);
        }
        // Any other kind, such as Composite, has no byte value.
        default: return std::nullopt;
    }
}

// Instructions apply in packet order; true when any of them changed the record.
bool apply_instructions(DsxOverride& record, const DsxPacket& packet) {
    bool changed = false;
    for (const DsxInstruction& instruction : packet.instructions) {
        // Type 7 unsets both triggers and the mute LED and drops the presence flags; later
        // instructions in the same packet may activate the override again, as in a reset followed
        // by a colour.
        if (instruction.type == 7) {
            record.left_trigger.kind = protocol::TriggerEffectKind::Unset;
            record.right_trigger.kind = protocol::TriggerEffectKind::Unset;
            record.mute_led = kMuteUnset;
            record.colour_present = false;
            record.player_leds_present = false;
            record.override_active = false;
            // Counts as a change even when the record was already clear, so it is always
            // published.
            changed = true;
        } else if (apply_instruction(record, instruction)) {
            record.override_active = true;
            changed = true;
        }
    }
    return changed;
}

std::string reply_text(std::uint64_t seconds_since_1970, bool controller_connected, std::uint8_t battery_percent) {
    // The doubled braces are literal braces in the format string; the boolean prints as true or
    // false.
    return fmt::format(R"({{"Status":"OK","TimeReceived":"{}","isControllerConnected":{},"BatteryLevel":{}}})",
                       seconds_since_1970, controller_connected, battery_percent);
}

void clear_override(DsxOverrideSlot& slot, BridgeStatusCell* status) {
    slot.clear();
    // `status` may be null, and then only the slot is cleared.
    if (status) status->update([](BridgeStatus& s) { s.override_active = false; });
}

namespace {

// The first connected controller in the session map's order, for the reply's battery level.
std::optional<ControllerSnapshot> first_connected(const LiveControllerSource& controllers) {
    // The controller list is fetched anew for every reply; the first connected snapshot wins.
    for (const LiveController& live : controllers()) {
        ControllerSnapshot snapshot = live.cell->load();
        if (snapshot.connected) return snapshot;
    }
    return std::nullopt;
}

std::uint64_t seconds_since_1970() {
    const std::uint64_t now = platform::precise_system_time_filetime();
    // FILETIME counts 100-nanosecond units, so dividing the difference from the Unix epoch by
    // 10,000,000 gives seconds; earlier times give 0.
    return now < platform::kUnixEpochAsFiletime ? 0 : (now - platform::kUnixEpochAsFiletime) / 10'000'000;
}

void handle_datagram(platform::UdpSocket& socket, std::string_view bytes, const platform::UdpEndpoint& from,
                     DsxOverrideSlot& slot, BridgeStatusCell& status, const LiveControllerSource& controllers) {
    auto packet = read_datagram(bytes);
    // Unreadable datagrams get no reply and do not change the count.
    if (!packet) return;

    const std::shared_ptr<const DsxOverride> loaded = slot.load();
    // Changes go to a copy, so readers of the slot keep seeing the old record until it is
    // published.
    DsxOverride working = *loaded;
    // A packet that changes nothing reports the current state.
    bool active = working.override_active;
    if (apply_instructions(working, *packet)) {
        active = working.override_active;
        // A clear that came in while this packet was being read wins: the packet's change is dropped.
        if (!slot.publish_if_current(loaded->generation, working)) active = slot.load()->override_active;
    }
    // The count covers every readable packet, whether or not it changed anything.
    status.update([&](BridgeStatus& s) {
        ++s.count;
        s.override_active = active;
    });

    // The reply goes out for every readable packet; with no connected controller it reports
    // battery 0.
    const std::optional<ControllerSnapshot> controller = first_connected(controllers);
    const std::string reply =
        reply_text(seconds_since_1970(), controller.has_value(), controller ? controller->battery_percent : 0);
    (void)socket.send_to(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()), from);
}

void server_loop(platform::UdpSocket socket, std::shared_ptr<DsxOverrideSlot> slot,
                 LiveControllerSource controllers, const std::atomic<bool>& stop, SharedBridgeStatus status) {
    platform::set_current_thread_name("kv-dsx-udp");
    std::vector<std::uint8_t> buffer(kReceiveBufferSize);
    // `stop_` is only checked between receives; the receive timeout set in `start` is what brings
    // control back here.
    while (!stop.load(std::memory_order_acquire)) {
        const platform::UdpReceived received = socket.receive(buffer);
        // Timeouts and receive errors are skipped and the loop checks the stop flag again.
        if (received.status != platform::UdpReceiveStatus::Received) continue;
        handle_datagram(socket, std::string_view(reinterpret_cast<const char*>(buffer.data()), received.size),
                        received.from, *slot, *status, controllers);
    }
    log::info(kLog, "DSX UDP mod server stopped");
}

}  // namespace

// The status starts with just the port; `start` fills in running or an error.
DsxServer::DsxServer(std::uint16_t port, std::shared_ptr<DsxOverrideSlot> dsx_override)
    : dsx_override_(std::move(dsx_override)), status_(std::make_shared<BridgeStatusCell>(BridgeStatus{.port = port})) {}

DsxServer::~DsxServer() {
    // The thread must be joined before the override is cleared, or a packet in flight could
    // publish over the clear.
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
    // Clearing here keeps the mod's effects from outliving the server.
    clear_override(*dsx_override_, status_.get());
    status_->update([](BridgeStatus& s) { s.running = false; });
}

// A server is returned even when binding fails; the failure shows only in its status, with no
// thread running.
std::unique_ptr<DsxServer> start(std::uint16_t port, std::shared_ptr<DsxOverrideSlot> dsx_override,
                                 LiveControllerSource controllers) {
    auto server = std::make_unique<DsxServer>(port, std::move(dsx_override));
    auto socket = platform::UdpSocket::bind_loopback(port);
    if (!socket) {
        log::warn(kLog, "Failed to bind DSX UDP mod server",
                  {{"port", port}, {"error", socket.error().system_message()}});
        server->status_->update([&](BridgeStatus& s) { s.last_error = port_unavailable_text(port, socket.error()); });
        return server;
    }
    (void)socket->set_receive_timeout(kReceiveTimeout);
    server->status_->update([](BridgeStatus& s) {
        s.running = true;
        s.last_error.reset();
    });
    log::info(kLog, "DSX UDP mod server started", {{"addr", "127.0.0.1:" + std::to_string(port)}});
    try {
        // The thread shares ownership of the slot and status but holds `stop_` by reference, which
        // stays valid because the destructor joins before the server dies.
        server->thread_ = std::thread(server_loop, std::move(*socket), server->dsx_override_, std::move(controllers),
                                      std::cref(server->stop_), server->status_);
    } catch (const std::system_error& e) {
        // Without a thread nobody serves the socket: say so instead of showing it running.
        server->status_->update([&](BridgeStatus& s) {
            s.running = false;
            s.last_error = thread_start_failure_text(e);
        });
    }
    return server;
}

}  // namespace tindrale::engine::dsx_udp
