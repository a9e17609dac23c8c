/*
 * Table-driven tests of parse_report_descriptor: each case passes a byte vector and compares
 * either the whole caps value or the error's kind, byte offset and message text. Real DualSense
 * descriptors from test support cover the USB, Edge USB and Bluetooth layouts, and small
 * hand-built descriptors cover the counting rules. Malformed descriptors show which errors stop
 * parsing, and a last case shows that the largest size and count values do not wrap the computed
 * length. Each loop streams the case name into its failure messages, so one failing row can be
 * told from the others.
 */
#include "platform/hid_report_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support/dualsense_descriptors.h"

namespace tindrale::platform {
namespace {

TEST(HidReportDescriptor, DualSenseCollections) {
    const struct {
        const char* name;
        // Built by test-support functions, so every case parses its own copy of the bytes.
        std::vector<std::uint8_t> descriptor;
        HidCollectionCaps caps;
    } cases[] = {
        {"usb", test_support::dualsense_usb_descriptor(), {1, 5, 64, 48, 64}},
        {"edge usb", test_support::dualsense_edge_usb_descriptor(), {1, 5, 64, 48, 64}},
        {"bluetooth", test_support::dualsense_bluetooth_descriptor(), {1, 5, 78, 547, 64}},
    };
    for (const auto& c : cases) {
        const auto caps = parse_report_descriptor(c.descriptor);
        // ASSERT ends the test at the first case that fails to parse and prints that case's error
        // text; a wrong caps value only marks its case as failed and the loop goes on.
        ASSERT_TRUE(caps.ok()) << c.name << ": " << caps.error().to_string();
        EXPECT_EQ(*caps, c.caps) << c.name;
    }
}

TEST(HidReportDescriptor, CollectionRules) {
    using B = std::vector<std::uint8_t>;
    const struct {
        const char* name;
        B descriptor;
        HidCollectionCaps caps;
    } cases[] = {
        // No report ids: the lengths still count the id byte, which reads as 0.
        {"keyboard without ids", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01,
                                  0x91, 0x02, 0xC0},
         {1, 6, 9, 2, 0}},
        // Bits round up to whole bytes.
        {"three bits", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0xC0}, {1, 2, 2, 0, 0}},
        // Reports of one id add up across items; the longest id wins.
        {"per id sums", {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x95, 0x03,
                         0x81, 0x02, 0x85, 0x02, 0x95, 0x04, 0x81, 0x02, 0xC0},
         {1, 5, 6, 0, 0}},
        // Only the first top-level collection counts; nested collections belong to it.
        {"first collection only", {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0xA1, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02,
                                   0xC0, 0xC0, 0x09, 0x02, 0xA1, 0x01, 0x95, 0x40, 0x81, 0x02, 0xC0},
         {1, 5, 5, 0, 0}},
        // A four-byte usage carries its own page; Push and Pop restore the globals.
        {"extended usage, push and pop", {0x0B, 0x05, 0x00, 0x0C, 0x00, 0xA1, 0x01, 0x75, 0x08, 0xA4, 0x75, 0x10, 0x95,
                                          0x01, 0xB4, 0x95, 0x02, 0x81, 0x02, 0xC0},
         {0x0C, 5, 3, 0, 0}},
        // A long item is stepped over.
        {"long item", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0xC0}, {1, 5, 0, 0, 0}},
        // Unclosed at the end: what was read still counts.
        {"unclosed", {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02}, {1, 5, 3, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto caps = parse_report_descriptor(c.descriptor);
        // Every rule case must still parse successfully, even "unclosed" and "long item": these
        // inputs are accepted, not rejected.
        ASSERT_TRUE(caps.ok()) << c.name << ": " << caps.error().to_string();
        EXPECT_EQ(*caps, c.caps) << c.name;
    }
}

TEST(HidReportDescriptor, MalformedDescriptorsAreErrors) {
    using K = ReportDescriptorError::Kind;
    using B = std::vector<std::uint8_t>;
    // Four header bytes and then 33 nested two-byte openings, so the 33rd opening starts at byte 4
    // + 32 × 2 = 68, which the expected error names: 32 levels are accepted and the 33rd is
    // refused.
    B deep{0x05, 0x01, 0x09, 0x05};
    for (int i = 0; i < 33; ++i) deep.insert(deep.end(), {0xA1, 0x01});
    B pushes;
    // Thirty-three one-byte pushes: the 33rd sits at byte 32, so the push stack is capped at the
    // same depth of 32.
    for (int i = 0; i < 33; ++i) pushes.push_back(0xA4);
    const struct {
        const char* name;
        B descriptor;
        ReportDescriptorError error;
        const char* text;
    } cases[] = {
        {"empty", {}, {K::NoCollection, 0}, "report descriptor has no top-level collection at byte 0"},
        {"item cut short", {0x05, 0x01, 0x26, 0xFF}, {K::Truncated, 2}, "report descriptor item truncated at byte 2"},
        {"long item cut short", {0xFE, 0x05, 0x10, 0x01}, {K::Truncated, 0}, "report descriptor item truncated at byte 0"},
        {"end without collection", {0x05, 0x01, 0xC0}, {K::Unbalanced, 2},
         "report descriptor has an unbalanced End Collection or Pop at byte 2"},
        {"pop without push", {0xB4}, {K::Unbalanced, 0},
         "report descriptor has an unbalanced End Collection or Pop at byte 0"},
        {"too deep", deep, {K::TooDeep, 68}, "report descriptor nests too deeply at byte 68"},
        {"too many pushes", pushes, {K::TooDeep, 32}, "report descriptor nests too deeply at byte 32"},
        {"inputs only", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, {K::NoCollection, 6},
         "report descriptor has no top-level collection at byte 6"},
    };
    // The offset is where the offending item starts, as in "item cut short" at 2 and "long item
    // cut short" at 0. When no collection is found the offset is the descriptor's length: 0 for
    // "empty" and 6 for the six-byte "inputs only". Both the structured error and its text are
    // checked, so the message format is fixed too.
    for (const auto& c : cases) {
        const auto caps = parse_report_descriptor(c.descriptor);
        ASSERT_FALSE(caps.ok()) << c.name;
        EXPECT_EQ(caps.error(), c.error) << c.name;
        EXPECT_EQ(caps.error().to_string(), c.text) << c.name;
    }
}

TEST(HidReportDescriptor, HugeCountsDoNotOverflow) {
    // Report size and count at their 32-bit maxima, twice.
    const std::vector<std::uint8_t> d{0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02, 0xC0};
    // (2^32 − 1)² is just under 2^64, and two such items add up to more than 2^64. A wrapping
    // 64-bit product or sum would yield a small length, so the test requires only that the length
    // stays above 4096.
    const auto caps = parse_report_descriptor(d);
    ASSERT_TRUE(caps.ok());
    EXPECT_GT(caps->input_report_len, std::size_t{4096});
}

}  // namespace
}  // namespace tindrale::platform
