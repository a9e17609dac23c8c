#pragma once
// Windows command lines built from argument vectors. Portable so the quoting can be checked on
// every build; the Win32 process runner is its one user.

#include <string>
#include <string_view>
#include <vector>

namespace tindrale::platform {

// One argument quoted so that CommandLineToArgvW (and the C runtime) hands it back unchanged:
// left alone when it is non-empty and holds no blank, tab, line break or quote; otherwise put in
// quotes, with the backslashes before a quote (and before the closing quote) doubled and every
// quote escaped.
std::string quote_windows_argument(std::string_view argument);

// Each argument quoted as above and preceded by a blank: what follows the program on a command line.
std::string windows_argument_list(const std::vector<std::string>& arguments);

// The program path in plain quotes (the parser takes the first word up to the next quote without
// escapes, and a Windows path holds no quote), then each argument quoted as above, blank-separated.
std::string build_windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace tindrale::platform
