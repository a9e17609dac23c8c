/*
 * Checks that quote_windows_argument and build_windows_command_line produce command lines that
 * split back into exactly the arguments given. split_command_line follows the documented Windows
 * rules and serves as the reference on every platform; on Windows, CommandLineToArgvW checks the
 * same line too. kTrickyArguments feeds both round-trip tests. It holds blanks, tabs, quotes,
 * backslash runs with and without a following quote, an empty string, non-ASCII text and a line
 * break.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "common/utf.h"
#endif

namespace tindrale::platform {
namespace {

// Splits a command line the way Microsoft documents for CommandLineToArgvW and the C runtime:
// the program name runs to the next blank or, when quoted, to the next quote; after it, 2n
// backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n
// backslashes and a literal quote, other backslashes are literal, and unquoted blanks separate.
std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A quoted program name ends at the very next quote, with no backslash escaping. If no quote
    // closes it, find gives npos, substr takes the rest of the line, and pos jumps to the end.
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        out.push_back(line.substr(1, close - 1));
        pos = close == std::string::npos ? line.size() : close + 1;
    } else {
        // An unquoted program name stops at the first blank or tab; with none, npos makes substr
        // take the whole line and no arguments follow.
        pos = line.find_first_of(" \t");
        out.push_back(line.substr(0, pos));
        if (pos == std::string::npos) pos = line.size();
    }
    for (;;) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos >= line.size()) break;
        std::string arg;
        bool quoted = false;
        while (pos < line.size()) {
            const char c = line[pos];
            if (!quoted && (c == ' ' || c == '\t')) break;
            // A backslash run is counted whole because its meaning depends on what follows. For
            // example, three backslashes then a quote give one backslash and a literal quote. Four
            // then a quote give two backslashes, and the quote is left for the next pass to toggle
            // quoting.
            if (c == '\\') {
                std::size_t n = 0;
                while (pos < line.size() && line[pos] == '\\') ++n, ++pos;
                if (pos < line.size() && line[pos] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg.push_back('"');
                        ++pos;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (c == '"') {
                quoted = !quoted;
                ++pos;
            } else {
                arg.push_back(c);
                ++pos;
            }
        }
        // The argument is pushed even when empty, which is how a lone pair of quotes comes back as
        // an empty string.
        out.push_back(arg);
    }
    return out;
}

const std::vector<std::string> kTrickyArguments = {
    "plain",
    "",
    "two words",
    "tab\there",
    "say \"hi\"",
    "\"",
    "\\",
    "ends with backslash\\",
    "ends with two\\\\",
    "C:\\Program Files\\Tindrale\\",
    "\\\\server\\share",
    "back\\\"quote",
    "back\\\\\"quote two",
    "-o",
    "User-Agent: Tindrale",
    "https://example.invalid/a?b=\"c d\"",
    "\u00fcn\u00efc\u00f6de \u2018q\u2019",
    "line\nbreak",
};

TEST(CommandLine, QuotingIsMinimalAndEscapesWhatTheParserWouldTake) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "a\\b"},              // backslashes alone are literal
        {"a\\ b\\", "\"a\\ b\\\\\""},  // a trailing run is doubled before the closing quote
        {"\\\"", "\"\\\\\\\"\""},
    };
    // The listed outputs show the minimal rule. Quotes are added only for blanks or emptiness, an
    // inner quote is escaped, and only a run that ends up before a quote is doubled.
    for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.in), c.out) << c.in;
}

// The reference splitter runs on every platform, so quoting is checked even where
// CommandLineToArgvW does not exist.
TEST(CommandLine, EveryArgumentRoundTripsThroughTheDocumentedParser) {
    const std::string program = "C:\\Windows\\System32\\curl.exe";
    const std::string line = build_windows_command_line(program, kTrickyArguments);
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), kTrickyArguments.begin(), kTrickyArguments.end());
    EXPECT_EQ(split_command_line(line), expected) << line;
}

#ifdef _WIN32
TEST(CommandLine, EveryArgumentRoundTripsThroughCommandLineToArgvW) {
    // A blank in the program path forces the program name to be quoted, exercising the parser's
    // quoted-name rule.
    const std::string program = "C:\\Program Files\\x y\\tool.exe";
    const std::u16string line = common::utf8_to_utf16(build_windows_command_line(program, kTrickyArguments));
    int count = 0;
    // CommandLineToArgvW takes wide characters, so the UTF-8 line is converted first and each
    // result converted back. The array it returns is released with LocalFree.
    wchar_t** argv = ::CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) {
        got.push_back(common::utf16_to_utf8(reinterpret_cast<const char16_t*>(argv[i])));
    }
    ::LocalFree(argv);
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), kTrickyArguments.begin(), kTrickyArguments.end());
    EXPECT_EQ(got, expected);
}
#endif

}  // namespace
}  // namespace tindrale::platform
