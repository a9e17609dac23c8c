#include "gui/backends/font_fallback.h"

namespace tindrale::gui::backends {

bool continues_cluster(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F)      // combining diacritical marks
           || (c >= 0x1AB0 && c <= 0x1AFF)   // combining diacritical marks extended
           || (c >= 0x1DC0 && c <= 0x1DFF)   // combining diacritical marks supplement
           || (c >= 0x20D0 && c <= 0x20FF)   // combining marks for symbols (the keycap among them)
           || (c >= 0xFE20 && c <= 0xFE2F)   // combining half marks
           || (c >= 0x1F3FB && c <= 0x1F3FF)  // skin tone modifiers
           || is_default_ignorable(c);        // joiners, variation selectors, tags (subdivision flags)
}

bool prefers_emoji(char32_t c, char32_t next) {
    if (next == 0xFE0F) return true;
    if (next == 0xFE0E) return false;
    return (c >= 0x1F1E6 && c <= 0x1F1FF)     // regional indicators (flags)
           || (c >= 0x1F300 && c <= 0x1F64F)  // pictographs and emoticons
           || (c >= 0x1F680 && c <= 0x1F6FF)  // transport and map symbols
           || (c >= 0x1F900 && c <= 0x1F9FF)  // supplemental symbols and pictographs
           || (c >= 0x1FA70 && c <= 0x1FAFF);  // symbols and pictographs extended-A
}

}  // namespace tindrale::gui::backends
