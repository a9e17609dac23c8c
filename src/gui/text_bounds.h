#pragma once
// Bounds on what the text systems shape, so that any text, however long and however many marks
// pile on one letter, is laid out in bounded time and memory. Texts are never changed: only what
// is drawn of them is bounded. Shared by every backend.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tindrale::gui {

// The most non-starters drawn in a row, as Unicode's Stream-Safe Text Format allows.
inline constexpr int kMaxNonStarters = 30;

// The text with every run of non-starters cut to its first 30; the rest are not drawn. Runs are
// counted as the Stream-Safe Text Format counts them, in the compatibility decomposition: a
// precomposed letter's own marks open the run, a starter ends it. Nothing when no run is longer
// (then nothing is copied). Bytes that are not UTF-8 count as starters and are kept.
std::optional<std::string> limit_non_starters(std::string_view text);

// The start of a one-line text that can show in `room` pixels: the text when it measures at
// most `room`, else a start of it (cut at a character boundary, taken in doubling lengths) that
// measures more than `room`. Texts whose characters show next to nothing are cut once the start
// holds more code points than `room` whole pixels could show, each with its most non-starters.
// `width` measures a text on one line.
std::string_view visible_start(std::string_view text, float room, const std::function<float(std::string_view)>& width);

}  // namespace tindrale::gui
