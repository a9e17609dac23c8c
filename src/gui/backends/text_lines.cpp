/*
 * Provides the text metrics and line breaking that every text backend shares. split_paragraphs
 * cuts the text at each '\n'. break_pieces cuts one paragraph into byte ranges that must not be
 * split, and break_paragraph packs those pieces greedily into lines. Only break_paragraph measures
 * text, through the width callback the caller passes in, so the results depend only on the bytes
 * and that callback.
 */
#include "gui/backends/text_lines.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace tindrale::gui::backends {

namespace {

constexpr float kMaxFontSize = 1000;
constexpr float kWrapSlack = 0.001f;  // absorbs float noise in widths the caller derived from ours

constexpr std::string_view kHyphen = "\xE2\x80\x90";  // U+2010
constexpr std::string_view kEnDash = "\xE2\x80\x93";  // U+2013
constexpr std::string_view kEmDash = "\xE2\x80\x94";  // U+2014

// The unbreakable pieces of a paragraph, as byte ranges; spaces between them are left out.
std::vector<std::pair<std::size_t, std::size_t>> break_pieces(std::string_view text, const Paragraph& paragraph) {
    std::vector<std::pair<std::size_t, std::size_t>> pieces;
    // Start of the piece now being collected, or npos while none is open (between spaces or just
    // after a break).
    std::size_t piece = std::string_view::npos;
    auto close = [&](std::size_t at) {
        // The at > piece test drops empty ranges, so runs of spaces or a break followed by a space
        // never yield empty pieces.
        if (piece != std::string_view::npos && at > piece) pieces.emplace_back(piece, at);
        piece = std::string_view::npos;
    };
    for (std::size_t i = paragraph.begin; i < paragraph.content_end;) {
        if (text[i] == ' ') {
            close(i);
            ++i;
            continue;
        }
        // rest ends at content_end, so a dash match can never reach into a stripped '\r' or into
        // the next paragraph.
        const std::string_view rest = text.substr(i, paragraph.content_end - i);
        if (rest.starts_with(kEmDash)) {
            close(i);
            // An em dash always forms a piece of its own, so a line may end just before it or just
            // after it.
            pieces.emplace_back(i, i + kEmDash.size());
            i += kEmDash.size();
            continue;
        }
        if (piece == std::string_view::npos) piece = i;
        std::size_t length = 1;
        bool break_after = text[i] == '-';
        for (std::string_view dash : {kHyphen, kEnDash}) {
            // A U+2010 or U+2013 sequence is consumed whole, so a piece never ends inside its
            // three UTF-8 bytes.
            if (rest.starts_with(dash)) length = dash.size(), break_after = true;
        }
        i += length;
        if (break_after) close(i);
    }
    close(paragraph.content_end);
    return pieces;
}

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

float text_baseline(float line_height, float ascent, float descent) {
    const float a = std::round(ascent), d = std::round(descent);
    // Example: line_height 20, ascent 11.6 and descent 3.4 round to 12 and 3, so the leading is
    // floor((20 - 15) / 2) = 2 and the baseline is 14.
    return std::floor((line_height - (a + d)) / 2) + a;
}

std::vector<Paragraph> split_paragraphs(std::string_view text) {
    std::vector<Paragraph> out;
    std::size_t begin = 0;
    while (true) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::size_t content_end = end;
        // Example: "a\r\nb\n" gives {0,1}, {3,4} and an empty {5,5}; empty text gives one empty
        // paragraph.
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
    const auto pieces = break_pieces(text, paragraph);
    // An empty or all-space paragraph still yields one empty line at its start, so it keeps its
    // height.
    if (pieces.empty()) return {{paragraph.begin, paragraph.begin}};
    if (!wrap_width) return {{paragraph.begin, pieces.back().second}};
    std::vector<LineSpan> lines;
    // The first line starts at paragraph.begin, which keeps leading spaces in it, and its first
    // piece is always placed, however wide it is.
    std::size_t line_begin = paragraph.begin, line_end = pieces.front().second;
    for (std::size_t w = 1; w < pieces.size(); ++w) {
        // Each measurement runs from the line start to the candidate piece's end, so the spaces
        // before the piece count and trailing spaces do not.
        if (width(line_begin, pieces[w].second) <= *wrap_width + kWrapSlack) {
            line_end = pieces[w].second;
        } else {
            lines.push_back({line_begin, line_end});
            // A new line starts at the piece itself, so the spaces at the break belong to neither
            // line.
            line_begin = pieces[w].first;
            line_end = pieces[w].second;
        }
    }
    lines.push_back({line_begin, line_end});
    return lines;
}

}  // namespace tindrale::gui::backends
