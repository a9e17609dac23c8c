#pragma once
// The X CLIPBOARD selection read as UTF-8 text on a connection of its own, following the INCR
// transfer in which owners hand over a large text piece by piece. SDL's own reader takes only a
// text sent whole and reports a larger one as no text at all.

#include <cstddef>
#include <optional>

#include "gui/backend.h"

namespace tindrale::gui::backends {

// The window that holds the selection on `display` (an X Display*), or on a connection of its
// own when null; 0 when none does or there is no X display.
unsigned long x11_clipboard_owner(void* display);

// The selection's text when it has at most `max_bytes` bytes. A larger one is read to its end
// and dropped piece by piece, so its owner finishes the transfer, and is TooLarge. Only UTF8_STRING
// bytes are text; an answer of another type or format, in the whole or in any piece, an X error
// on the reader's connection, a text not whole within kClipboardReadLimit, or a read flooded with
// more events than a transfer brings is no text. The read ends within kClipboardReadLimit whatever
// other clients send its window, taking their events off the connection a few at a time.
// Errors on the reader's connection never reach Xlib's error handler. nullopt when no X display
// can be opened or `own_owner` (a window of this program, whose text SDL holds) has the selection.
std::optional<ClipboardText> read_x11_clipboard(std::size_t max_bytes, unsigned long own_owner);

}  // namespace tindrale::gui::backends
