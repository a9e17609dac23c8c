#pragma once
// Splitting a text into runs by font: the primary face for every character it has, a fallback
// face from the system for the rest. Both text systems use it, so a text falls back alike on each.

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/utf.h"
#include "gui/backends/default_ignorable.h"

namespace tindrale::gui::backends {

// Characters that belong to the character before them: combining marks, emoji modifiers and every
// default-ignorable character (joiners, variation selectors, tags). They stay in the run of that
// character.
bool continues_cluster(char32_t code_point);

// Whether a character should come from a colour emoji font when one has it: the blocks whose
// characters are shown as emoji by default, and any character followed by U+FE0F.
bool prefers_emoji(char32_t code_point, char32_t next);

template <class Face>
struct FontRun {
    std::size_t begin = 0, end = 0;  // byte range of the text
    Face face{};
};

// The runs of `text[begin, end)`. `has(cp)` tells whether the primary face has a character;
// `find(cp, emoji)` gives a face that has it, or a null face when none does (the primary face then
// shows its missing-glyph box). `find` is never asked for control or default-ignorable characters:
// the latter stay in the run before them. When the primary face has every other character, the
// result is one run and `find` is never called. Adjacent runs never share a face.
template <class Face, class Has, class Find>
std::vector<FontRun<Face>> itemize_fonts(std::string_view text, std::size_t begin, std::size_t end, Face primary,
                                         Has&& has, Find&& find) {
    std::vector<FontRun<Face>> runs;
    // Control and default-ignorable characters are nobody's to draw: they never ask for a fallback.
    auto covered = [&has](char32_t c) {
        return c < 0x20 || (c >= 0x7F && c < 0xA0) || is_default_ignorable(c) || has(c);
    };
    std::size_t first_missing = end;
    for (std::size_t i = begin; i < end;) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(text, i);
        if (!covered(cp.value) && !continues_cluster(cp.value)) {
            first_missing = i;
            break;
        }
        i += cp.length;
    }
    if (first_missing == end) {
        if (end > begin) runs.push_back({begin, end, primary});
        return runs;
    }
    auto add = [&runs](std::size_t from, std::size_t to, Face face) {
        if (!runs.empty() && runs.back().face == face && runs.back().end == from) {
            runs.back().end = to;
        } else {
            runs.push_back({from, to, face});
        }
    };
    if (first_missing > begin) add(begin, first_missing, primary);
    for (std::size_t i = first_missing; i < end;) {
        const common::Utf8CodePoint cp = common::decode_utf8_at(text, i);
        const std::size_t next_at = i + cp.length;
        Face face = primary;
        if (continues_cluster(cp.value) && !runs.empty()) {
            face = runs.back().face;
        } else if (!covered(cp.value)) {
            const char32_t next = next_at < end ? common::decode_utf8_at(text, next_at).value : 0;
            if (Face found = find(cp.value, prefers_emoji(cp.value, next))) face = found;
        }
        add(i, next_at, face);
        i = next_at;
    }
    return runs;
}

}  // namespace tindrale::gui::backends
