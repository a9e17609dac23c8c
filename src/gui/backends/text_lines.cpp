#include "gui/backends/text_lines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tindrale::gui::backends {

namespace {

constexpr float kMaxFontSize = 1000;
constexpr float kWrapSlack = 0.001f;  // absorbs float noise in widths the caller derived from ours

}  // namespace

float text_font_size(const FontSpec& font) {
    return std::isfinite(font.size) ? std::clamp(font.size, 0.0f, kMaxFontSize) : 0.0f;
}

float text_line_height(const FontSpec& font) {
    if (std::isfinite(font.line_height) && font.line_height > 0) return font.line_height;
    return std::round(text_font_size(font) * 1.25f);
}

std::optional<float> normalize_wrap_width(std::optional<float> wrap_width) {
    if (wrap_width && (std::isnan(*wrap_width) || std::isinf(*wrap_width))) return std::nullopt;
    if (wrap_width && *wrap_width < 0) return 0.0f;
    return wrap_width;
}

std::vector<Paragraph> split_paragraphs(std::string_view text) {
    std::vector<Paragraph> out;
    std::size_t begin = 0;
    while (true) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::size_t content_end = end;
        if (content_end > begin && text[content_end - 1] == '\r') --content_end;
        out.push_back({begin, content_end});
        if (newline == std::string_view::npos) break;
        begin = newline + 1;
    }
    return out;
}

std::vector<LineSpan> break_paragraph(std::string_view text, const Paragraph& paragraph,
                                      std::optional<float> wrap_width,
                                      const std::function<float(std::size_t, std::size_t)>& width) {
    // Words are runs of non-space bytes.
    std::vector<std::pair<std::size_t, std::size_t>> words;
    for (std::size_t i = paragraph.begin; i < paragraph.content_end;) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < paragraph.content_end && text[j] != ' ') ++j;
        words.emplace_back(i, j);
        i = j;
    }
    if (words.empty()) return {{paragraph.begin, paragraph.begin}};
    if (!wrap_width) return {{paragraph.begin, words.back().second}};
    std::vector<LineSpan> lines;
    std::size_t line_begin = paragraph.begin, line_end = words.front().second;
    for (std::size_t w = 1; w < words.size(); ++w) {
        if (width(line_begin, words[w].second) <= *wrap_width + kWrapSlack) {
            line_end = words[w].second;
        } else {
            lines.push_back({line_begin, line_end});
            line_begin = words[w].first;
            line_end = words[w].second;
        }
    }
    lines.push_back({line_begin, line_end});
    return lines;
}

}  // namespace tindrale::gui::backends
