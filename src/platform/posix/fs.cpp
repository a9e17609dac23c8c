#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "platform/posix/unique_fd.h"

namespace tindrale::platform {
namespace {

using posix::UniqueFd;

Result<void, OsError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return err(last_os_error("write"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace

Result<void, OsError> create_folders(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return err(OsError{"mkdir", static_cast<std::uint32_t>(ec.value())});
    return {};
}

Result<void, OsError> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::random_device rd;
    std::filesystem::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        temp = folder / ("." + file.filename().string() + ".tmp" + std::to_string(rd() & 0xFFFFFF));
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (raw < 0 && errno != EEXIST) return err(last_os_error("open"));
    }
    if (raw < 0) return err(OsError{"open", EEXIST});
    UniqueFd fd(raw);
    auto fail = [&](OsError e) -> Result<void, OsError> {
        ::unlink(temp.c_str());
        return err(std::move(e));
    };
    if (auto w = write_all(fd.get(), bytes); !w) return fail(w.error());
    if (::fsync(fd.get()) != 0) return fail(last_os_error("fsync"));
    if (::close(fd.release()) != 0) return fail(last_os_error("close"));
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail(last_os_error("rename"));
    // Make the rename itself durable.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

Result<void, OsError> copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return err(OsError{"copy_file", static_cast<std::uint32_t>(ec.value())});
    return {};
}

}  // namespace tindrale::platform
