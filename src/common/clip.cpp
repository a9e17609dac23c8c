#include "common/clip.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/utf.h"

namespace tindrale::common {

namespace {

struct CodePointRange {
    char32_t first, last;
};

constexpr CodePointRange kClusterExtenders[] = {
#include "common/cluster_extender_table.inc"
};

constexpr char32_t kZeroWidthJoiner = 0x200D;

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Characters every text system takes as the end of a line.
bool breaks_line(char32_t c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

struct Decoded {
    std::size_t start;
    char32_t value;  // U+FFFD for an invalid sequence
    std::size_t length;
};

}  // namespace

bool continues_cluster(char32_t code_point) {
    const auto* it = std::lower_bound(std::begin(kClusterExtenders), std::end(kClusterExtenders), code_point,
                                      [](const CodePointRange& r, char32_t c) { return r.last < c; });
    return it != std::end(kClusterExtenders) && it->first <= code_point;
}

std::string clip_line(std::string_view text, std::size_t most) {
    most = std::max<std::size_t>(most, 1);
    // The first `most` characters and where the next one starts.
    std::vector<Decoded> seen;
    std::size_t pos = 0;
    while (pos < text.size() && seen.size() < most) {
        const Utf8CodePoint c = decode_utf8_at(text, pos);
        seen.push_back({pos, c.value, c.length});
        pos += c.length;
    }
    std::size_t kept = seen.size();
    const bool cut = pos < text.size();
    if (cut) {
        kept = most - 1;
        // Back to where a character starts: the code point after the cut begins a cluster of its
        // own, does not follow a joiner, and does not end a flag.
        while (kept > 0) {
            const char32_t next = seen[kept].value;
            if (continues_cluster(next) || seen[kept - 1].value == kZeroWidthJoiner) {
                --kept;
                continue;
            }
            if (is_regional_indicator(next)) {
                std::size_t run = 0;
                while (run < kept && is_regional_indicator(seen[kept - 1 - run].value)) ++run;
                if (run % 2 == 1) {
                    --kept;
                    continue;
                }
            }
            break;
        }
        if (kept == 0) {
            // The first character alone is longer than the room (a letter with endless marks): its
            // start is shown, as a text cut by width shows it, rather than nothing.
            kept = most - 1;
            while (kept > 0 && seen[kept - 1].value == kZeroWidthJoiner) --kept;
        }
        while (kept > 0 && (seen[kept - 1].value == ' ' || breaks_line(seen[kept - 1].value))) --kept;
    }
    std::string out;
    out.reserve((kept > 0 ? seen[kept - 1].start + seen[kept - 1].length : 0) + (cut ? kEllipsis.size() : 0));
    for (std::size_t i = 0; i < kept; ++i) {
        if (breaks_line(seen[i].value)) {
            out += ' ';
        } else {
            out.append(text.substr(seen[i].start, seen[i].length));
        }
    }
    if (cut) out += kEllipsis;
    return out;
}

}  // namespace tindrale::common
