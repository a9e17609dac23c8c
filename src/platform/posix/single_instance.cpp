/*
 * Keeps one running instance per user with an exclusive flock on a lock file in the instance
 * folder. The lock holds for as long as the returned LockFile lives. A later start can nudge the
 * first instance by sending it one byte over a Unix socket in the same folder.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/env.h"
#include "platform/posix/private_folder.h"
#include "platform/posix/unique_fd.h"

namespace tindrale::platform {
namespace {

class LockFile final : public InstanceLock {
public:
    explicit LockFile(int fd) : fd_(fd) {}

private:
    posix::UniqueFd fd_;  // closing it releases the lock
};

}  // namespace

std::optional<std::filesystem::path> instance_folder() {
    // The user runtime folder comes first; the app data folder with a Tindrale subfolder is the
    // fallback.
    if (auto runtime = posix::user_runtime_folder()) return runtime;
    if (auto folder = app_data_folder()) return *folder / "Tindrale";
    return std::nullopt;
}

InstanceClaim claim_single_instance() {
    const auto folder = instance_folder();
    if (!folder) return {};
    std::error_code ec;
    // A failure here is ignored; the open below then fails, and a default claim is returned.
    std::filesystem::create_directories(*folder, ec);
    const std::string path = (*folder / kLockFileName).string();
    // O_NOFOLLOW makes the open fail if the lock file's name is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, instead of waiting for the other
    // instance to exit.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {errno == EWOULDBLOCK ? InstanceClaim::Outcome::AlreadyRunning : InstanceClaim::Outcome::Failed, {}};
    }
    return {InstanceClaim::Outcome::First, std::make_unique<LockFile>(fd)};
}

void wake_running_instance() {
    const auto folder = instance_folder();
    if (!folder) return;
    const std::string path = (*folder / kWakeSocketName).string();
    sockaddr_un address{};
    // The path and its terminating NUL must both fit in sun_path, so a path exactly that size is
    // refused too.
    if (path.size() >= sizeof address.sun_path) return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    posix::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return;
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
    // MSG_NOSIGNAL below keeps a peer that closed early from raising SIGPIPE; the send result is
    // ignored.
    const char show = 'S';
    (void)::send(socket.get(), &show, 1, MSG_NOSIGNAL);
}

}  // namespace tindrale::platform
