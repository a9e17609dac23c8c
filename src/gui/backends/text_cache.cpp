/*
 * Compares font family names without regard to ASCII case and hashes layout keys by text, font,
 * wrap width and alignment.
 */
#include "gui/backends/text_cache.h"

namespace tindrale::gui::backends {

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only A–Z are folded; other bytes, including UTF-8, must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::size_t LayoutKeyHash::operator()(const LayoutKey& key) const {
    std::size_t h = std::hash<std::string>{}(key.text);
    // Each mix folds one field's hash into h with shifts, so field order changes the result.
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(key.font.family));
    mix(key.font.weight);
    mix(std::hash<float>{}(key.font.size));
    mix(std::hash<float>{}(key.font.line_height));
    // Unwrapped keys mix a fixed value instead of their width.
    mix(key.wrapped ? std::hash<float>{}(key.wrap_width) : 0x51u);
    mix(static_cast<std::size_t>(key.align));
    return h;
}

}  // namespace tindrale::gui::backends
