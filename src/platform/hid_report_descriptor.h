#pragma once
// What a HID report descriptor says about its first top-level collection: the usage page and
// usage, and the longest input, output and feature report in bytes counting the report id byte
// (the figures Windows gives as the collection's capabilities). hidraw hands out only the
// descriptor, so the Linux side derives them here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"

namespace tindrale::platform {

struct HidCollectionCaps {
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    std::size_t input_report_len = 0;  // 0 when the collection has no report of that kind
    std::size_t output_report_len = 0;
    std::size_t feature_report_len = 0;

    bool operator==(const HidCollectionCaps&) const = default;
};

struct ReportDescriptorError {
    enum class Kind : std::uint8_t {
        Truncated,       // an item runs past the end
        NoCollection,    // no top-level collection
        Unbalanced,      // End Collection without a collection, or Pop without Push
        TooDeep,         // collections or pushes nested beyond any real device
    };
    Kind kind = Kind::Truncated;
    std::size_t offset = 0;  // of the item at fault

    std::string to_string() const;
    bool operator==(const ReportDescriptorError&) const = default;
};

Result<HidCollectionCaps, ReportDescriptorError> parse_report_descriptor(std::span<const std::uint8_t> descriptor);

}  // namespace tindrale::platform
