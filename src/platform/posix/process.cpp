#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace tindrale::platform {
namespace {

using posix::UniqueFd;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<void, OsError> make_pipe(Pipe& p) {
    int fds[2];
    // Close-on-exec, so a process started concurrently on another thread never holds our ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return err(last_os_error("pipe2"));
    p.read.reset(fds[0]);
    p.write.reset(fds[1]);
    return {};
}

class FileActions {
public:
    FileActions() { ::posix_spawn_file_actions_init(&fa_); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&fa_); }
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
};

std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

Result<ProcessOutput, OsError> run_process_streaming(const std::filesystem::path& program,
                                                     const std::vector<std::string>& arguments,
                                                     const OutputSink& sink) {
    Pipe out, errp;
    TINDRALE_TRY(make_pipe(out));
    TINDRALE_TRY(make_pipe(errp));

    FileActions fa;
    ::posix_spawn_file_actions_addopen(fa.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(fa.get(), out.write.get(), 1);
    ::posix_spawn_file_actions_adddup2(fa.get(), errp.write.get(), 2);

    const std::string path = program.string();
    std::vector<char*> argv = make_argv(path, arguments);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), fa.get(), nullptr, argv.data(), environ);
    if (rc != 0) return err(OsError{"posix_spawn", static_cast<std::uint32_t>(rc)});
    out.write.reset();
    errp.write.reset();

    ProcessOutput result;
    pollfd fds[2] = {{out.read.get(), POLLIN, 0}, {errp.read.get(), POLLIN, 0}};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0 && !result.output_limit_hit) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                const std::string_view piece(buffer, static_cast<std::size_t>(n));
                if (i == 1) {
                    result.standard_error.append(piece);
                } else if (!sink(piece)) {
                    result.output_limit_hit = true;
                    ::kill(pid, SIGKILL);
                    break;
                }
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
    result.exit_code = wait_for(pid);
    return result;
}

Result<void, OsError> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    const std::string path = program.string();
    std::vector<char*> argv = make_argv(path, arguments);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return err(OsError{"posix_spawn", static_cast<std::uint32_t>(rc)});
    // Reap the child whenever it ends so it never lingers as a zombie.
    std::thread([pid] { wait_for(pid); }).detach();
    return {};
}

}  // namespace tindrale::platform
