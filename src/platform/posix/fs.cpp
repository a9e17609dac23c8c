/*
 * Filesystem helpers for creating folders, replacing a file's content atomically, resolving a
 * final symbolic link, copying files and making private temporary folders. replace_file_atomically
 * writes a hidden temporary file beside the target, copies the old file's permission bits onto it,
 * syncs it and renames it over the target, then syncs the folder. create_private_folder first
 * makes or checks a parent folder that is private to the user, then creates a fresh folder inside
 * it with mkdtemp and checks it again.
 */
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

#include "platform/file_ops.h"
#include "platform/posix/private_folder.h"
#include "platform/posix/unique_fd.h"

namespace tindrale::platform {
namespace {

using posix::UniqueFd;

// write may take fewer bytes than asked, so this loops until the view is empty. EINTR is retried.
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
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) return err(OsError{"mkdir", static_cast<std::uint32_t>(ec.value())});
    return {};
}

Result<void, OsError> replace_file_atomically(const std::filesystem::path& file, std::string_view bytes,
                                              const std::filesystem::path& permissions_from) {
    // A FIFO, a device or a folder the user put there is theirs; renaming over it would destroy it.
    if (struct stat existing {}; ::stat(file.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        return err(not_regular_file_error());
    }
    // A bare name such as "cfg.json" has no parent, so the temporary file and the folder fsync use
    // the current folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    // Never wider than before: a private file stays private.
    struct stat model {};
    // With permissions_from empty, the mode comes from the file being replaced. If neither exists,
    // keep_mode is false and the temporary file keeps 0644 narrowed by the umask.
    const std::filesystem::path& model_path = permissions_from.empty() ? file : permissions_from;
    const bool keep_mode = ::stat(model_path.c_str(), &model) == 0;
    std::random_device rd;
    std::filesystem::path temp;
    int raw = -1;
    for (int attempt = 0; attempt < 16 && raw < 0; ++attempt) {
        // Appended piece by piece: GCC 12 at -O2 warns (-Wrestrict, wrongly) on "." + std::string.
        std::string name = ".";
        name += file.filename().string();
        name += ".tmp";
        // For "settings.json" this gives a name like ".settings.json.tmp123456", with a random
        // number below 2^24. The name sits in the target's folder so the later rename stays on one
        // filesystem.
        name += std::to_string(rd() & 0xFFFFFF);
        temp = folder / name;
        // O_EXCL turns a name clash into EEXIST, which tries another random name. Any other open
        // error ends the call at once.
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (raw < 0 && errno != EEXIST) return err(last_os_error("open"));
    }
    // All 16 random names were already taken.
    if (raw < 0) return err(OsError{"open", EEXIST});
    UniqueFd fd(raw);
    // Every failure after creation removes the temporary file, so no stray file is left behind.
    auto fail = [&](OsError e) -> Result<void, OsError> {
        ::unlink(temp.c_str());
        return err(std::move(e));
    };
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits, and drops the file-type
    // bits of st_mode.
    if (keep_mode && ::fchmod(fd.get(), model.st_mode & 07777) != 0) return fail(last_os_error("fchmod"));
    if (auto w = write_all(fd.get(), bytes); !w) return fail(w.error());
    // fsync runs before the rename so the target name never points at content that is not yet on
    // disk.
    if (::fsync(fd.get()) != 0) return fail(last_os_error("fsync"));
    // close is checked on its own because a failed close can mean unwritten data, and that aborts
    // the replace.
    if (::close(fd.release()) != 0) return fail(last_os_error("close"));
    if (::rename(temp.c_str(), file.c_str()) != 0) return fail(last_os_error("rename"));
    // Make the rename itself durable.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failed folder sync is ignored: the rename has already taken effect.
    if (dir.get() >= 0) ::fsync(dir.get());
    return {};
}

Result<std::filesystem::path, OsError> final_path(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // A path that does not exist is returned unchanged, without error.
        if (errno == ENOENT) return path;
        return err(last_os_error("lstat"));
    }
    // Only a path whose last component is a link gets resolved. Links in the parent folders of
    // other paths stay as written.
    if (!S_ISLNK(st.st_mode)) return path;
    // With a null buffer, realpath allocates the result, which is freed just below.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return err(last_os_error("realpath"));
    std::filesystem::path out(resolved);
    std::free(resolved);
    return out;
}

Result<void, OsError> copy_file_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    // copy_options::none makes an existing target an error. If copy_file returns false without an
    // error code, EEXIST is reported.
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::none, ec)) {
        return err(OsError{"copy_file", static_cast<std::uint32_t>(ec ? ec.value() : EEXIST)});
    }
    return {};
}

Result<std::filesystem::path, OsError> create_private_folder(const std::filesystem::path& parent,
                                                             std::string_view prefix) {
    // The parent's own parents get default permissions. Only the parent itself is made with 0700.
    if (parent.has_parent_path()) {
        TINDRALE_TRY(create_folders(parent.parent_path()));
    }
    // EEXIST is accepted here. check_private_folder then decides whether the existing folder can
    // be used.
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return err(last_os_error("mkdir"));
    // A folder another user made (or a link planted in its place) could be emptied or swapped
    // under us.
    TINDRALE_TRY(posix::check_private_folder(parent));

    // For parent /tmp/app and prefix "run-", the pattern is "/tmp/app/run-XXXXXX". mkdtemp
    // replaces the six Xs in place and creates the folder with mode 0700.
    std::string pattern = (parent / std::string(prefix)).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return err(last_os_error("mkdtemp"));
    const std::filesystem::path folder = pattern;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return err(last_os_error("lstat"));
    // The new folder is checked again with lstat: it must be a real folder, owned by the effective
    // user, with no group or other permission bits.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        return err(OsError{"lstat", EPERM});
    }
    return folder;
}

Result<void, OsError> copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    // overwrite_existing replaces a target that is already there.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return err(OsError{"copy_file", static_cast<std::uint32_t>(ec.value())});
    return {};
}

}  // namespace tindrale::platform
