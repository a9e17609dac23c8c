/*
 * Cuts UTF-8 text at a character boundary so that its UTF-16 form fits a unit budget.
 */
#include "common/utf.h"
#include "platform/tray_window.h"

namespace tindrale::platform {

std::string cut_to_utf16_units(std::string_view text, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(text, pos);
        // A code point above U+FFFF takes a surrogate pair: with max_units 3, "a" plus an emoji
        // use all 3 units, so a following "b" is dropped.
        const std::size_t width = cp.value > 0xFFFF ? 2 : 1;
        if (units + width > max_units) break;
        units += width;
        pos += cp.length;
    }
    return std::string(text.substr(0, pos));
}

}  // namespace tindrale::platform
