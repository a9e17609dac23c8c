/*
 * Tests the DSX UDP bridge layer by layer. read_packet parses JSON text into a packet of
 * instructions, each holding a type and a list of loosely typed parameters, or returns a named
 * error. read_datagram first drops the NULs at the end of the raw bytes and checks UTF-8.
 * param_to_u8 turns single parameters into bytes. apply_instructions folds a packet into a
 * DsxOverride in order and reports whether anything changed. reply_text formats the status reply,
 * and clear_override publishes a cleared record and resets the bridge status.
 */
#include "engine/bridges/dsx_udp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrale::engine::dsx_udp {
namespace {

using namespace std::string_view_literals;

using protocol::TriggerEffect;
using protocol::TriggerEffectKind;

// Two shapes are accepted. One is an object whose instruction key may be lower-case or
// capitalised; the other is a list holding one list of [type, parameters] lists. Unknown keys are
// skipped even when nested. An empty list and an empty object each count as one instruction, and
// empty containers at the top give zero instructions.
TEST(DsxRead, AcceptedShapes) {
    struct Case {
        const char* text;
        std::size_t instructions;
    };
    const Case cases[] = {
        {R"({"instructions":[{"type":2,"parameters":[0,255,0,0]}]})", 1},
        {R"({"Instructions":[{"Type":1,"Parameters":[0,2,9]}]})", 1},
        {"[[[1,[0,1,14,2,5,8,3]]]]", 1},
        {"{}", 0},
        {"[]", 0},
        {"[[]]", 0},
        {R"( {"other":{"a":[1,{"b":2}]},"instructions":[[],{}]} )", 2},
        {R"({"instructions":[{"parameters":[[1,2],{"x":1},null],"extra":"x"}]})", 1},
        {R"({"instructions":[[7]]})", 1},
    };
    for (const Case& c : cases) {
        const auto packet = read_packet(c.text);
        // ASSERT ends the loop at the first rejection, printing the text and the error name.
        ASSERT_TRUE(packet.ok()) << c.text << ": " << to_string(packet.error());
        EXPECT_EQ(packet->instructions.size(), c.instructions) << c.text;
    }
}

TEST(DsxRead, FieldsOfBothForms) {
    // Each parameter keeps its JSON kind: a bool stays Bool, a string keeps its text, 2.5 stays a
    // number, null becomes Null, and both an array and an object become Composite.
    const auto object = read_packet(R"({"instructions":[{"type":1,"parameters":[0,true,"7",2.5,null,[3],{}]}]})");
    ASSERT_TRUE(object.ok());
    const DsxInstruction& i = object->instructions.at(0);
    EXPECT_EQ(i.type, 1);
    ASSERT_EQ(i.parameters.size(), 7u);
    EXPECT_EQ(i.parameters[1].kind, DsxParam::Kind::Bool);
    EXPECT_EQ(i.parameters[2].text, "7");
    EXPECT_EQ(i.parameters[3].number, 2.5);
    EXPECT_EQ(i.parameters[4].kind, DsxParam::Kind::Null);
    EXPECT_EQ(i.parameters[5].kind, DsxParam::Kind::Composite);
    EXPECT_EQ(i.parameters[6].kind, DsxParam::Kind::Composite);

    // In list form, {} and [] as instructions both default to type 0, and [5] gives type 5 with no
    // parameters.
    const auto defaults = read_packet(R"([[{}, [], [5]]])");
    ASSERT_TRUE(defaults.ok());
    ASSERT_EQ(defaults->instructions.size(), 3u);
    EXPECT_EQ(defaults->instructions[0].type, 0);
    EXPECT_EQ(defaults->instructions[1].type, 0);
    EXPECT_EQ(defaults->instructions[2].type, 5);
    EXPECT_TRUE(defaults->instructions[2].parameters.empty());

    // A whole number beyond 64 bits is still a whole number, with its sign.
    const auto huge = read_packet(R"([[[3,[0,-123456789012345678901234567890]]]])");
    ASSERT_TRUE(huge.ok());
    EXPECT_EQ(huge->instructions[0].parameters[1].kind, DsxParam::Kind::Integer);
    EXPECT_LT(huge->instructions[0].parameters[1].integer, 0);
}

TEST(DsxRead, RejectedDatagrams) {
    struct Case {
        std::string_view text;
        DsxReadError error;
    };
    // Each case maps to one error. A type must be a whole JSON number from 0 to 255, so 1.0, 256,
    // -1, "1", null and a huge number all fail. Keys are duplicates even when their letter case
    // differs. In list form, an instruction with three elements and an outer list with two both
    // exceed the allowed size. A scalar at the top level is not a packet, and trailing text, empty
    // input, truncated input and a leading byte-order mark all count as invalid JSON.
    const Case cases[] = {
        {R"([{"type":2}])", DsxReadError::ExpectedList},  // a bare list of instructions
        {R"({"instructions":[{"type":1.0}]})", DsxReadError::InvalidType},
        {R"({"instructions":[{"type":256}]})", DsxReadError::InvalidType},
        {R"({"instructions":[{"type":-1}]})", DsxReadError::InvalidType},
        {R"({"instructions":[{"type":"1"}]})", DsxReadError::InvalidType},
        {R"({"instructions":[{"type":null}]})", DsxReadError::InvalidType},
        {R"({"instructions":[{"type":99999999999999999999999}]})", DsxReadError::InvalidType},
        {R"({"instructions":[{"type":1,"Type":1}]})", DsxReadError::DuplicateKey},
        {R"({"instructions":[],"Instructions":[]})", DsxReadError::DuplicateKey},
        {R"({"a":1,"a":2})", DsxReadError::DuplicateKey},
        {R"({"instructions":{}})", DsxReadError::ExpectedList},
        {R"({"instructions":null})", DsxReadError::ExpectedList},
        {R"({"instructions":[{"parameters":5}]})", DsxReadError::ExpectedParameters},
        {R"({"instructions":[[1,[],2]]})", DsxReadError::TooManyElements},
        {R"([[],[]])", DsxReadError::TooManyElements},
        {R"({"instructions":[5]})", DsxReadError::ExpectedInstruction},
        {"5", DsxReadError::ExpectedPacket},
        {"\"x\"", DsxReadError::ExpectedPacket},
        {"{} {}", DsxReadError::NotJson},
        {"", DsxReadError::NotJson},
        {"{", DsxReadError::NotJson},
        // Whatever follows a NUL inside the text is still part of it.
        {"{}\0abc"sv, DsxReadError::NotJson},
        {"{}\0 "sv, DsxReadError::NotJson},
        {"[[[2,[0,1,2,3]]]]\0[[[7]]]"sv, DsxReadError::NotJson},
        {"\xEF\xBB\xBF{}", DsxReadError::NotJson},
    };
    for (const Case& c : cases) {
        const auto packet = read_packet(c.text);
        ASSERT_FALSE(packet.ok()) << c.text;
        EXPECT_EQ(packet.error(), c.error) << c.text << ": " << to_string(packet.error());
    }
    // NULs in front of the JSON are not stripped.
    EXPECT_FALSE(read_packet(std::string_view("\0{}", 3)).ok());
}

// read_datagram strips only the run of NULs at the very end and then parses the rest as text. So
// "{} \0" parses as "{} ", but "{}\0 \0" leaves "{}\0 " and fails. "\0\0" becomes empty and fails.
// Bytes that are not valid UTF-8, such as 0xFF, give NotUtf8 before any JSON is read.
TEST(DsxRead, WholeDatagram) {
    struct Case {
        std::string_view bytes;
        std::optional<DsxReadError> error;  // nothing: accepted
    };
    const Case cases[] = {
        {"[[[3]]]\0\0\0"sv, std::nullopt},
        {"{} \0"sv, std::nullopt},
        {"\0\0"sv, DsxReadError::NotJson},
        {"\0{}"sv, DsxReadError::NotJson},
        {"{}\0abc"sv, DsxReadError::NotJson},
        {"{}\0 "sv, DsxReadError::NotJson},
        {"{}\0 \0"sv, DsxReadError::NotJson},
        {"\xEF\xBB\xBF{}", DsxReadError::NotJson},
        {"\xFF\xFE{}", DsxReadError::NotUtf8},
    };
    for (const Case& c : cases) {
        const auto packet = read_datagram(c.bytes);
        // Copies the bytes into a std::string so that a failure message prints them with their
        // NULs.
        const std::string shown(c.bytes);
        if (!c.error) {
            EXPECT_TRUE(packet.ok()) << shown << ": " << to_string(packet.error());
            continue;
        }
        ASSERT_FALSE(packet.ok()) << shown;
        EXPECT_EQ(packet.error(), *c.error) << shown << ": " << to_string(packet.error());
    }
}

// Wraps the array as the parameters of one list-form instruction of type 0, for example
// "[[[0,[1,2]]]]". It returns an empty vector when parsing fails, so a bad case fails its
// expectation without indexing into nothing.
std::vector<DsxParam> params_of(const char* json_array) {
    const std::string text = std::string("[[[0,") + json_array + "]]]";
    auto packet = read_packet(text);
    EXPECT_TRUE(packet.ok()) << text;
    return packet.ok() ? packet->instructions.at(0).parameters : std::vector<DsxParam>{};
}

// Numbers are held to 0–255 (300→255, -5→0, -2.5→0), and fractions round to nearest with 2.5 going
// up to 3 (2.4→2, 1e2→100). Bools give 1 or 0. Digit strings with an optional plus sign parse
// ("0255"→255), but a string out of range ("256") or negative ("-7") gives nothing rather than
// being held to range. Empty text, a lone "+", null, arrays and objects give nothing, as does an
// index past the end.
TEST(DsxParams, ConversionToByte) {
    const auto params = params_of(R"([300,-5,2.5,2.4,true,false,"7","+7","256","-7","","+",null,[1],{},"0255",-2.5,1e2])");
    const std::optional<std::uint8_t> expected[] = {255, 0,  3,  2, 1, 0, 7, 7, std::nullopt, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, 255, 0, 100};
    ASSERT_EQ(params.size(), std::size(expected));
    for (std::size_t i = 0; i < params.size(); ++i) EXPECT_EQ(param_to_u8(params, i), expected[i]) << i;
    EXPECT_EQ(param_to_u8(params, params.size()), std::nullopt);
}

// Parses the JSON, applies it to a fresh record, and hands back the change flag through the
// optional out-pointer.
DsxOverride applied(const char* json, bool* changed = nullptr) {
    DsxOverride record;
    const auto packet = read_packet(json);
    EXPECT_TRUE(packet.ok()) << json;
    const bool c = apply_instructions(record, *packet);
    if (changed) *changed = c;
    return record;
}

// A type 2 instruction takes red, green and blue from parameters 1 to 3. Type 1 picks the trigger
// with parameter 1 (1 gives left, 2 gives right) and the mode with parameter 2, and leaves the
// other trigger unset.
TEST(DsxApply, LightbarAndTriggers) {
    bool changed = false;
    const DsxOverride red = applied(R"({"instructions":[{"type":2,"parameters":[0,255,0,0]}]})", &changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(red.override_active);
    EXPECT_TRUE(red.colour_present);
    EXPECT_EQ(red.colour, (std::array<std::uint8_t, 3>{255, 0, 0}));

    const DsxOverride machine = applied(R"({"Instructions":[{"Type":1,"Parameters":[0,2,9]}]})");
    EXPECT_EQ(machine.right_trigger, TriggerEffect::machine(1, 8, 2, 6, 20, 2));
    EXPECT_FALSE(machine.left_set());

    const DsxOverride bow = applied("[[[1,[0,1,14,2,5,8,3]]]]");
    EXPECT_EQ(bow.left_trigger, TriggerEffect::bow(2, 5, 8, 3));

    // Missing colour parameter: nothing written, nothing active.
    const DsxOverride partial = applied("[[[2,[0,1,2]]]]", &changed);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(partial.override_active);
}

// Every case targets the left trigger, because parameter 1 is 1. When trailing parameters are
// missing they take defaults ([0,1,14] gives bow(0,1,1,1)). Larger values are held to a range
// ([0,1,16,9,9,9] gives weapon(7,8,8)). The extra parameters change the result ([0,1,12] gives Off
// while [0,1,12,3,130,64] gives a feedback effect).
TEST(DsxApply, TriggerModes) {
    struct Case {
        const char* params;  // parameters from index 0; the trigger is 1
        TriggerEffect effect;
    };
    const Case cases[] = {
        {"[0,1,0]", TriggerEffect::off()},
        {"[0,1,1]", TriggerEffect::weapon(4, 7, 8)},
        {"[0,1,2]", TriggerEffect::feedback(1, 2)},
        {"[0,1,5]", TriggerEffect::feedback(1, 8)},
        {"[0,1,7]", TriggerEffect::feedback(0, 8)},
        {"[0,1,8]", TriggerEffect::vibration(0, 1, 1)},
        {"[0,1,17,12,9,3]", TriggerEffect::vibration(9, 8, 3)},
        {"[0,1,10]", TriggerEffect::feedback(2, 5)},
        {"[0,1,11]", TriggerEffect::vibration(1, 6, 40)},
        {"[0,1,12]", TriggerEffect::off()},
        {"[0,1,12,3,130,64]", TriggerEffect::feedback(5, 3)},
        {"[0,1,12,6,10,20,255]", TriggerEffect::weapon(2, 3, 8)},
        {"[0,1,12,10,0,52,31]", TriggerEffect::vibration(2, 1, 1)},
        {"[0,1,12,12,9,9,9]", TriggerEffect::off()},
        {"[0,1,13,4,0]", TriggerEffect::feedback(4, 1)},
        {"[0,1,14]", TriggerEffect::bow(0, 1, 1, 1)},
        {"[0,1,14,9,3]", TriggerEffect::bow(7, 8, 1, 1)},
        {"[0,1,15,3,2,7,1,1]", TriggerEffect::galloping(3, 4, 6, 7, 1)},
        {"[0,1,15,1,9,2,5,4]", TriggerEffect::galloping(1, 9, 2, 5, 4)},
        {"[0,1,16]", TriggerEffect::weapon(2, 3, 1)},
        {"[0,1,16,9,9,9]", TriggerEffect::weapon(7, 8, 8)},
        {"[0,1,16,0,1,0]", TriggerEffect::weapon(2, 3, 1)},
        {"[0,1,18]", TriggerEffect::machine(1, 2, 0, 0, 1, 1)},
        {"[0,1,18,9,20,9,9,30,40]", TriggerEffect::machine(8, 9, 7, 7, 30, 40)},
    };
    for (const Case& c : cases) {
        // Builds a single list-form instruction of type 1 around the case's parameters.
        const std::string json = std::string("[[[1,") + c.params + "]]]";
        bool changed = false;
        const DsxOverride record = applied(json.c_str(), &changed);
        EXPECT_TRUE(changed) << c.params;
        EXPECT_EQ(record.left_trigger, c.effect) << c.params;
    }
}

// These cases change nothing and leave the override inactive: trigger index 3, mode 19, no trigger
// parameter, a non-numeric trigger, type 4, type 0 and type 200.
TEST(DsxApply, IgnoredTriggerUpdates) {
    for (const char* json : {"[[[1,[0,3,1]]]]", "[[[1,[0,1,19]]]]", "[[[1,[0]]]]", "[[[1,[0,\"x\",1]]]]",
                             "[[[4,[0,1,1]]]]", "[[[0]]]", "[[[200]]]"}) {
        bool changed = true;
        const DsxOverride record = applied(json, &changed);
        EXPECT_FALSE(changed) << json;
        EXPECT_FALSE(record.override_active) << json;
    }
}

// Starting from bytes 1 to 11, applying feedback sets the bytes at index 2 to 5 to zero and leaves
// the last five (7 to 11) as they were.
TEST(DsxApply, TriggerKeepsTheLastFiveParameterBytes) {
    DsxOverride record;
    record.left_trigger.params = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const auto packet = read_packet("[[[1,[0,1,2]]]]");
    ASSERT_TRUE(packet.ok());
    apply_instructions(record, *packet);
    EXPECT_EQ(record.left_trigger.kind, TriggerEffectKind::Feedback);
    EXPECT_EQ(record.left_trigger.params, (std::array<std::uint8_t, 11>{1, 2, 0, 0, 0, 0, 7, 8, 9, 10, 11}));
}

// Type 3 with no parameters still counts as a change: it sets player_leds to 0, marks it present
// and makes the override active.
TEST(DsxApply, PlayerAndMicrophoneLeds) {
    const DsxOverride none = applied("[[[3]]]");
    EXPECT_TRUE(none.player_leds_present);
    EXPECT_TRUE(none.override_active);
    EXPECT_EQ(none.player_leds, 0);

    const DsxOverride mixed = applied(R"([[[3,[0,true,1,1.0,-1,"1"]]]])");
    // Each parameter after index 0 gives one bit, lowest first. Here true, 1 and -1 set bits 0, 1
    // and 3, while 1.0 and "1" leave bits 2 and 4 clear, which gives 0x0B.
    EXPECT_EQ(mixed.player_leds, 0x0B);

    struct Case {
        const char* json;
        std::uint8_t leds;
    };
    // Type 6 turns the number in parameter 1 into a fixed LED pattern for 0 to 4, and 5 gives no
    // LEDs at all.
    for (const Case& c : {Case{"[[[6,[0,0]]]]", 0x04}, Case{"[[[6,[0,1]]]]", 0x0A}, Case{"[[[6,[0,2]]]]", 0x15},
                          Case{"[[[6,[0,3]]]]", 0x1B}, Case{"[[[6,[0,4]]]]", 0x1F}, Case{"[[[6,[0,5]]]]", 0x00}})
        EXPECT_EQ(applied(c.json).player_leds, c.leds) << c.json;

    // For type 5, 0 gives on, 1 gives pulse, any other number gives off, and null leaves the mute
    // LED unset.
    EXPECT_EQ(applied("[[[5,[0,0]]]]").mute_led, kMuteOn);
    EXPECT_EQ(applied("[[[5,[0,1]]]]").mute_led, kMutePulse);
    EXPECT_EQ(applied("[[[5,[0,9]]]]").mute_led, kMuteOff);
    EXPECT_EQ(applied("[[[5,[0,null]]]]").mute_led, kMuteUnset);
}

// Instructions apply in order. In the second packet, type 7 first drops every part set by the
// first packet, and then the colour instruction sets only the colour and makes the override active
// again.
TEST(DsxApply, ResetThenColourLeavesOnlyTheColour) {
    DsxOverride record = applied("[[[2,[0,1,2,3]],[1,[0,2,1]],[5,[0,1]],[3,[0,true]]]]");
    const auto packet = read_packet("[[[7],[2,[0,9,8,7]]]]");
    ASSERT_TRUE(packet.ok());
    EXPECT_TRUE(apply_instructions(record, *packet));
    EXPECT_TRUE(record.override_active);
    EXPECT_TRUE(record.colour_present);
    EXPECT_EQ(record.colour, (std::array<std::uint8_t, 3>{9, 8, 7}));
    EXPECT_FALSE(record.right_set());
    EXPECT_FALSE(record.mute_set());
    EXPECT_FALSE(record.player_leds_present);

    bool changed = false;
    // A reset alone still reports a change, even though it leaves the override inactive.
    const DsxOverride reset = applied("[[[7]]]", &changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(reset.override_active);
}

// The time goes out as a quoted string, the connection flag as a JSON bool and the battery level
// as a number, with the fields in a fixed order.
TEST(DsxReply, Text) {
    EXPECT_EQ(reply_text(1700000000, true, 85),
              R"({"Status":"OK","TimeReceived":"1700000000","isControllerConnected":true,"BatteryLevel":85})");
    EXPECT_EQ(reply_text(0, false, 0),
              R"({"Status":"OK","TimeReceived":"0","isControllerConnected":false,"BatteryLevel":0})");
}

// Publishing gives generation 1. clear_override then publishes cleared(1) at generation 2 and
// clears the status flag. A null status is accepted and still publishes, which gives generation 3.
TEST(DsxClear, PublishesTheNextGenerationAndClearsTheStatus) {
    DsxOverrideSlot slot;
    DsxOverride active;
    active.override_active = true;
    slot.publish(active);
    BridgeStatusCell status(BridgeStatus{.port = 6969});
    status.update([](BridgeStatus& s) { s.override_active = true; });
    clear_override(slot, &status);
    EXPECT_EQ(*slot.load(), DsxOverride::cleared(1));
    EXPECT_FALSE(status.read().override_active);
    clear_override(slot, nullptr);
    EXPECT_EQ(slot.load()->generation, 3u);
}

}  // namespace
}  // namespace tindrale::engine::dsx_udp
