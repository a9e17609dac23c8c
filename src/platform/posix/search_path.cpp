/*
 * Splits a colon-separated search path into folders and drops empty entries: "a::b:" gives "a" and
 * "b", and an empty string gives none.
 */
#include "platform/search_path.h"

#include <algorithm>

namespace tindrale::platform {

std::vector<std::string> split_search_path(std::string_view value) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(':', start), value.size());
        if (end > start) folders.emplace_back(value.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

}  // namespace tindrale::platform
