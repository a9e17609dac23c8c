/*
 * Builds Windows command lines: each argument is quoted only when needed, and a run of backslashes
 * is counted and written only once the next character shows whether it precedes a quote.
 */
#include "platform/command_line.h"

namespace tindrale::platform {

std::string quote_windows_argument(std::string_view argument) {
    // An empty argument falls through to quoting and becomes "" so it still counts as one
    // argument.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        return std::string(argument);
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Example: a\"b arrives as one backslash before a quote and is written a\\\"b, the
            // backslash doubled plus one more escaping the quote.
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // Backslashes before the closing quote would escape it.
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string windows_argument_list(const std::vector<std::string>& arguments) {
    std::string list;
    for (const std::string& argument : arguments) {
        list.push_back(' ');
        list += quote_windows_argument(argument);
    }
    return list;
}

std::string build_windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
    std::string line = "\"";
    line.append(program);
    line.push_back('"');
    return line + windows_argument_list(arguments);
}

}  // namespace tindrale::platform
