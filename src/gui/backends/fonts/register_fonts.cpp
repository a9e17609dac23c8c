/*
 * Offers each embedded font to the text system in turn and counts those it accepts; a rejected
 * font does not stop the rest.
 */
#include "gui/backends/fonts/embedded_fonts.h"

namespace tindrale::gui::backends {

int register_embedded_fonts(TextSystem& text_system) {
    int accepted = 0;
    for (const EmbeddedFont& font : embedded_fonts()) {
        if (text_system.register_font(font.data)) ++accepted;
    }
    return accepted;
}

}  // namespace tindrale::gui::backends
