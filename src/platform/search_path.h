#pragma once
// The program search path variable, split by the system's rules.

#include <string>
#include <string_view>
#include <vector>

namespace tindrale::platform {

// The non-empty folders of a PATH value in order (";"-separated on Windows, ":" on Linux).
std::vector<std::string> split_search_path(std::string_view value);

}  // namespace tindrale::platform
