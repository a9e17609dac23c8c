#pragma once
// Names and other texts from outside shown in a bounded room: a message that embeds a profile
// name, a tooltip, an error naming what a release feed sent.

#include <cstddef>
#include <string>
#include <string_view>

namespace tindrale::common {

inline constexpr std::string_view kEllipsis = "\u2026";

// The text as one line of at most `most` characters (at least 1): line breaks become spaces, and
// a longer text keeps its first most − 1 characters, trailing spaces and line breaks dropped,
// followed by "…".
// The cut falls where a character starts and never separates a letter from its marks, a joined
// emoji sequence or a flag's two letters, unless the first character alone is too long: then it is
// cut inside, after the letter and the marks that fit. Only the first `most` characters are read.
// Bytes that are not UTF-8 are kept; each invalid sequence counts as one character.
std::string clip_line(std::string_view text, std::size_t most);

// Whether the code point continues the character before it (a mark, a joiner, a skin tone).
bool continues_cluster(char32_t code_point);

}  // namespace tindrale::common
