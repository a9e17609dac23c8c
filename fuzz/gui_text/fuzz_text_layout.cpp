// Text from outside (profile names, clipboard text, executable names) laid out with the embedded
// fonts: any bytes, valid UTF-8 or not, at any wrap width, and cut with "…" in a box as names are
// shown, and wrapped in a box. Checks the layout's own invariants and that what is shaped stays
// bounded. Long inputs matter: the seeds raise the fuzzer's input size to tens of KiB.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <optional>
#include <string_view>

#include "gui/backends/fonts/embedded_fonts.h"
#include "gui/backends/ft_text_system.h"
#include "gui/backends/text_lines.h"
#include "gui/element.h"
#include "gui/layout.h"
#include "gui/text_bounds.h"

using namespace tindrale::gui;
using namespace tindrale::gui::backends;

namespace {

// Whether a line could have been broken: a space, or a hyphen or dash before its last character
// (an em dash breaks on both sides, so it stands alone).
bool breaks_inside(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::string_view rest = piece.substr(i);
        if (rest[0] == ' ' || (rest[0] == '-' && rest.size() > 1)) return true;
        for (std::string_view dash : {"\xE2\x80\x90", "\xE2\x80\x93"}) {
            if (rest.starts_with(dash) && rest.size() > dash.size()) return true;
        }
        if (rest.starts_with("\xE2\x80\x94") && piece.size() > 3) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FtTextSystem* text = [] {
        auto* system = new FtTextSystem();
        register_embedded_fonts(*system);
        return system;
    }();
    if (size < 4) return 0;
    // First bytes: family, weight, size and wrap width.
    const FontSpec font{(data[0] & 1) ? "JetBrains Mono" : "DM Sans", static_cast<std::uint16_t>(400 + 100 * (data[0] >> 1 & 3)),
                        static_cast<float>(data[1] % 40)};
    std::optional<float> wrap;
    if (data[2] != 255) wrap = static_cast<float>(data[2]) * 2.0f - 20.0f;
    const auto align = static_cast<TextAlign>(data[3] % 3);
    const std::string_view input(reinterpret_cast<const char*>(data + 4), size - 4);

    auto layout = text->layout(input, font, wrap, align);
    const auto& ft = dynamic_cast<const FtTextLayout&>(*layout);
    // What is shaped: the input with its runs of marks limited.
    const std::string_view s = ft.text();
    if (s != limit_mark_runs(input).value_or(std::string(input))) std::abort();
    const float line_height = text_line_height(font);
    if (ft.lines().empty() || ft.size().height != static_cast<float>(ft.lines().size()) * line_height) std::abort();
    std::size_t previous_end = 0;
    for (const auto& line : ft.lines()) {
        if (line.begin > line.end || line.end > s.size() || line.begin < previous_end) std::abort();
        if (!std::isfinite(line.width) || line.width < 0 || line.width > ft.size().width) std::abort();
        // A line wider than the wrap width holds a single unbreakable piece (after the paragraph's
        // leading spaces, which stay on its first line): no space, no hyphen or dash before its
        // end, and an em dash only on its own.
        std::size_t first = line.begin;
        while (first < line.end && s[first] == ' ') ++first;
        if (wrap && line.width > std::max(*wrap, 0.0f) + 0.01f && breaks_inside(s.substr(first, line.end - first))) {
            std::abort();
        }
        previous_end = line.end;
    }
    for (const auto& run : ft.runs()) {
        for (const auto& g : run.glyphs) {
            if (!std::isfinite(g.x) || !std::isfinite(g.y)) std::abort();
        }
    }

    // Cut with "…" in a 100 px box of a 300 px window: a start of the text (and "…" when cut)
    // that fits the box, no longer than 301 one-pixel characters with all their marks.
    if (input.empty()) return 0;
    Element root = div().w(px(100)).text_size(px(font.size)).font_family(font.family).child(
        div().id("name").min_w(px(0)).truncate().child(tindrale::gui::text(std::string(input))));
    layout_tree(root, {300, 200}, *text, LayoutOptions{});
    const auto& run = find_element(root, "name")->node().children[0].node();
    const auto* cut = dynamic_cast<const FtTextLayout*>(run.layout.final_text.get());
    if (cut == nullptr) std::abort();
    if (cut->text().size() > 301 * (1 + kMaxMarks) * 4 + 3) std::abort();
    if (cut->text() != s && cut->size().width > 100 + 0.5f) std::abort();

    // Wrapped in the same box: a start of the text, shaped only as far as the window's lines.
    Element wrapped = div().w(px(100)).text_size(px(font.size)).font_family(font.family).child(
        div().id("about").child(tindrale::gui::text(std::string(input))));
    layout_tree(wrapped, {300, 200}, *text, LayoutOptions{});
    const auto& about = find_element(wrapped, "about")->node().children[0].node();
    const auto* lines = dynamic_cast<const FtTextLayout*>(about.layout.final_text.get());
    if (lines == nullptr || !s.starts_with(lines->text())) std::abort();
    return 0;
}
