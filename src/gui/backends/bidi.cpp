/*
 * Computes right-to-left layout data in two independent steps. bidi_levels decodes a UTF-8 byte
 * range, runs FriBidi's type, bracket and paragraph-level passes, and spreads each character's
 * level over its bytes. visual_order turns a line's per-item levels into the left-to-right order
 * of their indices by reversing runs, level by level.
 */
#include "gui/backends/bidi.h"

#include <fribidi.h>

#include <algorithm>
#include <climits>
#include <numeric>

#include "common/utf.h"

namespace tindrale::gui::backends {

namespace {

// The strong right-to-left letter types (R and AL) and the explicit right-to-left embedding,
// override and isolate: any one of them means the text may need reordering.
bool starts_right_to_left(FriBidiCharType type) {
    return type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL || type == FRIBIDI_TYPE_RLE ||
           type == FRIBIDI_TYPE_RLO || type == FRIBIDI_TYPE_RLI;
}

}  // namespace

std::vector<std::uint8_t> bidi_levels(std::string_view text, std::size_t begin, std::size_t end) {
    std::vector<FriBidiChar> chars;
    std::vector<std::size_t> starts;  // byte offset of each character
    bool rtl = false;
    for (std::size_t i = begin; i < end;) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(text, i);
        // The first pass collects code points and their byte offsets and notes whether any of them
        // is right-to-left. The FriBidi passes below run only if one is.
        rtl = rtl || starts_right_to_left(fribidi_get_bidi_type(cp.value));
        chars.push_back(cp.value);
        starts.push_back(i);
        i += cp.length;
    }
    // FriBidiStrIndex is an int, so a longer range is treated as having no levels.
    if (!rtl || chars.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const auto count = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), count, types.data());
    fribidi_get_bracket_types(chars.data(), count, types.data(), brackets.data());
    // FRIBIDI_PAR_ON lets FriBidi take the direction from the first strong character; it writes
    // the resolved direction back into `direction`.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // A zero return means FriBidi could not resolve the levels; the text then stays left to right.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), count, &direction, levels.data()) == 0) {
        return {};
    }
    std::vector<std::uint8_t> by_byte(end - begin);
    for (std::size_t c = 0; c < chars.size(); ++c) {
        // A character runs up to the next one's offset, the last up to `end`. For example, a
        // two-byte letter at offset begin + 4 fills by_byte[4] and by_byte[5].
        const std::size_t to = c + 1 < chars.size() ? starts[c + 1] : end;
        std::fill(by_byte.begin() + static_cast<std::ptrdiff_t>(starts[c] - begin),
                  by_byte.begin() + static_cast<std::ptrdiff_t>(to - begin), static_cast<std::uint8_t>(levels[c]));
    }
    return by_byte;
}

std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels) {
    std::vector<std::size_t> order(levels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (levels.empty()) return order;
    const std::uint8_t highest = *std::max_element(levels.begin(), levels.end());
    // 0xFF stands for "no odd level". Then the loop below runs only if the highest level is also
    // 255.
    std::uint8_t lowest_odd = 0xFF;
    for (std::uint8_t level : levels) {
        if (level % 2 == 1) lowest_odd = std::min(lowest_odd, level);
    }
    // Example: levels {0,1,1,2,2} give highest 2 and lowest odd 1. At level 2 the last two items
    // swap, giving 0,1,2,4,3. At level 1 positions 1 to 4 reverse, giving 0,3,4,2,1.
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        for (std::size_t i = 0; i < levels.size();) {
            // Levels are read through `order` because earlier passes already moved items. A run of
            // items at or above the level stays contiguous in the current order.
            if (levels[order[i]] < level) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < levels.size() && levels[order[j]] >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
    }
    return order;
}

}  // namespace tindrale::gui::backends
