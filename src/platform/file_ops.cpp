/*
 * Holds the move operations, destructors and full-read loop of the file classes; a handle of -1
 * marks an object that owns nothing, and moved-from objects get it so each handle is closed by one
 * object only.
 */
#include "platform/file_ops.h"

#include <utility>

namespace tindrale::platform {

// Ownership moves are the same everywhere; only close() differs by system.
FileReader::FileReader(FileReader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    // The self-check keeps self-assignment from closing the handle it would then keep.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

FileReader::~FileReader() { close(); }

Result<std::size_t, OsError> FileReader::read_full(void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    std::size_t have = 0;
    while (have < size) {
        TINDRALE_TRY_ASSIGN(const std::size_t n, read(out + have, size - have));
        // A read of 0 is the end of the file: the loop stops and the shorter count is returned.
        if (n == 0) break;
        have += n;
    }
    return have;
}

FileWriter::FileWriter(FileWriter&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
    if (this != &other) {
        (void)close();
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

// The destructor discards close()'s result; finish() is the way to learn whether the data was
// written.
FileWriter::~FileWriter() { (void)close(); }

Result<void, OsError> FileWriter::finish() { return close(); }

}  // namespace tindrale::platform
