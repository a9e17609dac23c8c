// A stand-in for curl and tar. It appends its argument vector to the log named by
// TINDRALE_FAKE_TOOL_LOG and answers by the first rule in TINDRALE_FAKE_TOOL_RULES whose key is
// its last argument (or "*"). A rule is one line of tab-separated fields:
//   key, exit code, body, standard error (\n, \t, \\ and \xNN escapes)
// The body is a file or a folder: with "-o PATH" the file is copied to PATH, with "-C DIR" the
// folder's contents are copied into DIR, otherwise the file goes to standard output. The body
// "@stdin" copies standard input to standard output. The body "@hang" writes the standard error
// text and then hangs for a minute, as a tool that never answers.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path path_of(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> out;
#ifdef _WIN32
    // The command line as CommandLineToArgvW splits it, in UTF-8.
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
        if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), n, nullptr, nullptr);
        out.push_back(s);
    }
    ::LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i]);
#endif
    return out;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out.push_back(s[i]);
            continue;
        }
        const char e = s[++i];
        if (e == 'n') {
            out.push_back('\n');
        } else if (e == 't') {
            out.push_back('\t');
        } else if (e == 'x' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(e);
        }
    }
    return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

std::string option_value(const std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) return args[i + 1];
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> args = arguments(argc, argv);
    if (const std::string log = env("TINDRALE_FAKE_TOOL_LOG"); !log.empty()) {
        std::ofstream out(path_of(log), std::ios::binary | std::ios::app);
        for (std::size_t i = 0; i < args.size(); ++i) out << (i ? "\x1f" : "") << args[i];
        out << "\x1e";
    }
    const std::string last = args.empty() ? "" : args.back();
    std::ifstream rules(path_of(env("TINDRALE_FAKE_TOOL_RULES")), std::ios::binary);
    std::string line;
    while (std::getline(rules, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::vector<std::string> f = split_tabs(line);
        if (f.size() < 2 || (f[0] != last && f[0] != "*")) continue;
        const std::string body = f.size() > 2 ? f[2] : "";
        if (body == "@hang") {
            if (f.size() > 3) std::cerr << unescape(f[3]);
            std::cerr.flush();
            std::this_thread::sleep_for(std::chrono::minutes(1));
            return std::atoi(f[1].c_str());
        }
        if (body == "@stdin") {
            std::cout << std::cin.rdbuf();
        } else if (!body.empty()) {
            const std::string output = option_value(args, "-o");
            const std::string folder = option_value(args, "-C");
            std::error_code ec;
            if (!folder.empty() && fs::is_directory(path_of(body))) {
                // Entry by entry: fs::copy into an existing folder fails on some runtimes.
                for (const auto& entry : fs::recursive_directory_iterator(path_of(body))) {
                    const fs::path target = path_of(folder) / fs::relative(entry.path(), path_of(body));
                    if (entry.is_directory()) {
                        fs::create_directories(target, ec);
                    } else {
                        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
                    }
                    if (ec) break;
                }
            } else if (!output.empty()) {
                fs::copy_file(path_of(body), path_of(output), fs::copy_options::overwrite_existing, ec);
            } else {
                std::ifstream in(path_of(body), std::ios::binary);
                std::cout << in.rdbuf();
            }
            if (ec) std::cerr << "fake: " << ec.message() << "\n";
        }
        std::cout.flush();
        if (f.size() > 3) std::cerr << unescape(f[3]);
        std::cerr.flush();
        return std::atoi(f[1].c_str());
    }
    std::cerr << "fake: no rule for " << last << "\n";
    return 6;
}
