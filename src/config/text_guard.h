#pragma once
// The checks a settings or profile text passes before the TOML parser sees it: how deep its
// tables and arrays could nest, and characters outside strings that the parser cannot safely
// test. Hostile clipboard text is refused here with an error instead of reaching the parser.

#include <cstddef>
#include <string_view>

#include "common/result.h"
#include "config/read_error.h"

namespace tindrale::config {

// Texts whose tables and arrays could nest deeper than this are refused before parsing, so
// hostile clipboard text cannot exhaust the stack.
inline constexpr std::size_t kMaxNestingDepth = 100;

// An upper bound of the nesting depth of the tables and arrays a TOML text can build.
std::size_t nesting_depth_bound(std::string_view text);

// "document nests deeper than 100 levels" or "unexpected character outside a string" (no
// position), else nothing.
Result<void, ReadError> check_toml_text(std::string_view text);

}  // namespace tindrale::config
