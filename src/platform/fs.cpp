/*
 * Reads a file whole in 64 KiB chunks until a read returns nothing.
 */
#include "platform/fs.h"

#include "platform/file_ops.h"

namespace tindrale::platform {

Result<std::string, OsError> read_file(const std::filesystem::path& file, std::size_t max_size) {
    TINDRALE_TRY_ASSIGN(auto reader, FileReader::open(file));
    std::string out;
    char buffer[65536];
    for (;;) {
        TINDRALE_TRY_ASSIGN(const std::size_t n, reader.read(buffer, sizeof buffer));
        if (n == 0) return out;
        // Subtracting rather than adding avoids overflow with the default max_size; out.size()
        // never exceeds max_size.
        if (n > max_size - out.size()) return err(file_too_large_error("read"));
        out.append(buffer, n);
    }
}

}  // namespace tindrale::platform
