#pragma once
// Bounds on what the text systems shape, so that any text, however long and however many marks
// pile on one letter, is laid out in bounded time and memory. Texts are never changed: only what
// is drawn of them is bounded. Shared by every backend.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gui/geometry.h"

namespace tindrale::gui {

// The most marks drawn in a row on one letter, as many as Unicode's Stream-Safe Text Format
// allows non-starters. Fonts stack each mark on the letter before it, and shaping engines search
// back over the marks for that letter, so longer runs cost time with the square of their length.
inline constexpr int kMaxMarks = 30;

// Whether a code point attaches to the one before it: a non-starter (combining class other than
// 0) or a mark (General_Category M).
bool attaches_to_previous(char32_t code_point);

// The text with every run of marks cut to its first 30; the rest are not drawn. A mark is a
// character that attaches to the one before it. Runs are counted in the compatibility
// decomposition, as the Stream-Safe Text Format counts non-starters: a precomposed letter's own
// marks open the run, a letter ends it. Nothing when no run is longer (then nothing is copied).
// Bytes that are not UTF-8 count as letters and are kept.
std::optional<std::string> limit_mark_runs(std::string_view text);

// The same bound for what a font takes for marks (some fonts stack characters that Unicode calls
// letters, private-use ones above all): fed each character in order, says whether it is drawn.
class MarkRun {
public:
    bool keep(bool mark) {
        if (!mark) {
            run_ = 0;
            return true;
        }
        if (run_ >= kMaxMarks) return false;
        ++run_;
        return true;
    }

private:
    int run_ = 0;
};

// The most code points one shaping call is given. Longer runs are shaped in pieces, so that no
// font's lookups see an unbounded run; texts that short are shaped whole.
inline constexpr std::size_t kMaxShapedRun = 1024;

// The end of the first piece of text[begin, end) to shape on its own: `end` when the range holds
// at most kMaxShapedRun code points, else the last boundary within them where shaping rarely
// reaches across: after a space, else between two letters, else before a letter (not after a
// joiner), else the limit itself.
std::size_t shaping_piece_end(std::string_view text, std::size_t begin, std::size_t end);
std::size_t shaping_piece_end(std::u16string_view text, std::size_t begin, std::size_t end);

// The start of a one-line text that can show in `room` pixels: the text when it measures at
// most `room`, else a start of it (cut at a character boundary, taken in doubling lengths) that
// measures more than `room`. Texts whose characters show next to nothing are cut once the start
// holds more code points than `room` whole pixels could show, each with its most marks.
// `width` measures a text on one line.
std::string_view visible_start(std::string_view text, float room, const std::function<float(std::string_view)>& width);

// The start of a wrapping text that can show in a `room` (a window's size), its lines
// `line_height` pixels tall: the text when it has no more, else a start of it (cut at a character
// boundary, taken in doubling lengths) that wraps to more lines than the room's height holds. A
// line wider than the room counts as that many lines (what passes the room's width cannot show).
// As in visible_start, a start whose lines hold more code points than each could show in the
// room's width, each pixel a character with its most marks, is cut there.
// `size` lays a text out wrapped at the room's width.
std::string_view visible_wrapped_start(std::string_view text, Size room, float line_height,
                                       const std::function<Size(std::string_view)>& size);

}  // namespace tindrale::gui
