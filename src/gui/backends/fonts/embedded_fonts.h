#pragma once
// The fonts carried inside the executable: DM Sans and JetBrains Mono, weights 400, 500, 600 and
// 700 (SIL Open Font License, see assets/fonts). The bytes are compiled in at build time.

#include <cstdint>
#include <span>
#include <string_view>

#include "gui/text.h"

namespace tindrale::gui::backends {

struct EmbeddedFont {
    std::string_view file_name;  // e.g. "DMSans-Medium.ttf"
    std::span<const std::uint8_t> data;
};

std::span<const EmbeddedFont> embedded_fonts();

// The same fonts as a list of byte spans, in the same order (as App::register_fonts takes them).
std::span<const std::span<const std::uint8_t>> embedded_font_data();

// Registers every embedded font; returns how many the text system accepted.
int register_embedded_fonts(TextSystem& text_system);

}  // namespace tindrale::gui::backends
