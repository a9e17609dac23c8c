#pragma once
// The program's own version, as the window names it and the release check compares it.

#include <string_view>

namespace tindrale {

inline constexpr std::string_view kAppVersion = "0.3.3";

}  // namespace tindrale
