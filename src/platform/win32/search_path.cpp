#include "platform/search_path.h"

#include <algorithm>

namespace tindrale::platform {

std::vector<std::string> split_search_path(std::string_view value) {
    std::vector<std::string> folders;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(';', start), value.size());
        std::string folder(value.substr(start, end - start));
        // Windows allows a folder in quotes (it may then contain ';' only in theory).
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
        if (!folder.empty()) folders.push_back(std::move(folder));
        start = end + 1;
    }
    return folders;
}

}  // namespace tindrale::platform
