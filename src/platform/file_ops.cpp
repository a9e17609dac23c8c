#include "platform/file_ops.h"

#include <utility>

namespace tindrale::platform {

// Ownership moves are the same everywhere; only close() differs by system.
FileReader::FileReader(FileReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileReader::~FileReader() { close(); }

}  // namespace tindrale::platform
