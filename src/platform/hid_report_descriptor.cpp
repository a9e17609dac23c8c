/*
 * Walks a HID report descriptor item by item until its first top-level collection closes. Global
 * state is tracked with a Push/Pop stack, and local usages are kept until the next main item. The
 * collection's first usage gives the usage page and usage. Each Input, Output or Feature item
 * inside it adds report size times count bits to its report id's tally, and the longest tally of
 * each kind becomes a byte length.
 */
#include "platform/hid_report_descriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tindrale::platform {

namespace {

// One bound serves both the Push stack and the collection depth.
constexpr std::size_t kMaxNesting = 32;
constexpr std::uint64_t kBitCap = std::uint64_t{1} << 40;

enum ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2 };

// Main items.
constexpr std::uint8_t kInput = 0x8, kOutput = 0x9, kFeature = 0xB, kCollection = 0xA, kEndCollection = 0xC;
// Global items.
constexpr std::uint8_t kUsagePage = 0x0, kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA,
                       kPop = 0xB;
// Local items.
constexpr std::uint8_t kUsage = 0x0;

// The global item state that Push saves and Pop restores; report_id stays 0 for a descriptor
// without Report ID items.
struct Globals {
    std::uint32_t usage_page = 0;
    std::uint32_t report_size = 0;
    std::uint32_t report_count = 0;
    std::uint32_t report_id = 0;
};

// Bits per report id for one kind of report.
using ReportBits = std::map<std::uint32_t, std::uint64_t>;

// Windows counts one byte for the report id even when the device uses none (it reads as 0).
std::size_t longest_report(const ReportBits& bits) {
    // A kind with no item in the collection gives 0, not the lone id byte.
    if (bits.empty()) return 0;
    std::uint64_t longest = 0;
    for (const auto& [id, n] : bits) longest = std::max(longest, n);
    // Rounds bits up to bytes and adds the id byte: 20 bits give 3 + 1 = 4.
    return static_cast<std::size_t>((longest + 7) / 8 + 1);
}

}  // namespace

// Truncated's text is the starting value, so a kind outside the switch also reads as truncated.
std::string ReportDescriptorError::to_string() const {
    const char* what = "report descriptor item truncated";
    switch (kind) {
        case Kind::Truncated:
            break;
        case Kind::NoCollection:
            what = "report descriptor has no top-level collection";
            break;
        case Kind::Unbalanced:
            what = "report descriptor has an unbalanced End Collection or Pop";
            break;
        case Kind::TooDeep:
            what = "report descriptor nests too deeply";
            break;
    }
    return std::string(what) + " at byte " + std::to_string(offset);
}

Result<HidCollectionCaps, ReportDescriptorError> parse_report_descriptor(std::span<const std::uint8_t> d) {
    using E = ReportDescriptorError;
    Globals globals;
    std::vector<Globals> stack;
    std::vector<std::uint32_t> usages;  // local usages since the last main item
    std::size_t depth = 0;
    bool in_first_collection = false;
    bool first_collection_done = false;
    HidCollectionCaps caps;
    ReportBits input, output, feature;

    std::size_t i = 0;
    // Parsing stops once the first top-level collection closes, so items after it, even malformed
    // ones, are never checked.
    while (i < d.size() && !first_collection_done) {
        const std::size_t at = i;
        const std::uint8_t prefix = d[i++];
        if (prefix == 0xFE) {  // long item: size, tag, data
            // The first test makes sure the size and tag bytes exist before d[i] is read; the
            // second makes sure the data they announce fits.
            if (i + 2 > d.size() || i + 2 + d[i] > d.size()) return err(E{E::Kind::Truncated, at});
            i += 2 + d[i];
            continue;
        }
        // The low two bits code 0, 1, 2 or 4 data bytes; code 3 means 4.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + size > d.size()) return err(E{E::Kind::Truncated, at});
        std::uint32_t value = 0;
        // Data is little-endian: the bytes 0x34 0x12 give 0x1234.
        for (std::size_t k = 0; k < size; ++k) value |= std::uint32_t{d[i + k]} << (8 * k);
        i += size;
        // Bits 2-3 are the type and bits 4-7 the tag: prefix 0x75 is a Global item with tag 7,
        // Report Size, carrying one data byte.
        const auto type = static_cast<ItemType>((prefix >> 2) & 3);
        const std::uint8_t tag = prefix >> 4;

        if (type == Global) {
            switch (tag) {
                case kUsagePage: globals.usage_page = value; break;
                case kReportSize: globals.report_size = value; break;
                case kReportCount: globals.report_count = value; break;
                case kReportId: globals.report_id = value; break;
                case kPush:
                    if (stack.size() >= kMaxNesting) return err(E{E::Kind::TooDeep, at});
                    stack.push_back(globals);
                    break;
                case kPop:
                    if (stack.empty()) return err(E{E::Kind::Unbalanced, at});
                    globals = stack.back();
                    stack.pop_back();
                    break;
                default: break;
            }
            continue;
        }
        if (type == Local) {
            if (tag == kUsage) {
                // A 4-byte usage carries its own page in the upper half.
                usages.push_back(size == 4 ? value : (globals.usage_page << 16) | (value & 0xFFFF));
            }
            continue;
        }
        if (type != Main) continue;  // reserved item type
        switch (tag) {
            case kCollection:
                // Only the first top-level collection sets the usage; nested collections only
                // deepen.
                if (depth == 0 && !in_first_collection) {
                    in_first_collection = true;
                    // With no local usage, the usage is 0 on the current usage page.
                    const std::uint32_t usage = usages.empty() ? globals.usage_page << 16 : usages.front();
                    caps.usage_page = static_cast<std::uint16_t>(usage >> 16);
                    caps.usage = static_cast<std::uint16_t>(usage & 0xFFFF);
                }
                if (++depth > kMaxNesting) return err(E{E::Kind::TooDeep, at});
                break;
            case kEndCollection:
                if (depth == 0) return err(E{E::Kind::Unbalanced, at});
                // Returning to depth 0 ends the loop through first_collection_done.
                if (--depth == 0 && in_first_collection) first_collection_done = true;
                break;
            case kInput:
            case kOutput:
            case kFeature: {
                // Main data items before the first collection opens are ignored.
                if (!in_first_collection) break;
                auto& bits = tag == kInput ? input : tag == kOutput ? output : feature;
                // Sizes and counts are 32-bit each: cap the sum far above any real report.
                auto& n = bits[globals.report_id];
                // Bits add up per id across items: Report Size 8 with Count 2, given twice, makes
                // 32 bits, or 5 bytes with the id byte.
                n = std::min(kBitCap, n + std::uint64_t{globals.report_size} * globals.report_count);
                break;
            }
            default: break;
        }
        // Local usages belong to one main item, so every main item, an ignored one included,
        // clears them.
        usages.clear();
    }
    // No top-level collection opened anywhere, so the error points at the descriptor's end.
    if (!in_first_collection) return err(E{E::Kind::NoCollection, d.size()});
    caps.input_report_len = longest_report(input);
    caps.output_report_len = longest_report(output);
    caps.feature_report_len = longest_report(feature);
    return caps;
}

}  // namespace tindrale::platform
