#include "gui/text_bounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/utf.h"

namespace tindrale::gui {

namespace {

// How many non-starters a code point's compatibility decomposition begins and ends with. A code
// point that begins with any is made of non-starters only.
struct NonStarterRange {
    char32_t first, last;
    std::uint8_t leading, trailing;
};

constexpr NonStarterRange kNonStarters[] = {
#include "gui/non_starter_table.inc"
};

NonStarterRange non_starters(char32_t code_point) {
    const auto* it = std::lower_bound(std::begin(kNonStarters), std::end(kNonStarters), code_point,
                                      [](const NonStarterRange& r, char32_t c) { return r.last < c; });
    if (it == std::end(kNonStarters) || it->first > code_point) return {code_point, code_point, 0, 0};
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

}  // namespace

std::optional<std::string> limit_non_starters(std::string_view text) {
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
        const NonStarterRange counts = c.valid ? non_starters(c.value) : NonStarterRange{};
        if (counts.leading == 0) {
            run = counts.trailing;
        } else if (run + counts.leading <= kMaxNonStarters) {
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
    const std::size_t most = code_points_end(text, (static_cast<double>(pixels) + 1) * (1 + kMaxNonStarters));
    constexpr std::size_t kFirstTry = 512;  // bytes
    for (std::size_t length = kFirstTry; length < most; length *= 2) {
        std::size_t cut = length;
        while (cut < most && continues_character(text[cut])) ++cut;
        if (cut >= most) break;
        const std::string_view start = text.substr(0, cut);
        if (width(start) > room) return start;
    }
    return text.substr(0, most);
}

}  // namespace tindrale::gui
