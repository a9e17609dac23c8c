#pragma once
// The fuzzers' own judge of a URL, written apart from the program's parser: the URL a client
// would really fetch (percent escapes decoded, backslashes taken as slashes, dot segments removed
// as RFC 3986 section 5.2.4 says), and whether curl would expand it as a glob.

#include <string>
#include <string_view>

namespace tindrale::fuzz {

inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i] == '\\' ? '/' : text[i]);
        }
    }
    return out;
}

inline std::string remove_dot_segments(std::string input) {
    std::string output;
    auto drop_last_segment = [&output] {
        const std::size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.erase(0, 3);
        } else if (input.starts_with("./")) {
            input.erase(0, 2);
        } else if (input.starts_with("/./")) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.erase(0, 3);
            drop_last_segment();
        } else if (input == "/..") {
            input = "/";
            drop_last_segment();
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            const std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

// scheme://authority followed by the path as it would be requested, query and fragment dropped.
inline std::string effective_url(std::string_view url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const std::size_t path_start = url.find_first_of("/\\", scheme_end + 3);
    if (path_start == std::string_view::npos) return std::string(url);
    std::string_view path = url.substr(path_start);
    path = path.substr(0, path.find_first_of("?#"));
    return std::string(url.substr(0, path_start)) + remove_dot_segments(percent_decoded(path));
}

inline bool curl_would_glob(std::string_view url) { return url.find_first_of("[]{}") != std::string_view::npos; }

// The URL is fetched exactly as written, lies under `prefix` and has exactly `segments` more
// path segments, none empty.
inline bool fetched_as_written_under(std::string_view url, std::string_view prefix, int segments) {
    if (curl_would_glob(url) || effective_url(url) != url || !url.starts_with(prefix)) return false;
    std::string_view rest = url.substr(prefix.size());
    for (int i = 0; i < segments; ++i) {
        const std::size_t slash = rest.find('/');
        const bool last = i == segments - 1;
        if (last != (slash == std::string_view::npos)) return false;
        if (rest.substr(0, slash).empty()) return false;
        if (!last) rest.remove_prefix(slash + 1);
    }
    return true;
}

}  // namespace tindrale::fuzz
