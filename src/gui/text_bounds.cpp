#include "gui/text_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "common/utf.h"

namespace tindrale::gui {

namespace {

// How many marks a code point's compatibility decomposition begins and ends with. A code point
// that begins with any is made of marks only.
struct MarkRange {
    char32_t first, last;
    std::uint8_t leading, trailing;
};

constexpr MarkRange kMarks[] = {
#include "gui/non_starter_table.inc"
};

MarkRange marks_of(char32_t code_point) {
    const auto* it = std::lower_bound(std::begin(kMarks), std::end(kMarks), code_point,
                                      [](const MarkRange& r, char32_t c) { return r.last < c; });
    if (it == std::end(kMarks) || it->first > code_point) return {code_point, code_point, 0, 0};
    return *it;
}

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The end of the first `count` code points of the text (its size when it has no more).
std::size_t code_points_end(std::string_view text, double count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (continues_character(text[i])) continue;
        if (static_cast<double>(seen) >= count) return i;
        ++seen;
    }
    return text.size();
}

// Gives `try_start` starts of text[0, end) in doubling lengths from 512 bytes, each cut where a
// character starts, and returns its first answer; nothing when no start shorter than `end` gave one.
template <class TryStart>
std::optional<std::string_view> first_doubling_start(std::string_view text, std::size_t end, TryStart try_start) {
    constexpr std::size_t kFirstTry = 512;  // bytes
    for (std::size_t length = kFirstTry; length < end; length *= 2) {
        std::size_t cut = length;
        while (cut < end && continues_character(text[cut])) ++cut;
        if (cut >= end) break;
        if (auto answer = try_start(text.substr(0, cut))) return answer;
    }
    return std::nullopt;
}

// The pieces a run is shaped in, over UTF-8 or UTF-16 (`decode` gives the code point at an offset
// and its length in units; not Unicode counts as a letter).
template <class Text, class Decode>
std::size_t piece_end(Text text, std::size_t begin, std::size_t end, Decode decode) {
    // The last boundary of each kind: after a space, between two letters, before a letter.
    std::size_t after_space = 0, between_letters = 0, before_letter = 0;
    bool previous_space = false, previous_letter = false, previous_joiner = false;
    std::size_t i = begin;
    for (std::size_t count = 0; i < end; ++count) {
        const auto [code_point, length] = decode(text, i);
        const bool letter = !attaches_to_previous(code_point);
        // A letter after a joiner belongs to the cluster before it.
        if (i > begin && !previous_joiner) {
            if (previous_space) after_space = i;
            if (letter && previous_letter) between_letters = i;
            if (letter) before_letter = i;
        }
        if (count == kMaxShapedRun) break;
        previous_space = code_point == U' ';
        previous_letter = letter;
        previous_joiner = code_point == 0x200D;
        i += length;
    }
    if (i >= end) return end;
    for (std::size_t cut : {after_space, between_letters, before_letter}) {
        if (cut != 0) return cut;
    }
    return i;
}

std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i) {
    if (static_cast<unsigned char>(text[i]) < 0x80) return {static_cast<char32_t>(text[i]), 1};
    const common::Utf8CodePoint c = common::decode_utf8_at(text, i);
    return {c.valid ? c.value : U'\uFFFD', std::max<std::size_t>(c.length, 1)};
}

std::pair<char32_t, std::size_t> decode_at(std::u16string_view text, std::size_t i) {
    const common::Utf16CodePoint c = common::decode_utf16_at(text, i);
    return {c.value, c.length};
}

}  // namespace

bool attaches_to_previous(char32_t code_point) { return marks_of(code_point).leading > 0; }

std::size_t shaping_piece_end(std::string_view text, std::size_t begin, std::size_t end) {
    return piece_end(text, begin, end, [](std::string_view t, std::size_t i) { return decode_at(t, i); });
}

std::size_t shaping_piece_end(std::u16string_view text, std::size_t begin, std::size_t end) {
    return piece_end(text, begin, end, [](std::u16string_view t, std::size_t i) { return decode_at(t, i); });
}

std::optional<std::string> limit_mark_runs(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0;  // bytes before this are in `out`, or left out
    int run = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            run = 0;
            ++i;
            continue;
        }
        const common::Utf8CodePoint c = common::decode_utf8_at(text, i);
        const MarkRange counts = c.valid ? marks_of(c.value) : MarkRange{};
        if (counts.leading == 0) {
            run = counts.trailing;
        } else if (run + counts.leading <= kMaxMarks) {
            run += counts.leading;
        } else {
            if (!out) out.emplace();
            out->append(text.substr(copied, i - copied));
            copied = i + c.length;
        }
        i += c.length;
    }
    if (out) out->append(text.substr(copied));
    return out;
}

std::string_view visible_start(std::string_view text, float room, const std::function<float(std::string_view)>& width) {
    if (std::isinf(room) && room > 0) return text;
    const float pixels = room >= 0 ? std::floor(room) : 0.0f;  // NaN shows nothing
    // Past this many code points even one-pixel characters with all their marks fill the room.
    const std::size_t most = code_points_end(text, (static_cast<double>(pixels) + 1) * (1 + kMaxMarks));
    const auto shown = first_doubling_start(text, most, [&](std::string_view start) -> std::optional<std::string_view> {
        if (width(start) > room) return start;
        return std::nullopt;
    });
    return shown ? *shown : text.substr(0, most);
}

std::string_view visible_wrapped_start(std::string_view text, Size room, float line_height,
                                       const std::function<Size(std::string_view)>& size) {
    if (!(line_height > 0) || (std::isinf(room.width) && room.width > 0) || (std::isinf(room.height) && room.height > 0)) {
        return text;
    }
    const double width = room.width >= 1 ? std::floor(room.width) : 1.0;  // NaN too
    const double most_lines = room.height > 0 ? std::floor(room.height / line_height) + 1 : 1.0;
    const double per_line = (width + 1) * (1 + kMaxMarks);
    const auto shown = first_doubling_start(text, text.size(), [&](std::string_view start) -> std::optional<std::string_view> {
        const Size laid_out = size(start);
        double lines = std::max(1.0, std::round(static_cast<double>(laid_out.height) / line_height));
        if (laid_out.width > width) lines += std::ceil(static_cast<double>(laid_out.width) / width) - 1;
        if (lines > most_lines) return start;
        // Lines packed with characters that show next to nothing.
        const std::size_t most = code_points_end(start, lines * per_line);
        if (most < start.size()) return text.substr(0, most);
        return std::nullopt;
    });
    return shown ? *shown : text;
}

}  // namespace tindrale::gui
